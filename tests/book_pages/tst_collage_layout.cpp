// The collage layout record: its lenient readers, the exact text of its encoder, the safe
// clamp and the focal geometry of a cropped photo.

#include "book_pages/collage_layout.h"
#include "book_pages/focal_image.h"
#include "book_pages/safe_clamp.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using collage_layout::ManualCollageTransform;
using collage_layout::VeyraPhotoCrop;

// Lets a crop be a column type in the data tables. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(VeyraPhotoCrop)

class TstCollageLayout : public QObject {
    Q_OBJECT

private slots:
    void cropReading_data();
    void cropReading();
    void cropsFromBothMaps();
    void unreadableRecordsGiveDefaults_data();
    void unreadableRecordsGiveDefaults();
    void fitModes();
    void pageStyleValues_data();
    void pageStyleValues();
    void captions();
    void placements_data();
    void placements();
    void corkboardRecordRoundTrip();
    void encoderText();
    void fontStyles();
    void safeClamp_data();
    void safeClamp();
    void focalGeometry_data();
    void focalGeometry();
    void focalDrawingMirrorsThenTurns();
};

namespace {

// Stores the values unchecked, so a test can pass a number of turns outside 0 to 3 to the drawing
// code.
VeyraPhotoCrop crop(double zoom, double x, double y, int turns, bool flip)
{
    VeyraPhotoCrop c;
    c.zoom = zoom;
    c.x = x;
    c.y = y;
    c.turns = turns;
    c.flip = flip;
    return c;
}

// Puts the given text in as the value for the photo, so it can be any JSON and not only an object.
QString recordWithCrop(const char *cropJson)
{
    return QStringLiteral(R"({"crops":{"/p/a.jpg":%1}})").arg(QString::fromUtf8(cropJson));
}

} // namespace

void TstCollageLayout::cropReading_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<VeyraPhotoCrop>("expected");
    const VeyraPhotoCrop none;
    // A value of the wrong type still yields an entry with the default crop; the test expects one
    // entry in each row.
    QTest::newRow("not an object") << recordWithCrop("5") << none;
    QTest::newRow("array") << recordWithCrop("[1,2]") << none;
    QTest::newRow("empty object") << recordWithCrop("{}") << none;
    // The focus point counts only together with "focalVersion" 1. Without it, or with another
    // version, x and y are ignored and the photo is centred.
    QTest::newRow("x without focalVersion") << recordWithCrop(R"({"x":0.8,"y":0.4})") << crop(1, 0, 0, 0, false);
    QTest::newRow("x with focalVersion 1")
        << recordWithCrop(R"({"focalVersion":1,"x":0.8,"y":-0.4})") << crop(1, 0.8, -0.4, 0, false);
    QTest::newRow("focalVersion 2") << recordWithCrop(R"({"focalVersion":2,"x":0.8})") << crop(1, 0, 0, 0, false);
    // Both axes are limited to the range -1 to 1, so 3 becomes 1 and -7 becomes -1.
    QTest::newRow("x 3 clamps") << recordWithCrop(R"({"focalVersion":1,"x":3,"y":-7})") << crop(1, 1, -1, 0, false);
    QTest::newRow("x as text") << recordWithCrop(R"({"focalVersion":1,"x":"0.5"})") << crop(1, 0, 0, 0, false);
    // Zoom is limited to 1 to 3. A number out of range goes to the nearer limit, whereas text or
    // null gives the default 1.
    QTest::newRow("zoom 0.5") << recordWithCrop(R"({"zoom":0.5})") << crop(1, 0, 0, 0, false);
    QTest::newRow("zoom 7") << recordWithCrop(R"({"zoom":7})") << crop(3, 0, 0, 0, false);
    QTest::newRow("zoom 2 integer") << recordWithCrop(R"({"zoom":2})") << crop(2, 0, 0, 0, false);
    QTest::newRow("zoom as text") << recordWithCrop(R"({"zoom":"2"})") << crop(1, 0, 0, 0, false);
    QTest::newRow("zoom null") << recordWithCrop(R"({"zoom":null})") << crop(1, 0, 0, 0, false);
    // Turns wrap around at four quarter turns: 5 becomes 1, and -1 becomes 3 instead of a negative
    // remainder.
    QTest::newRow("turns 5") << recordWithCrop(R"({"turns":5})") << crop(1, 0, 0, 1, false);
    QTest::newRow("turns -1") << recordWithCrop(R"({"turns":-1})") << crop(1, 0, 0, 3, false);
    // Turns must be an integer in the JSON, so 2.0 is ignored, while zoom accepts both 2 and 2.0.
    QTest::newRow("turns 2.0 is a real") << recordWithCrop(R"({"turns":2.0})") << crop(1, 0, 0, 0, false);
    QTest::newRow("turns 2") << recordWithCrop(R"({"turns":2})") << crop(1, 0, 0, 2, false);
    // The largest unsigned 64-bit number, one less than a multiple of four, hence 3. It does not
    // fit a signed 64-bit integer, but reading it as -1 leads to the same result.
    QTest::newRow("turns huge unsigned") << recordWithCrop(R"({"turns":18446744073709551615})")
                                         << crop(1, 0, 0, 3, false);
    QTest::newRow("turns as text") << recordWithCrop(R"({"turns":"1"})") << crop(1, 0, 0, 0, false);
    QTest::newRow("flip true") << recordWithCrop(R"({"flip":true})") << crop(1, 0, 0, 0, true);
    // Only the JSON value true mirrors the photo; 1 and "true" do not.
    QTest::newRow("flip 1") << recordWithCrop(R"({"flip":1})") << crop(1, 0, 0, 0, false);
    QTest::newRow("flip text") << recordWithCrop(R"({"flip":"true"})") << crop(1, 0, 0, 0, false);
    QTest::newRow("everything") << recordWithCrop(
        R"({"focalVersion":1,"zoom":1.5,"x":-0.25,"y":0.5,"turns":3,"flip":true,"extra":1})")
                                << crop(1.5, -0.25, 0.5, 3, true);
}

void TstCollageLayout::cropReading()
{
    QFETCH(QString, record);
    QFETCH(VeyraPhotoCrop, expected);
    const OrderedMap<VeyraPhotoCrop> crops = collage_layout::decodeCrops(record);
    QCOMPARE(crops.size(), 1);
    const VeyraPhotoCrop got = crops.value(QStringLiteral("/p/a.jpg"));
    // Compared field by field, so that a failing row shows which value is off.
    QCOMPARE(got.zoom, expected.zoom);
    QCOMPARE(got.x, expected.x);
    QCOMPARE(got.y, expected.y);
    QCOMPARE(got.turns, expected.turns);
    QCOMPARE(got.flip, expected.flip);
}

void TstCollageLayout::cropsFromBothMaps()
{
    const QString record = QStringLiteral(
        R"({"crops":{"/a":{"zoom":2},"/n":null},"cropsPortrait":{"/a":{"zoom":3},"/b":{"zoom":2.5},"/n":{"turns":1}}})");
    const OrderedMap<VeyraPhotoCrop> crops = collage_layout::decodeCrops(record);
    // The paths of "crops" come first in their order, then those found only in "cropsPortrait".
    // "/n" keeps its place from "crops" although its value comes from the other map.
    QCOMPARE(crops.keys(), (QStringList{"/a", "/n", "/b"}));
    QCOMPARE(crops.value("/a").zoom, 2.0); // "crops" wins
    QCOMPARE(crops.value("/b").zoom, 2.5); // only in "cropsPortrait"
    QCOMPARE(crops.value("/n").turns, 1);  // null in "crops" falls back
    // A "crops" member that is not an object leaves the portrait map.
    const OrderedMap<VeyraPhotoCrop> portraitOnly = collage_layout::decodeCrops(
        QStringLiteral(R"({"crops":[1],"cropsPortrait":{"/b":{"turns":2}}})"));
    QCOMPARE(portraitOnly.keys(), QStringList{"/b"});
    QCOMPARE(portraitOnly.value("/b").turns, 2);
}

void TstCollageLayout::unreadableRecordsGiveDefaults_data()
{
    QTest::addColumn<QString>("record");
    QTest::newRow("empty") << QString();
    QTest::newRow("does not parse") << QStringLiteral("{\"crops\":");
    QTest::newRow("array") << QStringLiteral("[]");
    QTest::newRow("number") << QStringLiteral("12");
    // A valid object in which each member has the wrong type, so every reader has to fall back on
    // its own.
    QTest::newRow("ill-typed members") << QStringLiteral(
        R"({"crops":"x","cropsPortrait":3,"photoFitModes":[],"pageStyle":"ivory"})");
    // Nested far past any record the editor writes: its copies once took the stack down.
    const int depth = 100000;
    // The record is well formed and its other members are valid, so any crop, fit mode, placement
    // or "sage" background that came through would fail the test. Too much depth in one member
    // rejects the whole record.
    QTest::newRow("nested too deeply") << QStringLiteral(
                                              R"({"crops":{"/a":{"zoom":2}},"photoFitModes":{"/a":"fit"},)"
                                              R"("/b":{"centerX":0.2},"pageStyle":{"background":"sage","captions":)")
                                              + QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'))
                                              + QStringLiteral("}}");
}

void TstCollageLayout::unreadableRecordsGiveDefaults()
{
    QFETCH(QString, record);
    QVERIFY(collage_layout::decodeCrops(record).isEmpty());
    QVERIFY(collage_layout::decodePhotoFitModes(record).isEmpty());
    QVERIFY(collage_layout::decodeManualTransforms(record).isEmpty());
    const OrderedJson style = collage_layout::pageStyle(record);
    // An empty object rather than null, so the style readers below can be called on it without a
    // check.
    QVERIFY(style.is_object() && style.empty());
    QCOMPARE(collage_layout::styleBackgroundKey(style), QStringLiteral("ivory"));
    // Read as alpha, red, green, blue: FF is fully opaque, then FF, FC and F5 make the ivory.
    QCOMPARE(collage_layout::styleBackground(style).rgba(), 0xFFFFFCF5u);
    QCOMPARE(collage_layout::styleGap(style), 10.0);
    QCOMPARE(collage_layout::styleMargin(style), 28.0);
    QCOMPARE(collage_layout::styleCaptionFontSize(style), 11.0);
    QCOMPARE(collage_layout::styleFontKey(style), QStringLiteral("serif"));
    QCOMPARE(collage_layout::styleCaption(style, "/a"), QString());
}

void TstCollageLayout::fitModes()
{
    const OrderedMap<QString> modes = collage_layout::decodePhotoFitModes(
        QStringLiteral(R"({"photoFitModes":{"/a":"fit","/b":"fill","/c":"FIT","/d":"stretch","/e":1,"/f":null}})"));
    // The values must match "fit" or "fill" exactly, case included. Anything else drops the entry,
    // so the photo counts as having no stored mode.
    QCOMPARE(modes.keys(), (QStringList{"/a", "/b"}));
    QCOMPARE(modes.value("/a"), QStringLiteral("fit"));
    QCOMPARE(modes.value("/b"), QStringLiteral("fill"));
}

void TstCollageLayout::pageStyleValues_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("margin");
    QTest::addColumn<double>("captionSize");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("font");
    QTest::newRow("in range") << R"({"gap":12.5,"margin":30,"captionFontSize":14,"background":"sage","font":"script"})"
                              << 12.5 << 30.0 << 14.0 << "sage"
                              << "script";
    // Gap runs from 0 to 24, margin from 8 to 56 and caption size from 9 to 20. Numbers outside go
    // to the nearer limit.
    QTest::newRow("gap 40, margin 2, caption 30")
        << R"({"gap":40,"margin":2,"captionFontSize":30})" << 24.0 << 8.0 << 20.0 << "ivory"
        << "serif";
    // The margin is the odd one out in this row: 90 lies above its range and comes down to 56.
    QTest::newRow("below ranges") << R"({"gap":-3,"margin":90,"captionFontSize":2})" << 0.0 << 56.0 << 9.0 << "ivory"
                                  << "serif";
    // A value that is not a number gives the default, not a limit. The text "12" is not converted,
    // and true is not taken as 1.
    QTest::newRow("texts and nulls") << R"({"gap":"12","margin":null,"captionFontSize":true})" << 10.0 << 28.0 << 11.0
                                     << "ivory"
                                     << "serif";
    // Keys are case-sensitive, so "Sage" is unknown. The font "gothic" reads as serif here,
    // although the editor state carries the stored key along unchanged.
    QTest::newRow("unknown keys") << R"({"background":"Sage","font":"gothic"})" << 10.0 << 28.0 << 11.0 << "ivory"
                                  << "serif";
    QTest::newRow("every background") << R"({"background":"sand","font":"typewriter"})" << 10.0 << 28.0 << 11.0
                                      << "sand"
                                      << "typewriter";
}

void TstCollageLayout::pageStyleValues()
{
    QFETCH(QString, style);
    QFETCH(double, gap);
    QFETCH(double, margin);
    QFETCH(double, captionSize);
    QFETCH(QString, background);
    QFETCH(QString, font);
    const OrderedJson read = collage_layout::pageStyle(QStringLiteral(R"({"pageStyle":%1})").arg(style));
    QCOMPARE(collage_layout::styleGap(read), gap);
    QCOMPARE(collage_layout::styleMargin(read), margin);
    QCOMPARE(collage_layout::styleCaptionFontSize(read), captionSize);
    QCOMPARE(collage_layout::styleBackgroundKey(read), background);
    QCOMPARE(collage_layout::styleFontKey(read), font);
}

void TstCollageLayout::captions()
{
    const OrderedJson style = collage_layout::pageStyle(QStringLiteral(
        R"({"pageStyle":{"captions":{"/a":"  Grandma  ","/b":"   ","/c":1950,"/d":2.5,"/e":null,"/f":true}}})"));
    // Captions are trimmed, and one of blanks only counts as none. Numbers and true are turned
    // into text, while null gives an empty caption.
    QCOMPARE(collage_layout::styleCaption(style, "/a"), QStringLiteral("Grandma"));
    QCOMPARE(collage_layout::styleCaption(style, "/b"), QString());
    QCOMPARE(collage_layout::styleCaption(style, "/c"), QStringLiteral("1950"));
    QCOMPARE(collage_layout::styleCaption(style, "/d"), QStringLiteral("2.5"));
    QCOMPARE(collage_layout::styleCaption(style, "/e"), QString());
    QCOMPARE(collage_layout::styleCaption(style, "/f"), QStringLiteral("true"));
    QCOMPARE(collage_layout::styleCaption(style, "/missing"), QString());
    const OrderedJson notObject = collage_layout::pageStyle(QStringLiteral(R"({"pageStyle":{"captions":["a"]}})"));
    QCOMPARE(collage_layout::styleCaption(notObject, "/a"), QString());
}

void TstCollageLayout::placements_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<double>("firstWidth");
    QTest::addColumn<qint64>("firstZ");
    // Placements share the top level of the record with the four fixed members. Those are objects
    // as well, so they have to be excluded by name.
    QTest::newRow("fixed keys are never placements")
        << R"({"crops":{},"cropsPortrait":{},"photoFitModes":{},"pageStyle":{},"/a":{"width":0.4,"zIndex":2}})"
        << QStringList{"/a"} << 0.4 << qint64(2);
    QTest::newRow("defaults") << R"({"/a":{}})" << QStringList{"/a"} << 0.3 << qint64(0);
    // Cutting -2.9 off towards zero gives -2, where rounding down would give -3. The width stays
    // at 1.7, so whoever uses a placement has to limit it. Members that are not objects are
    // skipped.
    QTest::newRow("not clamped, z truncated")
        << R"({"/a":{"width":1.7,"zIndex":-2.9},"/b":5,"/c":"x"})" << QStringList{"/a"} << 1.7 << qint64(-2);
    QTest::newRow("ill-typed numbers default")
        << R"({"/a":{"width":"0.5","centerX":null,"zIndex":null}})" << QStringList{"/a"} << 0.3 << qint64(0);
    // A "zIndex" given as text is treated more strictly than a width given as text: it empties the
    // map, including the valid "/a". A null one only gives 0, as in the row above.
    QTest::newRow("z as text fails the whole map")
        << R"({"/a":{"width":0.5},"/b":{"zIndex":"1"}})" << QStringList{} << 0.0 << qint64(0);
}

void TstCollageLayout::placements()
{
    QFETCH(QString, record);
    QFETCH(QStringList, paths);
    QFETCH(double, firstWidth);
    QFETCH(qint64, firstZ);
    const OrderedMap<ManualCollageTransform> placements = collage_layout::decodeManualTransforms(record);
    QCOMPARE(placements.keys(), paths);
    // A row without paths has no first placement, so its width and z columns are not used.
    if (!paths.isEmpty()) {
        QCOMPARE(placements.value(paths.first()).width, firstWidth);
        QCOMPARE(placements.value(paths.first()).zIndex, firstZ);
    }
}

void TstCollageLayout::corkboardRecordRoundTrip()
{
    collage_layout::CollageLayoutRecord record;
    record.crops.insert("/a", crop(2, 0.5, -0.5, 1, true));
    record.photoFitModes.insert("/b", "fit");
    ManualCollageTransform placement;
    placement.centerX = 0.25;
    placement.zIndex = 3;
    record.placements.insert("/a", placement);
    const QString text = record.toJson("corkboard");
    // Read back and written again without a change: the same text.
    collage_layout::CollageLayoutRecord again;
    // The page style is not read back here. The texts can still be equal because both records keep
    // the default style.
    again.crops = collage_layout::decodeCrops(text);
    again.photoFitModes = collage_layout::decodePhotoFitModes(text);
    again.placements = collage_layout::decodeManualTransforms(text);
    QCOMPARE(again.placements.keys(), QStringList{"/a"});
    QCOMPARE(again.placements.value("/a"), placement);
    // Comparing the text also covers the order of the members and the way numbers are written, so
    // saving an untouched page does not alter its record.
    QCOMPARE(again.toJson("corkboard"), text);
    // Other layouts write no placements.
    QVERIFY(!record.toJson("balanced").contains("centerX"));
}

void TstCollageLayout::encoderText()
{
    collage_layout::CollageLayoutRecord record;
    // The crop belongs to one photo and the fit mode to another, so each map has to be written
    // from its own entries.
    record.crops.insert("/p/a.jpg", crop(2, 1, 0, 1, false));
    record.photoFitModes.insert("/p/b.jpg", "fit");
    record.pageStyle.captions.insert("/p/a.jpg", "Summer");
    record.pageStyle.gap = 12;
    ManualCollageTransform placement;
    placement.rotation = -0.1;
    placement.zIndex = 2;
    record.placements.insert("/p/a.jpg", placement);
    // "focalVersion" is written with each crop, because the reader ignores x and y without it.
    // Whole values of the real fields get a ".0", and turns stays an integer.
    const QString crops = QStringLiteral(
        R"({"/p/a.jpg":{"focalVersion":1,"zoom":2.0,"x":1.0,"y":0.0,"turns":1,"flip":false}})");
    const QString style = QStringLiteral(
        R"({"background":"ivory","gap":12.0,"margin":28.0,"captions":{"/p/a.jpg":"Summer"},"font":"serif","captionFontSize":11.0,"theme":"custom"})");
    // The same crops are written under both names. The given placement must not appear, as "four"
    // is not the corkboard.
    QCOMPARE(record.toJson("four"),
             QStringLiteral(R"({"crops":%1,"cropsPortrait":%1,"photoFitModes":{"/p/b.jpg":"fit"},"pageStyle":%2})")
                 .arg(crops, style));
    // On the corkboard the placement follows the fixed members, with its path as the key. Centre,
    // width and height were not set and show the defaults 0.5 and 0.3.
    QCOMPARE(
        record.toJson("corkboard"),
        QStringLiteral(
            R"({"crops":%1,"cropsPortrait":%1,"photoFitModes":{"/p/b.jpg":"fit"},"pageStyle":%2,"/p/a.jpg":{"centerX":0.5,"centerY":0.5,"width":0.3,"height":0.3,"rotation":-0.1,"zIndex":2}})")
            .arg(crops, style));
    // Empty maps are written as empty objects and the style in full, so the four fixed members are
    // there even for a new page.
    QCOMPARE(
        collage_layout::CollageLayoutRecord().toJson("single"),
        QStringLiteral(
            R"({"crops":{},"cropsPortrait":{},"photoFitModes":{},"pageStyle":{"background":"ivory","gap":10.0,"margin":28.0,"captions":{},"font":"serif","captionFontSize":11.0,"theme":"custom"}})"));
}

void TstCollageLayout::fontStyles()
{
    QFont base;
    base.setFamily("Base");
    // Italic in the base font lets the test see both effects: "modern" has to switch it off, and
    // "serif" has to leave it alone.
    base.setItalic(true);
    base.setPixelSize(17);
    auto styled = [&](const char *font) {
        return collage_layout::bookFontStyle(collage_layout::pageStyle(
                                                 QStringLiteral(R"({"pageStyle":{"font":"%1"}})").arg(font)),
                                             base);
    };
    // Only the first family is checked, so fallbacks after it can change without breaking the
    // test.
    QCOMPARE(styled("modern").families().first(), QStringLiteral("Arial"));
    QVERIFY(!styled("modern").italic());
    QCOMPARE(styled("script").families().first(), QStringLiteral("Georgia"));
    QVERIFY(styled("script").italic());
    QCOMPARE(styled("typewriter").families().first(), QStringLiteral("Courier New"));
    // An unknown font key gets the same family as "serif".
    QCOMPARE(styled("other").families().first(), QStringLiteral("Georgia"));
    QVERIFY(styled("serif").italic()); // unchanged from the given style
    QCOMPARE(styled("serif").pixelSize(), 17);
}

void TstCollageLayout::safeClamp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("expected");
    QTest::newRow("inside") << 5.0 << 0.0 << 10.0 << 5.0;
    QTest::newRow("below") << -5.0 << 0.0 << 10.0 << 0.0;
    QTest::newRow("above") << 15.0 << 0.0 << 10.0 << 10.0;
    // With the limits crossed no value fits between them, so the input 3 is ignored and the result
    // is (120 + 80) / 2 = 100. std::clamp must not be called with such limits.
    QTest::newRow("crossed: midpoint") << 3.0 << 120.0 << 80.0 << 100.0;
    // A placement 1.5 boards wide would need its centre at 0.75 or more and at 0.25 or less. The
    // midpoint 0.5 centres it on the board.
    QTest::newRow("placement wider than the board") << 0.2 << 0.75 << 0.25 << 0.5;
}

void TstCollageLayout::safeClamp()
{
    QFETCH(double, value);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, expected);
    QCOMPARE(book_pages::safeClamp(value, low, high), expected);
}

void TstCollageLayout::focalGeometry_data()
{
    QTest::addColumn<QSizeF>("space");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<VeyraPhotoCrop>("crop");
    QTest::addColumn<QRectF>("expected");
    // Covering 100 x 100 takes a scale of 0.5, so 300 x 200 becomes 150 x 100, and zoom 2 makes it
    // 300 x 200 again. That leaves 200 to spare sideways and 100 vertically: x 1 uses all of it
    // (-200), y 0 half (-50).
    QTest::newRow("zoom 2, x 1") << QSizeF(100, 100) << QSize(300, 200) << crop(2, 1, 0, 0, false)
                                 << QRectF(-200, -50, 300, 200);
    // A quarter turn swaps the sides to 200 x 300, which covers the space at 100 x 150. The spare
    // 50 is vertical now, so the centred box starts at -25.
    QTest::newRow("one quarter turn") << QSizeF(100, 100) << QSize(300, 200) << crop(1, 0, 0, 1, false)
                                      << QRectF(0, -25, 100, 150);
    // The photo fits the space exactly and there is nothing to spare, so the focus has no effect.
    QTest::newRow("no room to move sideways")
        << QSizeF(300, 200) << QSize(300, 200) << crop(1, -1, 0, 0, false) << QRectF(0, 0, 300, 200);
    QTest::newRow("default crop covers, centred")
        << QSizeF(100, 100) << QSize(300, 200) << VeyraPhotoCrop{} << QRectF(-25, 0, 150, 100);
    QTest::newRow("turns 3 as a quarter turn")
        << QSizeF(100, 100) << QSize(300, 200) << crop(1, 0, 0, 3, false) << QRectF(0, -25, 100, 150);
    // At -1 the box starts at 0 and shows the left edge of the photo. The height fits exactly, so
    // y changes nothing.
    QTest::newRow("left edge focus") << QSizeF(100, 100) << QSize(300, 200) << crop(1, -1, -1, 0, false)
                                     << QRectF(0, 0, 150, 100);
}

void TstCollageLayout::focalGeometry()
{
    QFETCH(QSizeF, space);
    QFETCH(QSize, pixels);
    QFETCH(VeyraPhotoCrop, crop);
    QFETCH(QRectF, expected);
    const std::optional<QRectF> box = focal_image::focalBox(space, pixels, crop);
    // Checked before the box is dereferenced, since focalBox returns no value when it cannot
    // compute one.
    QVERIFY(box);
    QCOMPARE(*box, expected);
    // Nothing for a space without size or unbounded, nor before the size is known.
    QVERIFY(!focal_image::focalBox(QSizeF(space.width(), 0), pixels, crop));
    QVERIFY(!focal_image::focalBox(QSizeF(qInf(), space.height()), pixels, crop));
    // A default QSize is invalid, which is how a photo whose size is not known yet is passed.
    QVERIFY(!focal_image::focalBox(space, QSize(), crop));
}

void TstCollageLayout::focalDrawingMirrorsThenTurns()
{
    // A 2x1 photo: red on the left, blue on the right. Mirrored it is blue-red; turned a
    // quarter clockwise after that, blue is on top. Turning first and mirroring after would
    // leave red on top.
    QImage photo(2, 1, QImage::Format_RGB32);
    photo.setPixel(0, 0, qRgb(255, 0, 0));
    photo.setPixel(1, 0, qRgb(0, 0, 255));
    // Turned, the 2 x 1 photo has the proportions 1 x 2 of this canvas, so nothing is cropped and
    // each photo pixel fills a 40 x 40 half.
    QImage canvas(40, 80, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block, so it has finished with the image before the pixels
        // are read.
        QPainter painter(&canvas);
        focal_image::paint(painter, QRectF(0, 0, 40, 80), photo, photo.size(), crop(1, 0, 0, 1, true));
    }
    // The two samples lie near the ends of the canvas, away from the border at y 40, where smooth
    // scaling could mix the colours.
    QCOMPARE(QColor(canvas.pixel(20, 10)).blue(), 255);
    QCOMPARE(QColor(canvas.pixel(20, 70)).red(), 255);
    // Four turns draw like none.
    QImage plain(80, 40, QImage::Format_RGB32);
    {
        QPainter painter(&plain);
        // The value 4 reaches the drawing code as it is, since crop() does not reduce it. An even
        // number of quarter turns must not swap the sides either, so the photo fills 80 x 40.
        focal_image::paint(painter, QRectF(0, 0, 80, 40), photo, photo.size(), crop(1, 0, 0, 4, false));
    }
    QCOMPARE(QColor(plain.pixel(10, 20)).red(), 255);
    QCOMPARE(QColor(plain.pixel(70, 20)).blue(), 255);
}

// Needs a GUI application because of the QFont tests, unlike the other two test programs, which
// run with QTEST_GUILESS_MAIN.
QTEST_MAIN(TstCollageLayout)
#include "tst_collage_layout.moc"
