#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;

// Reads a network reply's body as it arrives, never more than a fixed number of bytes:
// an answer that announces a larger body, or grows past the cap while it arrives, is
// aborted at once and tooLarge() then holds. Attached right after the request goes out,
// as a child of the reply (gone with it). The body read so far is taken from the reader,
// never from the reply.
class CappedReplyReader final : public QObject {
    Q_OBJECT

public:
    static CappedReplyReader *attach(QNetworkReply *reply, qint64 maxBytes);
    // What a client says of an answer past its cap.
    static QString tooLargeMessage();

    bool tooLarge() const { return m_tooLarge; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The body read so far, with what the reply still holds (refused past the cap).
    QByteArray takeBody();

private:
    CappedReplyReader(QNetworkReply *reply, qint64 maxBytes);
    void checkAnnouncedSize();
    void readAvailable();
    void refuse();

    QNetworkReply *m_reply;
    qint64 m_maxBytes;
    QByteArray m_body;
    bool m_tooLarge = false;
};
