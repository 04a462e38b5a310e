/*
 * Data-driven Qt tests that feed hand-written JSON and base64 to the receiver's parsing and
 * reading functions and compare what comes out. A slot ending in _data fills a table, and the slot
 * of the same name then runs once for each row. Most tests turn a raised failure into text with
 * failureOf, so one string column can hold both success, as "", and the exact kind of failure.
 * Bodies are either parsed from bytes or built as a Json tree with the helpers at the top. The
 * last body test reads the same bytes in two forms and demands equal results.
 */
#include "core/errors.h"
#include "services/local_network_sync_service.h"
#include "services/receiver_payloads.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <optional>

// Makes the enum known to Qt's metatype system, which the typed columns (addColumn and QFETCH)
// rely on. The macro has to stand outside any namespace, hence its place above the anonymous one.
Q_DECLARE_METATYPE(receiver::ImportKind)

namespace {

using receiver::ImportKind;

// The argument counts decoded bytes, not characters of the result: 25,000,000 bytes become
// 33,333,336 symbols, four for every three bytes begun. Size tests can therefore name the limit
// they probe directly.
std::string base64Of(qint64 bytes, char fill = 'x')
{
    return QByteArray(qsizetype(bytes), fill).toBase64().toStdString();
}

// A null file name leaves the member out altogether. That differs from a member holding JSON null,
// which a test has to write by hand.
Json image(const std::string &base64, const char *fileName = nullptr)
{
    Json object = {{"base64", base64}};
    if (fileName)
        object["filename"] = fileName;
    return object;
}

// The page text is encoded once and put into every page, so the decoded total is pages times
// pageBytes.
Json document(int pages, qint64 pageBytes)
{
    Json body = {{"change_uuid", "c"}, {"record_uuid", "r"}, {"document", Json::object()}};
    const std::string page = base64Of(pageBytes);
    body["pages"] = Json::array();
    for (int i = 0; i < pages; ++i)
        body["pages"].push_back(image(page));
    return body;
}

// The text of the failure a call raises, or "" when it raises none.
template <typename Fn>
QString failureOf(Fn &&fn)
{
    // The refusal handler comes first so that a refusal is reported with its status and code, as
    // in "refusal 400 missing_image", whatever else the type may derive from.
    try {
        fn();
    } catch (const receiver::Refusal &refusal) {
        return QStringLiteral("refusal %1 %2").arg(refusal.status()).arg(QLatin1String(refusal.error()));
    } catch (const std::exception &error) {
        // The message goes through without a prefix. A table entry such as "invalid_image_size"
        // thus also checks that the failure was not a refusal, since that would read "refusal 400
        // invalid_image_size".
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

// Holds no fields, so no row can influence a later one and the slots may run singly or in any
// order.
class TestReceiverPayloads : public QObject {
    Q_OBJECT

private slots:
    // The rows pin down one rule: the text from the last dot of the last path part is kept as
    // written, case included, if it is short enough and made of plain characters. In every other
    // case the answer is ".jpg", never an empty extension.
    void extensionRule_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper case kept") << "IMG_1.JPEG"
                                         << ".JPEG";
        QTest::newRow("png") << "scan.png"
                             << ".png";
        QTest::newRow("last dot") << "a.tar.gz"
                                  << ".gz";
        // The upper limit is 8 characters with the dot: ".abcdefg" has exactly 8 and is kept,
        // while ".abcdefgh" in the next row has 9 and falls back.
        QTest::newRow("seven characters after the dot") << "a.abcdefg"
                                                        << ".abcdefg";
        QTest::newRow("longer than 8 with its dot") << "a.abcdefgh"
                                                    << ".jpg";
        QTest::newRow("no dot") << "photo"
                                << ".jpg";
        // ".hidden" would fit the length limit, so this row shows that a dot opening the name does
        // not start an extension.
        QTest::newRow("only a leading dot") << ".hidden"
                                            << ".jpg";
        QTest::newRow("bare dot at the end") << "photo."
                                             << ".jpg";
        QTest::newRow("empty") << ""
                               << ".jpg";
        QTest::newRow("slash after the dot") << "a.b/c"
                                             << ".jpg";
        // In plain text this is a.jp\..\x. Backslashes divide folders as slashes do, so the last
        // part is "x", which has no dot.
        QTest::newRow("backslash after the dot") << "a.jp\\..\\x"
                                                 << ".jpg";
        QTest::newRow("dot in a folder only") << "C:\\my.photos\\scan"
                                              << ".jpg";
        QTest::newRow("backslash folder") << "C:\\photos\\scan.Png"
                                          << ".Png";
        QTest::newRow("parent steps") << "../../.."
                                      << ".jpg";
        // Whichever way the path is cut, what follows the last dot is "%2f", the URL coding of a
        // slash. The percent sign alone must rule it out.
        QTest::newRow("separator smuggled as extension") << "x./..%2f"
                                                         << ".jpg";
        QTest::newRow("space") << "a.jp g"
                               << ".jpg";
        QTest::newRow("colon (a stream name)") << "a.jpg:evil"
                                               << ".jpg";
        QTest::newRow("non-ASCII letter") << "a.j\u00e9g"
                                          << ".jpg";
        // The length of 6 is needed because the conversion would otherwise stop at the NUL and
        // leave "a.jp", whose extension is a valid ".jp".
        QTest::newRow("NUL") << QString::fromUtf8("a.jp\0g", 6) << ".jpg";
    }
    void extensionRule()
    {
        QFETCH(QString, fileName);
        QTEST(receiver::fileExtension(fileName), "extension");
    }

    // Four symbols carry three bytes, and a rest of two or three symbols carries one or two more.
    // Padding may be left out, but where it is present it must fill the last group of four
    // exactly.
    void base64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("size"); // -1: not base64
        QTest::newRow("empty") << QByteArray() << qint64(0);
        QTest::newRow("padded one") << QByteArray("YQ==") << qint64(1);
        QTest::newRow("padded two") << QByteArray("YWI=") << qint64(2);
        QTest::newRow("three") << QByteArray("YWJj") << qint64(3);
        QTest::newRow("unpadded one") << QByteArray("YQ") << qint64(1);
        QTest::newRow("unpadded two") << QByteArray("YWI") << qint64(2);
        // Five symbols leave a rest of one, which holds 6 bits and so cannot make a byte.
        QTest::newRow("a lone symbol") << QByteArray("YWJjZ") << qint64(-1);
        QTest::newRow("wrong padding") << QByteArray("YQ=") << qint64(-1);
        QTest::newRow("three pads") << QByteArray("Y===") << qint64(-1);
        QTest::newRow("url alphabet") << QByteArray("-_-_") << qint64(-1);
        QTest::newRow("white space") << QByteArray("YW Jj") << qint64(-1);
        // Each half would be valid alone; padding may stand at the end of the whole text only.
        QTest::newRow("pad inside") << QByteArray("YQ==YQ==") << qint64(-1);
        // Takes both ends of each range of the alphabet (0 and 9, a and z, A and Z) and the two
        // signs, so a range check off by one shows here. Eight symbols give 6 bytes.
        QTest::newRow("all symbols") << QByteArray("+/09azAZ") << qint64(6);
    }
    void base64()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, size);
        // The view borrows the bytes of text, which lives until the slot returns.
        const std::string_view view(text.constData(), size_t(text.size()));
        const std::optional<qint64> decoded = receiver::base64DecodedSize(view);
        if (size < 0) {
            QVERIFY(!decoded);
            // The size function and the decoder must agree on what is base64: where the first
            // gives no size, the second raises StateError.
            QVERIFY_THROWS_EXCEPTION(StateError, receiver::decodeBase64(view));
            return;
        }
        // No row expects -2, so a missing size fails this comparison with a readable message
        // instead of throwing.
        QCOMPARE(decoded.value_or(-2), size);
        const QByteArray bytes = receiver::decodeBase64(view);
        QCOMPARE(bytes.size(), size);
        // Qt's decoder skips characters outside the alphabet by default, so it can serve as the
        // reference for valid rows but not for the refused ones above.
        QCOMPARE(bytes, QByteArray::fromBase64(text));
    }

    // A failure of "*" asks for some failure without fixing its wording, which is used where the
    // text itself is malformed. An empty failure means the body is accepted.
    void bodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("list") << QByteArray("[1,2]") << "Invalid sync payload.";
        QTest::newRow("number") << QByteArray("42") << "Invalid sync payload.";
        QTest::newRow("not json") << QByteArray("{\"a\":") << "*";
        // The byte 0xFF cannot occur in UTF-8 at all, so the string is malformed although the JSON
        // around it is complete.
        QTest::newRow("malformed UTF-8 in a string") << QByteArray("{\"a\":\"\xff\"}") << "*";
        // The two extra bytes are a valid UTF-8 letter, but outside a string JSON allows no such
        // character. The last row has the same bytes inside a string and passes.
        QTest::newRow("byte above ASCII outside strings") << QByteArray("{\"a\":1}\xc3\xa9") << "*";
        QTest::newRow("too deep") << QByteArray(100, '[') + QByteArray(100, ']') << "Invalid sync payload.";
        QTest::newRow("object") << QByteArray("{\"a\":\"\xc3\xa9\"}") << "";
    }
    void bodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        const QString raised = failureOf([&] { receiver::parseBody(body); });
        if (failure == QLatin1String("*"))
            QVERIFY(!raised.isEmpty());
        else
            QCOMPARE(raised, failure);
    }

    // Each kind asks for two non-blank identifiers and its own members: antique with image, coin
    // or card with front_image, document with a list of pages that is not empty. Only the outer
    // shape counts at this step, so an empty image object passes.
    void identifiers_data()
    {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        // The spaces around c1 are deliberate: they give the check for spaces in the test below
        // something to find if the identifier were not trimmed.
        const QByteArray ids = R"("change_uuid":" c1 ","record_uuid":"r1")";
        QTest::newRow("antique") << ImportKind::Antique << R"({)" + ids + R"(,"antique":{},"image":{}})" << true;
        QTest::newRow("antique without image") << ImportKind::Antique << R"({)" + ids + R"(,"antique":{}})" << false;
        QTest::newRow("antique image not an object")
            << ImportKind::Antique << R"({)" + ids + R"(,"antique":{},"image":"x"})" << false;
        QTest::newRow("change id of spaces")
            << ImportKind::Antique << QByteArray(R"({"change_uuid":"  ","record_uuid":"r","antique":{},"image":{}})")
            << false;
        QTest::newRow("no change id") << ImportKind::Coin
                                      << QByteArray(R"({"record_uuid":"r","coin":{},"front_image":{}})") << false;
        QTest::newRow("numeric ids read as text")
            << ImportKind::Coin << QByteArray(R"({"change_uuid":7,"record_uuid":8,"coin":{},"front_image":{}})")
            << true;
        QTest::newRow("coin") << ImportKind::Coin << R"({)" + ids + R"(,"coin":{},"front_image":{}})" << true;
        QTest::newRow("card needs card") << ImportKind::SportsCard << R"({)" + ids + R"(,"coin":{},"front_image":{}})"
                                         << false;
        QTest::newRow("card") << ImportKind::SportsCard << R"({)" + ids + R"(,"card":{},"front_image":{}})" << true;
        // A page that is a number passes here because the list is merely required to have an
        // entry. Reading the document is what refuses it, with "invalid_page".
        QTest::newRow("document") << ImportKind::Document << R"({)" + ids + R"(,"document":{},"pages":[1]})" << true;
        QTest::newRow("document without pages")
            << ImportKind::Document << R"({)" + ids + R"(,"document":{},"pages":[]})" << false;
        QTest::newRow("document pages not a list")
            << ImportKind::Document << R"({)" + ids + R"(,"document":{},"pages":{}})" << false;
    }
    void identifiers()
    {
        QFETCH(ImportKind, kind);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        // Parsing stays outside failureOf, so a row whose body is not a JSON object would end the
        // test with an exception rather than count as an invalid delivery.
        const Json parsed = receiver::parseBody(body);
        const QString raised = failureOf([&] { receiver::deliveryIds(kind, parsed); });
        QCOMPARE(raised, valid ? QString() : QStringLiteral("refusal 400 invalid_payload"));
        // The identifiers are read a second time because failureOf drops the result of the call it
        // wraps.
        if (valid)
            QVERIFY(!receiver::deliveryIds(kind, parsed).changeUuid.contains(QLatin1Char(' ')));
    }

    // The size bounds of each kind, at and just past them.
    void imageBounds_data()
    {
        QTest::addColumn<ImportKind>("kind");
        QTest::addColumn<qint64>("bytes"); // 0: empty base64
        QTest::addColumn<QString>("failure");
        const qint64 max = receiver::kMaxImageBytes;
        QTest::newRow("antique at the bound") << ImportKind::Antique << max << "";
        // An oversized antique image is a refusal with a status, whereas the same size for a coin
        // or card raises an exception with a bare message. An empty image is a refusal for all
        // three kinds.
        QTest::newRow("antique past it") << ImportKind::Antique << max + 1 << "refusal 400 invalid_image_size";
        QTest::newRow("antique empty") << ImportKind::Antique << qint64(0) << "refusal 400 missing_image";
        QTest::newRow("coin at the bound") << ImportKind::Coin << max << "";
        QTest::newRow("coin past it") << ImportKind::Coin << max + 1 << "invalid_image_size";
        QTest::newRow("coin empty") << ImportKind::Coin << qint64(0) << "refusal 400 missing_front_image";
        QTest::newRow("card past it") << ImportKind::SportsCard << max + 1 << "invalid_image_size";
        QTest::newRow("card empty") << ImportKind::SportsCard << qint64(0) << "refusal 400 missing_front_image";
    }
    void imageBounds()
    {
        QFETCH(ImportKind, kind);
        QFETCH(qint64, bytes);
        const Json picture = image(bytes ? base64Of(bytes) : std::string());
        // One body serves the three readers: the picture stands under both image names, and each
        // reader picks the members of its own kind.
        Json body = {{"antique", Json::object()},
                     {"coin", Json::object()},
                     {"card", Json::object()},
                     {"image", picture},
                     {"front_image", picture}};
        // A failing QCOMPARE inside the lambda leaves only the lambda. The row is still recorded
        // as failed, and the comparison after the call runs as well.
        const QString raised = failureOf([&] {
            if (kind == ImportKind::Antique)
                QCOMPARE(receiver::readAntique(body).image.bytes.size(), bytes);
            else if (kind == ImportKind::Coin)
                QCOMPARE(receiver::readCoin(body).front.bytes.size(), bytes);
            else
                QCOMPARE(receiver::readCard(body).front.bytes.size(), bytes);
        });
        QTEST(raised, "failure");
    }

    void documentBounds_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<qint64>("pageBytes");
        QTest::addColumn<QString>("failure");
        // Four pages add up to 100,000,000 bytes and pass, five to 125,000,000 and fail with each
        // page still acceptable alone. The limit on the total is thus separate from the limit on a
        // page.
        QTest::newRow("four pages of 25,000,000") << 4 << qint64(25'000'000) << "";
        QTest::newRow("five pages of 25,000,000") << 5 << qint64(25'000'000) << "document_too_large";
        QTest::newRow("a page past the image bound") << 1 << receiver::kMaxImageBytes + 1 << "invalid_page_size";
    }
    void documentBounds()
    {
        QFETCH(int, pages);
        QFETCH(qint64, pageBytes);
        const QString raised = failureOf(
            [&] { QCOMPARE(receiver::readDocument(document(pages, pageBytes)).pages.size(), pages); });
        QTEST(raised, "failure");
    }

    // The rows fail one step later each time: the page is no object, it has no data, its data is
    // no base64, and finally it is padding without any symbols.
    void documentPages_data()
    {
        QTest::addColumn<QByteArray>("pages");
        QTest::addColumn<QString>("failure");
        QTest::newRow("not an object") << QByteArray(R"([1])") << "invalid_page";
        QTest::newRow("no data") << QByteArray(R"([{"filename":"a.png"}])") << "missing_page_data";
        QTest::newRow("not base64") << QByteArray(R"([{"base64":"***"}])") << "The page is not base64.";
        QTest::newRow("decodes to nothing") << QByteArray(R"([{"base64":"=="}])") << "*";
    }
    void documentPages()
    {
        QFETCH(QByteArray, pages);
        QFETCH(QString, failure);
        // The body has no identifiers, yet the failures concern the pages. Reading a document does
        // not ask for them; deliveryIds does.
        Json body = {{"document", Json::object()}, {"pages", Json::parse(pages.toStdString())}};
        const QString raised = failureOf([&] { receiver::readDocument(body); });
        if (failure == QLatin1String("*"))
            QVERIFY(!raised.isEmpty());
        else
            QCOMPARE(raised, failure);
    }

    void documentFileNames()
    {
        Json body = {{"document", {{"title", "  Deed  "}}}, {"pages", Json::array()}};
        body["pages"].push_back(image("YQ==", "front.png"));
        body["pages"].push_back(image("YQ=="));
        // A null file name must count as a missing one. The braces form one object with two
        // members, appended as the third page.
        body["pages"].push_back({{"base64", "YQ=="}, {"filename", nullptr}});
        const receiver::DocumentDelivery delivery = receiver::readDocument(body);
        QCOMPARE(delivery.title, QStringLiteral("Deed"));
        QCOMPARE(delivery.pages.size(), 3);
        QCOMPARE(delivery.pages[0].extension, QStringLiteral(".png"));
        QCOMPARE(delivery.pages[1].extension, QStringLiteral(".jpg"));
        QCOMPARE(delivery.pages[2].extension, QStringLiteral(".jpg"));
    }

    // Shows how JSON values become text: null turns into empty text, 1909 into "1909" and true
    // into "true". The same body feeds three readers, each of which ignores the others' members.
    void textFields()
    {
        const Json body = receiver::parseBody(
            R"({"antique":{"title":"  Clock  ","notes":null},"image":{"base64":"YQ=="},
                "coin":{"year":1909,"series":" Lincoln ","grade":true},"front_image":{"base64":"YQ=="},
                "card":{"sport":null,"year":" 1989 "}})");
        const receiver::AntiqueDelivery antique = receiver::readAntique(body);
        // The antique title keeps its surrounding spaces, unlike the coin, card and document
        // texts, which are trimmed.
        QCOMPARE(antique.title, QStringLiteral("  Clock  "));
        QCOMPARE(antique.notes, QString());
        const receiver::CoinDelivery coin = receiver::readCoin(body);
        QCOMPARE(coin.year, QStringLiteral("1909"));
        QCOMPARE(coin.series, QStringLiteral("Lincoln"));
        QCOMPARE(coin.grade, QStringLiteral("true"));
        // Without a back_image the optional stays empty, and the coin is still accepted.
        QVERIFY(!coin.back);
        const receiver::CardDelivery card = receiver::readCard(body);
        // A null sport takes the default, but an empty one is respected and stays empty, as the
        // last line of this test checks.
        QCOMPARE(card.sport, QStringLiteral("Baseball"));
        QCOMPARE(card.year, QStringLiteral("1989"));
        const Json untitled = receiver::parseBody(R"({"antique":{},"image":{"base64":"YQ=="},
            "card":{"sport":""},"front_image":{"base64":"YQ=="}})");
        QCOMPARE(receiver::readAntique(untitled).title, QStringLiteral("Mobile antique capture"));
        QCOMPARE(receiver::readCard(untitled).sport, QString());
    }

    // The handlers' form of a body reads exactly what the plain tree reads, whatever the
    // text around the images holds; only plain base64 members stay in the request text.
    void keptMembersReadLikeTheTree_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kept");

        // Written with ' for ", and the identifiers first.
        const auto body = [](const char *rest) {
            // The replacement runs after the append, so quotes in both parts are turned. A row
            // therefore cannot contain an apostrophe of its own.
            return QByteArray("{'change_uuid':'c','record_uuid':'r',").append(rest).replace('\'', '"');
        };
        // Counts all three images, the last one with spaces around its colon and without padding,
        // both of which are allowed.
        QTest::newRow("plain") << body("'antique':{},'image':{'base64':'YWJj','filename':'a.png'},"
                                       "'coin':{},'front_image':{'base64':'YWI='},'back_image':{'base64' : 'YQ'}}")
                               << 3;
        // JSON may write a slash as \/, so the raw characters differ from the value "Pz8/". That
        // member has to be unescaped into the tree, and just the front image is kept.
        QTest::newRow("escaped slash is read by the parser")
            << body("'antique':{},'image':{'base64':'Pz8\\/'},'coin':{},'front_image':{'base64':'YWJj'}}") << 1;
        // The key becomes "base64" only after its escapes are resolved. Nothing is kept, yet the
        // image must still be found through the tree.
        QTest::newRow("escaped key") << body("'antique':{},'image':{'base\\u0036\\u0034':'YWJj'}}") << 0;
        QTest::newRow("base64 as a value")
            << body("'antique':{'title':'base64'},'image':{'filename':'base64','base64':'YWJj'}}") << 1;
        // The notes contain escaped quotes that imitate a base64 member. A search that ignored
        // string boundaries would count two here.
        QTest::newRow("member text inside another string")
            << body("'antique':{'notes':'\\'base64\\':\\'QUFB\\''},'image':{'base64':'YWJj'}}") << 1;
        QTest::newRow("not base64 stays in the tree")
            << body("'antique':{},'image':{'base64':'Y W'},'coin':{},'front_image':{'base64':'\xc3\xa9'}}") << 0;
        QTest::newRow("a guessed stand-in is only text")
            << body("'antique':{},'image':{'base64':'\\u0001kv-kept-0-0'},'coin':{},'front_image':{'base64':'YWJj'}}")
            << 1;
        QTest::newRow("pages") << body("'document':{},'pages':[{'base64':'YQ=='},{'base64':'YWI','filename':'p.png'}]}")
                               << 2;
        QTest::newRow("unclosed") << body("'antique':{},'image':{'base64':'YWJj") << 0;
        // The first member is well formed, but the stray x after it must still make the whole body
        // fail.
        QTest::newRow("not json after a kept member") << body("'antique':{},'image':{'base64':'YWJj'} x}") << 1;
    }
    void keptMembersReadLikeTheTree()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kept);
        const QString plainFailure = failureOf([&] { receiver::parseBody(body); });
        // Optional because the constructor may throw: after a failed emplace it is empty, which is
        // what the early return below tests.
        std::optional<receiver::ReceivedBody> received;
        const QString keptFailure = failureOf([&] { received.emplace(body); });
        // Only whether each form fails is compared, since the two may word a parse error
        // differently.
        QCOMPARE(keptFailure.isEmpty(), plainFailure.isEmpty());
        if (!received)
            return;
        QCOMPARE(received->keptMembers(), kept);
        const Json plain = receiver::parseBody(body);
        const auto same = [](const receiver::ReceivedFile &a, const receiver::ReceivedFile &b) {
            return a.bytes == b.bytes && a.extension == b.extension;
        };
        // Each reader: the same outcome, failure or result, from both forms.
        QCOMPARE(failureOf([&] { receiver::readAntique(*received); }),
                 failureOf([&] { receiver::readAntique(plain); }));
        if (failureOf([&] { receiver::readAntique(plain); }).isEmpty())
            QVERIFY(same(receiver::readAntique(*received).image, receiver::readAntique(plain).image));
        QCOMPARE(failureOf([&] { receiver::readCoin(*received); }), failureOf([&] { receiver::readCoin(plain); }));
        if (failureOf([&] { receiver::readCoin(plain); }).isEmpty()) {
            const receiver::CoinDelivery a = receiver::readCoin(*received), b = receiver::readCoin(plain);
            QVERIFY(same(a.front, b.front));
            // Comparing presence first makes it valid to dereference both optionals below: a
            // mismatch leaves the slot here. The page counts are compared before indexing for the
            // same reason.
            QCOMPARE(bool(a.back), bool(b.back));
            if (a.back)
                QVERIFY(same(*a.back, *b.back));
        }
        QCOMPARE(failureOf([&] { receiver::readDocument(*received); }),
                 failureOf([&] { receiver::readDocument(plain); }));
        if (failureOf([&] { receiver::readDocument(plain); }).isEmpty()) {
            const receiver::DocumentDelivery a = receiver::readDocument(*received), b = receiver::readDocument(plain);
            QCOMPARE(a.pages.size(), b.pages.size());
            for (qsizetype i = 0; i < a.pages.size(); ++i)
                QVERIFY(same(a.pages[i], b.pages[i]));
        }
    }

    void replies()
    {
        // The bytes are compared whole, so the order of members is part of the check. Sorting the
        // keys by name would put "error" and "duplicate" before "ok" and fail.
        QCOMPARE(receiver::failure(401, "invalid_pairing_token").body,
                 QByteArray(R"({"ok":false,"error":"invalid_pairing_token"})"));
        QCOMPARE(receiver::duplicateReply().body, QByteArray(R"({"ok":true,"duplicate":true})"));
    }

    void tokens()
    {
        const QRegularExpression shape(QStringLiteral("^[A-HJ-NP-Z2-9]{4}(-[A-HJ-NP-Z2-9]{4}){2}$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString token = receiver::createPairingToken();
            QVERIFY2(shape.match(token).hasMatch(), qPrintable(token));
            seen.insert(token);
        }
        // With 32 symbols in 12 places, an even draw practically never repeats within 50 tokens,
        // so a repeat points at the generator.
        QCOMPARE(seen.size(), 50);
    }

    void tokenCompare_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("ABCD-EFGH-JKLM") << true;
        QTest::newRow("lower case") << QByteArray("abcd-efgh-jklm") << false;
        // Differs in the last place alone, which catches a comparison that stops too soon.
        QTest::newRow("last symbol") << QByteArray("ABCD-EFGH-JKLN") << false;
        QTest::newRow("prefix") << QByteArray("ABCD-EFGH-JKL") << false;
        QTest::newRow("longer") << QByteArray("ABCD-EFGH-JKLMX") << false;
        QTest::newRow("without hyphens") << QByteArray("ABCDEFGHJKLM") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Past the end of the shorter text the missing bytes count as NUL, which must not
        // make a text padded with NULs equal.
        QTest::newRow("NUL padded") << QByteArray("ABCD-EFGH-JKLM\0", 15) << false;
    }
    void tokenCompare()
    {
        QFETCH(QByteArray, offered);
        QTEST(receiver::tokensEqual(offered, "ABCD-EFGH-JKLM"), "equal");
        // Two empty texts are equal by content, yet must not match: an empty offer is refused even
        // if the expected token is empty as well.
        QVERIFY(!receiver::tokensEqual(QByteArrayView(), QByteArrayView()));
    }
};

// Runs with a core application, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReceiverPayloads)
#include "tst_receiver_payloads.moc"
