/*
 * Runs the batch editor's location lookup against a local HTTP server, both directly through the
 * search function and through a whole batch edit. Each test gets a new home and a new server,
 * whose address is stored as the geocoder's base URL before anything is looked up. A test sets the
 * canned status and body first, then searches or applies, then checks the result and the requests
 * the server recorded. The server lives on the test thread, so it can answer only while that
 * thread's event loop runs, which the timed waits take care of.
 */
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "screens/batch_editor/batch_edit_state.h"
#include "screens/batch_editor/batch_location_geocoder.h"
#include "services/geocoding_client.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A geocoding service on 127.0.0.1 that answers every request with one status and body
// and keeps the request lines and headers it saw.
class FakeGeocodingService : public QObject {
public:
    // Read when a reply is written, so set it before the search starts. Any value but 200 is sent
    // with the reason "Not Found".
    int status = 200;
    QByteArray body;
    QList<QByteArray> requests;

    FakeGeocodingService()
    {
        // With no port given, the system picks a free one, so baseUrl() is meaningful only after
        // this call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in several pieces, so bytes collect per socket until
                    // the blank line that ends the headers.
                    m_buffers[socket] += socket->readAll();
                    if (!m_buffers[socket].contains("\r\n\r\n"))
                        return;
                    // take() also drops the hash entry, so no key is left behind for a socket that
                    // is about to be deleted.
                    requests.append(m_buffers.take(socket));
                    const QByteArray reason = status == 200 ? "OK" : "Not Found";
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                                  + "\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Pending bytes are still written before the socket closes; the disconnected
                    // signal then deletes it.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Answers nothing; the location tests never ask.
class SilentPrompts : public BatchEditPrompts {
public:
    bool confirmBulkUpdate(int) override { return true; }
    std::optional<FamilyPerson> chooseFamilyPerson(const QString &, const QList<FamilyPerson> &, bool) override
    {
        return std::nullopt;
    }
    std::optional<QString> askPhotosName(const FamilyPerson &, const QString &) override { return std::nullopt; }
    std::optional<QString> askRenamedName(const QString &) override { return std::nullopt; }
    std::optional<QString> chooseIdentifiedPerson(const QList<IdentifiedRow> &) override { return std::nullopt; }
    std::optional<qint64> chooseFace(const batch_edit::FaceOffer &) override { return std::nullopt; }
};

} // namespace

class TestBatchLocationGeocoder : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeGeocodingService> m_service;

    // Searches on a worker thread while this thread serves the fake service.
    static std::optional<MapCoordinates> searchFor(const QString &place)
    {
        QFuture<std::optional<MapCoordinates>> future = QtConcurrent::run(&batch_location_geocoder::search, place);
        // The macro leaves its function with a bare return on failure, which a function returning
        // a value can't contain, hence the void lambda. While it waits it processes events, and
        // that lets the fake service answer the worker.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 15000); }();
        return future.result();
    }

    static QStringList apply(const QString &location)
    {
        CofraPhoto photo;
        photo.filePath = QStringLiteral("/photos/a.jpg");
        // Declared before the state that gets its address, so it is destroyed after it.
        SilentPrompts prompts;
        BatchEditState state({photo}, &prompts);
        state.start();
        settle();
        state.setApply(BatchEditState::Field::Location, true);
        state.setLocationText(location);
        // Attached just before applying, so messages from start() and the setup calls are not in
        // the returned list.
        QSignalSpy messages(&state, &BatchEditState::message);
        state.applyChanges();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state.applying(), 15000); }();
        settle();
        QStringList texts;
        for (const auto &args : messages)
            texts.append(args.first().toString());
        return texts;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_service = std::make_unique<FakeGeocodingService>();
        // Written for every test because each new server may listen on a different port.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), m_service->baseUrl());
    }
    void cleanup()
    {
        // Lets outstanding work finish while the service and home still exist; they then go in
        // reverse order of creation.
        settle();
        m_service.reset();
        m_home.reset();
    }

    void sendsOneEncodedSearch()
    {
        m_service->body = R"([{"lat":"28.3181","lon":"-80.6077","name":"Pier"}])";
        // The space, &, +, = and # all matter in a URL: a raw & would end the q value early and a
        // raw # would cut off the rest of the query.
        const QString place = QStringLiteral("Cocoa Beach Pier & Park+1=2 #5");
        const std::optional<MapCoordinates> found = searchFor(place);
        QVERIFY(found);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(*found, (MapCoordinates{28.3181, -80.6077}));
        QCOMPARE(m_service->requests.size(), 1);
        const QByteArray request = m_service->requests.first();
        // The request line is method, target and version separated by spaces, so index 1 is the
        // target.
        const QByteArray target = request.split(' ').at(1);
        QVERIFY(target.startsWith("/search?"));
        // The placeholder host only turns the target into a full URL that can be parsed; nothing
        // is sent to it.
        const QUrlQuery query(QUrl::fromEncoded("http://x" + target));
        QCOMPARE(query.queryItemValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
        // QUrlQuery does not turn + into a space, so a space sent as + would fail here.
        QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), place);
        QCOMPARE(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("1"));
        QCOMPARE(query.queryItems().size(), 3);
        // Header names are case-insensitive, so the whole request is lowercased and the expected
        // text is lowercase too.
        QVERIFY(request.toLower().contains("user-agent: keldmarkveyra/0.1 (batch photo location lookup)"));
    }

    void readsOnlyAUsableAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::newRow("numbers") << 200 << QByteArray(R"([{"lat":41.9,"lon":12.5}])") << true;
        // Latitude 90 and longitude -180 are still accepted; the next two rows go one degree past
        // each limit.
        QTest::newRow("bounds included") << 200 << QByteArray(R"([{"lat":"90","lon":"-180"}])") << true;
        QTest::newRow("latitude 91") << 200 << QByteArray(R"([{"lat":"91","lon":"12"}])") << false;
        QTest::newRow("longitude -181") << 200 << QByteArray(R"([{"lat":"41","lon":"-181"}])") << false;
        QTest::newRow("empty list") << 200 << QByteArray("[]") << false;
        QTest::newRow("not a list") << 200 << QByteArray(R"({"lat":"41","lon":"12"})") << false;
        QTest::newRow("not numbers") << 200 << QByteArray(R"([{"lat":"north","lon":"12"}])") << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << false;
        // The body alone would be a usable answer, so only the status can cause the rejection.
        QTest::newRow("404") << 404 << QByteArray(R"([{"lat":"41","lon":"12"}])") << false;
    }
    void readsOnlyAUsableAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        m_service->status = status;
        m_service->body = body;
        QCOMPARE(searchFor(QStringLiteral("Rome")).has_value(), found);
    }

    void cocoaBeachNeedsNoRequestAndA404WritesNoPlacement()
    {
        QVERIFY(apply(QStringLiteral("Cocoa Beach, FL")).isEmpty());
        QVERIFY(m_service->requests.isEmpty());
        // The placement is stored even though the service was never asked.
        QVERIFY(DatabaseHelper::instance().getSetting(QStringLiteral("photo_assigned_map_locations")));

        // Clears what the first apply stored, so the final checks can only see what the failed
        // lookup writes.
        DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM app_settings"));
        DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM photo_location_records"));
        m_service->status = 404;
        const QStringList messages = apply(QStringLiteral("Atlantis"));
        // The first half sent nothing, so this one request belongs to "Atlantis" and shows that
        // the 404 was not retried.
        QCOMPARE(m_service->requests.size(), 1);
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "Batch edit stopped after 1 photos: Location text saved, but map coordinates "
                               "could not be resolved for \"Atlantis\". Check internet access and try "
                               "again.")});
        QVERIFY(!DatabaseHelper::instance().getSetting(QStringLiteral("photo_assigned_map_locations")));
        QVERIFY(DatabaseHelper::instance().rawQuery(QStringLiteral("SELECT 1 FROM photo_location_records")).isEmpty());
    }
};

// Starts a QCoreApplication, which supplies the event loop the sockets and waits need without
// requiring a display.
QTEST_GUILESS_MAIN(TestBatchLocationGeocoder)
#include "tst_batch_location_geocoder.moc"
