/*
 * Checks how an HTTP request reader turns raw bytes into a state, a failure and the parts of a
 * request, under limits that short inputs can exceed. A table of requests goes through one helper
 * in three piece sizes, and the outcome must be the same for each. Once the head is read, the
 * reader waits for its caller to ask for the body or skip it, and the helper decides as soon as it
 * sees that state. A separate test decides late, with body bytes already received.
 */
#include "services/http_request_reader.h"

#include <QTest>

// The data table holds states and failures as typed columns, which need registered metatypes. The
// macro specialises a Qt template, so it has to stand outside the namespaces.
Q_DECLARE_METATYPE(HttpRequestReader::State)
Q_DECLARE_METATYPE(HttpRequestReader::Failure)

namespace {

using State = HttpRequestReader::State;
using Failure = HttpRequestReader::Failure;

// The table rows are built around these bounds: 300 path characters pass 256 head bytes, five
// headers pass four, and a declared 65 bytes pass a body bound of 64. Changing a bound means
// changing its rows.
HttpRequestReader::Limits smallLimits()
{
    HttpRequestReader::Limits limits;
    limits.maxHeadBytes = 256;
    limits.maxHeaderCount = 4;
    limits.maxBodyBytes = 64;
    return limits;
}

// Feeds the bytes in pieces of chunk bytes; after the head, reads the body when wanted.
HttpRequestReader readAll(const QByteArray &bytes, qsizetype chunk, bool wantBody)
{
    HttpRequestReader reader(smallLimits());
    // chunk must be above zero for non-empty bytes, or the loop would not advance. The last piece
    // is cut to what is left: 25 bytes in pieces of 7 give 7, 7, 7 and 4.
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        reader.feed(QByteArrayView(bytes).sliced(at, qMin(chunk, bytes.size() - at)));
        // Checked after each piece, since the head may end in any of them. Both calls leave
        // HeadReady, so the decision is made once; later pieces are still fed, even when the
        // reader has completed or failed.
        if (reader.state() == State::HeadReady) {
            if (wantBody)
                reader.readBody();
            else
                reader.skipBody();
        }
    }
    return reader;
}

} // namespace

class TestHttpRequestReader : public QObject {
    Q_OBJECT

private slots:
    void readsRequests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wantBody");
        QTest::addColumn<State>("state");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("get with query") << QByteArray("GET /health?x=1#f HTTP/1.1\r\nHost: a\r\n\r\n") << false
                                        << State::Complete << Failure::None << QByteArray("GET")
                                        << QByteArray("/health") << QByteArray() << QByteArray();
        // The header is sent in mixed case and looked up in lower case; the spaces on both sides
        // of "AB" must be gone.
        QTest::newRow("header names without case, value trimmed")
            << QByteArray("POST /pairing/check HTTP/1.1\r\nX-Keldmark-Pairing-Token:   AB  \r\n\r\n") << false
            << State::Complete << Failure::None << QByteArray("POST") << QByteArray("/pairing/check")
            << QByteArray("AB") << QByteArray();
        QTest::newRow("body of its declared length, the rest ignored")
            << QByteArray("POST /sync/coin HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloEXTRA") << true << State::Complete
            << Failure::None << QByteArray("POST") << QByteArray("/sync/coin") << QByteArray() << QByteArray("hello");
        QTest::newRow("body not complete yet")
            << QByteArray("POST /sync/coin HTTP/1.1\r\nContent-Length: 9\r\n\r\nhel") << true << State::ReadingBody
            << Failure::None << QByteArray("POST") << QByteArray("/sync/coin") << QByteArray() << QByteArray();
        QTest::newRow("no content length: empty body")
            << QByteArray("POST /sync/coin HTTP/1.1\r\n\r\n") << true << State::Complete << Failure::None
            << QByteArray("POST") << QByteArray("/sync/coin") << QByteArray() << QByteArray();
        // The declared length alone causes the failure, as no body byte is sent. The row that
        // skips the same 65 bytes completes, so this bound counts only for a body that is wanted.
        QTest::newRow("declared body above the bound")
            << QByteArray("POST /sync/coin HTTP/1.1\r\nContent-Length: 65\r\n\r\n") << true << State::Failed
            << Failure::BodyTooLarge << QByteArray("POST") << QByteArray("/sync/coin") << QByteArray() << QByteArray();
        QTest::newRow("declared length too long to hold")
            << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n") << true
            << State::Failed << Failure::BodyTooLarge << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("skipped body above the bound is no failure")
            << QByteArray("POST /sync/coin HTTP/1.1\r\nContent-Length: 65\r\n\r\n") << false << State::Complete
            << Failure::None << QByteArray("POST") << QByteArray("/sync/coin") << QByteArray() << QByteArray();
        QTest::newRow("negative length") << QByteArray("POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << true
                                         << State::Failed << Failure::UnsupportedBody << QByteArray() << QByteArray()
                                         << QByteArray() << QByteArray();
        QTest::newRow("two different lengths")
            << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n") << true << State::Failed
            << Failure::UnsupportedBody << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("chunked") << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello")
                                 << true << State::Failed << Failure::UnsupportedBody << QByteArray() << QByteArray()
                                 << QByteArray() << QByteArray();
        QTest::newRow("head over its bound")
            << QByteArray("GET /" + QByteArray(300, 'a') + " HTTP/1.1\r\n\r\n") << false << State::Failed
            << Failure::HeadTooLarge << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The head has only 48 bytes, so the count of five against maxHeaderCount fails here, not
        // the byte bound.
        QTest::newRow("too many headers")
            << QByteArray("GET / HTTP/1.1\r\na: 1\r\nb: 1\r\nc: 1\r\nd: 1\r\ne: 1\r\n\r\n") << false << State::Failed
            << Failure::HeadTooLarge << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("not http") << QByteArray("hello world\r\n\r\n") << false << State::Failed << Failure::Malformed
                                  << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("header without colon")
            << QByteArray("GET / HTTP/1.1\r\nbroken\r\n\r\n") << false << State::Failed << Failure::Malformed
            << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        // The length 25 covers the whole literal: 16 bytes of request line, 7 of header with the
        // 0x01 byte, and 2 for the blank line.
        QTest::newRow("control character in a value")
            << QByteArray("GET / HTTP/1.1\r\na: b\x01\r\n\r\n", 25) << false << State::Failed << Failure::Malformed
            << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("head still arriving")
            << QByteArray("GET /health HTTP/1.1\r\nHo") << false << State::ReadingHead << Failure::None << QByteArray()
            << QByteArray() << QByteArray() << QByteArray();
    }
    void readsRequests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wantBody);
        QFETCH(State, state);
        QFETCH(Failure, failure);
        // Whole, then one byte at a time: the pieces never change the outcome.
        for (qsizetype chunk : {bytes.size(), qsizetype(1), qsizetype(7)}) {
            HttpRequestReader reader = readAll(bytes, chunk, wantBody);
            QCOMPARE(reader.state(), state);
            QCOMPARE(reader.failure(), failure);
            // Without a usable head there are no parts to compare. For failed rows the method and
            // path columns are therefore not looked at.
            if (state == State::Failed || state == State::ReadingHead)
                continue;
            QTEST(reader.method(), "method");
            QTEST(reader.path(), "path");
            QTEST(reader.header("x-keldmark-pairing-token"), "token");
            // A row may end in ReadingBody, where method, path and token are known but the body is
            // still short.
            if (state == State::Complete)
                QTEST(reader.body(), "body");
        }
    }

    // Body bytes that came with the head wait for the decision and are not lost.
    void earlyBodyBytesAreKept()
    {
        // Six bytes come in three parts: "abc" with the head, "de" while the reader waits in
        // HeadReady, and "f" after readBody. At that call five of six are there, so the state is
        // ReadingBody until the last one arrives.
        HttpRequestReader reader(smallLimits());
        reader.feed("POST /a HTTP/1.1\r\nContent-Length: 6\r\n\r\nabc");
        QCOMPARE(reader.state(), State::HeadReady);
        reader.feed("de");
        reader.readBody();
        QCOMPARE(reader.state(), State::ReadingBody);
        reader.feed("f");
        QCOMPARE(reader.state(), State::Complete);
        QCOMPARE(reader.body(), QByteArray("abcdef"));
    }
};

QTEST_GUILESS_MAIN(TestHttpRequestReader)
#include "tst_http_request_reader.moc"
