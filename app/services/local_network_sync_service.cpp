#include "services/local_network_sync_service.h"

#include "core/async.h"
#include "core/errors.h"
#include "services/http_request_reader.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/resource.h>
#include <sys/socket.h>
#endif

namespace receiver {

bool tokensEqual(QByteArrayView offered, QByteArrayView expected)
{
    // Every byte of expected is read, whatever offered holds; no early exit.
    unsigned difference = unsigned(offered.size() ^ expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const unsigned char a = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0;
        difference |= unsigned(a ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0 && !expected.isEmpty();
}

QString createPairingToken()
{
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static_assert(sizeof(kAlphabet) - 1 == 32);
    QString token;
    token.reserve(14);
    for (int i = 0; i < 12; ++i) {
        if (i > 0 && i % 4 == 0)
            token.append(QLatin1Char('-'));
        token.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(32)]));
    }
    return token;
}

} // namespace receiver

namespace {

using receiver::ImportKind;
using receiver::Reply;

constexpr qint64 kReadChunkBytes = 256 * 1024;
// How long a connection whose request was not read to its end keeps taking (and dropping)
// the client's bytes after the reply, so that the client reads the reply instead of a reset.
constexpr int kLingerMilliseconds = 3000;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    default:
        return "Internal Server Error";
    }
}

Reply healthReply()
{
    OrderedJson body = OrderedJson::object();
    body["service"] = "keldmark_veyra_local_sync";
    body["status"] = "ready";
    body["version"] = 1;
    return receiver::reply(200, body);
}

Reply okReply()
{
    OrderedJson body = OrderedJson::object();
    body["ok"] = true;
    return receiver::reply(200, body);
}

struct Route {
    const char *path;
    std::optional<ImportKind> kind; // none: the pairing check
};
constexpr Route kPostRoutes[] = {
    {"/pairing/check", std::nullopt},
    {"/sync/antique", ImportKind::Antique},
    {"/sync/sports-card", ImportKind::SportsCard},
    {"/sync/coin", ImportKind::Coin},
    {"/sync/document", ImportKind::Document},
};

} // namespace

// One accepted connection: reads its request, routes it and writes one reply. It counts as
// open from its accept until it is finished (closed by either side, timed out, cut or
// made to give way).
class ReceiverConnection : public QObject {
public:
    ReceiverConnection(QTcpSocket *socket, LocalNetworkSyncService *service)
        : m_socket(socket), m_service(service),
          m_reader(HttpRequestReader::Limits{16 * 1024, 100, LocalNetworkSyncService::kMaxRequestBodyBytes})
    {
        ++service->m_open;
        socket->setParent(this);
        socket->setReadBufferSize(4 * kReadChunkBytes);
        connect(socket, &QTcpSocket::readyRead, this, &ReceiverConnection::readAvailableNow);
        connect(socket, &QTcpSocket::disconnected, this, &ReceiverConnection::finish);
        connect(socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                finish();
        });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReceiverConnection::timedOut);
        // The whole head must arrive within its limit, however it is dribbled out.
        m_timer.start(service->m_limits.headTimeoutMs);
    }
    ~ReceiverConnection() override { release(); }

    // Ends the connection at once.
    void cut() { finish(); }
    // Reads what the peer has sent so far.
    void readAvailable();
    // Whether the peer has yet to send a whole head: such a connection gives way to a new
    // one when every place is taken.
    // Reads what has come for the connection and not been read yet; true when it has its
    // head now (or was answered).
    bool readArrived()
    {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(0))
            return false;
        readAvailableNow();
        return !waitingForHead();
    }
    bool waitingForHead() const
    {
        return !m_finished && !m_replied && m_reader.state() == HttpRequestReader::State::ReadingHead;
    }

private:
    void release()
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_service)
            --m_service->m_open;
    }

    void finish()
    {
        if (m_finished)
            return;
        release();
        m_timer.stop();
        m_socket->abort();
        deleteLater();
    }

    // The head did not arrive in time, or the body stopped arriving: 408, then closed.
    void timedOut()
    {
        if (m_finished || m_replied || m_dispatched)
            return;
        send(receiver::failure(408, "request_timeout"));
        m_socket->flush();
        finish();
    }

    void readAvailableNow()
    {
        while (m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(kReadChunkBytes);
            if (m_replied || m_dispatched)
                continue; // the rest of a request that is not read
            m_reader.feed(chunk);
            advance();
            if (m_finished)
                return;
        }
        // A body counts as stopped when no byte of it came for the body limit.
        if (!m_replied && !m_dispatched && m_reader.state() == HttpRequestReader::State::ReadingBody && m_service)
            m_timer.start(m_service->m_limits.bodyIdleTimeoutMs);
    }

    void advance()
    {
        using State = HttpRequestReader::State;
        try {
            if (m_reader.state() == State::HeadReady)
                route();
            if (m_reader.state() == State::Failed)
                return sendFailure();
            if (m_reader.state() == State::Complete && m_kind && !m_dispatched)
                dispatch();
        } catch (...) {
            if (!m_replied)
                send(receiver::failure(500, "receiver_error"));
        }
    }

    void sendFailure()
    {
        using Failure = HttpRequestReader::Failure;
        const Failure failure = m_reader.failure();
        if (failure == Failure::BodyTooLarge || failure == Failure::HeadTooLarge)
            send(receiver::failure(413, "request_too_large"));
        else
            send(receiver::failure(500, "receiver_error"));
    }

    void route()
    {
        const QByteArray &method = m_reader.method();
        const QByteArray &path = m_reader.path();
        if (method == "GET" && path == "/health") {
            m_reader.skipBody();
            return send(healthReply());
        }
        if (method == "POST") {
            for (const Route &route : kPostRoutes) {
                if (path != route.path)
                    continue;
                // The token of the current run, read now: a stop clears it before it closes.
                const QByteArray expected = m_service ? m_service->m_pairingToken.toUtf8() : QByteArray();
                const QByteArray offered = m_reader.header("x-keldmark-pairing-token");
                const bool authorised = receiver::tokensEqual(offered, expected) && !offered.isEmpty();
                if (!authorised) {
                    m_reader.skipBody();
                    return send(receiver::failure(401, "invalid_pairing_token"));
                }
                if (!route.kind) {
                    m_reader.skipBody();
                    return send(okReply());
                }
                m_kind = route.kind;
                m_reader.readBody();
                // A client that waits to be told to send its body (curl does, for large ones).
                if (m_reader.state() == HttpRequestReader::State::ReadingBody
                    && m_reader.header("expect").toLower() == "100-continue")
                    m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                return;
            }
        }
        m_reader.skipBody();
        send(receiver::failure(404, "not_found"));
    }

    void dispatch()
    {
        m_dispatched = true;
        m_timer.stop(); // the client now waits for us
        std::shared_ptr<receiver::ImportHandler> handler = m_service ? m_service->m_handler : nullptr;
        const ImportKind kind = *m_kind;
        async::runCatalogWrite(
            this,
            [handler, kind, body = m_reader.takeBody()]() mutable -> Reply {
                if (!handler)
                    throw StateError(QStringLiteral("The receiver has no import handler."));
                try {
                    return handler->import(kind, std::move(body));
                } catch (const receiver::Refusal &refusal) {
                    return refusal.toReply();
                }
            },
            [this](Reply reply) { send(reply); },
            [this](std::exception_ptr) { send(receiver::failure(500, "receiver_error")); });
    }

    void send(const Reply &reply)
    {
        if (m_replied)
            return;
        m_replied = true;
        m_timer.stop();
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        // However the peer takes the reply, the connection ends within the linger time.
        QTimer::singleShot(kLingerMilliseconds, this, [this] { finish(); });
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status)
                          + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        m_socket->write(head + reply.body);
        if (m_reader.state() == HttpRequestReader::State::Complete && (m_kind || m_reader.contentLength() == 0)) {
            m_socket->disconnectFromHost();
            return;
        }
        // The client may still be sending a body that is not read: end our side once the
        // reply is out, drop what still comes, and close when the client does (or later).
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                shutdownSending();
        });
        if (m_socket->bytesToWrite() == 0)
            shutdownSending();
    }

    void shutdownSending()
    {
        m_socket->flush();
        const qintptr handle = m_socket->socketDescriptor();
        if (handle < 0)
            return;
#ifdef Q_OS_WIN
        ::shutdown(SOCKET(handle), SD_SEND);
#else
        ::shutdown(int(handle), SHUT_WR);
#endif
    }

    QTcpSocket *m_socket;
    QPointer<LocalNetworkSyncService> m_service;
    HttpRequestReader m_reader;
    std::optional<ImportKind> m_kind;
    QTimer m_timer; // the head's deadline, then the body's pause
    bool m_dispatched = false;
    bool m_replied = false;
    bool m_finished = false;
};

void ReceiverConnection::readAvailable()
{
    readAvailableNow();
}

LocalNetworkSyncService::LocalNetworkSyncService(std::shared_ptr<receiver::ImportHandler> handler, quint16 port,
                                                 const QHostAddress &address, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_requestedPort(port), m_address(address)
{}

LocalNetworkSyncService::~LocalNetworkSyncService()
{
    stop();
}

quint16 LocalNetworkSyncService::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

LocalNetworkReceiverStatus LocalNetworkSyncService::start()
{
    if (m_server)
        return {true, m_server->serverPort(), m_pairingToken};
    QString token = receiver::createPairingToken();
    auto *server = new QTcpServer(this);
    if (!server->listen(m_address, m_requestedPort)) {
        const QString reason = server->errorString();
        delete server;
        throw StateError(reason);
    }
    m_cap = qMax(1, m_limits.maxConnections);
#ifndef Q_OS_WIN
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
        m_cap = int(qMin<qint64>(m_cap, qMax<qint64>(1, qint64(descriptors.rlim_cur) / 4)));
#endif
    auto *connections = new QObject(server);
    connect(server, &QTcpServer::newConnection, server, [this, server] { accept(server); });
    connect(server, &QTcpServer::acceptError, server, [this, server] { acceptFailed(server); });
    m_pairingToken = std::move(token);
    m_server = server;
    m_connections = connections;
    emit runningChanged(true);
    return {true, server->serverPort(), m_pairingToken};
}

void LocalNetworkSyncService::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        // Every place is taken: a newcomer that has already sent the start of its request
        // takes the place of the oldest connection still waiting for its head; one that has
        // sent nothing is closed at once.
        if (m_open >= m_cap && m_connections) {
            // Every place is taken: the oldest connection still waiting for its head gives way.
            // One whose request has come meanwhile (its bytes not read yet, in the same burst
            // of connections) is read instead and keeps its place.
            for (QObject *child : m_connections->children()) {
                auto *open = static_cast<ReceiverConnection *>(child);
                if (!open->waitingForHead() || open->readArrived())
                    continue;
                open->cut();
                break;
            }
        }
        if (m_open >= m_cap || !m_connections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new ReceiverConnection(socket, this);
        connection->setParent(m_connections);
        if (socket->bytesAvailable() > 0)
            connection->readAvailable(); // what came before the connection was taken
    }
}

void LocalNetworkSyncService::acceptFailed(QTcpServer *server)
{
    // The system would not hand over the connection (no descriptor left, say): rest, so that
    // the listening socket, still readable, does not keep the event loop spinning.
    server->pauseAccepting();
    if (server->property("resumeScheduled").toBool())
        return;
    server->setProperty("resumeScheduled", true);
    QTimer::singleShot(m_limits.acceptPauseMs, server, [server] {
        server->setProperty("resumeScheduled", false);
        server->resumeAccepting();
    });
}

void LocalNetworkSyncService::stop()
{
    QTcpServer *server = m_server;
    m_server = nullptr;
    m_pairingToken.clear();
    if (!server)
        return;
    server->close();
    if (m_connections) {
        // Every child of the holder is a connection.
        const QObjectList open = m_connections->children();
        for (QObject *child : open)
            static_cast<ReceiverConnection *>(child)->cut();
    }
    m_connections = nullptr;
    server->deleteLater();
    emit runningChanged(false);
}
