/*
 * Drives the receiver that takes items from a phone over local HTTP, from the socket to the stored
 * rows and image files. Most cases build a JSON body, send it with the current pairing token, and
 * then compare the reply, the catalog tables, the journal and the item folder. Others hold sockets
 * open, cut requests short or use up file descriptors to see that the listener keeps answering.
 * init() starts a service on a new TestHome for each case, and cleanup() stops it before that home
 * is removed. Refusals and failures must leave neither rows nor files behind.
 */
#include "catalog_edits/receiver_imports.h"
#include "core/durable_file.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/received_item_store.h"
#include "receiver_client.h"
#include "services/local_network_sync_service.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// Lets ImportKind be stored in the QVariant columns of the data-driven cases.
Q_DECLARE_METATYPE(receiver::ImportKind)

namespace {

using receiver::ImportKind;
using receiver_client::Answer;

// Replies are compared byte for byte, so the order of the keys and the absence of spaces count as
// part of the expected answer.
const QByteArray kHealth = R"({"service":"keldmark_veyra_local_sync","status":"ready","version":1})";

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

std::string base64(const QByteArray &bytes)
{
    return bytes.toBase64().toStdString();
}

// A braced list whose items are all pairs starting with a text becomes a JSON object, so this
// yields an object with the keys base64 and filename.
Json picture(const QByteArray &bytes, const char *fileName = "photo.jpg")
{
    return {{"base64", base64(bytes)}, {"filename", fileName}};
}

// The record id is derived from the change id: "change-1" gives "rec-change-1". Two calls with the
// same change but other image bytes are therefore one delivery in the receiver's eyes with
// different content.
Json antiqueBody(const char *change, const QByteArray &image = "antique-bytes")
{
    return {{"change_uuid", change},
            {"record_uuid", std::string("rec-") + change},
            {"antique", {{"title", "Mantel clock"}, {"notes", "From the attic"}}},
            {"image", picture(image)}};
}

Json coinBody(const char *change, Json coin, const QByteArray &front = "coin-front")
{
    return {{"change_uuid", change},
            {"record_uuid", std::string("rec-") + change},
            {"coin", std::move(coin)},
            {"front_image", picture(front)}};
}

Json cardBody(const char *change, Json card)
{
    // The record id starts in capitals here, unlike in the other bodies. The case for cards
    // without a match expects it in lower case within the set's key.
    return {{"change_uuid", change},
            {"record_uuid", std::string("REC-") + change},
            {"card", std::move(card)},
            {"front_image", picture("card-front", "front.png")}};
}

QByteArray text(const Json &body)
{
    return QByteArray::fromStdString(body.dump());
}

qint64 count(const char *sql)
{
    return db().scalar(QString::fromLatin1(sql)).integer();
}

// Sorted by name, which the coin cases use: "_back" sorts before "_front", so the first file is
// the back and the last the front. A folder that does not exist gives an empty list.
QStringList filesIn(ImportKind kind)
{
    return QDir(catalog_edits::ReceiverImports::folderFor(kind)).entryList(QDir::Files, QDir::Name);
}

// The resident memory of this process in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line gives the size in kB, so "VmRSS: 12345 kB" becomes 12345 * 1024 = 12,641,280 bytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Counts the socket notifications the event loop hands out while it lives: a listener that
// spins on a socket it cannot accept from shows as thousands of them.
class SocketActivity : public QObject {
public:
    // A filter on the application object is shown events before the objects they are meant for, so
    // no socket has to be known here. The destructor takes it off again, which limits the count to
    // the scope that holds this object.
    SocketActivity() { QCoreApplication::instance()->installEventFilter(this); }
    ~SocketActivity() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    // It sees every event of the process, also Qt's own private kinds, which the sanitizer's
    // type check cannot place (this file is built without that check).
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct)
            ++count;
        // Returning false passes the event on. Returning true would swallow it, and the sockets
        // being watched would stop working.
        return false;
    }
};

// A client socket of the test's own thread that keeps every byte it is sent.
struct HeldSocket {
    QTcpSocket socket;
    QByteArray received;

    // Without anything to send, this is a peer that connects and stays silent. Both handlers are
    // attached before connecting, so neither signal can be missed. The constructor does not wait:
    // the connection makes progress only while the test runs the event loop.
    explicit HeldSocket(quint16 port, QByteArray send = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this, send] {
            if (!send.isEmpty())
                socket.write(send);
        });
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    // A connection that was never made also counts as closed, so callers that need a real one
    // check the connected state or the bytes received.
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
};

int closedCount(const std::vector<std::unique_ptr<HeldSocket>> &sockets)
{
    int closed = 0;
    for (const auto &held : sockets)
        closed += held->closed() ? 1 : 0;
    return closed;
}

} // namespace

// Each case talks to m_service through m_port and m_token, which init() sets from the started
// service. A case that restarts the service has to update m_port itself, and cases that need other
// limits or another port create a service of their own.
class TestReceiverImports : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Declared after the home, so it is also destroyed before it if cleanup() has not run.
    std::unique_ptr<LocalNetworkSyncService> m_service;
    QByteArray m_token;
    quint16 m_port = 0;

    Answer post(const char *path, const QByteArray &body, std::optional<QByteArray> token = {})
    {
        // Without a token the current one is offered. An explicit one, even if empty, is sent in
        // its place, which lets a case present an outdated token.
        const QByteArray offered = token.value_or(m_token);
        return receiver_client::exchange(m_port, receiver_client::request("POST", path, &offered, body));
    }
    Answer post(const char *path, const Json &body) { return post(path, text(body)); }

    static Json reply(const Answer &answer) { return Json::parse(answer.body.toStdString()); }

private slots:
    void init()
    {
        // The home comes first because the service stores into it. Flushing to disk is turned off
        // for the time of the case and turned on again in cleanup().
        m_home = std::make_unique<TestHome>();
        durable_file::setFlushToDisk(false);
        // Port 0 lets the system choose a free port, so the real number is known only from the
        // status returned by start(). The service listens on the loopback address only.
        m_service = std::make_unique<LocalNetworkSyncService>(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                                              QHostAddress(QHostAddress::LocalHost));
        const LocalNetworkReceiverStatus status = m_service->start();
        m_port = status.port;
        m_token = status.pairingToken.toUtf8();
    }
    void cleanup()
    {
        // The service goes first, so that no import is still using the fault hook or the home when
        // those are taken away. Clearing the hook keeps one case's faults out of the next.
        m_service.reset();
        durable_file::setFaultHook({});
        durable_file::setFlushToDisk(true);
        // Lets events and deferred deletions that are still queued run while the home exists.
        QTest::qWait(0);
        m_home.reset();
    }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("token"); // "none", "empty", "right", "lower", "wrong"
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");

        const QByteArray unauthorised = R"({"ok":false,"error":"invalid_pairing_token"})";
        const QByteArray notFound = R"({"ok":false,"error":"not_found"})";
        const QByteArray failed = R"({"ok":false,"error":"receiver_error"})";
        QTest::newRow("health") << QByteArray("GET") << QByteArray("/health") << "none" << QByteArray() << 200
                                << kHealth;
        // The query is left out when the path is matched, whereas a trailing slash makes it
        // another path and gives 404.
        QTest::newRow("health with a query")
            << QByteArray("GET") << QByteArray("/health?probe=1") << "none" << QByteArray() << 200 << kHealth;
        QTest::newRow("health with a slash")
            << QByteArray("GET") << QByteArray("/health/") << "none" << QByteArray() << 404 << notFound;
        // A known path with the wrong method gets the same 404 as an unknown path, even with the
        // right token.
        QTest::newRow("post to health") << QByteArray("POST") << QByteArray("/health") << "right" << QByteArray() << 404
                                        << notFound;
        QTest::newRow("get of the pairing check")
            << QByteArray("GET") << QByteArray("/pairing/check") << "right" << QByteArray() << 404 << notFound;
        QTest::newRow("put") << QByteArray("PUT") << QByteArray("/sync/coin") << "right" << QByteArray() << 404
                             << notFound;
        QTest::newRow("path letter case")
            << QByteArray("POST") << QByteArray("/Sync/coin") << "right" << QByteArray() << 404 << notFound;
        QTest::newRow("method letter case")
            << QByteArray("post") << QByteArray("/pairing/check") << "right" << QByteArray() << 404 << notFound;
        // No header, an empty one and the token in lower case all get the same 401, so the reply
        // does not tell them apart.
        QTest::newRow("pairing without header")
            << QByteArray("POST") << QByteArray("/pairing/check") << "none" << QByteArray() << 401 << unauthorised;
        QTest::newRow("pairing with empty header")
            << QByteArray("POST") << QByteArray("/pairing/check") << "empty" << QByteArray() << 401 << unauthorised;
        QTest::newRow("pairing in lower case")
            << QByteArray("POST") << QByteArray("/pairing/check") << "lower" << QByteArray() << 401 << unauthorised;
        // The pairing check does not look at the body; text that is not JSON still gets 200.
        QTest::newRow("pairing with any body") << QByteArray("POST") << QByteArray("/pairing/check") << "right"
                                               << QByteArray("whatever") << 200 << QByteArray(R"({"ok":true})");
        // Four routes with five rows each give 20 rows, so every import route has to refuse bad
        // requests in the same way.
        for (const char *route : {"/sync/antique", "/sync/sports-card", "/sync/coin", "/sync/document"}) {
            // The body "{}" would earn a 400 with the right token, so the 401 shows that the token
            // is judged before the content.
            QTest::addRow("%s wrong token", route)
                << QByteArray("POST") << QByteArray(route) << "wrong" << QByteArray("{}") << 401 << unauthorised;
            QTest::addRow("%s not json", route)
                << QByteArray("POST") << QByteArray(route) << "right" << QByteArray("not json") << 500 << failed;
            // In UTF-8 the byte C3 must be followed by one from 80 to BF. Here 28 follows, so the
            // text is malformed although its braces and quotes are in order.
            QTest::addRow("%s not UTF-8", route) << QByteArray("POST") << QByteArray(route) << "right"
                                                 << QByteArray("{\"a\":\"\xc3\x28\"}") << 500 << failed;
            // A list is valid JSON but not an object and gives 500, while an empty object gets as
            // far as the check for its ids and gives 400.
            QTest::addRow("%s a list", route)
                << QByteArray("POST") << QByteArray(route) << "right" << QByteArray("[]") << 500 << failed;
            QTest::addRow("%s without ids", route)
                << QByteArray("POST") << QByteArray(route) << "right" << QByteArray("{}") << 400
                << QByteArray(R"({"ok":false,"error":"invalid_payload"})");
        }
    }
    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QString, token);
        QFETCH(QByteArray, body);
        // Both "none" and "empty" end up with an empty value here. They part below, where "none"
        // passes a null pointer and so sends no header, and "empty" sends a header without a
        // value.
        QByteArray offered = token == QLatin1String("right")   ? m_token
                             : token == QLatin1String("lower") ? m_token.toLower()
                             : token == QLatin1String("wrong") ? QByteArray("AAAA-AAAA-AAAA")
                                                               : QByteArray();
        const Answer answer = receiver_client::exchange(
            m_port,
            receiver_client::request(method, target, token == QLatin1String("none") ? nullptr : &offered, body));
        QTEST(answer.status, "status");
        QTEST(answer.body, "reply");
        QCOMPARE(answer.contentType, QByteArray("application/json; charset=utf-8"));
        // No row may leave a journal entry, not even those that reach an import route with the
        // right token.
        QCOMPARE(count("SELECT COUNT(*) FROM sync_change_log"), 0);
    }

    // A refused request's body is never read, and a declared body above the bound is refused
    // from its head: the client sends the head alone and still gets its answer.
    void answeredFromTheHead_data()
    {
        QTest::addColumn<bool>("rightToken");
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        // The declared length is too large as well, yet the answer is 401 and not 413: the token
        // is checked before the size.
        QTest::newRow("wrong token, huge body")
            << false << qint64(151'000'000) << 401 << QByteArray(R"({"ok":false,"error":"invalid_pairing_token"})");
        QTest::newRow("right token, over the bound")
            << true << qint64(150'000'001) << 413 << QByteArray(R"({"ok":false,"error":"request_too_large"})");
        // The value -1 is only a mark for the method below, which sends forty nines. Such a number
        // fits no 64-bit integer and must be treated as too large, not as missing or zero.
        QTest::newRow("right token, length past any number")
            << true << qint64(-1) << 413 << QByteArray(R"({"ok":false,"error":"request_too_large"})");
    }
    void answeredFromTheHead()
    {
        QFETCH(bool, rightToken);
        QFETCH(qint64, declared);
        const QByteArray length = declared < 0 ? QByteArray(40, '9') : QByteArray::number(declared);
        // The head is written by hand so that it can declare a body that never follows. If the
        // receiver waited for that body, no answer would come.
        const QByteArray head = "POST /sync/document HTTP/1.1\r\nx-keldmark-pairing-token: "
                                + (rightToken ? m_token : QByteArray("WRONG")) + "\r\nContent-Length: " + length
                                + "\r\n\r\n";
        const Answer answer = receiver_client::exchange(m_port, head);
        QTEST(answer.status, "status");
        QTEST(answer.body, "reply");
    }

    // A body of 151 MB actually sent: refused with 413 as it starts, and the receiver keeps
    // none of it.
    void oversizeBodyIsNotKept()
    {
        // The client runs in the same process as the receiver, so the measured growth includes
        // both. The limit of 40 MB leaves room for buffers and is still far below the 151 MB sent.
        const qint64 before = residentBytes();
        const QByteArray head = "POST /sync/antique HTTP/1.1\r\nx-keldmark-pairing-token: " + m_token
                                + "\r\nContent-Length: 151000000\r\n\r\n";
        std::future<Answer> future = receiver_client::start(m_port, {head, 151'000'000, false});
        const Answer answer = receiver_client::wait(future);
        QCOMPARE(answer.status, 413);
        QCOMPARE(answer.body, QByteArray(R"({"ok":false,"error":"request_too_large"})"));
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown < 40'000'000, qPrintable(QString::number(grown)));
    }

    // A client that asks to be told before it sends its body is told, and its import is stored.
    void continueBeforeTheBody()
    {
        const QByteArray body = text(antiqueBody("continue-1"));
        const QByteArray head = "POST /sync/antique HTTP/1.1\r\nx-keldmark-pairing-token: " + m_token
                                + "\r\nExpect: 100-continue\r\nContent-Length: " + QByteArray::number(body.size())
                                + "\r\n\r\n";
        const quint16 port = m_port;
        // The client blocks in its own thread, so this thread stays free to run the event loop. It
        // captures port, head and body by value and touches no member of the test.
        std::future<QByteArray> client = std::async(std::launch::async, [port, head, body] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            socket.waitForConnected(10000);
            socket.write(head);
            socket.waitForBytesWritten(10000);
            QByteArray interim;
            // Reads until the blank line that ends the interim answer, or until nothing comes for
            // 10 seconds. The body is sent only after this answer, so a receiver that waited for
            // the body first would fail here.
            while (!interim.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
                interim += socket.readAll();
            // The text returned in place of an answer carries what was received, and the status
            // check below then fails on it.
            if (interim != "HTTP/1.1 100 Continue\r\n\r\n")
                return QByteArray("no interim answer: ") + interim;
            socket.write(body);
            socket.waitForBytesWritten(10000);
            QByteArray answer;
            // Reads until the receiver closes the connection. The last readAll() picks up bytes
            // that arrived together with the close.
            while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
                answer += socket.readAll();
            return answer + socket.readAll();
        });
        // Asks the future without waiting, so the event loop goes on turning in between. Calling
        // get() at once would block this thread until the client had finished.
        QVERIFY(QTest::qWaitFor([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                30000));
        const Answer answer = receiver_client::parseAnswer(client.get());
        QCOMPARE(answer.status, 200);
        QCOMPARE(count("SELECT COUNT(*) FROM antiques"), 1);
    }

    // A client that sends its head a byte at a time holds nobody up.
    void slowClientHoldsNobodyUp()
    {
        // The head breaks off in the middle of a header name and has no closing blank line, so
        // this request can never become complete and stays open until it is cut.
        std::future<Answer> slow = receiver_client::start(m_port,
                                                          {"POST /pairing/check HTTP/1.1\r\nx-keldmark", 0, true, 40});
        for (int i = 0; i < 3; ++i) {
            const Answer answer = receiver_client::exchange(m_port,
                                                            receiver_client::request("GET", "/health", nullptr, {}));
            QCOMPARE(answer.body, kHealth);
        }
        // The slow request must still be pending here. Had it ended earlier, the three health
        // answers would not show that both were served at the same time.
        QVERIFY(slow.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
        m_service->stop(); // cuts the slow connection
        // Status 0 means that no answer was received, which is what a connection cut by stop()
        // looks like to the client.
        QCOMPARE(receiver_client::wait(slow).status, 0);
    }

    void startAndStop()
    {
        QSignalSpy running(m_service.get(), &LocalNetworkSyncService::runningChanged);
        // Starting a running service gives back the same port and token and sends no signal, so a
        // phone that is already paired keeps working.
        const LocalNetworkReceiverStatus again = m_service->start();
        QCOMPARE(again.port, m_port);
        QCOMPARE(again.pairingToken.toUtf8(), m_token);
        QVERIFY(again.running);
        // Three groups of four characters joined by hyphens, drawn from capitals and digits
        // without I, O, 0 and 1; "ABCD-EFGH-2345" would match.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{4}(-[A-HJ-NP-Z2-9]{4}){2}$"))
                    .match(again.pairingToken)
                    .hasMatch());
        QCOMPARE(running.size(), 0);

        m_service->stop();
        QVERIFY(!m_service->isRunning());
        QCOMPARE(m_service->port(), 0);
        QCOMPARE(m_service->token(), QString());
        m_service->stop(); // stopped: nothing happens
        // Two calls to stop() give one signal, since only the first changes the state.
        QCOMPARE(running.size(), 1);

        // Each start makes a new token, so the old pairing ends with the restart. The port may
        // change too, which is why m_port is set before the next requests.
        const LocalNetworkReceiverStatus restarted = m_service->start();
        QVERIFY(restarted.pairingToken.toUtf8() != m_token);
        const QByteArray old = m_token;
        m_port = restarted.port;
        QCOMPARE(post("/pairing/check", QByteArray(), old).status, 401);
        QCOMPARE(post("/pairing/check", QByteArray(), restarted.pairingToken.toUtf8()).status, 200);
        // One signal from the stop and one from the restart.
        QCOMPARE(running.size(), 2);
    }

    // Peers that connect and send nothing (or stop in the middle of a body) hold no more
    // than the cap of connections, and each only up to its time limit; the receiver goes on
    // answering and its thread stays idle while they wait.
    void silentPeersAreCappedAndTimedOut()
    {
        constexpr int kCap = 8;
        LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                        QHostAddress(QHostAddress::LocalHost));
        // The limits are set before the service starts. The first value is the cap that the counts
        // below are compared with.
        service.setLimits({kCap, 3000, 3000, 100});
        const LocalNetworkReceiverStatus status = service.start();

        std::vector<std::unique_ptr<HeldSocket>> silent;
        // 18 peers connect against a cap of 8, so 10 must be closed and 8 kept.
        for (int i = 0; i < kCap + 10; ++i)
            silent.push_back(std::make_unique<HeldSocket>(status.port));
        QVERIFY(QTest::qWaitFor([&] { return closedCount(silent) == 10 && service.openConnections() == kCap; }, 30000));

        {
            // The counter starts only after the surplus peers are gone, so it sees the quiet phase
            // alone. The timer call shows that the service's event loop has turned, and the 300 ms
            // that follow are the time in which a spinning listener would go far beyond 50.
            SocketActivity activity;
            bool fired = false;
            QTimer::singleShot(0, &service, [&] { fired = true; });
            QVERIFY(QTest::qWaitFor([&] { return fired; }, 30000));
            QTest::qWait(300);
            QVERIFY2(activity.count < 50, qPrintable(QString::number(activity.count)));
        }
        // Every place is taken: a probe that has sent its request by the time it is taken in
        // makes a silent connection give way (one that has not yet is closed, and tries again).
        Answer health;
        // Status 0 means the probe was closed without an answer. It may happen when the probe is
        // taken in before its request has arrived, hence up to 20 attempts.
        for (int attempt = 0; attempt < 20 && health.status == 0; ++attempt)
            health = receiver_client::exchange(status.port, receiver_client::request("GET", "/health", nullptr, {}));
        QCOMPARE(health.body, kHealth);
        // One silent peer was dropped for the probe, and the probe's own connection has ended,
        // which leaves 8 - 1 = 7.
        QVERIFY(QTest::qWaitFor([&] { return service.openConnections() == kCap - 1; }, 30000));

        // An authorised import whose body stops after a few bytes.
        const QByteArray token = status.pairingToken.toUtf8();
        // It declares 1000 bytes and sends 14. The token is right, so the receiver really waits
        // for the rest, and the time limit has to end it.
        HeldSocket stalled(status.port, "POST /sync/coin HTTP/1.1\r\nx-keldmark-pairing-token: " + token
                                            + "\r\nContent-Length: 1000\r\n\r\n{\"change_uuid\"");
        QVERIFY(QTest::qWaitFor([&] { return stalled.closed() && closedCount(silent) == kCap + 10; }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return service.openConnections() == 0; }, 30000));
        const QByteArray timeout = R"({"ok":false,"error":"request_timeout"})";
        QCOMPARE(receiver_client::parseAnswer(stalled.received).status, 408);
        QCOMPARE(receiver_client::parseAnswer(stalled.received).body, timeout);
        // Of the 18 silent peers, 10 were closed at once and 1 made way for the probe, both
        // without a word. The other 7 must each have received a 408 before the close.
        int timedOut = 0;
        for (const auto &held : silent) {
            if (held->received.isEmpty())
                continue; // closed to make room, or at once
            QCOMPARE(receiver_client::parseAnswer(held->received).status, 408);
            ++timedOut;
        }
        QCOMPARE(timedOut, kCap - 1); // one gave way to the health probe
        // The part of the body that did arrive must not have been stored as a coin.
        QCOMPARE(count("SELECT COUNT(*) FROM imported_coins"), 0);
    }

    // When the system refuses to hand over a connection (no descriptor left), the listener
    // rests instead of spinning on its socket, and takes the connection once it can.
    void refusedAcceptRestsTheListener()
    {
        LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), 0,
                                        QHostAddress(QHostAddress::LocalHost));
        service.setLimits({8, 60000, 60000, 200});
        const quint16 port = service.start().port;

        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
        // The entries of this folder are the descriptors the process has open now, which tells how
        // low the limit can go without cutting into those in use.
        const qint64 open =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
        rlimit low = saved;
        // 64 more than are open now: enough for the client to connect, and few enough to be used
        // up quickly. Only the soft limit is lowered, so it can be raised again afterwards without
        // special rights.
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, rlim_t(open + 64));
        QVERIFY(setrlimit(RLIMIT_NOFILE, &low) == 0);
        // The client starts connecting while there are still descriptors; after the loop below it
        // could not get one for its own socket.
        HeldSocket client(port, receiver_client::request("GET", "/health", nullptr, {}));
        std::vector<int> held;
        // Opens until the system refuses, so that nothing is left for the listener to accept a
        // connection with.
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
            held.push_back(fd);
        int during = 0;
        {
            SocketActivity activity;
            // The system completes the connection while it waits in the listener's queue, so the
            // client can be connected although the receiver has not accepted it.
            QTest::qWaitFor([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }, 10000);
            QTest::qWait(500); // the listening socket is readable all this time
            during = activity.count;
        }
        // The descriptors and the limit are given back before the first check that follows. A
        // failing QVERIFY leaves the method at once and would otherwise leave the whole process
        // without descriptors for the remaining cases.
        for (int fd : held)
            ::close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
        // Shows that the descriptors really were used up by the loop; without that, the low count
        // would prove nothing.
        QVERIFY(!held.empty());
        // The same client, which never connected again, now gets its answer: the waiting
        // connection was kept and not lost.
        QVERIFY(QTest::qWaitFor([&] { return client.closed(); }, 30000));
        QCOMPARE(receiver_client::parseAnswer(client.received).body, kHealth);
        QVERIFY2(during < 50, qPrintable(QString::number(during)));
    }

    void startOnATakenPortStaysStopped()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        LocalNetworkSyncService service(std::make_shared<catalog_edits::ReceiverImports>(), holder.serverPort(),
                                        QHostAddress(QHostAddress::LocalHost));
        QSignalSpy running(&service, &LocalNetworkSyncService::runningChanged);
        // After the failed start the service must look as if it had never been started: not
        // running, no token and no signal.
        QVERIFY_THROWS_EXCEPTION(StateError, service.start());
        QVERIFY(!service.isRunning());
        QCOMPARE(service.token(), QString());
        QCOMPARE(running.size(), 0);
    }

    void antiqueImport()
    {
        QSignalSpy changes(&db().changes(), &CatalogChangeNotifier::changed);
        Json body = antiqueBody("change-1");
        // Without a title the item is stored under a default one. The capital extension of the
        // file name is kept, while the rest of the name is replaced by a fixed prefix and 16
        // digits.
        body["antique"].erase("title");
        body["image"]["filename"] = "IMG_7.JPEG";
        const Answer answer = post("/sync/antique", body);
        QCOMPARE(answer.status, 200);
        const qint64 id = db().scalar(QStringLiteral("SELECT id FROM antiques")).integer();
        QCOMPARE(answer.body, QByteArray(R"({"ok":true,"antique_id":)") + QByteArray::number(id) + '}');
        QCOMPARE(db().scalar(QStringLiteral("SELECT title FROM antiques")).toText(),
                 QStringLiteral("Mobile antique capture"));
        const QStringList files = filesIn(ImportKind::Antique);
        QCOMPARE(files.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^antique_mobile_received_\\d{16}\\.JPEG$"))
                     .match(files.first())
                     .hasMatch(),
                 qPrintable(files.first()));
        // The stored path is the full path, so it must equal folder plus file name exactly.
        const QString path = QDir(catalog_edits::ReceiverImports::folderFor(ImportKind::Antique))
                                 .filePath(files.first());
        QCOMPARE(db().scalar(QStringLiteral("SELECT image_path FROM antique_images")).toText(), path);

        const SqlRow change = db().rawQuery(QStringLiteral("SELECT * FROM sync_change_log")).first();
        QCOMPARE(change.text(u"change_uuid"), QStringLiteral("change-1"));
        QCOMPARE(change.text(u"entity_type"), QStringLiteral("antique"));
        QCOMPARE(change.text(u"operation"), QStringLiteral("create"));
        // The journal names the item by its row id as text, which ties the entry to the row whose
        // id went out in the reply.
        QCOMPARE(change.text(u"local_key"), QString::number(id));
        QCOMPARE(change.integer(u"processed"), 1);
        QCOMPARE(change.text(u"details_json"),
                 QStringLiteral("{\"received_from\":\"mobile_local_network\",\"record_uuid\":\"rec-change-1\"}"));
        const SqlRow record = db().rawQuery(QStringLiteral("SELECT * FROM sync_records")).first();
        QCOMPARE(record.text(u"record_uuid"), QStringLiteral("rec-change-1"));
        QCOMPARE(record.text(u"sync_state"), QStringLiteral("synced"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT display_name FROM sync_devices WHERE is_current = 1")).toText(),
                 QStringLiteral("Keldmark Veyra Windows"));
        // wait() reports only signals that arrive after it is called. The second half covers an
        // announcement that was delivered before that.
        QVERIFY(changes.wait(5000) || !changes.isEmpty());
        bool announced = false;
        // One import may be announced in several signals, and it is enough that one of them names
        // the keepsakes.
        for (const QList<QVariant> &signal : changes)
            announced = announced || touches(signal.first().value<CatalogChanges>(), CatalogEntity::Keepsake);
        QVERIFY(announced);

        // The same change again, even carrying another item: the duplicate reply, nothing new.
        Json other = antiqueBody("change-1", "other-bytes");
        // The change id alone decides. The other image is neither stored as a second item nor
        // written over the first, and the reply carries no item id.
        QCOMPARE(post("/sync/antique", other).body, QByteArray(R"({"ok":true,"duplicate":true})"));
        QCOMPARE(count("SELECT COUNT(*) FROM antiques"), 1);
        QCOMPARE(filesIn(ImportKind::Antique).size(), 1);
    }

    // Two deliveries of one change that overlap: the second is told it is a duplicate while
    // the first is still writing, and one item is stored.
    void overlappingDeliveriesImportOnce()
    {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::atomic<int> writes{0};
        // Holds the first file opening until the test lets go; later openings pass, so a second
        // import that got this far would finish and be seen. Returning an empty text means no
        // fault. The 20 second limit keeps a failed case from hanging for good.
        durable_file::setFaultHook([&](durable_file::Stage stage, const QString &, qint64) {
            if (stage == durable_file::Stage::Open && writes++ == 0) {
                std::unique_lock lock(mutex);
                released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
            }
            return QString();
        });
        const QByteArray offered = m_token;
        std::future<Answer> first = receiver_client::start(m_port,
                                                           {receiver_client::request("POST", "/sync/antique", &offered,
                                                                                     text(antiqueBody("same")))});
        // Waits until the first import is inside its file write, so the second delivery is certain
        // to overlap with it.
        QVERIFY(QTest::qWaitFor([&] { return writes.load() > 0; }, 10000));
        const Answer second = post("/sync/antique", antiqueBody("same", "second-bytes"));
        {
            // The flag is set under the mutex that the waiting import holds when it checks it, so
            // the wake-up cannot fall between its check and its wait.
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        QCOMPARE(second.body, QByteArray(R"({"ok":true,"duplicate":true})"));
        QCOMPARE(receiver_client::wait(first).status, 200);
        QCOMPARE(count("SELECT COUNT(*) FROM antiques"), 1);
        QCOMPARE(filesIn(ImportKind::Antique).size(), 1);
    }

    // The journal entry is written in the item's transaction: when it cannot be written the
    // item and its file go too, and the retry stores the item once.
    void journalFailureLeavesNothing_data()
    {
        QTest::addColumn<ImportKind>("kind");
        QTest::newRow("antique") << ImportKind::Antique;
        QTest::newRow("coin") << ImportKind::Coin;
        QTest::newRow("card") << ImportKind::SportsCard;
        QTest::newRow("document") << ImportKind::Document;
    }
    void journalFailureLeavesNothing()
    {
        QFETCH(ImportKind, kind);
        // The trigger makes each insert into the journal fail, which is the last thing that should
        // stop an item from being kept without its entry.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_journal BEFORE INSERT ON sync_change_log "
                                    "BEGIN SELECT RAISE(ABORT, 'journal refused'); END"));
        // Sends the same change id on each call, so the calls below act as retries of one
        // delivery.
        const auto deliver = [&] {
            switch (kind) {
            case ImportKind::Antique:
                return post("/sync/antique", antiqueBody("j-1"));
            case ImportKind::Coin:
                return post("/sync/coin", coinBody("j-1", {{"series", "Lincoln"}}));
            case ImportKind::SportsCard:
                return post("/sync/sports-card", cardBody("j-1", {{"card_number", "7"}}));
            case ImportKind::Document:
                // The document case leaves the switch and returns below, so every way through the
                // lambda ends in a return.
                break;
            }
            return post("/sync/document", Json{{"change_uuid", "j-1"},
                                               {"record_uuid", "r"},
                                               {"document", {{"title", "Deed"}}},
                                               {"pages", {picture("p1"), picture("p2")}}});
        };
        const char *items = kind == ImportKind::Antique    ? "SELECT COUNT(*) FROM antiques"
                            : kind == ImportKind::Coin     ? "SELECT COUNT(*) FROM imported_coins"
                            : kind == ImportKind::Document ? "SELECT COUNT(*) FROM documents"
                                                           : "SELECT COUNT(*) FROM sports_card_collection";
        // The failed delivery must not leave a mark that it was seen. If its change id stayed
        // behind, the retry would be answered as a duplicate and the item would be lost.
        QCOMPARE(deliver().status, 500);
        QCOMPARE(count(items), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM sync_records"), 0);
        QCOMPARE(filesIn(kind), QStringList());

        db().execute(QStringLiteral("DROP TRIGGER refuse_journal"));
        QCOMPARE(deliver().status, 200);
        // The third delivery shows that the retry did record the change: it is answered as a
        // duplicate, and the counts stay at 1.
        QCOMPARE(deliver().body, QByteArray(R"({"ok":true,"duplicate":true})"));
        QCOMPARE(count(items), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM sync_change_log WHERE processed = 1"), 1);
    }

    void sizeBounds_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        // Only the antique route names the cause of an image that is too large, with a 400; the
        // coin and card routes answer with the general 500.
        QTest::newRow("antique image over the bound") << QByteArray("/sync/antique") << ImportKind::Antique << 400
                                                      << QByteArray(R"({"ok":false,"error":"invalid_image_size"})");
        QTest::newRow("coin front over the bound") << QByteArray("/sync/coin") << ImportKind::Coin << 500
                                                   << QByteArray(R"({"ok":false,"error":"receiver_error"})");
        QTest::newRow("card back over the bound") << QByteArray("/sync/sports-card") << ImportKind::SportsCard << 500
                                                  << QByteArray(R"({"ok":false,"error":"receiver_error"})");
        // 105,000,000 bytes of pages in 140 MB of request: refused at the fifth page.
        QTest::newRow("five pages of 21,000,000") << QByteArray("/sync/document") << ImportKind::Document << 500
                                                  << QByteArray(R"({"ok":false,"error":"receiver_error"})");
        // 167 MB of request: refused by the body's bound from its head.
        QTest::newRow("five pages of 25,000,000") << QByteArray("/sync/document") << ImportKind::Document << 413
                                                  << QByteArray(R"({"ok":false,"error":"request_too_large"})");
    }
    void sizeBounds()
    {
        QFETCH(QByteArray, route);
        QFETCH(ImportKind, kind);
        // One byte over the limit, so the case fails if the comparison lets even a single byte
        // through.
        const QByteArray oversize(receiver::kMaxImageBytes + 1, 'x');
        Json body;
        switch (kind) {
        case ImportKind::Antique:
            body = antiqueBody("s-1", oversize);
            break;
        case ImportKind::Coin:
            body = coinBody("s-1", Json::object(), oversize);
            break;
        case ImportKind::SportsCard:
            body = cardBody("s-1", Json::object());
            body["back_image"] = picture(oversize);
            break;
        case ImportKind::Document: {
            body = {{"change_uuid", "s-1"}, {"record_uuid", "r"}, {"document", Json::object()}};
            // The page size is picked by the row's name, so renaming that row changes what it
            // tests. Base64 turns 3 bytes into 4: five pages of 21,000,000 take 140,000,000
            // characters, and five of 25,000,000 about 166,700,000, which is over the 150,000,000
            // allowed for a body.
            const bool overBound = QByteArray(QTest::currentDataTag()).contains("25,000,000");
            const Json page = picture(QByteArray(overBound ? 25'000'000 : 21'000'000, 'p'));
            body["pages"] = {page, page, page, page, page};
            break;
        }
        }
        const Answer answer = post(route.constData(), body);
        QTEST(answer.status, "status");
        QTEST(answer.body, "reply");
        // A refusal must leave no file, even for the card and the document, whose earlier images
        // were within the bound.
        QCOMPARE(filesIn(kind), QStringList());
        QCOMPARE(count("SELECT COUNT(*) FROM sync_change_log"), 0);
    }

    // A write that fails after the front image was written removes the front image too.
    void failedWriteRemovesWrittenFiles()
    {
        // A text returned from the hook makes that write fail with this message. Only paths
        // containing "_back" are hit, so the front image is written normally and is there to be
        // removed.
        durable_file::setFaultHook([](durable_file::Stage stage, const QString &path, qint64) {
            return stage == durable_file::Stage::Write && path.contains(QStringLiteral("_back"))
                       ? QStringLiteral("No space left on device")
                       : QString();
        });
        Json body = coinBody("w-1", {{"series", "Lincoln"}});
        body["back_image"] = picture("coin-back");
        QCOMPARE(post("/sync/coin", body).status, 500);
        QCOMPARE(filesIn(ImportKind::Coin), QStringList());
        QCOMPARE(count("SELECT COUNT(*) FROM imported_coins"), 0);
    }

    void coinImport_data()
    {
        QTest::addColumn<int>("existing"); // rows of the same five values before
        QTest::addColumn<qint64>("quantityBefore");
        QTest::addColumn<qint64>("quantityAfter");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("no match: a new row") << 0 << qint64(0) << qint64(1) << 1;
        QTest::newRow("one match keeps its quantity") << 1 << qint64(3) << qint64(3) << 1;
        // A coin listed as needed with quantity 0 has now been received, so it counts as 1; a
        // quantity above 0 stays as the owner set it.
        QTest::newRow("one match of quantity 0") << 1 << qint64(0) << qint64(1) << 1;
        // Two equal rows leave no way to tell which one is meant, so a third row is added,
        // starting at 1 whatever the others hold.
        QTest::newRow("two matches: a new row") << 2 << qint64(5) << qint64(1) << 3;
    }
    void coinImport()
    {
        QFETCH(int, existing);
        QFETCH(qint64, quantityBefore);
        QFETCH(int, rowsAfter);
        for (int i = 0; i < existing; ++i)
            db().execute(QStringLiteral("INSERT INTO imported_coins (category, series, year, mint, variety, status, "
                                        "quantity_owned, storage_location, grade, value, notes, image_path) "
                                        "VALUES ('Cents', 'Lincoln', '1909', 'S', 'VDB', 'Needed', ?, 'Box 1', "
                                        "'VF', 12.5, 'old notes', 'old.jpg')"),
                         {quantityBefore});
        // The match has to survive spaces around the series and a year sent as a number where the
        // table holds text. The empty grade is there to show that it does not wipe out the stored
        // "VF".
        Json body = coinBody("coin-1", {{"category", "Cents"},
                                        {"series", " Lincoln "},
                                        {"year", 1909},
                                        {"mint", "S"},
                                        {"variety", "VDB"},
                                        {"grade", ""},
                                        {"notes", "Found in a jar"}});
        body["back_image"] = picture("coin-back", "back.webp");
        const Answer answer = post("/sync/coin", body);
        QCOMPARE(answer.status, 200);
        const qint64 id = reply(answer).at("coin_id").get<qint64>();
        QCOMPARE(count("SELECT COUNT(*) FROM imported_coins"), rowsAfter);
        const SqlRow row = db().rawQuery(QStringLiteral("SELECT * FROM imported_coins WHERE id = ?"), {id}).first();
        QCOMPARE(row.text(u"status"), QStringLiteral("Owned"));
        QTEST(row.integer(u"quantity_owned"), "quantityAfter");
        // Only a single match is written over and keeps grade, storage place and value. With 0 or
        // 2 matches the row is new: grade and place are empty, and the value is null.
        QCOMPARE(row.text(u"grade"), existing == 1 ? QStringLiteral("VF") : QStringLiteral(""));
        QCOMPARE(row.text(u"storage_location"), existing == 1 ? QStringLiteral("Box 1") : QStringLiteral(""));
        QCOMPARE(row.value(u"value").isNull(), existing != 1);
        const QStringList files = filesIn(ImportKind::Coin);
        QCOMPARE(files.size(), 2);
        const QDir folder(catalog_edits::ReceiverImports::folderFor(ImportKind::Coin));
        // "_front" sorts after "_back", so the last file is the front, which becomes the coin's
        // image. The back has no column of its own here and is recorded by path in the notes.
        QVERIFY(files.last().endsWith(u"_front.jpg"));
        QCOMPARE(row.text(u"image_path"), folder.filePath(files.last()));
        // The notes are built anew from the phone's text, the path of the back image and a closing
        // line. The stored "old notes" are replaced, unlike the grade.
        QCOMPARE(row.text(u"notes"), QStringLiteral("Found in a jar\nBack image: ") + folder.filePath(files.first())
                                         + QStringLiteral("\nCaptured with Keldmark Veyra mobile companion."));
    }

    // A coin or card that matches a row it is written over leaves the Backups folder as it
    // was: the item's transaction is what protects the catalog, not a copy of it.
    void receivingOverAMatchWritesNoCopy_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<QString>("kind");
        QTest::newRow("coin") << QByteArray("/sync/coin") << "coin";
        QTest::newRow("sports card") << QByteArray("/sync/sports-card") << "card";
    }
    void receivingOverAMatchWritesNoCopy()
    {
        QFETCH(QByteArray, route);
        QFETCH(QString, kind);
        // Only the change id differs between the two deliveries, so the second is not a duplicate
        // but does match the row made by the first.
        const auto body = [&](const char *change) {
            return kind == u"coin" ? coinBody(change, {{"category", "Cents"}, {"series", "Lincoln"}, {"year", "1909"}})
                                   : cardBody(change, {{"year", "1989"}, {"brand", "Fleer"}, {"card_number", "7"}});
        };
        QCOMPARE(count("SELECT COUNT(*) FROM imported_coins"), 0); // opens the catalog
        const QString backups = QFileInfo(*db().databasePath()).absolutePath() + QStringLiteral("/Backups");
        QVERIFY(QDir().mkpath(backups));
        // With a file already in the folder, the case would also notice an old backup being
        // removed, not only a new one being written.
        QFile earlier(backups + QStringLiteral("/earlier.db"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier backup");
        earlier.close();
        const auto listing = [&] {
            // Hidden entries and folders are listed as well, so a copy under any name would show.
            return QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        };
        const QStringList before = listing();

        const Answer first = post(route.constData(), body("twice-1"));
        const Answer second = post(route.constData(), body("twice-2"));
        QCOMPARE(first.status, 200);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.body, first.body); // the same row, written over
        QCOMPARE(listing(), before);
    }

    void coinWithoutCategoryIsFiledUnderCoins()
    {
        QCOMPARE(post("/sync/coin", coinBody("c-2", {{"series", "Buffalo"}})).status, 200);
        QCOMPARE(db().scalar(QStringLiteral("SELECT category FROM imported_coins")).toText(), QStringLiteral("Coins"));
        // Without notes from the phone and without a back image, only the closing line remains,
        // with no empty line before it.
        QCOMPARE(db().scalar(QStringLiteral("SELECT notes FROM imported_coins")).toText(),
                 QStringLiteral("Captured with Keldmark Veyra mobile companion."));
    }

    void cardsWithoutAMatchGetTheCompanionsSet()
    {
        // The two cards share year, brand and set name and differ only in number, so they must end
        // up as two cards within one set.
        const Json card = {{"year", "1989"}, {"brand", "Upper Deck"}, {"set_name", "Base"}, {"player", "Griffey"}};
        Json first = card;
        first["card_number"] = "1";
        Json second = card;
        second["card_number"] = "2";
        const Answer a = post("/sync/sports-card", cardBody("k-1", first));
        const Answer b = post("/sync/sports-card", cardBody("k-2", second));
        QCOMPARE(a.status, 200);
        QCOMPARE(b.status, 200);
        QCOMPARE(count("SELECT COUNT(*) FROM sports_card_sets"), 1);
        // The set's key joins year, brand and set name in lower case, which is how the second card
        // finds the set made for the first. The sport was not sent and falls back to a default.
        QCOMPARE(db().scalar(QStringLiteral("SELECT source_key FROM sports_card_sets")).toText(),
                 QStringLiteral("mobile:1989|upper deck|base"));
        QCOMPARE(db().scalar(QStringLiteral("SELECT sport FROM sports_card_catalog LIMIT 1")).toText(),
                 QStringLiteral("Baseball"));
        QCOMPARE(count("SELECT COUNT(*) FROM sports_card_catalog"), 2);
        QCOMPARE(reply(a).at("sports_card_id").get<qint64>(),
                 db().scalar(QStringLiteral("SELECT id FROM sports_card_catalog WHERE card_number = '1'")).integer());

        // This card has no number, so it cannot be told from others of its set. It gets a set of
        // its own, whose key ends in the record id in lower case: "REC-k-3" becomes "rec-k-3".
        const Answer c = post("/sync/sports-card", cardBody("k-3", card));
        QCOMPARE(c.status, 200);
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT source_key FROM sports_card_sets ORDER BY rowid DESC LIMIT 1")).toText(),
            QStringLiteral("mobile:1989|upper deck|base|rec-k-3"));
    }

    void cardMatchKeepsTheOwnersValue()
    {
        // Set, card and collection row exist beforehand, so the delivery has to find them. It
        // sends the brand in lower case and leaves out the set name, and must match all the same.
        db().execute(QStringLiteral("INSERT INTO sports_card_sets (source_key, sport, year, brand, set_name) "
                                    "VALUES ('cl', 'Baseball', '1989', 'Upper Deck', 'Base')"));
        const qint64 card = db().rawInsert(
            QStringLiteral("INSERT INTO sports_card_catalog (source_key, year, brand, set_name, card_number, player) "
                           "VALUES ('cl', '1989', 'Upper Deck', 'Base', '1', 'Griffey')"));
        db().execute(QStringLiteral("INSERT INTO sports_card_collection (catalog_id, status, quantity_owned, grade, "
                                    "value, value_source, value_updated_at_milliseconds, notes) "
                                    "VALUES (?, 'Needed', 2, 'PSA 8', 40.0, 'manual', 77, 'old')"),
                     {card});
        const Answer answer = post(
            "/sync/sports-card",
            cardBody("m-1", {{"year", "1989"}, {"brand", "upper deck"}, {"card_number", "1"}, {"condition", ""}}));
        // The id in the reply is that of the catalog card, not of the row in the owner's
        // collection.
        QCOMPARE(answer.body, QByteArray(R"({"ok":true,"sports_card_id":)") + QByteArray::number(card) + '}');
        const SqlRow row = db().rawQuery(QStringLiteral("SELECT * FROM sports_card_collection")).first();
        QCOMPARE(row.text(u"status"), QStringLiteral("Owned"));
        // Status turns to Owned, but the quantity stays 2, the empty condition does not clear the
        // grade, and the value keeps its source and time. The notes alone are replaced.
        QCOMPARE(row.integer(u"quantity_owned"), 2);
        QCOMPARE(row.text(u"grade"), QStringLiteral("PSA 8"));
        QCOMPARE(row.real(u"value"), 40.0);
        QCOMPARE(row.text(u"value_source"), QStringLiteral("manual"));
        QCOMPARE(row.integer(u"value_updated_at_milliseconds"), 77);
        QCOMPARE(row.text(u"notes"), QStringLiteral("Captured with Keldmark Veyra mobile companion."));
        QVERIFY(row.text(u"image_path").endsWith(u"_front.png"));
        // Still one set: the match was used, and no set of the companion's own was made beside it.
        QCOMPARE(count("SELECT COUNT(*) FROM sports_card_sets"), 1);
    }

    void documentImport()
    {
        QSignalSpy changes(&db().changes(), &CatalogChangeNotifier::changed);
        // The second page has no file name, so its extension falls back to ".jpg", while the first
        // keeps ".png". The spaces around the title are there to be trimmed.
        Json body = {{"change_uuid", "d-1"},
                     {"record_uuid", "r-d"},
                     {"document", {{"title", " Deed "}, {"people", "Ada"}}},
                     {"pages", {picture("page-one", "scan.png"), Json{{"base64", base64("page-two")}}}}};
        const Answer answer = post("/sync/document", body);
        QCOMPARE(answer.status, 200);
        const qint64 id = reply(answer).at("document_id").get<qint64>();
        QCOMPARE(answer.body,
                 QByteArray(R"({"ok":true,"document_id":)") + QByteArray::number(id) + R"(,"page_count":2})");
        const QStringList files = filesIn(ImportKind::Document);
        QCOMPARE(files.size(), 2);
        // Pages are numbered from 1 in the order they were sent, and the number is part of the
        // file name.
        QVERIFY(files[0].endsWith(u"_page_1.png"));
        QVERIFY(files[1].endsWith(u"_page_2.jpg"));
        const QDir folder(catalog_edits::ReceiverImports::folderFor(ImportKind::Document));
        const SqlRow row = db().rawQuery(QStringLiteral("SELECT * FROM documents")).first();
        QCOMPARE(row.text(u"title"), QStringLiteral("Deed"));
        // The document itself points to its first page; the full list of pages, in order, is read
        // through the store.
        QCOMPARE(row.text(u"file_path"), folder.filePath(files[0]));
        QCOMPARE(ReceivedItemStore(db()).documentPagePaths(id),
                 QStringList({folder.filePath(files[0]), folder.filePath(files[1])}));
        QCOMPARE(db().scalar(QStringLiteral("SELECT details_json FROM sync_change_log")).toText(),
                 QStringLiteral(
                     "{\"received_from\":\"mobile_local_network\",\"record_uuid\":\"r-d\",\"page_count\":2}"));
        // Looks through all signals received so far each time, so it does not matter whether the
        // announcement came before or after the wait began.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const QList<QVariant> &signal : changes)
                    if (touches(signal.first().value<CatalogChanges>(), CatalogEntity::Document))
                        return true;
                return false;
            },
            5000));
        // Reads the file back to show that the decoded bytes were stored and not the base64 text.
        QFile first(folder.filePath(files[0]));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("page-one"));
    }
};

QTEST_GUILESS_MAIN(TestReceiverImports)
#include "tst_receiver_imports.moc"
