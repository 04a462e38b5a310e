/*
 * Assembles one HTTP/1.x request from bytes that arrive in pieces of any size. feed collects the
 * head up to the blank line and parseHead takes it apart; the reader then rests in HeadReady until
 * the caller, having seen path and headers, chooses readBody or skipBody. Body bytes that come
 * early wait in m_buffer. After readBody, feed passes bytes to appendBody until the declared
 * length is reached. Complete and Failed are final: feed ignores what comes later.
 */
#include "services/http_request_reader.h"

#include <QList>

#include <utility>

namespace {

bool isTokenChar(char c)
{
    // The characters of an HTTP token (method and header names).
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    // Without this an empty name would pass, since the loop would find nothing to object to.
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// A decimal number of at most 18 digits (so it cannot overflow), or -1.
qint64 decimal(QByteArrayView text)
{
    // The largest 18-digit number is below the qint64 limit of about 9.2e18. Signs and spaces are
    // refused too.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// Clearing m_buffer invalidates the views parseHead works on, so parseHead must return directly
// after a call.
void HttpRequestReader::fail(Failure failure)
{
    m_state = State::Failed;
    m_failure = failure;
    m_buffer.clear();
    m_body.clear();
}

void HttpRequestReader::feed(QByteArrayView bytes)
{
    switch (m_state) {
    case State::ReadingHead: {
        // Look for the blank line only in what can still belong to the head.
        const qsizetype searchFrom = qMax<qsizetype>(0, m_buffer.size() - 3);
        // Only bytes that fit the bound are stored: with a limit of 100 and 90 held, 10 of 50 new
        // bytes are kept.
        const qsizetype room = m_limits.maxHeadBytes - m_buffer.size();
        const QByteArrayView kept = bytes.first(qMin(bytes.size(), qMax<qsizetype>(room, 0)));
        m_buffer.append(kept);
        // The search starts three bytes before the old end, because the blank line may be split
        // between two calls.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n", searchFrom);
        if (end < 0) {
            if (kept.size() < bytes.size() || m_buffer.size() >= m_limits.maxHeadBytes)
                fail(Failure::HeadTooLarge);
            return;
        }
        // Copied before parseHead, which may clear m_buffer. It joins what follows the blank line
        // with the bytes that were not kept, so no body byte is lost.
        QByteArray rest = m_buffer.mid(end + 4);
        rest.append(bytes.sliced(kept.size()));
        parseHead(QByteArrayView(m_buffer).first(end));
        if (m_state == State::Failed)
            return;
        m_buffer = std::move(rest);
        m_state = State::HeadReady;
        if (m_buffer.size() > m_limits.maxBodyBytes)
            fail(Failure::BodyTooLarge);
        return;
    }
    case State::HeadReady:
        // Early body bytes wait for the caller's decision, within the body's bound.
        if (m_buffer.size() + bytes.size() > m_limits.maxBodyBytes)
            return fail(Failure::BodyTooLarge);
        m_buffer.append(bytes);
        return;
    case State::ReadingBody:
        appendBody(bytes);
        return;
    case State::Complete:
    case State::Failed:
        return;
    }
}

void HttpRequestReader::parseHead(QByteArrayView head)
{
    QList<QByteArrayView> lines;
    qsizetype from = 0;
    // With "<=" the last line, which has no line break after it, is added too. An empty head still
    // gives one line, so lines.first() is valid.
    while (from <= head.size()) {
        qsizetype at = head.indexOf(QByteArrayView("\r\n"), from);
        if (at < 0)
            at = head.size();
        lines.append(head.sliced(from, at - from));
        from = at + 2;
    }
    if (lines.size() - 1 > m_limits.maxHeaderCount)
        return fail(Failure::HeadTooLarge);

    // Request line: METHOD SP target SP HTTP/1.x
    const QByteArrayView requestLine = lines.first();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    // Refuses a line with fewer than two spaces or an empty target. In "GET /a?b=1 HTTP/1.1" the
    // spaces are at 3 and 10, so the target has 6 characters.
    if (firstSpace <= 0 || lastSpace <= firstSpace + 1)
        return fail(Failure::Malformed);
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    if (!isToken(method) || (version != "HTTP/1.1" && version != "HTTP/1.0") || target.contains(' '))
        return fail(Failure::Malformed);
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return fail(Failure::Malformed);
    qsizetype pathEnd = target.size();
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] == '?' || target[i] == '#') {
            pathEnd = i;
            break;
        }
    }
    m_method = method.toByteArray();
    m_path = target.first(pathEnd).toByteArray();

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // The token test also refuses a space before the colon and continuation lines that begin
        // with a space.
        if (colon <= 0 || !isToken(line.first(colon)))
            return fail(Failure::Malformed);
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return fail(Failure::Malformed);
        const QByteArray name = line.first(colon).toByteArray().toLower();
        // Two different lengths leave the end of the body undecided. The comparison is by text, so
        // "5" and "05" differ. For other repeated headers the first value stays.
        if (name == "content-length" && m_headers.contains(name) && m_headers.value(name) != value)
            return fail(Failure::UnsupportedBody);
        if (!m_headers.contains(name))
            m_headers.insert(name, value.toByteArray());
    }

    // Such a body is not delimited by Content-Length, the only framing read here.
    if (m_headers.contains("transfer-encoding"))
        return fail(Failure::UnsupportedBody);
    if (m_headers.contains("content-length")) {
        m_contentLength = decimal(m_headers.value("content-length"));
        if (m_contentLength < 0) {
            // A number too long to hold is over every bound; anything else is no number.
            const QByteArray text = m_headers.value("content-length");
            bool digits = !text.isEmpty();
            for (char c : text)
                digits = digits && c >= '0' && c <= '9';
            m_contentLength = 0;
            return fail(digits ? Failure::BodyTooLarge : Failure::UnsupportedBody);
        }
    }
}

QByteArray HttpRequestReader::header(QByteArrayView lowerCaseName) const
{
    return m_headers.value(lowerCaseName.toByteArray());
}

void HttpRequestReader::readBody()
{
    if (m_state != State::HeadReady)
        return;
    // Tested only now, so a caller can still use skipBody on a request that declares too much.
    if (m_contentLength > m_limits.maxBodyBytes)
        return fail(Failure::BodyTooLarge);
    m_state = State::ReadingBody;
    // Room for the declared length at once, so the body is not copied as it grows; past a
    // few megabytes only as the bytes come (a client that declares much and sends little
    // holds no more than it sent).
    constexpr qint64 kReservedAtOnce = 32 * 1024 * 1024;
    m_body.reserve(qsizetype(qMin(m_contentLength, kReservedAtOnce)));
    // Early bytes take the same path as later ones. The call is needed even when there are none:
    // with a length of 0 it completes the request.
    const QByteArray early = std::exchange(m_buffer, {});
    appendBody(early);
}

void HttpRequestReader::skipBody()
{
    if (m_state != State::HeadReady)
        return;
    m_buffer.clear();
    m_state = State::Complete;
}

void HttpRequestReader::appendBody(QByteArrayView bytes)
{
    // Bytes beyond the declared length are dropped: with 8 of 10 held, 2 of 5 new bytes are taken.
    const qint64 missing = m_contentLength - m_body.size();
    const QByteArrayView wanted = bytes.first(qMin<qint64>(bytes.size(), missing));
    if (m_body.size() + wanted.size() > m_limits.maxBodyBytes)
        return fail(Failure::BodyTooLarge);
    m_body.append(wanted);
    if (m_body.size() == m_contentLength)
        m_state = State::Complete;
}
