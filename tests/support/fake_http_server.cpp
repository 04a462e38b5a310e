/*
 * Listens on a loopback port and turns the bytes of each connection into recorded requests, then
 * writes the handler's answer back. Bytes gather in a buffer per socket until headers and body are
 * complete; only then does the handler run. Its answer goes out at once or waits in a held list
 * until released, and large or endless bodies are fed piece by piece as the socket drains.
 * Everything runs from socket signals, so a test needs a running event loop.
 */
#include "support/fake_http_server.h"

#include <QHostAddress>

#include <algorithm>

FakeHttpServer::FakeHttpServer(QObject *parent) : QObject(parent)
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Buffers are keyed by the socket's address, so an entry left behind could pass old
            // bytes to a later socket at the same address.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        }
    });
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.url = QUrl::fromEncoded(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // The whole body before the answer, so that a test sees what the client sent. A test's
    // client sends small bodies: more than 64 MB is cut there.
    const qint64 length = std::clamp<qint64>(request.headers.value("content-length").toLongLong(), 0, 64 << 20);
    // With the headers ending at 40 and a length of 5, nothing happens until 49 bytes are there;
    // the next readyRead parses again from the start.
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    m_requests.append(request);
    const Answer answer = m_handler ? m_handler(request) : Answer{404, "{}"};
    if (answer.held)
        m_held.append({socket, answer});
    else
        respond(socket, answer);
}

void FakeHttpServer::releaseHeld()
{
    // The list is emptied before any answer is written; a socket deleted meanwhile reads as null
    // and is skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, answer] : held)
        if (socket)
            respond(socket, answer);
}

void FakeHttpServer::respond(QTcpSocket *socket, const Answer &answer)
{
    if (answer.endless || answer.generatedLength >= 0)
        return respondStreamed(socket, answer);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
    response += "Content-Type: " + answer.contentType + "\r\n";
    // A 5-byte body is announced as 5 with the default of -1, and as 10 with announcedLength 10.
    response += "Content-Length: " + QByteArray::number(std::max<qint64>(answer.announcedLength, answer.body.size()))
                + "\r\n";
    for (const auto &[name, value] : answer.headers)
        response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += answer.body;
    socket->write(response);
    socket->flush();
    if (answer.closeAfter)
        socket->disconnectFromHost();
}

void FakeHttpServer::respondStreamed(QTcpSocket *socket, const Answer &answer)
{
    const bool endless = answer.endless;
    const qint64 total = endless ? -1 : std::max<qint64>(answer.generatedLength, answer.body.size());
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    if (!endless)
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(answer.body);
    qint64 &counter = endless ? m_endlessBytes : m_generatedBytes;
    counter += answer.body.size();
    // Shared because the lambda outlives this call and its later runs must continue the same
    // count.
    auto sent = std::make_shared<qint64>(answer.body.size());
    auto closing = std::make_shared<bool>(false);
    // More filler whenever the client has taken most of what was written; a client that
    // never stops reading ends an endless answer at 1 GB, so a failing test cannot fill the
    // disk or the memory.
    static const QByteArray filler(64 * 1024, ' ');
    const auto more = [this, socket, sent, closing, total, &counter] {
        while (!*closing && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
            if ((total < 0 && m_endlessBytes > (qint64(1) << 30)) || (total >= 0 && *sent >= total)) {
                *closing = true;
                socket->disconnectFromHost();
                return;
            }
            // For a total of 100000 with an empty body, the pieces are 65536 and then 34464 bytes.
            const qint64 piece = total < 0 ? filler.size() : std::min<qint64>(filler.size(), total - *sent);
            socket->write(filler.constData(), piece);
            *sent += piece;
            counter += piece;
        }
    };
    // With the socket as context, the connection ends with it, so the lambda never runs on a
    // deleted socket.
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}
