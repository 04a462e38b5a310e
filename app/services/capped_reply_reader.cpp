#include "services/capped_reply_reader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;

} // namespace

CappedReplyReader *CappedReplyReader::attach(QNetworkReply *reply, qint64 maxBytes)
{
    return new CappedReplyReader(reply, maxBytes);
}

QString CappedReplyReader::tooLargeMessage()
{
    return QStringLiteral("The service's answer was too large.");
}

CappedReplyReader::CappedReplyReader(QNetworkReply *reply, qint64 maxBytes)
    : QObject(reply), m_reply(reply), m_maxBytes(std::max<qint64>(0, maxBytes))
{
    // The network layer holds no more than this much unread (it stops taking from the
    // connection), so the reply's own buffer cannot grow past the cap either.
    reply->setReadBufferSize(std::min<qint64>(m_maxBytes + 1, kReadBufferBytes));
    // Nothing arrives before the event loop runs: the signals see every byte.
    connect(reply, &QNetworkReply::metaDataChanged, this, &CappedReplyReader::checkAnnouncedSize);
    connect(reply, &QIODevice::readyRead, this, &CappedReplyReader::readAvailable);
}

void CappedReplyReader::checkAnnouncedSize()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 announced = length.toLongLong(&ok);
    if (length.isValid() && ok && announced > m_maxBytes)
        refuse();
}

void CappedReplyReader::readAvailable()
{
    if (m_tooLarge)
        return;
    // One byte past the cap is enough to know; what lies beyond is never read.
    while (m_reply->bytesAvailable() > 0) {
        const qint64 room = m_maxBytes - m_body.size() + 1;
        const QByteArray chunk = m_reply->read(std::min<qint64>(room, 1 << 20));
        if (chunk.isEmpty())
            break;
        m_body += chunk;
        if (m_body.size() > m_maxBytes)
            return refuse();
    }
}

void CappedReplyReader::refuse()
{
    if (m_tooLarge)
        return;
    m_tooLarge = true;
    m_body = QByteArray();
    m_reply->abort();
}

QByteArray CappedReplyReader::takeBody()
{
    readAvailable();
    if (m_tooLarge)
        return {};
    return std::exchange(m_body, QByteArray());
}
