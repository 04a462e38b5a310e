/*
 * Checks, with Qt Test, the page_designs functions behind the studio and the template gallery: the
 * settings keys, the records and catalog, drawn and nudged photo regions, saved slots, layout
 * presets and gallery previews. Designs and records are JSON literals written in the tests, and
 * stored settings are a QHash handed over through a reader function, so no real settings store is
 * involved. Many tests come as a pair, where the _data slot fills a table and the slot of the same
 * name runs once for each row. Results are often compared as dumped text or as key lists, so the
 * order of fields counts as well as their values.
 */
#include "page_designs/starter_designs.h"
#include "page_designs/studio_keys.h"
#include "page_designs/studio_presets.h"
#include "page_designs/studio_records.h"
#include "page_designs/template_gallery_entries.h"
#include "page_designs/template_photo_slots.h"

#include <QHash>
#include <QTest>

#include <stdexcept>

// Lets an OrderedJson be a column of a test table: addColumn and QFETCH pass values through Qt's
// meta-type system. The macro has to stand at global scope, outside the namespace below, and
// before the first use of the type as a column.
Q_DECLARE_METATYPE(OrderedJson)

namespace {

OrderedJson parsed(const char *text)
{
    return OrderedJson::parse(text);
}

// A settings table in memory, read as the studio reads the catalog.
page_designs::SettingReader readerOf(const QHash<QString, QString> &settings)
{
    // The table is captured by value, so a reader keeps the settings as they were when it was
    // made. A test that changes its table afterwards must build a new reader to see the change.
    return [settings](const QString &key) -> std::optional<QString> {
        const QString value = settings.value(key);
        // A key that is absent and a key stored with an empty string both read as nothing stored.
        // The tests rely on this: inserting an empty QString from a table row is the same as not
        // inserting it.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    };
}

// Gives the keys in the object's own iteration order. Comparing the result with a literal list
// therefore fails on a missing field, an extra field and a changed order alike.
QStringList keysOf(const OrderedJson &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// Holds spaces, a full stop and a multiplication sign beyond ASCII, so a key built from it also
// shows whether the format was percent-encoded.
const QString kPortrait = QStringLiteral("Portrait 8.5 × 11");

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration, apart from those ending in _data, which it calls to fill the table of their
// partner. Adding a test takes no registration, but the name of a _data slot must match its
// partner exactly.
class TestStudioTemplates : public QObject {
    Q_OBJECT

private slots:
    void encodesUriComponents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // The full stop stays, each space becomes %20, and the multiplication sign becomes its two
        // UTF-8 bytes, C3 and 97.
        QTest::newRow("page format") << kPortrait << QStringLiteral("Portrait%208.5%20%C3%97%2011");
        // These are the characters that JavaScript's encodeURIComponent leaves alone. Qt's own
        // percent-encoding keeps only letters, digits and - . _ ~ by default, so the marks ! * ' (
        // ) are the ones that need an exception.
        QTest::newRow("unreserved marks stay") << QStringLiteral("aZ09-_.!~*'()") << QStringLiteral("aZ09-_.!~*'()");
        QTest::newRow("reserved marks") << QStringLiteral("a/b?c&d=e#f+g,h:i;j@k$")
                                        << QStringLiteral("a%2Fb%3Fc%26d%3De%23f%2Bg%2Ch%3Ai%3Bj%40k%24");
        // The percent sign itself has to be encoded, as %25; otherwise text that already contains
        // something like %20 could not be told from an encoded space.
        QTest::newRow("percent and quotes") << QStringLiteral("50% \"x\"") << QStringLiteral("50%25%20%22x%22");
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Jörð") << QStringLiteral("J%C3%B6r%C3%B0");
        QTest::newRow("empty") << QString() << QString();
    }
    void encodesUriComponents()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(page_designs::uriComponent(text), encoded);
    }

    // The keys are computed while the table is being filled, so a row carries a finished key and
    // the test itself only compares two strings.
    void buildsKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("studio record") << page_designs::studioRecordKey(QStringLiteral("military_airforce_signature"),
                                                                        kPortrait)
                                       << QStringLiteral(
                                              "veyra_studio_v2_military_airforce_signature_Portrait%208.5%20%"
                                              "C3%97%2011");
        // The slot list key for one template and format. The calibrated slots and the master texts
        // are stored under this key plus a suffix, so a change to the base key moves both of them.
        const QString slotText = page_designs::slotLibraryKey(QStringLiteral("military_airforce_signature"), kPortrait);
        QTest::newRow("photo slotText") << slotText
                                        << QStringLiteral(
                                               "veyra_book_photo_slots_v1_military_airforce_signature_Portrait%"
                                               "208.5%20%C3%97%2011");
        QTest::newRow("calibrated") << page_designs::calibratedSlotKey(slotText)
                                    << slotText + QStringLiteral("_calibrated_v1");
        QTest::newRow("master text") << page_designs::masterTextKey(slotText)
                                     << slotText + QStringLiteral("_master_text_v1");
        // Spaces around the preset's name are dropped before encoding, while those inside it are
        // kept as %20. Names that differ only in outer spaces thus share one key.
        QTest::newRow("preset trimmed") << page_designs::studioPresetKey(QStringLiteral("  Two photo layout "))
                                        << QStringLiteral("veyra_studio_preset_v1_Two%20photo%20layout");
        // Even an empty record gets an id, made from the new name. The slash becomes %2F.
        QTest::newRow("duplicate id")
            << page_designs::duplicateStudioRecord(parsed("{}"), QStringLiteral("My copy/2")).at("id").get<QString>()
            << QStringLiteral("studio_My%20copy%2F2");
    }
    void buildsKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(key, expected);
    }

    void readsTheDesignsKeys_data()
    {
        QTest::addColumn<OrderedJson>("design");
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("slotKey"); // empty: none
        // A design without either field falls back to custom_template and the landscape format,
        // yet has no slot list key: the fallback id is not used to build one.
        QTest::newRow("nothing") << parsed("{}") << "custom_template"
                                 << "Landscape 10 × 8" << QString();
        // An empty template is not the same as a missing one. It is returned as it stands, without
        // the custom_template fallback, and it gives no slot list key either.
        QTest::newRow("empty template") << parsed(R"({"template":"","pageFormat":"Square 10 × 10"})") << ""
                                        << "Square 10 × 10" << QString();
        // A null format counts as missing, so the landscape fallback is used, and it goes into the
        // slot list key as well.
        QTest::newRow("null format") << parsed(R"({"template":"gazette","pageFormat":null})") << "gazette"
                                     << "Landscape 10 × 8"
                                     << "veyra_book_photo_slots_v1_gazette_Landscape%2010%20%C3%97%208";
    }
    void readsTheDesignsKeys()
    {
        QFETCH(OrderedJson, design);
        QFETCH(QString, templateId);
        QFETCH(QString, format);
        QFETCH(QString, slotKey);
        QCOMPARE(page_designs::studioTemplateId(design), templateId);
        QCOMPARE(page_designs::studioFormat(design), format);
        // A missing key is turned into an empty string here, which is how the table writes "none".
        QCOMPARE(page_designs::slotLibraryKey(design).value_or(QString()), slotKey);
    }

    void tellsTheStudiosKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("studio");
        QTest::newRow("catalog") << "veyra_studio_catalog_v1" << true;
        QTest::newRow("record") << "veyra_studio_v2_x_Square%2010" << true;
        QTest::newRow("preset") << "veyra_studio_preset_v1_A" << true;
        // For slot lists the suffix decides. This key and the next one count as the studio's own,
        // while the same key without a suffix, two rows further down, does not.
        QTest::newRow("calibrated") << "veyra_book_photo_slots_v1_x_y_calibrated_v1" << true;
        QTest::newRow("master text") << "veyra_book_photo_slots_v1_x_y_master_text_v1" << true;
        QTest::newRow("base slot list (never written)") << "veyra_book_photo_slots_v1_x_y" << false;
        // The prefix alone is not enough: something has to follow it before the key counts as a
        // record.
        QTest::newRow("bare prefix") << "veyra_studio_v2_" << false;
        QTest::newRow("a page design") << "veyra_book_page_design_v1_1_2" << false;
        QTest::newRow("another setting") << "photo_albums" << false;
    }
    void tellsTheStudiosKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, studio);
        QCOMPARE(page_designs::isStudioSettingKey(key), studio);
    }

    void snapshotsADesign()
    {
        // Six elements go in and four come out. The plain photo and the number 7 are dropped, the
        // photo marked as a template region loses its picture and its crop, the story text goes
        // back to its placeholder, and the other text and the shape pass through unchanged.
        const OrderedJson design = parsed(
            R"({"template":"military_airforce_service_story","pageFormat":"Portrait 8 × 10",
            "artwork":"assets/veyra_book/backgrounds/a.png","items":[
            {"type":"photo","path":"/p/a.jpg","x":0.1},
            {"type":"photo","path":"/p/b.jpg","templateRegion":true,"cropZoom":2,"cropX":0.3,"cropY":-0.2,"x":0.2,"frameOverlay":true},
            {"type":"text","text":"Story","role":"service_story_body","align":"center"},
            {"type":"text","text":"Name"},
            {"type":"shape","x":0.5},
            7]})");
        const OrderedJson before = design;
        const OrderedJson record = page_designs::studioSnapshot(design, QStringLiteral("Blue"), QStringLiteral("Air"),
                                                                QStringLiteral("published"));
        // The snapshot works on a copy. The design still open in the studio must keep its photos,
        // crop and story text.
        QVERIFY(design == before);
        QCOMPARE(keysOf(record), QStringList({"schemaVersion", "id", "name", "category", "format", "status", "artwork",
                                              "items", "thumbnail"}));
        // Dumped text tells 1.0 from 1 and shows the order of fields, which a plain comparison of
        // numbers would not. The expected text is parsed and dumped again so that its line breaks
        // do not count. The reset crop values are floating-point, the story's alignment changes
        // from center to left, and verticalAlign is added at the end.
        QCOMPARE(record.dump(), parsed(R"({"schemaVersion":1,"id":"military_airforce_service_story","name":"Blue",
            "category":"Air","format":"Portrait 8 × 10","status":"published","artwork":"assets/veyra_book/backgrounds/a.png",
            "items":[
            {"type":"photo","path":"","templateRegion":true,"cropZoom":1.0,"cropX":0.0,"cropY":0.0,"x":0.2,"frameOverlay":true},
            {"type":"text","text":"Write the service member’s story here...","role":"service_story_body","align":"left","verticalAlign":"top"},
            {"type":"text","text":"Name"},
            {"type":"shape","x":0.5}],"thumbnail":""})")
                                    .dump());
        // An empty design still gives a complete record: id and format take their fallbacks and
        // artwork becomes an empty string, so a reader of the record finds these fields present.
        const OrderedJson plain = page_designs::studioSnapshot(parsed("{}"), "A", "B", "draft");
        QVERIFY(plain.at("id") == "custom_template");
        QVERIFY(plain.at("format") == "Landscape 10 × 8");
        QVERIFY(plain.at("artwork") == "");
    }

    void registersInTheCatalog_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("catalog");
        // The key that the record made in the test must get: template t with the fallback format,
        // since that design names no page format.
        const QString key = QStringLiteral("veyra_studio_v2_t_Landscape%2010%20%C3%97%208");
        // Only one arg() call may be applied to this text. The inserted key contains sequences
        // such as %20 and %97, which a second arg() would take for place markers.
        const QString entry = QStringLiteral(R"({"key":"%1","name":"New","id":"t"})").arg(key);
        QTest::newRow("nothing stored") << QString() << "[" + entry + "]";
        // Saving again does not add a second entry. The old one with the same key goes, the others
        // keep their order, and the new entry, carrying the new name, is appended.
        QTest::newRow("saved before: moves to the end")
            << QStringLiteral(R"([{"key":"%1","name":"Old","id":"t"},{"key":"other","name":"O","id":"o"}])").arg(key)
            << R"([{"key":"other","name":"O","id":"o"},)" + entry + "]";
        // Valid JSON of the wrong kind is treated as an empty catalog, unlike text that cannot be
        // parsed at all, which throws.
        QTest::newRow("not a list") << QStringLiteral(R"({"key":"x"})") << "[" + entry + "]";
        QTest::newRow("elements that are not objects") << QStringLiteral(R"([1,"a",{"key":"k","name":"K","id":"k"}])")
                                                       << R"([{"key":"k","name":"K","id":"k"},)" + entry + "]";
    }
    void registersInTheCatalog()
    {
        QFETCH(QString, stored);
        QFETCH(QString, catalog);
        const OrderedJson record = page_designs::studioSnapshot(parsed(R"({"template":"t"})"), "New", "C", "draft");
        // The table writes "nothing stored" as an empty string, while the function expects an
        // empty optional for it.
        const std::optional<QString> text = stored.isEmpty() ? std::nullopt : std::optional<QString>(stored);
        QCOMPARE(json::compact(page_designs::catalogWithRecord(text, record)), catalog);
    }

    // Broken catalog text raises an error instead of yielding a new catalog with just this record.
    // A caller thus gets nothing it could write over the entries already stored.
    void refusesACatalogThatIsNotJson()
    {
        const OrderedJson record = page_designs::studioSnapshot(parsed("{}"), "A", "B", "draft");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, page_designs::catalogWithRecord(QStringLiteral("[{"), record));
    }

    void loadsTheStudioRecords()
    {
        QHash<QString, QString> settings;
        // Of these six elements only r1 and r2 lead to a record. The number, the empty key, the
        // key with nothing stored and the key whose value is a list are passed over, without an
        // error and without ending the loop: r2 comes last and is still loaded.
        settings.insert(QStringLiteral("veyra_studio_catalog_v1"),
                        QStringLiteral(R"([{"key":"r1"},5,{"key":""},{"key":"missing"},{"key":"list"},{"key":"r2"}])"));
        settings.insert(QStringLiteral("r1"), QStringLiteral(R"({"id":"one"})"));
        settings.insert(QStringLiteral("list"), QStringLiteral("[1]"));
        settings.insert(QStringLiteral("r2"), QStringLiteral(R"({"id":"two"})"));
        QString error;
        std::vector<OrderedJson> records = page_designs::loadStudioRecords(readerOf(settings), &error);
        QCOMPARE(records.size(), size_t(2));
        QVERIFY(records[0].at("id") == "one");
        QVERIFY(records[1].at("id") == "two");
        QVERIFY(error.isEmpty());

        settings.insert(QStringLiteral("veyra_studio_catalog_v1"), QStringLiteral("not json"));
        // A new reader is needed here, because the earlier one still holds the old catalog. In
        // contrast to a bad element, an unreadable catalog gives no records and does set the
        // error.
        records = page_designs::loadStudioRecords(readerOf(settings), &error);
        QVERIFY(records.empty());
        QVERIFY(!error.isEmpty());
    }

    void turnsARecordIntoADesign()
    {
        // The five elements cover the cases of a story text: the old prompt "Edit text" with
        // spaces around it and no role, an empty story, a written story, an unrelated text, and a
        // number that is to be dropped.
        const OrderedJson record = parsed(R"({"schemaVersion":1,"id":"military_airforce_service_story","name":"S",
            "category":"C","format":"Portrait 6 × 9","status":"draft","artwork":"a.png","items":[
            {"type":"text","text":" Edit text "},{"type":"text","text":"","role":"service_story_body"},
            {"type":"text","text":"Kept","role":"service_story_body"},{"type":"text","text":"Other"},3],"thumbnail":""})");
        const OrderedJson design = page_designs::designFromStudioRecord(record);
        // schemaVersion, status and thumbnail do not carry over into the design, while paper and
        // texture are added although the record has neither.
        QCOMPARE(keysOf(design), QStringList({"template", "studioName", "studioCategory", "pageFormat", "artwork",
                                              "paper", "texture", "items"}));
        const OrderedJson &items = design.at("items");
        QCOMPARE(items.size(), size_t(4));
        // The old prompt is recognized despite its outer spaces. It is replaced by the placeholder
        // and is also given the story role it lacked.
        QVERIFY(items[0].at("text") == page_designs::kServiceStoryPlaceholder);
        QVERIFY(items[0].at("role") == "service_story_body");
        QVERIFY(items[1].at("text") == page_designs::kServiceStoryPlaceholder);
        QVERIFY(items[2].at("text") == "Kept");
        // A story that was already written keeps its words but still gets the top alignment.
        QVERIFY(items[2].at("verticalAlign") == "top");
        // A text that is neither a prompt nor a story stays exactly as stored, with no role or
        // alignment added.
        QCOMPARE(items[3].dump(), R"({"type":"text","text":"Other"})");
    }

    void finishesADrawnRegion_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<bool>("snap");
        QTest::addColumn<QString>("box"); // empty: refused
        // Each side is measured by itself: this drag is 50 pixels high but only 27 - 10 = 17 wide,
        // one short of the 18 needed, and that is enough to refuse it.
        QTest::newRow("17 pixels wide is refused") << QPointF(10, 10) << QPointF(27, 60) << false << QString();
        QTest::newRow("17 pixels high is refused") << QPointF(10, 10) << QPointF(60, 27) << false << QString();
        // Pixels become fractions of the 500 by 400 page the test passes in: 10/500 = 0.02, 20/400
        // = 0.05, 18/500 = 0.036 and 18/400 = 0.045.
        QTest::newRow("18 pixels is accepted")
            << QPointF(10, 20) << QPointF(28, 38) << false << QStringLiteral("0.02 0.05 0.036 0.045");
        // The smaller coordinate on each axis becomes the corner, whichever way the mouse went: x
        // = 50/500 = 0.1 and y = 100/400 = 0.25, with a positive width of 0.1 and height of 0.25.
        QTest::newRow("dragged up and left")
            << QPointF(100, 200) << QPointF(50, 100) << false << QStringLiteral("0.1 0.25 0.1 0.25");
        // Both corners are limited to the page before the size is taken. The x range -40 to 600
        // becomes 0 to 500, a width of 1, and the y range -40 to 90 becomes 0 to 90, a height of
        // 90/400 = 0.225.
        QTest::newRow("outside the page is limited")
            << QPointF(-40, -40) << QPointF(600, 90) << false << QStringLiteral("0 0 1 0.225");
        // With snapping, the four values go to steps of 0.02: x 13/500 = 0.026 gives 0.02, y
        // 17/400 = 0.0425 gives 0.04, the width 20/500 = 0.04 stays, and the height 44/400 = 0.11,
        // halfway between two steps, goes up to 0.12.
        QTest::newRow("snapped each on its own")
            << QPointF(13, 17) << QPointF(33, 61) << true << QStringLiteral("0.02 0.04 0.04 0.12");
        // The drag passes the 18 pixel minimum, and its width then snaps from 0.036 to 0.04. The
        // height 100/400 = 0.25 is halfway again and becomes 0.26.
        QTest::newRow("18 pixels snapped up to 0.04")
            << QPointF(0, 0) << QPointF(18, 100) << true << QStringLiteral("0 0 0.04 0.26");
    }
    void finishesADrawnRegion()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(bool, snap);
        QFETCH(QString, box);
        // One object is already on the page, so an accepted region is appended at index 1 and the
        // selection has to move there.
        OrderedJson design = parsed(R"({"items":[{"type":"text"}]})");
        int selected = -1;
        const bool made = page_designs::finishDrawnRegion(design, selected, start, end, QSizeF(500, 400), snap);
        QCOMPARE(made, !box.isEmpty());
        // A refused drag must leave no trace: no object added and the selection as it was. The
        // return also keeps the checks below from reading a region that does not exist.
        if (box.isEmpty()) {
            QCOMPARE(design.at("items").size(), size_t(1));
            QCOMPARE(selected, -1);
            return;
        }
        QCOMPARE(selected, 1);
        const OrderedJson &region = design.at("items").at(1);
        QCOMPARE(keysOf(region), QStringList({"type", "path", "border", "x", "y", "w", "h", "templateRegion"}));
        const QStringList expected = box.split(u' ');
        const char *keys[] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(region.at(keys[i]).get<double>() - expected[i].toDouble()) < 1e-9, keys[i]);
    }

    // The page size is the divisor when pixels become fractions, so a page without width is
    // refused even though this drag of 100 by 100 pixels is large enough.
    void refusesAnEmptyPageBox()
    {
        OrderedJson design = parsed(R"({"items":[]})");
        int selected = -1;
        QVERIFY(!page_designs::finishDrawnRegion(design, selected, {0, 0}, {100, 100}, QSizeF(0, 400), false));
        QVERIFY(design.at("items").empty());
    }

    void nudgesOneEdge_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<double>("delta");
        QTest::addColumn<QString>("box"); // empty: unchanged
        // The right edge of this box lies at 0.2 + 0.4 = 0.6 and its bottom edge at 0.3 + 0.2 =
        // 0.5. Moving one edge leaves the opposite edge in place, which is why the left and top
        // rows change two numbers and the right and bottom rows only one.
        const QString region = QStringLiteral(R"({"x":0.2,"y":0.3,"w":0.4,"h":0.2})");
        QTest::newRow("left inward") << region << "left" << 0.001 << "0.201 0.3 0.399 0.2";
        // 0.2 - 0.5 would be off the page, so the left edge stops at 0 and the width grows to 0.6,
        // which keeps the right edge at 0.6.
        QTest::newRow("left outward to the page edge") << region << "left" << -0.5 << "0 0.3 0.6 0.2";
        // The left edge may come no closer to the right one than the minimum size of 0.005, so it
        // stops at 0.6 - 0.005 = 0.595 instead of reaching 1.1.
        QTest::newRow("left past the right edge stops at the minimum")
            << region << "left" << 0.9 << "0.595 0.3 0.005 0.2";
        QTest::newRow("right shrinks to the minimum") << region << "right" << -1.0 << "0.2 0.3 0.005 0.2";
        // A width of 0.4 + 0.7 = 1.1 is cut to what is left of the page, 1 - 0.2 = 0.8.
        QTest::newRow("right to the page edge") << region << "right" << 0.7 << "0.2 0.3 0.8 0.2";
        QTest::newRow("top down") << region << "top" << 0.05 << "0.2 0.35 0.4 0.15";
        QTest::newRow("bottom down past the page") << region << "bottom" << 0.9 << "0.2 0.3 0.4 0.7";
        QTest::newRow("bottom shrinks to the minimum") << region << "bottom" << -0.5 << "0.2 0.3 0.4 0.005";
        // Missing values count as a box at 0, 0 with a width and height of 0.2. The whole box is
        // written back, not just the width, which becomes 0.2 + 0.1 = 0.3.
        QTest::newRow("defaults for a missing box") << "{}"
                                                    << "right" << 0.1 << "0 0 0.3 0.2";
        QTest::newRow("another edge name") << region << "middle" << 0.1 << QString();
        // The box starts at 0.998, so at most 0.002 of the page is left, less than the minimum of
        // 0.005. No width meets both limits, and the nudge is refused.
        QTest::newRow("no room at the right edge")
            << QStringLiteral(R"({"x":0.998,"y":0,"w":0.002,"h":0.2})") << "right" << 0.001 << QString();
        // The same conflict on the other side: the right edge lies at 0.002, so keeping the
        // minimum would put the left edge at -0.003, off the page.
        QTest::newRow("narrower than the minimum at the left edge")
            << QStringLiteral(R"({"x":0,"y":0,"w":0.002,"h":0.2})") << "left" << 0.001 << QString();
    }
    void nudgesOneEdge()
    {
        QFETCH(QString, object);
        QFETCH(QString, edge);
        QFETCH(double, delta);
        QFETCH(QString, box);
        OrderedJson design = OrderedJson::object();
        design["items"] = OrderedJson::array({OrderedJson::parse(object.toStdString())});
        const OrderedJson before = design;
        // The return value has to say whether the box changed. For the refused rows the whole
        // design is compared with its copy as well.
        QCOMPARE(page_designs::nudgeSelectedSlotEdge(design, 0, edge, delta), !box.isEmpty());
        if (box.isEmpty()) {
            QVERIFY(design == before);
            return;
        }
        const OrderedJson &region = design.at("items").at(0);
        const QStringList expected = box.split(u' ');
        const char *keys[] = {"x", "y", "w", "h"};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(region.at(keys[i]).get<double>() - expected[i].toDouble()) < 1e-9, keys[i]);
    }

    void nudgesNothingWithoutASelection()
    {
        OrderedJson design = parsed(R"({"items":[{"x":0.2}]})");
        // The list has one object, so -1, meaning no selection, and 1, just past the end, are the
        // nearest indices that must be turned down.
        QVERIFY(!page_designs::nudgeSelectedSlotEdge(design, -1, QStringLiteral("left"), 0.01));
        QVERIFY(!page_designs::nudgeSelectedSlotEdge(design, 1, QStringLiteral("left"), 0.01));
    }

    void collectsTheMaster()
    {
        // Only the photo marked as a template region becomes an opening. The plain photo and the
        // number end up in neither list.
        const OrderedJson design = parsed(R"({"items":[
            {"type":"photo","templateRegion":true,"x":0.1,"y":0.2,"w":0.3,"h":0.4,"path":"/a.jpg","photoOpeningShape":"chamfer"},
            {"type":"photo","x":0.5},
            {"type":"text","text":"T","role":"r"}, 4]})");
        const page_designs::TemplateMaster master = page_designs::templateMaster(design);
        // An opening takes its box and frame settings but not the photo's path. Fields the region
        // lacks are filled in: no overlay, gold as its color and a corner cut of 0.055. The
        // chamfer shape was set, so it is kept.
        QCOMPARE(
            master.openings.dump(),
            R"([{"x":0.1,"y":0.2,"w":0.3,"h":0.4,"frameOverlay":false,"frameOverlayColor":"gold","photoOpeningShape":"chamfer","cornerCut":0.055}])");
        QCOMPARE(master.texts.dump(), R"([{"type":"text","text":"T","role":"r"}])");
    }

    void appliesSavedSlots_data()
    {
        QTest::addColumn<QString>("templateKey");
        QTest::addColumn<QString>("slotText");
        QTest::addColumn<QString>("items");
        const QString text = QStringLiteral(R"({"type":"text","text":"T"})");
        // The old region with /a.jpg goes, the text and the plain photo keep their order, and the
        // saved slot is appended as an empty region with a neutral crop.
        QTest::newRow("replaces regions, keeps the rest")
            << "gazette"
            << R"([{"x":0.1,"y":0.2,"w":0.3,"h":0.4,"frameOverlay":true,"frameOverlayColor":"dark"}])"
            << R"([{"type":"text","text":"T"},{"type":"photo","path":"/b.jpg"},{"type":"photo","path":"","border":"none","x":0.1,"y":0.2,"w":0.3,"h":0.4,"templateRegion":true,"frameOverlay":true,"frameOverlayColor":"dark","photoOpeningShape":"rectangle","cornerCut":0.055,"cropZoom":1.0,"cropX":0.0,"cropY":0.0}])";
        // The slot names no shape, so the template decides: chamfer here, rectangle for the
        // gazette above. Whole numbers from the stored text come out as 0.0, because the box is
        // written as floating-point.
        QTest::newRow("angled openings on the Navy signature")
            << "military_navy_signature"
            << R"([{"x":0,"y":0,"w":0.5,"h":0.5}])"
            << R"([{"type":"text","text":"T"},{"type":"photo","path":"/b.jpg"},{"type":"photo","path":"","border":"none","x":0.0,"y":0.0,"w":0.5,"h":0.5,"templateRegion":true,"frameOverlay":false,"frameOverlayColor":"gold","photoOpeningShape":"chamfer","cornerCut":0.055,"cropZoom":1.0,"cropX":0.0,"cropY":0.0}])";
        // The three slots fail in different ways: a width of zero, a missing height, and an x
        // stored as text. None becomes a region, yet the old region is still removed.
        QTest::newRow("slotText without a positive box are skipped")
            << "gazette"
            << R"([{"x":0,"y":0,"w":0,"h":0.5},{"x":0,"y":0,"w":0.5},{"x":"0","y":0,"w":0.5,"h":0.5}])"
            << R"([{"type":"text","text":"T"},{"type":"photo","path":"/b.jpg"}])";
    }
    void appliesSavedSlots()
    {
        QFETCH(QString, templateKey);
        QFETCH(QString, slotText);
        QFETCH(QString, items);
        OrderedJson design = parsed(R"({"items":[{"type":"text","text":"T"},
            {"type":"photo","path":"/a.jpg","templateRegion":true},{"type":"photo","path":"/b.jpg"}]})");
        design["template"] = templateKey;
        // The selection starts on the region that is about to be removed. Since the list is
        // rebuilt, an old index could point at a different object, so the call must reset it to
        // -1.
        int selected = 1;
        const std::optional<std::vector<OrderedJson>> stored = page_designs::storedSlots(slotText);
        QVERIFY(stored);
        page_designs::applyTemplateSlots(design, *stored, selected);
        QCOMPARE(selected, -1);
        QCOMPARE(json::compact(design.at("items")), items);
    }

    void readsStoredSlotLists()
    {
        // An object, an empty list and a list without a single object all give no slots. In a
        // mixed list the objects are kept and the rest skipped, and only text that cannot be
        // parsed throws.
        QVERIFY(!page_designs::storedSlots(QStringLiteral(R"({"x":1})")));
        QVERIFY(!page_designs::storedSlots(QStringLiteral("[]")));
        QVERIFY(!page_designs::storedSlots(QStringLiteral("[1,2]")));
        QCOMPARE(page_designs::storedSlots(QStringLiteral(R"([1,{"x":1}])"))->size(), size_t(1));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, page_designs::storedSlots(QStringLiteral("[{")));
    }

    void loadsPresets_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("items"); // empty: refused, the page unchanged
        QTest::newRow("objects replace the page's")
            << R"({"format":"Square 12 × 12","items":[{"type":"text"},{"type":"photo"}]})"
            << R"([{"type":"text"},{"type":"photo"}])";
        // An empty list is a valid preset and clears the page. The expected text is "[]" and not
        // an empty string, which in this table means refused.
        QTest::newRow("no objects empties the page") << R"({"format":"x","items":[]})"
                                                     << "[]";
        QTest::newRow("items not a list") << R"({"items":{"type":"text"}})" << QString();
        QTest::newRow("no items") << R"({"format":"x"})" << QString();
        // One wrong element refuses the whole preset. The stored slot lists are more lenient and
        // just skip such an element.
        QTest::newRow("an element that is not an object") << R"({"items":[{"type":"text"},3]})" << QString();
        QTest::newRow("not an object") << R"([{"type":"text"}])" << QString();
        // Broken text counts as a refusal here, without an exception, unlike the catalog and the
        // slot lists.
        QTest::newRow("not JSON") << "{" << QString();
    }
    void loadsPresets()
    {
        QFETCH(QString, stored);
        QFETCH(QString, items);
        OrderedJson design = parsed(R"({"template":"gazette","pageFormat":"Portrait 6 × 9","paper":"rose",
            "artwork":"a.png","items":[{"type":"text","text":"old"}]})");
        const OrderedJson before = design;
        int selected = 0;
        const std::optional<std::vector<OrderedJson>> objects = page_designs::presetObjects(stored);
        QCOMPARE(bool(objects), !items.isEmpty());
        if (!objects) {
            QVERIFY(design == before);
            return;
        }
        page_designs::loadLayoutPreset(design, *objects, selected);
        QCOMPARE(selected, -1);
        QCOMPARE(json::compact(design.at("items")), items);
        // Only the objects are taken from a preset. Its own format is ignored: the first row
        // stores Square 12 × 12, and the page stays at Portrait 6 × 9.
        for (const char *key : {"template", "pageFormat", "paper", "artwork"})
            QVERIFY(design.at(key) == before.at(key));
    }

    void savesPresets()
    {
        const OrderedJson design = parsed(R"({"template":"gazette","paper":"rose","items":[
            {"type":"text","text":"A"},{"type":"photo","path":"/a.jpg"},{"type":"photo","path":"/b.jpg","templateRegion":true,"cropZoom":2}]})");
        // The preset holds just the format, here the fallback because the design names none, and
        // the objects. The plain photo is left out, and the region is kept with its path emptied
        // and its crop reset, so no one's pictures travel with a layout.
        QCOMPARE(
            json::compact(page_designs::studioLayoutPreset(design)),
            QStringLiteral(
                R"({"format":"Landscape 10 × 8","items":[{"type":"text","text":"A"},{"type":"photo","path":"","templateRegion":true,"cropZoom":1.0,"cropX":0.0,"cropY":0.0}]})"));
    }

    // Every starter design is offered once, under a theme, the Air Force pages first; with
    // nothing calibrated each preview is its starter design (the Air Force ones in portrait).
    void previewsEqualTheStartersWithNothingCalibrated()
    {
        const std::vector<page_designs::TemplateGalleryEntry> entries = page_designs::templateGalleryEntries(
            readerOf({}));
        const QStringList starters = page_designs::starterDesignKeys();
        // A fixed count, so adding or removing a starter design means changing this number too.
        QCOMPARE(starters.size(), 28);
        QCOMPARE(entries.size(), size_t(starters.size()));
        QStringList keys;
        QStringList groups;
        for (const page_designs::TemplateGalleryEntry &entry : entries) {
            keys << entry.key;
            QVERIFY(!entry.studioRecord);
            QVERIFY2(!entry.caption.isEmpty() && !entry.group.isEmpty(), qPrintable(entry.key));
            // Themes come in runs: a theme seen before is the one still running.
            if (groups.isEmpty() || groups.last() != entry.group) {
                QVERIFY2(!groups.contains(entry.group), qPrintable(entry.group));
                groups << entry.group;
            }
            // The preview may differ from its starter in one respect: the Air Force pages are
            // shown in the portrait format, which is put into the expected design before the two
            // are compared.
            OrderedJson starter = page_designs::starterDesign(entry.key);
            if (entry.key.startsWith(QLatin1String("military_airforce_")))
                starter["pageFormat"] = kPortrait;
            QCOMPARE(entry.design.dump(), starter.dump());
        }
        // The gallery groups its entries by theme and need not follow the order of the starters.
        // Sorting copies of both lists compares their contents, and a key left out or offered
        // twice still makes them differ.
        QStringList sortedKeys = keys;
        QStringList sortedStarters = starters;
        sortedKeys.sort();
        sortedStarters.sort();
        QCOMPARE(sortedKeys, sortedStarters);
        QCOMPARE(groups.first(), QStringLiteral("Air Force"));
        const QStringList captions = {"Air Force — Biography Portrait", "Air Force — Signature",
                                      "Air Force — Service Story"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(entries[size_t(i)].caption, captions[i]);
        QCOMPARE(entries[0].key, QStringLiteral("military_airforce_portrait_signature"));
        QCOMPARE(entries[1].key, QStringLiteral("military_airforce_signature"));
        QCOMPARE(entries[2].key, QStringLiteral("military_airforce_service_story"));
        // A general page keeps no page format of its own when chosen.
        const auto wedding = std::find_if(entries.begin(), entries.end(),
                                          [](const auto &entry) { return entry.key == QLatin1String("wedding"); });
        QVERIFY(wedding != entries.end());
        // The field is present and null, not removed: at() would throw if it were absent.
        QVERIFY(page_designs::chosenGalleryDesign(*wedding).at("pageFormat").is_null());
    }

    void adjustsPreviewsWithTheMaster_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masterTexts"); // empty: none stored
        QTest::addColumn<QString>("calibrated");
        QTest::addColumn<QString>("summary"); // "type:text" of each object after the adjustment
        QTest::addColumn<bool>("fails");
        // The stored texts replace all of the starter's, and the photo in that list is ignored.
        // The one usable slot replaces the starter's two regions, the number 7 is skipped, and the
        // new region follows the text.
        QTest::newRow("master texts replace the texts, slotText come last")
            << "military_airforce_portrait_signature"
            << R"([{"type":"text","text":"Mine"},{"type":"photo"}])"
            << R"([{"x":0.1,"y":0.1,"w":0.2,"h":0.2},7])"
            << "text:Mine photo:" << false;
        // An older default wording, with spaces around it, is recognized and shown as the current
        // one.
        QTest::newRow("the signature's old wording")
            << "military_airforce_signature"
            << R"([{"type":"text","text":" Share the memories and service story here "}])" << QString()
            << "text:Additional Information" << false;
        QTest::newRow("an empty master text list keeps the texts")
            << "military_airforce_signature"
            << "[]" << QString()
            << "text:Service Member Name text:Rank • Branch • Unit text:Years of Service • Duty Stations "
               "text:Additional Information"
            << false;
        // An empty slot list changes nothing, so the two starter regions stay. The new text is
        // placed behind them.
        QTest::newRow("an empty slot list keeps the regions") << "military_airforce_portrait_signature"
                                                              << R"([{"type":"text","text":"T"}])"
                                                              << "[]"
                                                              << "photo: photo: text:T" << false;
        // A list that is not empty but holds no objects does count as calibrated: the regions are
        // removed and nothing takes their place. This differs from the empty list in the row
        // above.
        QTest::newRow("slotText that are not objects remove the regions") << "military_airforce_portrait_signature"
                                                                          << R"([{"type":"text","text":"T"}])"
                                                                          << "[1]"
                                                                          << "text:T" << false;
        QTest::newRow("the service story never gets slotText")
            << "military_airforce_service_story" << QString() << R"([{"x":0.1,"y":0.1,"w":0.2,"h":0.2}])"
            << "text:Write the service member’s story here..." << false;
        // The texts are applied before the slot list is read. When that list cannot be parsed, the
        // preview keeps the new texts and the starter's regions, and the problem is reported
        // through the error.
        QTest::newRow("slotText that are not JSON keep the new texts") << "military_airforce_portrait_signature"
                                                                       << R"([{"type":"text","text":"T"}])"
                                                                       << "[{"
                                                                       << "photo: photo: text:T" << true;
    }
    void adjustsPreviewsWithTheMaster()
    {
        QFETCH(QString, key);
        QFETCH(QString, masterTexts);
        QFETCH(QString, calibrated);
        QFETCH(QString, summary);
        QFETCH(bool, fails);
        // The settings have to be stored under the portrait format, because that is the one the
        // Air Force previews look up.
        const QString library = page_designs::slotLibraryKey(key, kPortrait);
        QHash<QString, QString> settings;
        settings.insert(page_designs::masterTextKey(library), masterTexts);
        settings.insert(page_designs::calibratedSlotKey(library), calibrated);
        QString error;
        const OrderedJson design = page_designs::galleryPreviewDesign(key, readerOf(settings), &error);
        QCOMPARE(!error.isEmpty(), fails);
        QStringList objects;
        // value() with a default covers objects without a text, so a photo appears as "photo:".
        // The pointer from c_str() belongs to a temporary string that lives until the end of the
        // statement, by which time the list has made its own copy.
        for (const OrderedJson &object : design.at("items"))
            objects << object.value("type", "").append(":").append(object.value("text", "")).c_str();
        QCOMPARE(objects.join(u' '), summary);
        // Lets through only a row whose last object was made from a stored slot, which is the
        // first one. An empty slot list leaves the starter's regions, whose fields are not the
        // subject here.
        if (summary.endsWith(QLatin1String("photo:")) && !calibrated.isEmpty() && calibrated != QLatin1String("[]")) {
            const OrderedJson &slot = design.at("items").back();
            // A region built for a preview is not the same as one that applyTemplateSlots adds to
            // a page: the shape comes before the overlay fields, and there are no crop fields.
            QCOMPARE(keysOf(slot),
                     QStringList({"type", "path", "border", "x", "y", "w", "h", "templateRegion", "photoOpeningShape",
                                  "cornerCut", "frameOverlay", "frameOverlayColor"}));
        }
    }

    void listsStudioRecordsAfterTheThreeEntries()
    {
        QHash<QString, QString> settings;
        settings.insert(QStringLiteral("veyra_studio_catalog_v1"), QStringLiteral(R"([{"key":"r"}])"));
        settings.insert(QStringLiteral("r"),
                        QStringLiteral(R"({"id":"military_airforce_signature","name":"Blue wings","category":"Air",)"
                                       R"("format":"Square 10 × 10","status":"draft","items":[]})"));
        const std::vector<page_designs::TemplateGalleryEntry> entries = page_designs::templateGalleryEntries(
            readerOf(settings));
        // Studio records follow all of the built-in templates, so the first one sits at the index
        // equal to their number.
        const size_t record = page_designs::galleryTemplates().size();
        QCOMPARE(entries.size(), record + 1);
        QVERIFY(entries[record].studioRecord);
        QCOMPARE(entries[record].caption, QStringLiteral("Blue wings"));
        // The record shares its key with a built-in entry, so the key alone does not identify an
        // entry. The studioRecord field tells the two apart.
        QCOMPARE(entries[record].key, QStringLiteral("military_airforce_signature"));
        QCOMPARE(entries[record].group, QString::fromLatin1(page_designs::kStudioRecordsGroup));
        // The record keeps its own format when chosen; the Air Force entries take the portrait one.
        QVERIFY(page_designs::chosenGalleryDesign(entries[record]).at("pageFormat") == "Square 10 × 10");
        QVERIFY(page_designs::chosenGalleryDesign(entries[1]).at("pageFormat") == kPortrait.toStdString());
    }

    void choosingGivesIndependentCopies()
    {
        const std::vector<page_designs::TemplateGalleryEntry> entries = page_designs::templateGalleryEntries(
            readerOf({}));
        OrderedJson first = page_designs::chosenGalleryDesign(entries[0]);
        const OrderedJson second = page_designs::chosenGalleryDesign(entries[0]);
        // Changes an object deep inside the first copy. If the copies shared their objects, the
        // second one and the gallery entry itself would change too.
        first["items"][0]["x"] = 0.9;
        QVERIFY(first != second);
        QVERIFY(second == entries[0].design);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed, but nothing called from here
// may depend on fonts, pixmaps or widgets. The .moc file has to be included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStudioTemplates)
#include "tst_studio_templates.moc"
