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

// One accepted connection: reads its request, routes it and writes one reply.
class ReceiverConnection : public QObject {
public:
    ReceiverConnection(QTcpSocket *socket, LocalNetworkSyncService *service)
        : m_socket(socket), m_service(service),
          m_reader(HttpRequestReader::Limits{16 * 1024, 100, LocalNetworkSyncService::kMaxRequestBodyBytes})
    {
        socket->setParent(this);
        socket->setReadBufferSize(4 * kReadChunkBytes);
        connect(socket, &QTcpSocket::readyRead, this, &ReceiverConnection::readAvailable);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                deleteLater();
        });
    }

    void cut() { m_socket->abort(); }

private:
    void readAvailable()
    {
        while (m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(kReadChunkBytes);
            if (m_replied || m_dispatched)
                continue; // the rest of a request that is not read
            m_reader.feed(chunk);
            advance();
        }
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
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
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
        QTimer::singleShot(kLingerMilliseconds, this, [this] { m_socket->abort(); });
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
    bool m_dispatched = false;
    bool m_replied = false;
};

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
    auto *connections = new QObject(server);
    connect(server, &QTcpServer::newConnection, server, [this, server, connections] {
        while (QTcpSocket *socket = server->nextPendingConnection())
            (new ReceiverConnection(socket, this))->setParent(connections);
    });
    m_pairingToken = std::move(token);
    m_server = server;
    m_connections = connections;
    emit runningChanged(true);
    return {true, server->serverPort(), m_pairingToken};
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
