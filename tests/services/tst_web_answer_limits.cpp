#include "core/errors.h"
#include "core/preferences.h"
#include "locations/photo_map_tiles.h"
#include "services/capped_reply_reader.h"
#include "services/card_checklist_source.h"
#include "services/card_web_request.h"
#include "services/geocoding_client.h"
#include "services/google_drive_client.h"
#include "services/sports_cards_pro_price_provider.h"
#include "support/fake_google_drive.h"
#include "support/fake_http_server.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

// Every web client of the program against answers no service should send: an answer far
// past the client's cap (announced or endless) is refused with the same message while it
// arrives, and an answer nested far deeper than any real one is an error, not a crash.
namespace {

enum class Client { ReverseGeocoder, PlaceSearch, MapTile, Checklists, Prices, DriveListing, DriveSignIn };

// What came of one exchange: an error text ("" when the client reports none of its own),
// and whether the client failed at all.
struct Outcome {
    bool failed = false;
    QString error;
};

// Past the cap, what the kernel's socket buffers, the network layer and the server's own
// writes may have got through before the abort was seen: on a loaded machine tens of
// megabytes. An answer read until it ends would run to the fake server's whole gigabyte.
constexpr qint64 kInFlightSlack = 256ll * 1024 * 1024;

// Each client gives up after this, and the test waits a little longer: a client that stops
// reading without refusing ends its row with the row's name, well before the test's own
// time-out.
int clientLimitMs()
{
    return test_waits::limitMs(8000);
}
int rowWaitMs()
{
    return clientLimitMs() + test_waits::limitMs(4000);
}

QByteArray deepArray(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

} // namespace

Q_DECLARE_METATYPE(Client)

class TestWebAnswerLimits : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    std::shared_ptr<FakeSecureStorage> m_secrets;

    static qint64 capOf(Client client)
    {
        switch (client) {
        case Client::ReverseGeocoder:
        case Client::PlaceSearch:
            return GeocodingClient::kMaximumAnswerBytes;
        case Client::MapTile:
            return MapTileSource::kMaximumTileBytes;
        case Client::Checklists:
        case Client::Prices:
            return card_web::kMaximumAnswerBytes;
        case Client::DriveListing:
            return GoogleDriveClient::kMaximumAnswerBytes;
        case Client::DriveSignIn:
            return GoogleDriveClient::kMaximumTokenAnswerBytes;
        }
        return 0;
    }

    // Whether the request goes to the answer under test (the sign-in's token is plain for
    // the listing's row).
    static bool isBombTarget(Client client, const FakeHttpServer::Request &request)
    {
        if (client == Client::DriveListing)
            return request.url.path().startsWith(QLatin1String("/drive/"));
        return true;
    }

    Outcome run(Client client)
    {
        Outcome outcome;
        bool done = false;
        switch (client) {
        case Client::ReverseGeocoder: {
            GeocodingClient geocoder;
            geocoder.reverse(48.2, 16.37, this, {}, [&](const std::optional<QString> &label) {
                outcome.failed = !label.has_value();
                done = true;
            });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(done, rowWaitMs()); }();
            return outcome;
        }
        case Client::PlaceSearch: {
            QFuture<std::optional<MapCoordinates>> future = QtConcurrent::run(&GeocodingClient::search,
                                                                              QStringLiteral("Rome"));
            [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), rowWaitMs()); }();
            outcome.failed = !future.result().has_value();
            return outcome;
        }
        case Client::MapTile: {
            MapTileSource tiles(m_home->path(QStringLiteral("tiles")));
            tiles.transferTimeoutMilliseconds = clientLimitMs();
            QSignalSpy ready(&tiles, &MapTileSource::tileReady);
            const MapTileSource::Key key{3, 4, 5};
            tiles.want({key});
            [&] { QTRY_VERIFY_WITH_TIMEOUT(ready.count() > 0, rowWaitMs()); }();
            outcome.failed = tiles.tile(key).isNull();
            return outcome;
        }
        case Client::Checklists: {
            CardChecklistSource source;
            source.loadYears([&](const QString &error, const QStringList &) {
                outcome.failed = !error.isEmpty();
                outcome.error = error;
                done = true;
            });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(done, rowWaitMs()); }();
            return outcome;
        }
        case Client::Prices: {
            SportsCardsProPriceProvider prices;
            prices.lookup(QStringLiteral("1952 Topps"), QStringLiteral("token"),
                          [&](const QString &error, const std::optional<SportsCardPriceQuote> &quote) {
                              outcome.failed = !quote.has_value();
                              outcome.error = error;
                              done = true;
                          });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(done, rowWaitMs()); }();
            return outcome;
        }
        case Client::DriveListing:
        case Client::DriveSignIn: {
            GoogleDriveClient::forgetSessionForTesting();
            QFuture<QString> future = QtConcurrent::run([] {
                GoogleDriveClient drive;
                try {
                    drive.browse({}, {});
                    return QString();
                } catch (const std::exception &error) {
                    return errorText(error);
                }
            });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), rowWaitMs()); }();
            outcome.error = future.result();
            outcome.failed = !outcome.error.isEmpty();
            return outcome;
        }
        }
        return outcome;
    }

    // Whether the client says what happened (the geocoder and the map say nothing to the
    // user: no place name, no tile).
    static bool reportsItsError(Client client)
    {
        return client != Client::ReverseGeocoder && client != Client::PlaceSearch && client != Client::MapTile;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<FakeHttpServer>();
        auto &preferences = PreferencesStore::instance();
        const QString base = m_server->baseUrl();
        preferences.setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), base);
        preferences.setString(QString::fromLatin1(MapTileSource::kUrlTemplateKey),
                              base + QStringLiteral("/{z}/{x}/{y}.png"));
        preferences.setString(QString::fromLatin1(CardChecklistSource::kBaseUrlKey), base);
        preferences.setString(QString::fromLatin1(SportsCardsProPriceProvider::kBaseUrlKey), base);
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kApiBaseUrlKey), base);
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kTokenUrlKey), base + QStringLiteral("/token"));
        preferences.setString(QString::fromLatin1(GoogleDriveClient::kClientIdKey), QStringLiteral("test-client"));
        m_secrets = std::make_shared<FakeSecureStorage>();
        m_secrets->write(QString::fromLatin1(GoogleDriveClient::kRefreshTokenKey), QStringLiteral("refresh-1"));
        NativePluginRegistry::instance().add(m_secrets);
        GeocodingClient::clearPauseForTesting();
        GeocodingClient::setExchangeLimitForTesting(clientLimitMs());
        card_web::setTimeLimitForTesting(clientLimitMs());
        GoogleDriveClient::setRequestLimitForTesting(clientLimitMs());
    }
    void cleanup()
    {
        NativePluginRegistry::instance().resetForTesting();
        GoogleDriveClient::forgetSessionForTesting();
        GeocodingClient::setExchangeLimitForTesting(0);
        card_web::setTimeLimitForTesting(0);
        GoogleDriveClient::setRequestLimitForTesting(0);
        m_server.reset();
        m_home.reset();
    }

    void answersPastTheCapAreRefused_data()
    {
        QTest::addColumn<Client>("client");
        QTest::addColumn<bool>("endless");
        const std::pair<const char *, Client> clients[] = {
            {"reverse geocoder", Client::ReverseGeocoder},
            {"place search", Client::PlaceSearch},
            {"map tile", Client::MapTile},
            {"checklists", Client::Checklists},
            {"prices", Client::Prices},
            {"Drive listing", Client::DriveListing},
            {"Drive sign-in", Client::DriveSignIn},
        };
        for (const auto &[name, client] : clients) {
            QTest::addRow("%s, oversize", name) << client << false;
            QTest::addRow("%s, endless", name) << client << true;
        }
    }
    void answersPastTheCapAreRefused()
    {
        QFETCH(Client, client);
        QFETCH(bool, endless);
        const qint64 cap = capOf(client);
        m_server->setHandler([&](const FakeHttpServer::Request &request) {
            if (!isBombTarget(client, request))
                return FakeHttpServer::Answer{200, R"({"access_token":"access-1","expires_in":3600})"};
            FakeHttpServer::Answer answer;
            if (endless) {
                answer.body = "[";
                answer.endless = true;
            } else {
                // Announced with its length, one byte past the cap.
                answer.body = QByteArray(cap + 1, ' ');
            }
            return answer;
        });
        const Outcome outcome = run(client);
        QVERIFY(outcome.failed);
        if (reportsItsError(client))
            QCOMPARE(outcome.error, CappedReplyReader::tooLargeMessage());
        // The sign-in's token request is a POST, whose answer Qt reads ahead of the reader
        // (its read buffer size is not applied): its cap is a token answer's, so what it
        // reads ahead stays a few megabytes.
        if (endless) {
            // The answer was cut off near the cap, not read until memory ran out.
            QVERIFY2(m_server->endlessBytesSent() > cap, qPrintable(QString::number(m_server->endlessBytesSent())));
            QVERIFY2(m_server->endlessBytesSent() < cap + kInFlightSlack,
                     qPrintable(QString::number(m_server->endlessBytesSent())));
        }
    }

    // 100,000 levels, under every cap: refused before it is parsed (its parse, copies and
    // dump would recurse once per level).
    void deepAnswersAreErrors_data()
    {
        QTest::addColumn<Client>("client");
        QTest::addColumn<QString>("error");
        QTest::newRow("reverse geocoder") << Client::ReverseGeocoder << QString();
        QTest::newRow("prices") << Client::Prices << QStringLiteral("The pricing answer nests too deeply to be read.");
        QTest::newRow("checklist sets") << Client::Checklists
                                        << QStringLiteral("The answer nests too deeply to be read.");
    }
    void deepAnswersAreErrors()
    {
        QFETCH(Client, client);
        QFETCH(QString, error);
        const QByteArray deep = deepArray(100'000);
        if (client == Client::Checklists) {
            // The sets of one checklist file, deep inside its first set.
            m_server->setHandler([&](const FakeHttpServer::Request &) {
                return FakeHttpServer::Answer{200, R"({"sets":[{"name":"Base","cards":)" + deep + "}]}"};
            });
            CardChecklistSource source;
            bool done = false;
            QString reported;
            source.loadSets({QStringLiteral("2020-topps.json"), QStringLiteral("baseball/2020/2020-topps.json"),
                             m_server->baseUrl() + QStringLiteral("/2020-topps.json")},
                            [&](const QString &failure, const QList<RemoteSet> &sets) {
                                reported = failure;
                                QVERIFY(sets.isEmpty());
                                done = true;
                            });
            QTRY_VERIFY_WITH_TIMEOUT(done, rowWaitMs());
            QCOMPARE(reported, error);
            return;
        }
        m_server->setHandler([&](const FakeHttpServer::Request &) {
            return FakeHttpServer::Answer{200, R"({"status":"success","address":)" + deep + "}"};
        });
        const Outcome outcome = run(client);
        QVERIFY(outcome.failed);
        QCOMPARE(outcome.error, error);
    }
};

QTEST_GUILESS_MAIN(TestWebAnswerLimits)
#include "tst_web_answer_limits.moc"
