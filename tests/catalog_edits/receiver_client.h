#pragma once

#include <QByteArray>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// A plain HTTP client for the receiver's tests: it runs on a thread of its own with blocking
// socket calls while the test's event loop serves, so a test can also send requests that a
// browser would not (a head alone, a body dribbled out, a body far past the bound).
namespace receiver_client {

struct Answer {
    int status = 0; // 0: no answer
    QByteArray contentType;
    QByteArray body;
};

inline Answer parseAnswer(const QByteArray &bytes)
{
    Answer answer;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (!bytes.startsWith("HTTP/1.1 ") || end < 0)
        return answer;
    answer.status = bytes.mid(9, 3).toInt();
    for (const QByteArray &line : bytes.left(end).split('\n')) {
        if (line.toLower().startsWith("content-type:"))
            answer.contentType = line.mid(13).trimmed();
    }
    answer.body = bytes.mid(end + 4);
    return answer;
}

inline QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray *token,
                          const QByteArray &body)
{
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (token)
        head += "x-keldmark-pairing-token: " + *token + "\r\n";
    if (method == "POST" || !body.isEmpty())
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

// What a client thread does: sends bytes, then streams `extra` filler bytes (stopping once
// an answer arrives when stopOnAnswer), then reads the answer to the end.
struct Plan {
    QByteArray bytes;
    qint64 extra = 0;
    bool stopOnAnswer = true;
    int pauseBetweenBytesMs = 0; // dribble `bytes` out one at a time
};

inline Answer run(quint16 port, const Plan &plan)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return {};
    QByteArray received;
    const auto pump = [&](int waitMs) {
        if (socket.waitForReadyRead(waitMs))
            received += socket.readAll();
    };
    if (plan.pauseBetweenBytesMs > 0) {
        for (char c : plan.bytes) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            socket.write(&c, 1);
            socket.waitForBytesWritten(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.pauseBetweenBytesMs));
        }
    } else {
        socket.write(plan.bytes);
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForBytesWritten(10000);
    }
    const QByteArray filler(1 << 20, 'A');
    for (qint64 sent = 0; sent < plan.extra && socket.state() == QAbstractSocket::ConnectedState;) {
        const qint64 n = qMin<qint64>(filler.size(), plan.extra - sent);
        if (socket.write(filler.constData(), n) < 0)
            break;
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            socket.waitForBytesWritten(10000);
        sent += n;
        pump(0);
        if (plan.stopOnAnswer && received.contains("\r\n\r\n"))
            break;
    }
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        received += socket.readAll();
    received += socket.readAll();
    return parseAnswer(received);
}

// Starts the plan on a thread of its own.
inline std::future<Answer> start(quint16 port, Plan plan)
{
    return std::async(std::launch::async, [port, plan = std::move(plan)] { return run(port, plan); });
}

// Serves the test's event loop until the client has its answer.
inline Answer wait(std::future<Answer> &future, int timeoutMs = 60000)
{
    QTest::qWaitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeoutMs);
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    return future.get();
}

inline Answer exchange(quint16 port, const QByteArray &bytes)
{
    std::future<Answer> future = start(port, Plan{bytes});
    return wait(future);
}

} // namespace receiver_client
