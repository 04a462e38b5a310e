#pragma once

#include "services/receiver_payloads.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <memory>

namespace receiver {

// What the import routes hand a delivery to. import() runs on a worker thread and may
// block; it answers with the reply to send, raises Refusal for a reply the client must
// act on, and any other failure is answered 500 receiver_error (its text is neither sent
// nor logged). The catalog edit layer implements it (catalog_edits::ReceiverImports).
class ImportHandler {
public:
    virtual ~ImportHandler() = default;
    virtual Reply import(ImportKind kind, QByteArray body) = 0;
};

// Whether two tokens are equal, in time that does not depend on where they differ: every
// byte of expected is compared whatever the offered text holds.
bool tokensEqual(QByteArrayView offered, QByteArrayView expected);
// 12 symbols of A-Z without I and O, then 2-9, each from the system's cryptographic random
// source, as three groups of four joined by "-".
QString createPairingToken();

} // namespace receiver

// What the receiver allows a peer: how many connections it holds open at once, how long a
// request's head may take to arrive and how long a body may pause, and how long the listener
// rests after the system refused to accept (no descriptors left, say) before it tries again.
struct LocalNetworkReceiverLimits {
    int maxConnections = 64;
    int headTimeoutMs = 5000;
    int bodyIdleTimeoutMs = 10000;
    int acceptPauseMs = 500;
};

// What a start answers.
struct LocalNetworkReceiverStatus {
    bool running = true;
    quint16 port = 0;
    QString pairingToken;
};

// The local network receiver: a plain HTTP/1.1 server that the companion mobile
// application hands captured items to. It answers a health probe to anyone, and a pairing
// check and the four import routes only to a client that sends the pairing token of the
// current run in the header x-keldmark-pairing-token. Every reply is a JSON object and
// closes the connection.
//
//   Stopped --start()--> Running (a new token; the port bound) --stop()--> Stopped
//   start() while Running answers the same port and token; stop() while Stopped does nothing;
//   a start that cannot bind throws StateError with the system's reason and stays Stopped.
//
// Every peer is a stranger until its token is checked, so nothing it does holds the receiver:
// a connection whose head has not arrived within the head limit, or whose body stops arriving
// for the body limit, is answered 408 request_timeout and closed; at most maxConnections are
// open at once (a connection that comes when all are taken makes the oldest one that is still
// waiting for its head give way, and is itself closed at once when none is waiting); and when
// accepting fails the listener pauses instead of trying again at once. The cap is also held
// below a quarter of the process's descriptor limit.
//
// Requests are read as they arrive on the thread that owns the service (its event loop), so
// a slow client holds up no other; an authorised import's body is read within a bound
// (150,000,000 bytes, above the largest valid request of about 140 MB), a declared
// Content-Length above it is answered 413 request_too_large before a byte of the body is
// kept, and the complete body goes to the import handler on a worker thread. A stop cuts
// open connections; a handler still running finishes its catalog work and its reply is
// dropped. The token lives in memory only and is never logged.
class LocalNetworkSyncService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 47831;
    static constexpr qint64 kMaxRequestBodyBytes = 150'000'000;

    // Serves on port of address (every IPv4 interface unless a test names 127.0.0.1);
    // imports go to handler (none: the import routes answer 500 receiver_error).
    explicit LocalNetworkSyncService(std::shared_ptr<receiver::ImportHandler> handler, quint16 port = kDefaultPort,
                                     const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4),
                                     QObject *parent = nullptr);
    ~LocalNetworkSyncService() override;

    // Takes effect at the next start.
    void setLimits(const LocalNetworkReceiverLimits &limits) { m_limits = limits; }
    const LocalNetworkReceiverLimits &limits() const { return m_limits; }
    // The connections open now (read, routed or being answered).
    int openConnections() const { return m_open; }

    LocalNetworkReceiverStatus start();
    void stop();

    bool isRunning() const { return m_server != nullptr; }
    // The bound port while running, else 0.
    quint16 port() const;
    // The token of the current run, else "".
    QString token() const { return m_pairingToken; }

signals:
    void runningChanged(bool running);

private:
    friend class ReceiverConnection;

    void accept(QTcpServer *server);
    void acceptFailed(QTcpServer *server);

    std::shared_ptr<receiver::ImportHandler> m_handler;
    quint16 m_requestedPort;
    QHostAddress m_address;
    QPointer<QTcpServer> m_server;
    QPointer<QObject> m_connections; // parent of the open connections of the current run
    QString m_pairingToken;
    LocalNetworkReceiverLimits m_limits;
    int m_cap = 0; // the connection cap of the current run
    int m_open = 0;
};
