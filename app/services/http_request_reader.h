#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

// Reads one HTTP/1.1 request from the bytes of a connection as they arrive, with every
// part bounded before it is kept: the request line and headers together, the number of
// headers, and the body. The body is read only when the caller asks for it (after it has
// routed and authorised the request), and a declared Content-Length above the bound is
// refused before a byte of the body is kept; the body then grows as its bytes arrive and
// never past its declared length. Only Content-Length bodies are read: a request with a
// Transfer-Encoding is refused. One request per connection: bytes after the body are
// ignored (the reply closes the connection).
//
//   ReadingHead --head complete--> HeadReady --readBody()--> ReadingBody --> Complete
//                                            --skipBody()--> Complete
//   any state --malformed or over a bound--> Failed (failure() tells which)
//
// Plain class without sockets, so that it can be fed arbitrary bytes in tests.
class HttpRequestReader {
public:
    struct Limits {
        qsizetype maxHeadBytes = 16 * 1024; // request line, headers and the blank line
        int maxHeaderCount = 100;
        qint64 maxBodyBytes = 150'000'000;
    };
    enum class State { ReadingHead, HeadReady, ReadingBody, Complete, Failed };
    enum class Failure {
        None,
        Malformed,       // not an HTTP/1.x request line or header
        HeadTooLarge,    // the head passed maxHeadBytes or maxHeaderCount
        BodyTooLarge,    // the declared or received body passed maxBodyBytes
        UnsupportedBody, // a Transfer-Encoding, or a Content-Length that is not one number
    };

    HttpRequestReader() = default;
    explicit HttpRequestReader(Limits limits) : m_limits(limits) {}

    // Takes the next bytes of the connection (feed it in chunks of a bounded size). Bytes
    // that arrive while the head is ready and the caller has not yet decided about the body
    // are kept, within the body's bound, and read as body once readBody() is called.
    void feed(QByteArrayView bytes);
    // After HeadReady: reads the body of the declared length (Complete at once for none).
    // Fails with BodyTooLarge when the declared length passes the bound.
    void readBody();
    // After HeadReady: the body is not wanted; the request is Complete.
    void skipBody();

    State state() const { return m_state; }
    Failure failure() const { return m_failure; }

    // Valid from HeadReady on.
    const QByteArray &method() const { return m_method; }
    // The request target's path, without its query ("?...") or fragment.
    const QByteArray &path() const { return m_path; }
    // The value of a header by its name in lower case, trimmed; empty when absent. A
    // repeated header keeps its first value.
    QByteArray header(QByteArrayView lowerCaseName) const;
    qint64 contentLength() const { return m_contentLength; }

    // Valid when Complete after readBody().
    const QByteArray &body() const { return m_body; }
    QByteArray takeBody() { return std::exchange(m_body, {}); }

private:
    void fail(Failure failure);
    void parseHead(QByteArrayView head);
    void appendBody(QByteArrayView bytes);

    Limits m_limits;
    State m_state = State::ReadingHead;
    Failure m_failure = Failure::None;
    QByteArray m_buffer; // the head while it is read; early body bytes while HeadReady
    QByteArray m_method;
    QByteArray m_path;
    QHash<QByteArray, QByteArray> m_headers;
    qint64 m_contentLength = 0;
    QByteArray m_body;
};
