// The page design document (defaults, deep copy, the opening normalisation and its
// portrait-signature migration), the decoration painters and the starter designs.
#include "page_designs/page_decoration_painters.h"
#include "page_designs/page_design_document.h"
#include "page_designs/starter_designs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <set>

using namespace page_designs;

namespace {

// Turns a JSON literal of the test data into the ordered document the tests work on. A literal
// that does not parse is a mistake in the test itself, so qFatal ends the whole program and prints
// the text. The dereference below is therefore reached only with a value present.
OrderedJson parsed(const QString &text)
{
    auto value = json::parseOrdered(text);
    if (!value)
        qFatal("test JSON does not parse: %s", qPrintable(text));
    return *value;
}

// Counts the shapes tagged with one part name. The tag is a C string, so qstrcmp compares the
// characters, not the pointers: two equal literals need not share an address. The result is cast
// to int because QCOMPARE wants both sides of the same type, and the data columns hold int.
int countPart(const DecorationShapes &shapes, const char *part)
{
    return static_cast<int>(std::count_if(shapes.begin(), shapes.end(),
                                          [&](const DecorationShape &s) { return qstrcmp(s.part, part) == 0; }));
}

// Reduces a shape list to the different values of one measure, so a grid of dots can be checked by
// its columns and its rows separately. The reader is a plain function pointer, so a lambda passed
// here must not capture. The set compares doubles exactly; this works for whole-number positions
// such as 10, 28, 46, but values differing by a rounding error would count as two.
std::set<double> distinct(const DecorationShapes &shapes, double (*value)(const DecorationShape &))
{
    std::set<double> values;
    for (const DecorationShape &shape : shapes)
        values.insert(value(shape));
    return values;
}

// Paints one texture over an opaque page and returns the picture. The fill 0xFFF8F3E8 is the
// colour paperColor gives for an unknown name, and the direct reference paint in
// cachedSpecklesMatchADirectPaint must start from the same value, otherwise the two pictures
// differ before a spot is drawn.
QImage paintedTexture(const QString &texture, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(0xFFF8F3E8));
    QPainter painter(&image);
    paintPaperTexture(painter, texture, QSizeF(size));
    // The painter has to finish before the image is handed out, because the return value is made
    // while the local painter still exists.
    painter.end();
    return image;
}

// Gives the worst difference of a single channel over all pixels, alpha included; 0 means the
// pictures are equal. For example (248, 243, 232) against (247, 243, 230) gives 2, not the sum 3.
// The loops run over the size of the first picture, so the second must be at least as large.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

// Qt Test finds the tests through the meta-object: it calls the private slots in the order they
// are declared, and a slot whose name ends in _data fills the table for the slot with the same
// name before it. The test then runs once per row, reading the columns with QFETCH. Rename such a
// pair together, and keep the column names and types equal to the QFETCH lines, or the test stops
// at run time.
class TestPageDesigns : public QObject {
    Q_OBJECT

private slots:
    // The document.
    void openingNormalises_data();
    void openingNormalises();
    void openingLeavesTheGivenDesignAlone();
    void galleryOpensOnlyForAnEmptyDesignPage_data();
    void galleryOpensOnlyForAnEmptyDesignPage();
    void portraitSignatureMigration_data();
    void portraitSignatureMigration();
    void migrationRunsOnce();
    void deepCopyKeepsOrderNullsAndNumberKinds();
    void formatAspect_data();
    void formatAspect();
    void tables();
    void readersTakeDefaults();

    // The painters.
    void dotsOnASmallPage();
    void botanicalSprigsStopAboveTheBottom();
    void insetsNeverGoNegative_data();
    void insetsNeverGoNegative();
    void speckles_data();
    void speckles();
    void twoMarblePaintsAreIdentical();
    void cachedSpecklesMatchADirectPaint_data();
    void cachedSpecklesMatchADirectPaint();
    void editorialOrnamentsByTheme_data();
    void editorialOrnamentsByTheme();
    void militaryContinuationGeometry();
    void chamfer_data();
    void chamfer();

    // The starter designs.
    void starterGoldenJson_data();
    void starterGoldenJson();
    void everyStarterHasTheKeysInOrder();
    void artworkFileNames_data();
    void artworkFileNames();
    void everyArtworkShips();
    void onlyThePortraitSignatureHasTemplateRegions();
    void signatureFamilySharesItsObjects();
    void startersAreIndependent();
};

// The rows show two levels of defaults. A design with no keys gets paper, texture, items and
// pageFormat; a design with at least one key gets just items and pageFormat, and those only where
// the key is missing.
void TestPageDesigns::openingNormalises_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("opened");
    QTest::newRow("empty design")
        << "{}"
        << R"({"paper":"ivory","texture":"plain","items":[],"pageFormat":"Landscape 10 × 8"})";
    // An array is not a design, so the result equals that of the empty object: nothing of the
    // given value survives.
    QTest::newRow("not an object")
        << "[]"
        << R"({"paper":"ivory","texture":"plain","items":[],"pageFormat":"Landscape 10 × 8"})";
    // One key is enough to stop the full set of defaults: the result has no texture, and readers
    // must cope with its absence.
    QTest::newRow("a key but no items") << R"({"paper":"rose"})"
                                        << R"({"paper":"rose","items":[],"pageFormat":"Landscape 10 × 8"})";
    QTest::newRow("unknown format kept") << R"({"pageFormat":"A4","items":[]})"
                                         << R"({"pageFormat":"A4","items":[]})";
    // The test is for the key's presence, not for a useful value. A null format stays null, and
    // formatAspect then falls back to 1.25 when the page is measured.
    QTest::newRow("null format kept") << R"({"pageFormat":null})"
                                      << R"({"pageFormat":null,"items":[]})";
    // New keys go to the end, so pageFormat follows the unknown key "mine". The 1 and the 1.0 must
    // come back as written, and the number 7 among the items is neither dropped nor changed.
    QTest::newRow("order, kinds and unknown keys kept")
        << R"({"zeta":1,"alpha":1.0,"items":[{"x":0.5,"n":null},7],"mine":{"b":2,"a":1}})"
        << R"({"zeta":1,"alpha":1.0,"items":[{"x":0.5,"n":null},7],"mine":{"b":2,"a":1},"pageFormat":"Landscape 10 × 8"})";
}

void TestPageDesigns::openingNormalises()
{
    QFETCH(QString, given);
    QFETCH(QString, opened);
    // Comparing the compact text rather than the parsed values makes the order of keys and the
    // difference between 1 and 1.0 part of the check.
    QCOMPARE(json::compact(openForEditing(parsed(given))), opened);
}

// The design is chosen so that opening has work to do: its template starts the migration, the
// body's role is renamed and a heading is appended. If any of that, or the edits made afterwards,
// reached the caller's document, its compact text would no longer equal the literal. The literal
// has no spaces for that reason.
void TestPageDesigns::openingLeavesTheGivenDesignAlone()
{
    const QString text = QStringLiteral(
        R"({"template":"military_airforce_portrait_signature","items":[{"type":"text","role":"service_story_body"}]})");
    const OrderedJson given = parsed(text);
    OrderedJson opened = openForEditing(given);
    opened["items"][0]["text"] = "edited";
    opened["paper"] = "sage";
    QCOMPARE(json::compact(given), text);
}

// Two conditions must both hold: the page is a design page and its design has no keys at all. An
// empty items list is already a key, so a page that was opened and normalised once does not bring
// the gallery back.
void TestPageDesigns::galleryOpensOnlyForAnEmptyDesignPage_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("isDesignPage");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty design page") << "{}" << true << true;
    QTest::newRow("empty overlay") << "{}" << false << false;
    QTest::newRow("design page with a key") << R"({"items":[]})" << true << false;
}

void TestPageDesigns::galleryOpensOnlyForAnEmptyDesignPage()
{
    QFETCH(QString, given);
    QFETCH(bool, isDesignPage);
    QFETCH(bool, opens);
    QCOMPARE(opensTemplateGallery(parsed(given), isDesignPage), opens);
}

// Each row gives the items before and after the migration. Rows that test something else carry an
// item with the role service_story_heading, because without a heading the migration appends one
// and the expected list would grow.
void TestPageDesigns::portraitSignatureMigration_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QString>("migrated");
    // The heading that the migration appends, character for character. It has the position and
    // size of the one in the portrait signature starter, but its role stands third and it carries
    // an align, so the two texts are not interchangeable in a comparison of compact JSON.
    const QString heading = QStringLiteral(
        R"({"type":"text","text":"Service Overview","role":"service_story_heading","x":0.34,"y":0.681,"w":0.48,"h":0.035,"fontSize":16,"align":"center","font":"classic","ink":"dark","border":"none"})");

    // The old wording is recognised despite the spaces around it, and the replacement is written
    // without them. The text changes in place, so the order of the keys stays.
    QTest::newRow("old heading text")
        << R"([{"type":"text","text":" Service Story ","role":"service_story_heading"}])"
        << R"([{"type":"text","text":"Service Overview","role":"service_story_heading"}])";
    QTest::newRow("no heading: one appended at the end")
        << R"([{"type":"text","text":"Name"}])" << QStringLiteral(R"([{"type":"text","text":"Name"},%1])").arg(heading);
    // An item without a role can stand in for the heading if it says "Service Story" high enough
    // on the page. It then prevents a second heading but is left untouched: it gets neither the
    // new wording nor a role.
    QTest::newRow("Service Story at y 0.70 counts as the heading")
        << R"([{"type":"text","text":"Service Story","y":0.7}])"
        << R"([{"type":"text","text":"Service Story","y":0.7}])";
    // Too low to count as the heading, so one is appended. The item itself stays as it is, without
    // an overview role, at size 20.
    QTest::newRow("Service Story at y 0.75 does not")
        << R"([{"type":"text","text":"Service Story","y":0.75,"fontSize":20}])"
        << QStringLiteral(R"([{"type":"text","text":"Service Story","y":0.75,"fontSize":20},%1])").arg(heading);
    // The role is renamed where it stands. An align the user already chose is kept; the next row
    // shows that "left" is added when there is none.
    QTest::newRow("story body becomes the overview body, its align kept")
        << R"([{"type":"text","role":"service_story_body","align":"right"},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"text","role":"service_overview_body","align":"right"},{"type":"text","role":"service_story_heading"}])";
    // A small text without a role, in the band of the page where the biography sits, is taken for
    // the overview. Its new keys are appended in a fixed order, role before align, which the
    // compact comparison depends on.
    QTest::newRow("role-less text at y 0.8 size 12 becomes the overview")
        << R"([{"type":"text","y":0.8,"fontSize":12},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"text","y":0.8,"fontSize":12,"role":"service_overview_body","align":"left"},{"type":"text","role":"service_story_heading"}])";
    // This row and the next change one value each from the row above, 12 to 14 and 0.8 to 0.82, so
    // each shows on its own that the size and the position are both required.
    QTest::newRow("size 14 stays")
        << R"([{"type":"text","y":0.8,"fontSize":14},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"text","y":0.8,"fontSize":14},{"type":"text","role":"service_story_heading"}])";
    QTest::newRow("y 0.82 stays")
        << R"([{"type":"text","y":0.82,"fontSize":12},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"text","y":0.82,"fontSize":12},{"type":"text","role":"service_story_heading"}])";
    // The position may be slightly off: 0.5934 is 0.0004 from the opening's 0.593, and 0.2605 is
    // 0.0005 from the old height 0.261. Such a photo gets the new height 0.27. The gold border
    // becomes "none" in its old place, while templateRegion is new and goes to the end.
    QTest::newRow("photo near the right opening gets its height")
        << R"([{"type":"photo","x":0.5934,"y":0.3879,"h":0.2605,"border":"gold"},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"photo","x":0.5934,"y":0.3879,"h":0.27,"border":"none","templateRegion":true},{"type":"text","role":"service_story_heading"}])";
    // At 0.007 from the opening the height is no longer touched, but the photo still becomes a
    // template region without a border. With both keys missing, templateRegion is written before
    // border.
    QTest::newRow("photo at x 0.6 keeps its height")
        << R"([{"type":"photo","x":0.6,"y":0.388,"h":0.261},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"photo","x":0.6,"y":0.388,"h":0.261,"templateRegion":true,"border":"none"},{"type":"text","role":"service_story_heading"}])";
    // This photo lies exactly on the left opening with the old height, so the border alone
    // decides: a polaroid is passed over completely and receives neither the new height nor the
    // flag.
    QTest::newRow("polaroid keeps its border")
        << R"([{"type":"photo","x":0.213,"y":0.388,"h":0.261,"border":"polaroid"},{"type":"text","role":"service_story_heading"}])"
        << R"([{"type":"photo","x":0.213,"y":0.388,"h":0.261,"border":"polaroid"},{"type":"text","role":"service_story_heading"}])";
    // The number and the string must keep their places, since the position in the list is also
    // part of the compared text. The migration has to test for an object before it reads any key.
    QTest::newRow("entries that are not objects are kept")
        << R"([3,"x",{"type":"text","role":"service_story_heading"}])"
        << R"([3,"x",{"type":"text","role":"service_story_heading"}])";
}

void TestPageDesigns::portraitSignatureMigration()
{
    QFETCH(QString, items);
    QFETCH(QString, migrated);
    // Either marker alone is enough to start the migration: the template key, or the path of the
    // portrait artwork. Each row therefore runs twice and must give the same items both times.
    for (const QString &marker :
         {QStringLiteral(R"("template":"military_airforce_portrait_signature")"),
          QStringLiteral(R"("artwork":"assets/veyra_book/backgrounds/military_airforce_portrait_01.png")")}) {
        const OrderedJson opened = openForEditing(parsed(QStringLiteral("{%1,\"items\":%2}").arg(marker, items)));
        QCOMPARE(json::compact(opened.at("items")), migrated);
    }
    // Any other design is left as it was.
    const OrderedJson other = openForEditing(
        parsed(QStringLiteral(R"({"template":"portrait","items":%1})").arg(items)));
    // The expected items pass through parsed and compact as well, so both sides are written by the
    // same code and the row's own spelling cannot cause a difference.
    QCOMPARE(json::compact(other.at("items")), json::compact(parsed(items)));
}

// Opening a design a second time must change nothing, because a saved design passes through
// openForEditing again whenever it is opened. This is checked for a new starter and for an old
// design that really needs the migration.
void TestPageDesigns::migrationRunsOnce()
{
    const OrderedJson first = openForEditing(starterDesign(QStringLiteral("military_airforce_portrait_signature")));
    QCOMPARE(json::compact(openForEditing(first)), json::compact(first));
    // Both items need work: the heading has the old wording, and the photo lies on the left
    // opening with the height 0.261. After one pass they read "Service Overview" and 0.27.
    OrderedJson old = parsed(
        R"({"template":"military_airforce_portrait_signature","items":[{"type":"text","text":"Service Story","role":"service_story_heading"},{"type":"photo","x":0.213,"y":0.388,"h":0.261}]})");
    const OrderedJson once = openForEditing(old);
    QCOMPARE(json::compact(openForEditing(once)), json::compact(once));
    // The heading is found by its role even after its wording changed, so no second one is
    // appended and the count stays at two.
    QCOMPARE(once.at("items").size(), std::size_t(2));
}

// The literal gathers what a copy could lose: keys out of alphabetical order, a null, an empty
// object, a character outside ASCII, and 1 beside 1.0. The equal text proves the content; the two
// kind checks prove that the numbers are still an integer and a float, not just printed alike.
void TestPageDesigns::deepCopyKeepsOrderNullsAndNumberKinds()
{
    const QString text = QStringLiteral(R"({"b":null,"a":[1,1.0,-0.25,{"z":true,"y":"×"}],"c":{}})");
    OrderedJson original = parsed(text);
    OrderedJson copy = deepCopy(original);
    QCOMPARE(json::compact(copy), text);
    QVERIFY(copy["a"][0].is_number_integer());
    QVERIFY(copy["a"][1].is_number_float());
    // The edit is made three levels down, since a copy that shared its nested values would pass a
    // check at the top level.
    copy["a"][3]["z"] = false;
    QCOMPARE(json::compact(original), text);
}

// The aspect is width divided by height. The default 1.25 is 10 / 8, the first format of the
// table, and it serves for a missing, null, unknown or non-text format.
void TestPageDesigns::formatAspect_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<double>("aspect");
    QTest::newRow("no format") << "{}" << 1.25;
    QTest::newRow("null format") << R"({"pageFormat":null})" << 1.25;
    QTest::newRow("unknown format") << R"({"pageFormat":"Letter"})" << 1.25;
    QTest::newRow("not a text") << R"({"pageFormat":3})" << 1.25;
    QTest::newRow("portrait letter") << R"({"pageFormat":"Portrait 8.5 × 11"})" << 8.5 / 11;
    QTest::newRow("portrait 6 x 9") << R"({"pageFormat":"Portrait 6 × 9"})" << 6.0 / 9;
    QTest::newRow("square") << R"({"pageFormat":"Square 12 × 12"})" << 1.0;
    // Format names are matched exactly, including the multiplication sign. With a plain x the name
    // is unknown and gives 1.25, where a match would have given 12 / 12 = 1.
    QTest::newRow("plain x is not the sign") << R"({"pageFormat":"Square 12 x 12"})" << 1.25;
}

void TestPageDesigns::formatAspect()
{
    QFETCH(QString, design);
    QFETCH(double, aspect);
    // The namespace must be written out: inside this class the bare name finds the test slot,
    // which takes no arguments and hides the function.
    QCOMPARE(page_designs::formatAspect(parsed(design)), aspect);
}

// Pins the names and fallbacks that other code and saved designs refer to. The format names are
// compared as an ordered list, so moving an entry fails as well as renaming it.
void TestPageDesigns::tables()
{
    QStringList names;
    for (const PageFormat &format : pageFormats())
        names << format.name;
    QCOMPARE(names, QStringList({QStringLiteral("Landscape 10 × 8"), QStringLiteral("Portrait 8.5 × 11"),
                                 QStringLiteral("Portrait 8 × 10"), QStringLiteral("Portrait 6 × 9"),
                                 QStringLiteral("Square 10 × 10"), QStringLiteral("Square 12 × 12")}));
    QCOMPARE(paperNames().size(), 7);
    // rgba() packs alpha, red, green and blue into one number, so the leading FF also checks that
    // the paper is opaque.
    QCOMPARE(paperColor(QStringLiteral("midnight")).rgba(), 0xFF17283Cu);
    QCOMPARE(paperColor(QStringLiteral("unknown")).rgba(), 0xFFF8F3E8u);
    QCOMPARE(textureNames().size(), 11);
    QCOMPARE(textureNames().first(), QStringLiteral("plain"));
    // The label is made from the stored name: the underscore becomes a space and the letters
    // become capitals.
    QCOMPARE(textureLabel(QStringLiteral("aged_paper")), QStringLiteral("AGED PAPER"));
    QCOMPARE(inkColor(QStringLiteral("gold")).rgba(), 0xFF94702Du);
    QCOMPARE(inkColor(QStringLiteral("purple")).rgba(), 0xFF332B24u);
    QCOMPARE(fontFamilies(QStringLiteral("typewriter")).first(), QStringLiteral("Courier New"));
    QCOMPARE(fontFamilies(QStringLiteral("unknown")).first(), QStringLiteral("Georgia"));
}

// One item holds the awkward cases. A null x and a w of the wrong type both give the default,
// while the integer 1 is accepted for y and read as 1.0. The null border likewise gives its
// default "none".
void TestPageDesigns::readersTakeDefaults()
{
    const OrderedJson item = parsed(R"({"x":null,"y":1,"w":"wide","border":null,"artwork":""})");
    QCOMPARE(numberValue(item, "x", defaults::kX), 0.1);
    QCOMPARE(numberValue(item, "y", defaults::kY), 1.0);
    QCOMPARE(numberValue(item, "w", defaults::kW), 0.3);
    QCOMPARE(textValue(item, "border", QString::fromLatin1(defaults::kBorder)), QStringLiteral("none"));
    QVERIFY(!hasValue(item, "x"));
    // An empty string counts as artwork and null does not. A design without a picture must
    // therefore store null, as the starter for continued memories does.
    QVERIFY(hasArtwork(item));
    QVERIFY(!hasArtwork(parsed(R"({"artwork":null})")));
}

// The dots start at 10 and repeat every 18 in both directions, as long as the position is less
// than the page size. Across 100 that gives 10, 28, 46, 64, 82, because the next one, 100, is the
// edge itself; down 50 it gives 10, 28, 46. Five columns times three rows make 15.
void TestPageDesigns::dotsOnASmallPage()
{
    const DecorationShapes dots = paperTextureShapes(QStringLiteral("dots"), QSizeF(100, 50));
    QCOMPARE(int(dots.size()), 15);
    const auto centreX = [](const DecorationShape &s) { return s.rect.center().x(); };
    const auto centreY = [](const DecorationShape &s) { return s.rect.center().y(); };
    QCOMPARE(distinct(dots, centreX), (std::set<double>{10, 28, 46, 64, 82}));
    QCOMPARE(distinct(dots, centreY), (std::set<double>{10, 28, 46}));
    QVERIFY(std::all_of(dots.begin(), dots.end(), [](const DecorationShape &s) {
        return s.filled && s.rect.width() == 2 && s.color.rgba() == 0x226D614Du;
    }));
}

// On a page 200 high the stems start at 20 and repeat every 30; the last is at 170, because 200
// would lie on the bottom edge. Six rows in two columns give 12 stems. The columns mirror each
// other: one ends at 40, the other at 300 - 40 = 260. With two more shapes per stem the total is
// 36.
void TestPageDesigns::botanicalSprigsStopAboveTheBottom()
{
    const DecorationShapes sprigs = paperTextureShapes(QStringLiteral("botanical"), QSizeF(300, 200));
    // Each sprig mixes kinds of shapes; its stem is the one drawn as a line, so filtering by kind
    // leaves one shape per sprig to measure.
    DecorationShapes stems;
    std::copy_if(sprigs.begin(), sprigs.end(), std::back_inserter(stems),
                 [](const DecorationShape &s) { return s.kind == DecorationShape::Kind::Line; });
    QCOMPARE(int(stems.size()), 12);
    QCOMPARE(distinct(stems, [](const DecorationShape &s) { return s.line.y1(); }),
             (std::set<double>{20, 50, 80, 110, 140, 170}));
    QCOMPARE(distinct(stems, [](const DecorationShape &s) { return s.line.x2(); }), (std::set<double>{40, 260}));
    QCOMPARE(int(sprigs.size()), 36);
}

void TestPageDesigns::insetsNeverGoNegative_data()
{
    QTest::addColumn<QString>("texture");
    QTest::addColumn<int>("rectangles");
    QTest::newRow("vintage") << "vintage" << 2;
    QTest::newRow("gilded") << "gilded" << 2;
    QTest::newRow("aged paper") << "aged_paper" << 1;
}

// A page of 30 by 10 is lower than the insets from top and bottom together, so a plain subtraction
// would give a negative height. The height must stop at exactly 0, and the width must not fall
// below it.
void TestPageDesigns::insetsNeverGoNegative()
{
    QFETCH(QString, texture);
    QFETCH(int, rectangles);
    const DecorationShapes shapes = paperTextureShapes(texture, QSizeF(30, 10));
    int seen = 0;
    for (const DecorationShape &shape : shapes) {
        if (shape.kind != DecorationShape::Kind::Rect && shape.kind != DecorationShape::Kind::RoundedRect)
            continue;
        ++seen;
        QVERIFY(shape.rect.width() >= 0);
        QCOMPARE(shape.rect.height(), 0.0);
    }
    // Without this count the test would pass on a list with no rectangles, because the checks in
    // the loop would never run.
    QCOMPARE(seen, rectangles);
}

// The radius limits are half open: the smallest may occur, the largest may not. The last column is
// a uint written with a u suffix so that its type matches both the column and the value rgba()
// returns.
void TestPageDesigns::speckles_data()
{
    QTest::addColumn<QString>("texture");
    QTest::addColumn<int>("spots");
    QTest::addColumn<double>("smallest");
    QTest::addColumn<double>("largest");
    QTest::addColumn<uint>("color");
    QTest::newRow("aged paper") << "aged_paper" << 190 << 1.0 << 20.0 << 0x13785A31u;
    QTest::newRow("watercolor") << "watercolor" << 190 << 20.0 << 105.0 << 0x0F799DA2u;
    QTest::newRow("leather") << "leather" << 190 << 1.0 << 20.0 << 0x1B59351Cu;
    QTest::newRow("marble") << "marble" << 32 << 2.0 << 12.0 << 0x137A8690u;
}

void TestPageDesigns::speckles()
{
    QFETCH(QString, texture);
    QFETCH(int, spots);
    QFETCH(double, smallest);
    QFETCH(double, largest);
    QFETCH(uint, color);
    const QSizeF size(640, 480);
    const DecorationShapes shapes = paperTextureShapes(texture, size);
    QCOMPARE(countPart(shapes, "speckle"), spots);
    for (const DecorationShape &shape : shapes) {
        // The list can hold other parts too: aged paper, for example, also draws a rectangle,
        // which has neither the size nor the colour of a spot.
        if (qstrcmp(shape.part, "speckle") != 0)
            continue;
        const double radius = shape.rect.width() / 2;
        QVERIFY(radius >= smallest && radius < largest);
        // Just the centre has to lie on the page. A spot may reach over the edge, and with radii
        // up to 105 for watercolor many would have no room otherwise.
        QVERIFY(QRectF(QPointF(0, 0), size).contains(shape.rect.center()));
        QCOMPARE(shape.color.rgba(), color);
    }
}

// The spots look scattered but must come out at the same places on each call, otherwise a page
// would change its look whenever it is painted again. The rectangles are compared first, then the
// finished pixels.
void TestPageDesigns::twoMarblePaintsAreIdentical()
{
    const QSizeF size(300, 200);
    const DecorationShapes first = paperTextureShapes(QStringLiteral("marble"), size);
    const DecorationShapes second = paperTextureShapes(QStringLiteral("marble"), size);
    QCOMPARE(int(first.size()), 32);
    for (std::size_t i = 0; i < first.size(); ++i)
        QCOMPARE(first[i].rect, second[i].rect);
    clearPaperTextureCache();
    const QImage painted = paintedTexture(QStringLiteral("marble"), QSize(300, 200));
    // Clearing again makes the second picture a paint from nothing. The last comparison leaves the
    // cache as it is, so a repeated paint must match too.
    clearPaperTextureCache();
    QCOMPARE(paintedTexture(QStringLiteral("marble"), QSize(300, 200)), painted);
    QCOMPARE(paintedTexture(QStringLiteral("marble"), QSize(300, 200)), painted);
}

void TestPageDesigns::cachedSpecklesMatchADirectPaint_data()
{
    QTest::addColumn<QString>("texture");
    // The textures whose picture is kept (marble's few spots are painted directly).
    for (const char *texture : {"aged_paper", "watercolor", "leather"})
        QTest::newRow(texture) << QString::fromLatin1(texture);
}

void TestPageDesigns::cachedSpecklesMatchADirectPaint()
{
    // The reference paints the shapes directly at 16 bits a channel, where the many faint
    // overlapping spots add up without rounding; the kept picture must give that page.
    QFETCH(QString, texture);
    // Both sizes have the same proportions, one twice the other, and the cache is not cleared
    // between them. A picture kept by texture name or by aspect alone would be reused for the
    // second size and show spots of the wrong size.
    for (const QSize &size : {QSize(240, 160), QSize(480, 320)}) {
        // An example of the faint steps: a watercolor spot has alpha 15, so on this page it moves
        // red by (248 - 121) * 15 / 255, about 7.47. Rounding that to whole steps for each of many
        // overlapping spots would drift; here the rounding happens once, at the conversion, and a
        // difference of one step is allowed for it.
        QImage direct(size, QImage::Format_RGBA64_Premultiplied);
        direct.fill(QColor::fromRgba(0xFFF8F3E8));
        {
            // The inner block ends the painter before the picture is converted below.
            QPainter painter(&direct);
            paintShapes(painter, paperTextureShapes(texture, QSizeF(size)));
        }
        // The second size is painted anew, not stretched from the first size's picture.
        QVERIFY(largestChannelDifference(paintedTexture(texture, size),
                                         direct.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                <= 1);
    }
}

// The columns are the expected numbers of shapes per part. Four corners with four shapes each give
// 16, and three ovals each give 12. An unknown theme still gets the border and the plain corners,
// while gazette and victorian replace both with three rules.
void TestPageDesigns::editorialOrnamentsByTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("borders");
    QTest::addColumn<int>("cornerShapes");
    QTest::addColumn<int>("ovals");
    QTest::addColumn<int>("flourish");
    QTest::addColumn<int>("rules");
    QTest::addColumn<int>("themeShapes");
    // Each corner: three curves and a circle, and three ovals for the keepsake themes.
    QTest::newRow("gazette") << "gazette" << 0 << 0 << 0 << 0 << 3 << 5;
    QTest::newRow("victorian") << "victorian" << 0 << 0 << 0 << 0 << 3 << 0;
    QTest::newRow("quenmoor") << "quenmoor" << 0 << 16 << 12 << 3 << 0 << 4;
    QTest::newRow("memorial") << "memorial" << 1 << 16 << 12 << 3 << 0 << 0;
    QTest::newRow("recipe") << "recipe" << 1 << 16 << 0 << 0 << 0 << 0;
    QTest::newRow("military") << "military" << 1 << 16 << 0 << 0 << 0 << 6;
    QTest::newRow("places") << "places" << 1 << 16 << 0 << 3 << 0 << 5;
    QTest::newRow("unknown theme") << "anything" << 1 << 16 << 0 << 0 << 0 << 0;
}

void TestPageDesigns::editorialOrnamentsByTheme()
{
    QFETCH(QString, theme);
    QFETCH(int, borders);
    QFETCH(int, cornerShapes);
    QFETCH(int, ovals);
    QFETCH(int, flourish);
    QFETCH(int, rules);
    QFETCH(int, themeShapes);
    // A page 1000 wide makes the expected sizes easy to read, as a share of the width turns into a
    // round number.
    const DecorationShapes shapes = editorialShapes(theme, QSizeF(1000, 800));
    QCOMPARE(countPart(shapes, "border"), borders);
    QCOMPARE(countPart(shapes, "corner"), cornerShapes);
    QCOMPARE(countPart(shapes, "corner_oval"), ovals);
    QCOMPARE(countPart(shapes, "flourish"), flourish);
    QCOMPARE(countPart(shapes, "rule"), rules);
    QCOMPARE(countPart(shapes, "theme"), themeShapes);
    if (borders == 1) {
        const auto border = std::find_if(shapes.begin(), shapes.end(),
                                         [](const DecorationShape &s) { return qstrcmp(s.part, "border") == 0; });
        // The border is inset by 35 on all sides: 1000 - 35 = 965 and 800 - 35 = 765.
        QCOMPARE(border->rect, QRectF(QPointF(35, 35), QPointF(965, 765)));
        QCOMPARE(border->width, 1.4);
    }
    if (rules > 0) {
        // The faint rule: the main colour at opacity 0.68, 3 wide on a page 1000 wide.
        const auto faint = std::find_if(shapes.begin(), shapes.end(),
                                        [](const DecorationShape &s) { return qstrcmp(s.part, "rule") == 0; });
        // The colour is compared without its alpha, because the opacity replaces the alpha of the
        // main colour instead of multiplying it: 0.68 * 255 rounds to 173, while 0x99 scaled by
        // 0.68 would give 104. The search above takes the first rule in the list, so the faint one
        // has to be added before the others.
        QCOMPARE(faint->color.rgb(), QColor::fromRgba(0x99504432).rgb());
        QCOMPARE(faint->color.alpha(), qRound(0.68 * 255));
        QCOMPARE(faint->width, 3.0);
    }
    // A page with no area, or with a negative side, must give an empty list for each theme rather
    // than shapes with inverted rectangles.
    QVERIFY(editorialShapes(theme, QSizeF(0, 800)).empty());
    QVERIFY(editorialShapes(theme, QSizeF(1000, -1)).empty());
}

// The three shapes are read by position, so their order is fixed: outer frame, inner frame, then
// the line under the heading. On 850 by 1100 the outer frame starts at (22.95, 38.5) and measures
// 804.1 by 1023, and the line runs at height 220 from 93.5 to 756.5.
void TestPageDesigns::militaryContinuationGeometry()
{
    const QSizeF size(850, 1100);
    const DecorationShapes shapes = militaryContinuationShapes(size);
    QCOMPARE(int(shapes.size()), 3);
    QCOMPARE(shapes[0].rect, QRectF(0.027 * 850, 0.035 * 1100, 0.946 * 850, 0.93 * 1100));
    QCOMPARE(shapes[0].width, 0.004 * 850);
    QCOMPARE(shapes[0].color.rgba(), 0xFF20384Du);
    // The inner frame is moved in by a share of the width, 7.65 here, on all four sides. Using the
    // height for top and bottom would make the gap between the frames uneven.
    const double shrink = 0.009 * 850;
    QCOMPARE(shapes[1].rect, shapes[0].rect.adjusted(shrink, shrink, -shrink, -shrink));
    QCOMPARE(shapes[2].line, QLineF(0.11 * 850, 0.2 * 1100, 0.89 * 850, 0.2 * 1100));
    const ContinuationHeading heading = militaryContinuationHeading(size);
    QCOMPARE(heading.text, QStringLiteral("SERVICE MEMORIES  •  CONTINUED"));
    QCOMPARE(heading.box.top(), 0.105 * 1100);
    // The width of the box may vary with the fonts on the machine, so it is checked against its
    // limit, 680, and not against a fixed value. The centre must still lie at half the page width,
    // 425. The small tolerances absorb rounding in the sums.
    QVERIFY(heading.box.width() <= 0.8 * 850 + 1e-9);
    QVERIFY(qAbs(heading.box.center().x() - 425) < 1e-6);
    QCOMPARE(heading.font.weight(), QFont::Bold);
}

void TestPageDesigns::chamfer_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("cornerCut");
    QTest::addColumn<double>("k");
    QTest::newRow("cut 0.5 limited to 0.3") << QSizeF(100, 40) << 0.5 << 12.0;
    QTest::newRow("cut 0") << QSizeF(100, 40) << 0.0 << 0.0;
    QTest::newRow("negative cut") << QSizeF(100, 40) << -0.2 << 0.0;
    QTest::newRow("default cut") << QSizeF(200, 100) << 0.055 << 5.5;
    QTest::newRow("tall opening") << QSizeF(40, 100) << 0.25 << 10.0;
}

void TestPageDesigns::chamfer()
{
    QFETCH(QSizeF, size);
    QFETCH(double, cornerCut);
    QFETCH(double, k);
    QCOMPARE(chamferCut(size, cornerCut), k);
    const QPainterPath outline = chamferOutline(size, cornerCut);
    const double W = size.width();
    const double H = size.height();
    if (k == 0) {
        // The plain rectangle (the cut corners' points coincide).
        QCOMPARE(outline.boundingRect(), QRectF(QPointF(0, 0), size));
        // A point close to the corner has to be inside when nothing is cut; the same point is
        // outside in the cut case below.
        QVERIFY(outline.contains(QPointF(0.2, 0.2)));
        return;
    }
    // The outline starts on the top edge just after the cut and runs clockwise with two points per
    // corner. The elements of the path are compared by index, so a different start or direction
    // fails even if the shape looks the same.
    const QList<QPointF> expected = {{k, 0}, {W - k, 0}, {W, k}, {W, H - k}, {W - k, H}, {k, H}, {0, H - k}, {0, k}};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QPointF(outline.elementAt(i)), expected[i]);
    if (k > 1) {
        // The cut removes the points where x + y is less than k. Here 0.2 + 0.2 = 0.4, far below
        // the smallest non-zero cut in the table, 5.5.
        QVERIFY(!outline.contains(QPointF(0.2, 0.2)));
        QVERIFY(outline.contains(QPointF(W / 2, H / 2)));
    }
}

// Each golden text holds the complete design. All eight keys are written even when they have no
// value, in which case they are null. The raw strings keep a backslash followed by n as two
// characters, which is how the compact JSON writes a line break.
void TestPageDesigns::starterGoldenJson_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("golden");
    QTest::newRow("quenmoor")
        << "quenmoor"
        << R"({"template":"quenmoor","pageFormat":null,"continuationStyle":null,"paper":"midnight","texture":"leather","artwork":"assets/veyra_book/backgrounds/quenmoor.png","visualTheme":"quenmoor","items":[{"type":"text","text":"THE FAMILY ARCHIVE","x":0.11,"y":0.105,"w":0.78,"h":0.11,"font":"classic","fontSize":31,"ink":"white","border":"none"},{"type":"text","text":"A LEGACY IN PHOTOGRAPHS","x":0.13,"y":0.235,"w":0.74,"h":0.065,"font":"classic","fontSize":12,"ink":"white","border":"none"},{"type":"photo","path":"","x":0.2,"y":0.335,"w":0.6,"h":0.39,"border":"gold"},{"type":"text","text":"Our stories. Our people. Our legacy.","x":0.12,"y":0.805,"w":0.76,"h":0.075,"font":"classic","fontSize":15,"ink":"white","border":"none"}]})";
    QTest::newRow("memories continued")
        << "military_airforce_memories_continued"
        << R"({"template":"military_airforce_memories_continued","pageFormat":"Portrait 8.5 × 11","continuationStyle":"military","paper":"parchment","texture":"aged_paper","artwork":null,"visualTheme":null,"items":[{"type":"text","text":"SERVICE MEMORIES","x":0.12,"y":0.105,"w":0.76,"h":0.07,"font":"classic","fontSize":22,"ink":"dark","border":"none","role":"continuation_story_heading","align":"center"},{"type":"text","text":"Begin the complete service story here.\n\n","x":0.11,"y":0.265,"w":0.78,"h":0.64,"font":"classic","fontSize":12,"ink":"dark","border":"none","role":"continuation_story_body","align":"left"}]})";
    // The photos already have the height 0.27, the heading the new wording and the body its
    // overview role, so the migration finds nothing to change here; migrationRunsOnce relies on
    // the same design.
    QTest::newRow("portrait signature")
        << "military_airforce_portrait_signature"
        << R"({"template":"military_airforce_portrait_signature","pageFormat":null,"continuationStyle":null,"paper":"parchment","texture":"plain","artwork":"assets/veyra_book/backgrounds/military_airforce_portrait_01.png","visualTheme":"military_airforce_portrait_signature","items":[{"type":"photo","path":"","x":0.213,"y":0.388,"w":0.323,"h":0.27,"border":"none","templateRegion":true,"cropZoom":1.0,"cropX":0.0,"cropY":0.0},{"type":"photo","path":"","x":0.593,"y":0.388,"w":0.322,"h":0.27,"border":"none","templateRegion":true,"cropZoom":1.0,"cropX":0.0,"cropY":0.0},{"type":"text","text":"UNITED STATES AIR FORCE","x":0.29,"y":0.075,"w":0.52,"h":0.105,"font":"classic","fontSize":24,"ink":"dark","border":"none"},{"type":"text","text":"Service Member Name","x":0.255,"y":0.255,"w":0.63,"h":0.047,"font":"classic","fontSize":20,"ink":"dark","border":"none"},{"type":"text","text":"Rank • Squadron • Years of Service","x":0.26,"y":0.308,"w":0.62,"h":0.028,"font":"classic","fontSize":12,"ink":"dark","border":"none"},{"type":"text","text":"Service Overview","x":0.34,"y":0.681,"w":0.48,"h":0.035,"font":"classic","fontSize":16,"ink":"dark","border":"none","role":"service_story_heading"},{"type":"text","text":"Assignment • Service location • Dates • Brief biography","x":0.25,"y":0.72,"w":0.62,"h":0.115,"font":"classic","fontSize":11,"ink":"dark","border":"none","role":"service_overview_body","align":"left"}]})";
    // An unknown key is no error: it is copied into template and visualTheme, and the rest comes
    // from the fallbacks, ivory paper, plain texture, the quenmoor picture and no items. The empty
    // key in the next row is treated alike.
    QTest::newRow("unknown key")
        << "family_reunion"
        << R"({"template":"family_reunion","pageFormat":null,"continuationStyle":null,"paper":"ivory","texture":"plain","artwork":"assets/veyra_book/backgrounds/quenmoor.png","visualTheme":"family_reunion","items":[]})";
    QTest::newRow("empty key")
        << ""
        << R"({"template":"","pageFormat":null,"continuationStyle":null,"paper":"ivory","texture":"plain","artwork":"assets/veyra_book/backgrounds/quenmoor.png","visualTheme":"","items":[]})";
    // Beginning with "military" is not enough to get the family's objects or its picture name.
    QTest::newRow("military key outside the family")
        << "military_navy_story"
        << R"({"template":"military_navy_story","pageFormat":null,"continuationStyle":null,"paper":"ivory","texture":"plain","artwork":"assets/veyra_book/backgrounds/quenmoor.png","visualTheme":"military_navy_story","items":[]})";
    QTest::newRow("keys are case-sensitive")
        << "Quenmoor"
        << R"({"template":"Quenmoor","pageFormat":null,"continuationStyle":null,"paper":"ivory","texture":"plain","artwork":"assets/veyra_book/backgrounds/quenmoor.png","visualTheme":"Quenmoor","items":[]})";
}

void TestPageDesigns::starterGoldenJson()
{
    QFETCH(QString, key);
    QFETCH(QString, golden);
    QCOMPARE(json::compact(starterDesign(key)), golden);
}

// Checks the rules that hold for all starters, beyond the few with golden texts. The list of keys
// is compared in order, so a new starter must be entered here at its proper place and the count
// raised.
void TestPageDesigns::everyStarterHasTheKeysInOrder()
{
    const QStringList keys = starterDesignKeys();
    QCOMPARE(keys.size(), 28);
    QCOMPARE(keys, QStringList({"quenmoor",
                                "portrait",
                                "gallery",
                                "classic",
                                "story",
                                "gazette",
                                "victorian",
                                "wartime",
                                "timeline",
                                "places",
                                "wedding",
                                "childhood",
                                "military_airforce_memories_continued",
                                "military_airforce_service_story",
                                "military_airforce_portrait_signature",
                                "military_signature",
                                "military_army_signature",
                                "military_navy_signature",
                                "military_airforce_signature",
                                "military_marines_signature",
                                "military_coastguard_signature",
                                "military_spaceforce_signature",
                                "military",
                                "recipe",
                                "scrapbook",
                                "familytree",
                                "memorial",
                                "keldmark"}));
    const std::vector<std::string> order = {"template", "pageFormat", "continuationStyle", "paper",
                                            "texture",  "artwork",    "visualTheme",       "items"};
    for (const QString &key : keys) {
        const OrderedJson design = starterDesign(key);
        std::vector<std::string> names;
        for (const auto &member : design.items())
            names.push_back(member.key());
        // The names are collected in document order, so this fails on a missing, additional or
        // moved key alike, and the message names the starter.
        QVERIFY2(names == order, qPrintable(key));
        QVERIFY(paperNames().contains(textValue(design, "paper")));
        QVERIFY(textureNames().contains(textValue(design, "texture")));
        for (const OrderedJson &item : design.at("items")) {
            const bool text = textValue(item, "type") == QLatin1String("text");
            QVERIFY2(text || textValue(item, "type") == QLatin1String("photo"), qPrintable(key));
            // The kind of number is part of the stored form: a font size is written as 12, a
            // coordinate with a decimal point. Mixing them would alter the compact text the golden
            // rows compare.
            if (text)
                QVERIFY2(item.at("fontSize").is_number_integer(), qPrintable(key));
            for (const char *coordinate : {"x", "y", "w", "h"})
                QVERIFY2(item.at(coordinate).is_number_float(), qPrintable(key));
        }
    }
}

void TestPageDesigns::artworkFileNames_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("service story") << "military_airforce_service_story"
                                   << "military_airforce_service_story_01.png";
    // An exception to the naming rule of the other signature keys: "_signature" is dropped before
    // "_01.png". It has to be decided before the general rule, which would give
    // military_airforce_portrait_signature_01.png.
    QTest::newRow("portrait signature") << "military_airforce_portrait_signature"
                                        << "military_airforce_portrait_01.png";
    QTest::newRow("navy signature") << "military_navy_signature"
                                    << "military_navy_signature_01.png";
    QTest::newRow("plain signature") << "military_signature"
                                     << "military_signature_01.png";
    // The name follows from the form of the key, not from a list: a key that starts with
    // "military_" and ends in "_signature" gets "_01.png" appended, even if no starter has it.
    QTest::newRow("unlisted signature key") << "military_pilot_signature"
                                            << "military_pilot_signature_01.png";
    // The empty name means no picture, which the design stores as null.
    QTest::newRow("memories continued") << "military_airforce_memories_continued"
                                        << "";
    QTest::newRow("military record") << "military"
                                     << "military.png";
    // Several designs share a picture with another one, so a file cannot be renamed or dropped by
    // looking at the design of the same name alone.
    QTest::newRow("wartime") << "wartime"
                             << "military.png";
    QTest::newRow("classic") << "classic"
                             << "gallery.png";
    QTest::newRow("story") << "story"
                           << "portrait.png";
    QTest::newRow("timeline") << "timeline"
                              << "familytree.png";
    QTest::newRow("childhood") << "childhood"
                               << "scrapbook.png";
    QTest::newRow("recipe") << "recipe"
                            << "scrapbook.png";
    QTest::newRow("keldmark") << "keldmark"
                              << "keldmark.png";
    QTest::newRow("unknown") << "unknown"
                             << "quenmoor.png";
}

void TestPageDesigns::artworkFileNames()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    QCOMPARE(artworkFileName(key), file);
    const OrderedJson design = starterDesign(key);
    // An empty name must not be joined to the folder, because the bare folder path would then
    // count as artwork.
    if (file.isEmpty())
        QVERIFY(design.at("artwork").is_null());
    else
        QCOMPARE(textValue(design, "artwork"), QStringLiteral("assets/veyra_book/backgrounds/") + file);
}

// Loads each listed picture through its resource path, so a file that is missing from the
// resources or cannot be decoded fails here by name rather than leaving a page without its
// background.
void TestPageDesigns::everyArtworkShips()
{
    // The qualified name is needed again, since the test slot of the same name hides the function.
    const QStringList files = page_designs::artworkFileNames();
    QCOMPARE(files.size(), 21);
    for (const QString &file : files) {
        const QImage image(artworkResourcePath(QLatin1String(kBackgroundsFolder) + file));
        QVERIFY2(!image.isNull(), qPrintable(file));
        // Each picture has the shape of the page its design is laid out on: 10 × 8 for a design
        // without a format, 8.5 × 11 for the Air Force designs the gallery offers.
        QCOMPARE(image.width() > image.height(), !file.startsWith(QLatin1String("military_airforce_")));
    }
}

void TestPageDesigns::onlyThePortraitSignatureHasTemplateRegions()
{
    for (const QString &key : starterDesignKeys()) {
        const OrderedJson design = starterDesign(key); // kept: the loop runs over its items
        for (const OrderedJson &item : design.at("items")) {
            if (textValue(item, "type") != QLatin1String("photo"))
                continue;
            // The two photos of this design fill openings in the artwork, so they carry the flag
            // and no border. For the others the key must be absent, not false: contains looks at
            // the key, and a false value would also alter the stored text.
            if (key == QLatin1String("military_airforce_portrait_signature")) {
                QVERIFY(boolValue(item, "templateRegion", false));
                QCOMPARE(textValue(item, "border"), QStringLiteral("none"));
            } else {
                QVERIFY2(!item.contains("templateRegion"), qPrintable(key));
                QCOMPARE(textValue(item, "border"), QStringLiteral("gold"));
            }
        }
    }
}

// The seven designs may differ in their key alone, which shows in template, visualTheme and the
// name of the picture. The portrait signature ends in the same word but has its own objects and is
// left out of this list.
void TestPageDesigns::signatureFamilySharesItsObjects()
{
    const QStringList family = {"military_signature",           "military_army_signature",
                                "military_navy_signature",      "military_airforce_signature",
                                "military_marines_signature",   "military_coastguard_signature",
                                "military_spaceforce_signature"};
    const OrderedJson first = starterDesign(family.first());
    QCOMPARE(first.at("items").size(), std::size_t(4));
    for (const QString &key : family) {
        OrderedJson design = starterDesign(key);
        QCOMPARE(json::compact(design.at("items")), json::compact(first.at("items")));
        QCOMPARE(textValue(design, "visualTheme"), key);
        QCOMPARE(textValue(design, "artwork"), QStringLiteral("assets/veyra_book/backgrounds/%1_01.png").arg(key));
        // These values can be null, so they are compared as compact JSON; textValue could turn
        // null and a missing text into the same result.
        for (const char *same : {"paper", "texture", "pageFormat", "continuationStyle"})
            QCOMPARE(json::compact(design.at(same)), json::compact(first.at(same)));
    }
}

// Changes a nested value, the length of the list and a top-level key of one starter. Neither the
// copy fetched before nor one fetched afterwards may show them, which would happen if
// starterDesign handed out parts of a shared table.
void TestPageDesigns::startersAreIndependent()
{
    OrderedJson first = starterDesign(QStringLiteral("gallery"));
    const OrderedJson second = starterDesign(QStringLiteral("gallery"));
    first["items"][1]["path"] = "/photos/a.jpg";
    first["items"].push_back(OrderedJson::object());
    first["paper"] = "sage";
    QCOMPARE(json::compact(second), json::compact(starterDesign(QStringLiteral("gallery"))));
    // Asks for the edited value directly in a new starter. The comparison above could not tell if
    // both of its sides had taken over the same change.
    QCOMPARE(textValue(starterDesign(QStringLiteral("gallery"))["items"][1], "path"), QString());
}

// The application object has to exist before any test runs and outlive them, because fonts and
// text measurement, used for the continuation heading, depend on it. Qt removes its own options
// from the arguments first, and the rest go to Qt Test. The return value is 0 when no test fails,
// which is what a test runner looks at.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestPageDesigns test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_page_designs.moc"
