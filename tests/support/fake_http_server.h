#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for tests of online clients: it records every
// request with its whole body (as its Content-Length gives it) and answers each with what
// the handler returns. An answer marked held is kept
// back until the test releases it (a slow service, without waiting on the clock).
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QUrl url;                             // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool held = false;
        QList<std::pair<QByteArray, QByteArray>> headers; // further response headers
        // The body, then filler without end and without a length, written as the client
        // takes it, until the client goes away.
        bool endless = false;
        // A Content-Length above the body's size: the body is sent, then the connection is
        // closed (a cut-off download) or, without closeAfter, left open (a stalled one).
        qint64 announcedLength = -1;
        bool closeAfter = true;
        // A body of this many bytes, announced with its length: the body, then filler,
        // written as the client takes it (a large download that is never held whole).
        qint64 generatedLength = -1;
    };
    using Handler = std::function<Answer(const Request &request)>;

    explicit FakeHttpServer(QObject *parent = nullptr);

    // "http://127.0.0.1:<port>".
    QString baseUrl() const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request> &requests() const { return m_requests; }
    int heldCount() const { return int(m_held.size()); }
    // The bytes of endless answers written so far (body and filler, no headers).
    qint64 endlessBytesSent() const { return m_endlessBytes; }
    // The bytes of generated answers written so far (body and filler, no headers).
    qint64 generatedBytesSent() const { return m_generatedBytes; }
    // Sends the answers held back so far.
    void releaseHeld();

private:
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);
    void respondStreamed(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QPointer<QTcpSocket>, Answer>> m_held;
    qint64 m_endlessBytes = 0;
    qint64 m_generatedBytes = 0;
};
