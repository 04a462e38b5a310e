/*
 * Drives the geocoding client against an HTTP server inside the test process and a clock that the
 * tests move by hand. init() gives each test its own home, server and start time, and stores the
 * server's address in the preference the client reads. Reverse look-ups are asynchronous, so ask()
 * starts one and returns a handle that the test polls while the event loop runs. Searches block
 * their caller, so searchFor() puts them on a worker thread and keeps the test thread free to
 * answer. The gap between requests is measured on the fake clock: a test with a queued look-up
 * moves m_now first and then calls sendDue().
 */
#include "core/clock.h"
#include "core/preferences.h"
#include "services/geocoding_client.h"
#include "support/fake_http_server.h"
#include "support/test_home.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

class TestGeocodingClient : public QObject {
    Q_OBJECT

private:
    // Declared before the server, so plain member destruction would take the server down first, in
    // the same order as cleanup().
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    // The fake time in milliseconds. Nothing but a test moves it, so sums such as "now plus the
    // pause" can be compared exactly.
    qint64 m_now = 0;

    static QByteArray chicago()
    {
        // Holds a city and a county, so the label "Chicago, Illinois" also shows that the city is
        // preferred.
        return R"({"address":{"city":"Chicago","county":"Cook County","state":"Illinois"}})";
    }

    // Asks for a place and returns a handle that fills in when the answer arrives.
    struct Outcome {
        // Kept apart from the label because a failed look-up also calls back, with no value. An
        // empty label alone could mean either "failed" or "not answered yet".
        bool arrived = false;
        // No value stands for a failed look-up, an empty string for a readable answer that names
        // no place, and other text for the label itself.
        std::optional<QString> label;
    };
    // The handle is shared between the test and the callback. The lambda holds its own reference,
    // so an answer that comes after the test dropped its handle still writes to a live object.
    std::shared_ptr<Outcome> ask(GeocodingClient &client, double latitude, double longitude,
                                 std::function<bool()> wanted = {})
    {
        auto outcome = std::make_shared<Outcome>();
        client.reverse(latitude, longitude, this, std::move(wanted), [outcome](const std::optional<QString> &label) {
            outcome->arrived = true;
            outcome->label = label;
        });
        return outcome;
    }

    // Searches on a worker thread while this thread serves the fake service.
    static std::optional<MapCoordinates> searchFor(const QString &place)
    {
        // The fake server answers from this thread's event loop. A search called directly here
        // would block that loop and wait for an answer nobody could send.
        QFuture<std::optional<MapCoordinates>> future = QtConcurrent::run(&GeocodingClient::search, place);
        // The QTRY macro leaves its function with a plain "return;" on failure, which a function
        // with a result can't contain, hence the lambda returning void. After a timeout only the
        // lambda is left: the test is marked as failed, and result() below still waits for the
        // worker.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 15000); }();
        return future.result();
    }

private slots:
    // Runs before every test and before every row of a data-driven test, so requests counted by
    // the server start at zero each time.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<FakeHttpServer>();
        // The server must exist by now, since the address to store comes from it.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), m_server->baseUrl());
        m_now = 1'700'000'000'000;
        // The hook returns microseconds while m_now counts milliseconds: moving m_now by 1,000
        // moves the clock by 1,000,000.
        Clock::setForTesting([this] { return m_now * 1000; });
    }
    void cleanup()
    {
        // The hook captures this object, so it is taken out before the rest of the test's set-up
        // is torn down.
        Clock::setForTesting({});
        m_server.reset();
        m_home.reset();
    }

    // The rows separate three results. A body that can't be parsed gives no value, parsed JSON
    // without a usable place gives an empty string, and the rest give "place, state" or the one
    // part that is there.
    void placeLabel_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("city and state") << chicago() << std::optional<QString>(QStringLiteral("Chicago, Illinois"));
        // The name is trimmed as well: " Ely " becomes "Ely" before the state is added. The county
        // is left out because a town is present.
        QTest::newRow("town before county")
            << QByteArray(R"({"address":{"town":" Ely ","county":"Lane","state":"Nevada"}})")
            << std::optional<QString>(QStringLiteral("Ely, Nevada"));
        // The two names are compared without regard to case, so "Berlin" and "berlin" don't become
        // "Berlin, berlin". The place's spelling is the one that stays.
        QTest::newRow("state equal to place, any case")
            << QByteArray(R"({"address":{"city":"Berlin","state":"berlin"}})")
            << std::optional<QString>(QStringLiteral("Berlin"));
        QTest::newRow("state alone") << QByteArray(R"({"address":{"state":"Bavaria"}})")
                                     << std::optional<QString>(QStringLiteral("Bavaria"));
        // A name of blanks only counts as absent, so the choice moves on to the village instead of
        // giving ", Upper Austria".
        QTest::newRow("blank city skipped")
            << QByteArray(R"({"address":{"city":"  ","village":"Hallstatt","state":"Upper Austria"}})")
            << std::optional<QString>(QStringLiteral("Hallstatt, Upper Austria"));
        // The body is valid JSON, so this is an answer with nothing to show, not a failure: the
        // label is empty but present.
        QTest::newRow("no address") << QByteArray(R"({"error":"Unable to geocode"})")
                                    << std::optional<QString>(QString());
        QTest::newRow("address not an object") << QByteArray(R"({"address":"x"})") << std::optional<QString>(QString());
        QTest::newRow("not an object") << QByteArray("[1,2]") << std::optional<QString>(QString());
        QTest::newRow("bad JSON") << QByteArray("{\"address\":") << std::optional<QString>();
        // The byte C3 opens a two-byte sequence, but 28 is "(" and can't continue it. The whole
        // body is refused rather than shown with a replacement character.
        QTest::newRow("malformed UTF-8") << QByteArray("{\"address\":{\"city\":\"\xC3\x28\"}}")
                                         << std::optional<QString>();
    }
    void placeLabel()
    {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, label);
        QCOMPARE(GeocodingClient::placeLabel(body), label);
    }

    // Checks the request as the server received it. The query is compared as one string, so the
    // order of its parameters counts as well as their values.
    void sendsTheReverseRequest()
    {
        m_server->setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{200, chicago()}; });
        GeocodingClient client;
        auto outcome = ask(client, 41.0, -87.6278);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->arrived, 20000);
        QCOMPARE(outcome->label, std::optional<QString>(QStringLiteral("Chicago, Illinois")));
        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request &request = m_server->requests().first();
        QCOMPARE(request.url.path(), QStringLiteral("/reverse"));
        // The latitude goes out as "41.0", not "41", which is the form coordinateText() is tested
        // for below.
        QCOMPARE(request.url.query(QUrl::FullyDecoded),
                 QStringLiteral("format=jsonv2&lat=41.0&lon=-87.6278&zoom=10&addressdetails=1"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray(GeocodingClient::kUserAgent));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
    }

    // The "error status" row carries a body that would give a label, so only the status can be the
    // reason for refusing it.
    void failuresGiveNoLabelAndAreNotKept_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error status") << 500 << chicago();
        QTest::newRow("bad JSON") << 200 << QByteArray("not json");
        // A usable answer, but far larger than any real one: refused while it arrives.
        QTest::newRow("oversized") << 200
                                   << QByteArray("{\"pad\":\"") + QByteArray(1024 * 1024, 'x')
                                          + "\",\"address\":{\"city\":\"Chicago\",\"state\":\"Illinois\"}}";
    }
    // Asks twice for the same place, first with the failing answer and then with a good one. If
    // the failure were kept, the second look-up would repeat it and the sent count would stay at
    // 1.
    void failuresGiveNoLabelAndAreNotKept()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->setHandler([=](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{status, body}; });
        GeocodingClient client;
        auto first = ask(client, 48.2, 16.37);
        QTRY_VERIFY_WITH_TIMEOUT(first->arrived, 20000);
        QCOMPARE(first->label, std::optional<QString>());
        // A failure is not kept: the next look-up of the place asks again, in its turn.
        m_server->setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{200, chicago()}; });
        // Moved before the second ask(), so the minimum interval has already passed when the
        // request is made and it needs no sendDue().
        m_now += GeocodingClient::kMinimumIntervalMilliseconds;
        auto second = ask(client, 48.2, 16.37);
        QTRY_VERIFY_WITH_TIMEOUT(second->arrived, 20000);
        QCOMPARE(second->label, std::optional<QString>(QStringLiteral("Chicago, Illinois")));
        QCOMPARE(client.sentCount(), 2);
    }

    // Follows one client through both ways of saving requests: reusing an answer it already has,
    // and sharing one request between equal look-ups that are still waiting.
    void keepsAnswersAndSendsAtMostOneRequestASecond()
    {
        m_server->setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{200, chicago()}; });
        GeocodingClient client;
        auto a = ask(client, 41.87251, -87.62781);
        QTRY_VERIFY_WITH_TIMEOUT(a->arrived, 20000);
        // The same place (within the rounding) is answered from the session's answers.
        auto again = ask(client, 41.872512, -87.627808);
        // No event loop runs between ask() and this check, so a kept answer has to call back
        // before reverse() returns.
        QVERIFY(again->arrived);
        QCOMPARE(again->label, a->label);
        QCOMPARE(client.sentCount(), 1);

        // Another place waits for its turn: nothing goes out until a second has passed.
        auto b = ask(client, 40.0, -75.0);
        // Joins the look-up already waiting for the same coordinates. Both handles fill in from
        // one request, which is why the total below is 2 and not 3.
        auto bTwice = ask(client, 40.0, -75.0);
        QCOMPARE(client.sentCount(), 1);
        m_now += GeocodingClient::kMinimumIntervalMilliseconds;
        // Moving the fake clock fires no real timer, so the queue is prompted by hand.
        client.sendDue();
        QTRY_VERIFY_WITH_TIMEOUT(b->arrived && bTwice->arrived, 20000);
        QCOMPARE(client.sentCount(), 2);
        QCOMPARE(m_server->requests().size(), 2);
    }

    // Two different things hold the second look-up back in turn: first the unanswered request,
    // then the pause. Each is tested while the other can't be the cause.
    void oneRequestInFlightAndARateLimitPausesBothKinds()
    {
        GeocodingClient::clearPauseForTesting();
        // The pause is static and outlives the client, so it would hold up later tests. The guard
        // also clears it when a failed check returns early.
        const auto clear = qScopeGuard([] { GeocodingClient::clearPauseForTesting(); });
        // Searches are refused at once with status 429, while reverse answers are held until
        // releaseHeld(). That keeps a reverse request in flight for as long as the test needs.
        m_server->setHandler([](const FakeHttpServer::Request &request) {
            if (request.url.path() == QStringLiteral("/search"))
                return FakeHttpServer::Answer{429, "{}"};
            FakeHttpServer::Answer answer{200, chicago()};
            answer.held = true;
            return answer;
        });
        GeocodingClient client;
        auto first = ask(client, 10.0, 10.0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, 20000);
        // The next request waits for the answer in flight, however long it takes.
        auto second = ask(client, 20.0, 20.0);
        // Ten intervals have passed, so spacing can no longer be what stops the second request;
        // only the one in flight can.
        m_now += 10 * GeocodingClient::kMinimumIntervalMilliseconds;
        client.sendDue();
        QCOMPARE(client.sentCount(), 1);

        // A rate limit met by a search pauses the reverse requests too.
        QVERIFY(!searchFor(QStringLiteral("Rome")));
        QVERIFY(GeocodingClient::paused());
        // Exact equality works because the clock stood still during the search.
        QCOMPARE(*GeocodingClient::pausedUntilMilliseconds(), m_now + GeocodingClient::kRateLimitPauseMilliseconds);
        QVERIFY(!searchFor(QStringLiteral("Rome")));
        // The two are the held reverse request and the first search.
        QCOMPARE(m_server->requests().size(), 2); // the second search asked nothing
        m_server->releaseHeld();
        // The first answer has to be in before the pause is tested, or the request in flight would
        // still block the second one and hide the pause.
        QTRY_VERIFY_WITH_TIMEOUT(first->arrived, 20000);
        // One millisecond short of the pause plus the extra resume delay: nothing may go out yet.
        // The next millisecond reaches the limit exactly, and the request is sent.
        m_now += GeocodingClient::kRateLimitPauseMilliseconds + GeocodingClient::kResumeAfterPauseMilliseconds - 1;
        client.sendDue();
        QCOMPARE(client.sentCount(), 1);
        m_now += 1;
        client.sendDue();
        QCOMPARE(client.sentCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, 20000);
        m_server->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(second->arrived, 20000);
    }

    // The wanted function is asked again when a look-up's turn comes, not just when it is queued.
    // The flag is captured by reference, so changing it later reaches the waiting request.
    void unwantedRequestsAreNotSent()
    {
        m_server->setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{200, chicago()}; });
        GeocodingClient client;
        auto first = ask(client, 10.0, 10.0);
        QTRY_VERIFY_WITH_TIMEOUT(first->arrived, 20000);
        bool wanted = true;
        auto skipped = ask(client, 11.0, 11.0, [&wanted] { return wanted; });
        wanted = false; // the photo was left before its turn came
        m_now += GeocodingClient::kMinimumIntervalMilliseconds;
        client.sendDue();
        // A dropped look-up doesn't call back at all, not even with an empty label, so callers
        // can't count on one callback for each request.
        QVERIFY(!skipped->arrived);
        QCOMPARE(client.sentCount(), 1);
    }

    // The held answer stands for a slow service. The look-up must neither give up nor call back
    // early, and must still accept the answer when it comes.
    void waitsForASlowAnswer()
    {
        m_server->setHandler([](const FakeHttpServer::Request &) {
            FakeHttpServer::Answer answer{200, chicago()};
            answer.held = true;
            return answer;
        });
        GeocodingClient client;
        auto outcome = ask(client, 41.0, -87.0);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->heldCount(), 1, 20000);
        QVERIFY(!outcome->arrived);
        m_server->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->arrived, 20000);
        QCOMPARE(outcome->label, std::optional<QString>(QStringLiteral("Chicago, Illinois")));
    }

    // Coordinates are written as plain decimals with the fewest digits that give the value back,
    // and with at least one digit after the point.
    void coordinateText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 41.0 << QStringLiteral("41.0");
        QTest::newRow("negative") << -87.6278 << QStringLiteral("-87.6278");
        // General number formatting would give "1e-05" here; the text has to stay free of an
        // exponent.
        QTest::newRow("small") << 0.00001 << QStringLiteral("0.00001");
        QTest::newRow("shortest") << 0.1 << QStringLiteral("0.1");
    }
    void coordinateText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(GeocodingClient::coordinateText(value), text);
    }

    void searchSendsOneEncodedRequest()
    {
        // A trailing "/" in the setting is dropped.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey),
                                               m_server->baseUrl() + QLatin1Char('/'));
        m_server->setHandler([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Answer{200, R"([{"lat":"28.3181","lon":"-80.6077","name":"Pier"}])"};
        });
        // The blank, "&", "+", "=" and "#" all have a meaning of their own in a URL. Sent raw,
        // "#5" would become the fragment and "&" would start another parameter.
        const QString place = QStringLiteral("Cocoa Beach Pier & Park+1=2 #5");
        const std::optional<MapCoordinates> found = searchFor(place);
        QVERIFY(found);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(*found, (MapCoordinates{28.3181, -80.6077}));
        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.url.path(), QStringLiteral("/search"));
        const QUrlQuery query(request.url);
        QCOMPARE(query.queryItemValue(QStringLiteral("format")), QStringLiteral("jsonv2"));
        QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), place);
        QCOMPARE(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("1"));
        // Exactly format, q and limit: the "&" and "=" inside the place made no further parameter.
        QCOMPARE(query.queryItems().size(), 3);
        QCOMPARE(request.headers.value("user-agent"), QByteArray(GeocodingClient::kSearchUserAgent));
    }

    // Coordinates may come as numbers or as text, and 90 and -180 themselves are still valid. In
    // the "404" row the body is usable, so the status alone refuses it.
    void searchReadsOnlyAUsableAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("found");
        QTest::newRow("numbers") << 200 << QByteArray(R"([{"lat":41.9,"lon":12.5}])") << true;
        QTest::newRow("bounds included") << 200 << QByteArray(R"([{"lat":"90","lon":"-180"}])") << true;
        QTest::newRow("latitude 91") << 200 << QByteArray(R"([{"lat":"91","lon":"12"}])") << false;
        QTest::newRow("longitude -181") << 200 << QByteArray(R"([{"lat":"41","lon":"-181"}])") << false;
        QTest::newRow("empty list") << 200 << QByteArray("[]") << false;
        QTest::newRow("not a list") << 200 << QByteArray(R"({"lat":"41","lon":"12"})") << false;
        QTest::newRow("not numbers") << 200 << QByteArray(R"([{"lat":"north","lon":"12"}])") << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << false;
        QTest::newRow("404") << 404 << QByteArray(R"([{"lat":"41","lon":"12"}])") << false;
    }
    void searchReadsOnlyAUsableAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, found);
        m_server->setHandler([&](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{status, body}; });
        QCOMPARE(searchFor(QStringLiteral("Rome")).has_value(), found);
    }

    // Covers two limits one after the other: the size of an answer, then the total time of an
    // exchange.
    void searchRefusesAnOversizedOrEndlessAnswer()
    {
        // Far larger than any real answer, though usable.
        m_server->setHandler([](const FakeHttpServer::Request &) {
            return FakeHttpServer::Answer{200, "[{\"lat\":\"41.9\",\"lon\":\"12.5\",\"pad\":\""
                                                   + QByteArray(1024 * 1024, 'x') + "\"}]"};
        });
        QVERIFY(!searchFor(QStringLiteral("Rome")));

        // A service that sends its headers and then a byte now and then never finishes its
        // answer: the exchange ends at its limit.
        GeocodingClient::setExchangeLimitForTesting(500);
        // The limit is static, so it is put back to 0 on every way out of this test.
        const auto restore = qScopeGuard([] { GeocodingClient::setExchangeLimitForTesting(0); });
        QTcpServer trickle;
        QVERIFY(trickle.listen(QHostAddress::LocalHost));
        // A QPointer turns null when its socket is deleted, so the drip below skips connections
        // that are gone.
        QList<QPointer<QTcpSocket>> sockets;
        connect(&trickle, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = trickle.nextPendingConnection();
            sockets.append(socket);
            // Promises 100,000 bytes and sends one. At one more byte every 50 ms the rest would
            // take about 5,000 seconds, and because bytes keep coming, a timeout on silence alone
            // would never end the exchange.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[");
        });
        QTimer drip;
        connect(&drip, &QTimer::timeout, this, [&] {
            for (const QPointer<QTcpSocket> &socket : sockets)
                if (socket)
                    socket->write(" ");
        });
        drip.start(50);
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey),
                                               QStringLiteral("http://127.0.0.1:%1").arg(trickle.serverPort()));
        QVERIFY(!searchFor(QStringLiteral("Rome")));
        // A single connection: the search didn't try again after reaching its limit.
        QCOMPARE(sockets.size(), 1);
    }

    void searchWithoutAServiceGivesNothing()
    {
        // Nothing listens at the address any more.
        const QString base = m_server->baseUrl();
        m_server.reset();
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), base);
        QVERIFY(!searchFor(QStringLiteral("Rome")));
    }

    void defaultServiceWithoutASetting()
    {
        // init() stored the fake server's address, so the setting has to go before the built-in
        // default can show.
        PreferencesStore::instance().remove(QString::fromLatin1(GeocodingClient::kBaseUrlKey));
        QCOMPARE(GeocodingClient::baseUrl(), QString::fromLatin1(GeocodingClient::kDefaultBaseUrl));
    }
};

// Gives the tests an event loop, which the sockets and timers need, without requiring a display.
QTEST_GUILESS_MAIN(TestGeocodingClient)
#include "tst_geocoding_client.moc"
