// The refit of a design's composition to another page format (one scale about the page's
// centre, or the military signature layouts' slot tables) and the placing of a selected
// photo in one of the Navy signature artwork's two openings.
#include "page_designs/composition_refit.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/starter_designs.h"

#include <QDir>
#include <QFloat16>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace page_designs;

namespace {

// Stops the whole test program through qFatal when the text is not JSON, so the value below is
// dereferenced only after a successful parse.
OrderedJson parsed(const QString &text)
{
    auto value = json::parseOrdered(text);
    if (!value)
        qFatal("test JSON does not parse: %s", qPrintable(text));
    return *value;
}

// Every key of expected is in actual with an equal value (numbers within 1e-5).
bool matches(const OrderedJson &actual, const OrderedJson &expected, QString *why)
{
    // Numbers are compared as doubles, so an integer 1 in the design equals an expected 1.0. The
    // tolerance lets the rows give values to six decimals, such as 0.252727 for 0.25272727….
    if (expected.is_number()) {
        if (!actual.is_number() || std::abs(actual.get<double>() - expected.get<double>()) > 1e-5) {
            *why = QStringLiteral("%1 is not %2").arg(json::compact(actual), json::compact(expected));
            return false;
        }
        return true;
    }
    // Just the keys of expected are looked up, and further keys in actual pass. A row can
    // therefore name the one value it cares about, such as {"x":0.615}; a test that must prove
    // nothing was added needs a full comparison.
    if (expected.is_object()) {
        if (!actual.is_object()) {
            *why = json::compact(actual) + QStringLiteral(" is not an object");
            return false;
        }
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (!actual.contains(it.key())) {
                *why = QStringLiteral("no key ") + QString::fromStdString(it.key());
                return false;
            }
            // On failure each level puts its own key or index in front of the message on the way
            // out, so why ends up as a path such as "items: [0] x: 0.1 is not 0.2". It is written
            // on a mismatch alone and must not be null.
            if (!matches(actual.at(it.key()), it.value(), why)) {
                *why = QString::fromStdString(it.key()) + QStringLiteral(": ") + *why;
                return false;
            }
        }
        return true;
    }
    if (expected.is_array()) {
        // Lists, unlike objects, must have equal lengths, so an expected list needs one entry for
        // each entry of the design, even where it checks little of it.
        if (!actual.is_array() || actual.size() != expected.size()) {
            *why = QStringLiteral("list %1 is not %2").arg(json::compact(actual), json::compact(expected));
            return false;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (!matches(actual[i], expected[i], why)) {
                *why = QStringLiteral("[%1] ").arg(i) + *why;
                return false;
            }
        }
        return true;
    }
    // Strings, booleans and null reach this point and must be exactly equal.
    if (actual != expected) {
        *why = QStringLiteral("%1 is not %2").arg(json::compact(actual), json::compact(expected));
        return false;
    }
    return true;
}

// Two photos and five texts, interleaved, so that a slot table has to be dealt out by type and not
// by list position. The first photo's rotation and the fifth text's x are there to show what the
// tables leave alone.
const QString kMilitaryItems = QStringLiteral(
    R"([{"type":"photo","x":0.1,"y":0.1,"w":0.2,"h":0.2,"rotation":4},{"type":"text","text":"Name","fontSize":30},)"
    R"({"type":"photo","x":0.5,"y":0.1,"w":0.2,"h":0.2},{"type":"text","text":"Rank • Branch • Unit"},)"
    R"({"type":"text","text":"Years"},{"type":"text","text":"More"},{"type":"text","text":"Fifth","x":0.5}])");

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. The refit and opening rows work on JSON alone; the Navy frame test also
// renders a page and reads its pixels.
class TestCompositionRefit : public QObject {
    Q_OBJECT

private slots:
    void navyFramesSitOnTheArtworksOpenings();
    void refit_data();
    void refit();
    void openingFit_data();
    void openingFit();
};

// In each row the selected index starts at 2. It stays 2 after a proportional refit or none, and
// becomes -1 when a military slot table has placed the objects.
void TestCompositionRefit::refit_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected"); // compared key by key, numbers within 1e-5
    QTest::addColumn<int>("selectedAfter");

    const QString object = QStringLiteral(R"({"type":"photo","x":0.1,"y":0.1,"w":0.3,"h":0.15})");
    // A design without a pageFormat counts as Landscape 10 × 8, so the scale is 1 and only the
    // name is added.
    QTest::newRow("no format to landscape only names it")
        << QStringLiteral(R"({"items":[%1]})").arg(object) << QStringLiteral("Landscape 10 × 8")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[%1]})").arg(object) << 2;
    // The scale comes from the width-to-height ratio and not from the inches, so going from 10 ×
    // 10 to 12 × 12 moves nothing.
    QTest::newRow("square to square only names it")
        << QStringLiteral(R"({"pageFormat":"Square 10 × 10","items":[%1]})").arg(object)
        << QStringLiteral("Square 12 × 12")
        << QStringLiteral(R"({"pageFormat":"Square 12 × 12","items":[%1]})").arg(object) << 2;
    // The factor is the ratio of the aspects, (8.5 / 11) / 1.25 = 0.618182. The top edge becomes
    // 0.5 + (0.1 - 0.5) · 0.618182 = 0.252727 and the height 0.15 · 0.618182 = 0.092727, while x
    // and w stay.
    QTest::newRow("landscape to portrait shrinks heights about the centre")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[%1]})").arg(object)
        << QStringLiteral("Portrait 8.5 × 11")
        << QStringLiteral(R"({"pageFormat":"Portrait 8.5 × 11","items":[{"x":0.1,"y":0.252727,"w":0.3,"h":0.092727}]})")
        << 2;
    // The same factor, 0.618182, now applies to the other axis: x becomes 0.252727 and w becomes
    // 0.3 · 0.618182 = 0.185455.
    QTest::newRow("portrait to landscape shrinks widths about the centre")
        << QStringLiteral(R"({"pageFormat":"Portrait 8.5 × 11","items":[%1]})").arg(object)
        << QStringLiteral("Landscape 10 × 8")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[{"x":0.252727,"y":0.1,"w":0.185455,"h":0.15}]})")
        << 2;
    // Absent geometry is taken as x 0.1, y 0.1, w 0.3 and h 0.15 and then scaled, which gives the
    // same numbers as the portrait row with those values written out.
    QTest::newRow("missing geometry is written")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[{"type":"text"}]})")
        << QStringLiteral("Portrait 8.5 × 11")
        << QStringLiteral(R"({"items":[{"x":0.1,"y":0.252727,"w":0.3,"h":0.092727}]})") << 2;
    // The factor is 1 / 1.25 = 0.8, so w becomes 0.24 and x would become 0.5 + 0.45 · 0.8 = 0.86.
    // That would run off the page, so x is held at 1 - 0.24 = 0.76.
    QTest::newRow("a position is kept on the page")
        << QStringLiteral(R"({"pageFormat":"Square 10 × 10","items":[{"x":0.95,"w":0.3,"y":0.5,"h":0.2}]})")
        << QStringLiteral("Landscape 10 × 8") << QStringLiteral(R"({"items":[{"x":0.76,"w":0.24,"y":0.5,"h":0.2}]})")
        << 2;
    // Widths shrink by (6 / 9) / 1.25 = 0.5333, which takes 0.005 below the lower limit. The
    // height has no scaling on this route, yet 1.8 is still cut to 1, so the limits hold on both
    // axes.
    QTest::newRow("sizes are limited to 0.01 … 1")
        << QStringLiteral(R"({"pageFormat":"Portrait 6 × 9","items":[{"x":0,"w":0.005,"y":0,"h":1.8}]})")
        << QStringLiteral("Landscape 10 × 8") << QStringLiteral(R"({"items":[{"w":0.01,"h":1,"y":0,"x":0.233333}]})")
        << 2;
    // A lock does not keep an object out of the refit: its y and h change like any other's.
    // Rotation and crop are left as they are, and the bare 7 keeps its place in the list.
    QTest::newRow("locked objects, entries that are not objects and other keys")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[7,{"locked":true,"rotation":9,"cropZoom":2}]})")
        << QStringLiteral("Portrait 8.5 × 11")
        << QStringLiteral(R"({"items":[7,{"locked":true,"rotation":9,"cropZoom":2,"y":0.252727,"h":0.092727}]})") << 2;
    QTest::newRow("a name that is not a format changes nothing")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[%1]})").arg(object) << QStringLiteral("A4")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","items":[%1]})").arg(object) << 2;

    // The military signature layouts.
    const QString squareTable = QStringLiteral(
        R"([{"x":0.235,"y":0.52,"w":0.34,"h":0.22,"rotation":4},{"x":0.27,"y":0.335,"w":0.61,"h":0.043,"fontSize":20},)"
        R"({"x":0.615,"y":0.52,"w":0.33,"h":0.22},{"x":0.31,"y":0.377,"w":0.53,"h":0.026,"fontSize":12},)"
        R"({"x":0.26,"y":0.79,"w":0.64,"h":0.035,"fontSize":12},{"x":0.26,"y":0.845,"w":0.64,"h":0.045,"fontSize":11},)"
        R"({"text":"Fifth","x":0.5}])");
    // The artwork path alone marks this design as military. Photos fill the two photo slots and
    // texts the four text slots, each in list order; the fifth text has no slot and keeps its x of
    // 0.5.
    QTest::newRow("military artwork to square takes the square table")
        << QStringLiteral(R"({"artwork":"assets/veyra_book/backgrounds/military.png","items":%1})").arg(kMilitaryItems)
        << QStringLiteral("Square 10 × 10")
        << QStringLiteral(R"({"pageFormat":"Square 10 × 10","items":%1})").arg(squareTable) << -1;
    // Here the template name marks the design. The replace adds a seventh entry to the expected
    // list, because matches() requires lists of equal length.
    QTest::newRow("portrait table")
        << QStringLiteral(R"({"template":"military_signature","items":%1})").arg(kMilitaryItems)
        << QStringLiteral("Portrait 8 × 10")
        << QStringLiteral(R"({"items":[{"x":0.25,"y":0.54,"w":0.315,"h":0.22},{"x":0.27,"y":0.365,"fontSize":18},)"
                          R"({"x":0.615},{"y":0.405},{"y":0.815},{"y":0.865,"h":0.045}]})")
               .replace(QStringLiteral("]}"), QStringLiteral(R"(,{"text":"Fifth"}]})"))
        << -1;
    // This design has neither template nor artwork, so its items alone must identify it as a
    // signature layout.
    QTest::newRow("landscape table, found by the rank line")
        << QStringLiteral(R"({"pageFormat":"Square 10 × 10","items":%1})").arg(kMilitaryItems)
        << QStringLiteral("Landscape 10 × 8")
        << QStringLiteral(R"({"items":[{"x":0.225,"y":0.51,"w":0.345,"h":0.245},{"y":0.292,"fontSize":20},)"
                          R"({"x":0.605,"w":0.335},{"y":0.342,"h":0.029},{"y":0.775},{"y":0.835,"h":0.05},{"x":0.5}]})")
        << -1;
    // Military artwork with two photos but three texts does not get a slot table. The ordinary
    // scale applies instead, 1 / 1.25 = 0.8 on heights: y is 0.5 - 0.4 · 0.8 = 0.18 and h is 0.12,
    // and the selection survives.
    QTest::newRow("military with three texts refits proportionally")
        << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8","artwork":"military.png","items":[)"
                          R"({"type":"photo"},{"type":"photo"},{"type":"text"},{"type":"text"},{"type":"text"}]})")
        << QStringLiteral("Square 10 × 10")
        << QStringLiteral(R"({"pageFormat":"Square 10 × 10","items":[{"x":0.1,"y":0.18,"w":0.3,"h":0.12},)"
                          R"({"y":0.18},{"y":0.18},{"y":0.18},{"h":0.12}]})")
        << 2;
}

void TestCompositionRefit::refit()
{
    QFETCH(QString, design);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QFETCH(int, selectedAfter);
    OrderedJson value = parsed(design);
    const OrderedJson before = value;
    int selected = 2;
    fitCompositionToFormat(value, format, selected);
    QString why;
    QVERIFY2(matches(value, parsed(expected), &why), qPrintable(why + QStringLiteral(" in ") + json::compact(value)));
    QCOMPARE(selected, selectedAfter);
    // matches() overlooks extra keys, so the row with an unknown format also compares the whole
    // design with its copy from before the call.
    if (format == QLatin1String("A4"))
        QCOMPARE(value, before);
}

// The outcome column holds an OpeningFit value as an int. An empty expected text means the
// selected index has no entry to look at.
void TestCompositionRefit::openingFit_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("expected"); // the selected entry afterwards

    const QString photo = QStringLiteral(
        R"([{"type":"text"},{"type":"photo","x":0.1,"border":"gold","path":"/p.jpg"}])");
    // The photo has no y, w or h of its own, so all the geometry must be written by the call. The
    // border is replaced with "none" and the path is kept.
    QTest::newRow("right opening")
        << photo << 1 << true << int(OpeningFit::Moved)
        << QStringLiteral(R"({"x":0.605,"y":0.51,"w":0.335,"h":0.245,"border":"none","path":"/p.jpg"})");
    QTest::newRow("left opening") << photo << 1 << false << int(OpeningFit::Moved)
                                  << QStringLiteral(R"({"x":0.225,"y":0.51,"w":0.345,"h":0.245,"border":"none"})");
    // A lock does stop this operation, unlike the refit to another format, which moves locked
    // objects too.
    QTest::newRow("locked photo") << QStringLiteral(R"([{"type":"photo","x":0.1,"locked":true}])") << 0 << false
                                  << int(OpeningFit::Locked) << QStringLiteral(R"({"x":0.1,"locked":true})");
    QTest::newRow("text object") << photo << 0 << true << int(OpeningFit::NotAPhoto)
                                 << QStringLiteral(R"({"type":"text"})");
    QTest::newRow("no selection") << photo << -1 << true << int(OpeningFit::NotAPhoto) << QString();
    QTest::newRow("selection past the list") << photo << 2 << true << int(OpeningFit::NotAPhoto) << QString();
}

void TestCompositionRefit::openingFit()
{
    QFETCH(QString, items);
    QFETCH(int, selected);
    QFETCH(bool, right);
    QFETCH(int, outcome);
    QFETCH(QString, expected);
    OrderedJson design = parsed(QStringLiteral(R"({"template":"military_navy_signature","items":%1})").arg(items));
    const OrderedJson before = design;
    QCOMPARE(int(fitSelectedPhotoToOpening(design, selected, right)), outcome);
    // Refusals must leave the complete design untouched, not just the selected entry.
    if (outcome != int(OpeningFit::Moved))
        QCOMPARE(design, before);
    // For the rows with index -1 or 2 this guard also prevents indexing the two-entry list out of
    // range.
    if (!expected.isEmpty()) {
        QString why;
        QVERIFY2(matches(design["items"][static_cast<size_t>(selected)], parsed(expected), &why), qPrintable(why));
    }
}

// "Left frame" and "Right frame" put two photos on the Navy artwork's openings: each photo
// covers its opening, and the artwork's dark mount shows right around it, on every side.
void TestCompositionRefit::navyFramesSitOnTheArtworksOpenings()
{
    const QRgb photo = qRgb(200, 30, 30);
    // The folder and its pictures are deleted when this object goes out of scope, so it has to
    // outlive the rendering below, which loads them by path.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    OrderedJson design = starterDesign(QStringLiteral("military_navy_signature"));
    OrderedJson &items = design["items"];
    for (const char *name : {"left.png", "right.png"}) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(photo);
        const QString path = folder.filePath(QLatin1String(name));
        QVERIFY(picture.save(path));
        OrderedJson object = parsed(R"({"type":"photo","x":0.1,"y":0.1,"w":0.2,"h":0.2})");
        object["path"] = path.toStdString();
        items.push_back(object);
    }
    // The starter design may bring items of its own, so the two photos are addressed from the end
    // of the list.
    const int left = int(items.size()) - 2, right = int(items.size()) - 1;
    QCOMPARE(fitSelectedPhotoToOpening(design, left, false), OpeningFit::Moved);
    QCOMPARE(fitSelectedPhotoToOpening(design, right, true), OpeningFit::Moved);

    // 1000 × 800 has the landscape ratio of 1.25. The right opening then starts near 0.605 · 1000
    // = 605 across and 0.51 · 800 = 408 down.
    const QImage page = renderDesignedPage(design, QSize(1000, 800)).convertToFormat(QImage::Format_RGB32);
    const QString artifacts = qEnvironmentVariable("KV_TEST_ARTIFACTS");
    if (!artifacts.isEmpty() && QDir().mkpath(artifacts))
        page.save(QDir(artifacts).filePath(QStringLiteral("navy_signature_two_photos.png")));

    const QRgb mount = qRgb(0x1c, 0x2d, 0x4a);
    // Sums the differences of the three channels. The photo's red and the mount's blue are 172 +
    // 15 + 44 = 231 apart, so no pixel can pass for both with a limit of 40.
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 40;
    };
    for (const int index : {left, right}) {
        const OrderedJson &object = design["items"][index];
        // The box is widened to whole pixels. The samples therefore keep 4 pixels inside and 8
        // pixels outside its edges, where rounding and smoothed edges do not reach.
        const QRect box = objectBox(object, 1000, 800).toAlignedRect();
        for (const QPoint &inside : {box.topLeft() + QPoint(4, 4), box.center(), box.bottomRight() - QPoint(4, 4)})
            QVERIFY2(near(page.pixel(inside), photo),
                     qPrintable(QStringLiteral("no photo at %1, %2").arg(inside.x()).arg(inside.y())));
        const QPoint c = box.center();
        for (const QPoint &outside : {QPoint(c.x(), box.top() - 8), QPoint(c.x(), box.bottom() + 8),
                                      QPoint(box.left() - 8, c.y()), QPoint(box.right() + 8, c.y())})
            QVERIFY2(near(page.pixel(outside), mount),
                     qPrintable(QStringLiteral("no mount at %1, %2").arg(outside.x()).arg(outside.y())));
    }
}

// Supplies main() and the application object. The .moc include after it is needed because a
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestCompositionRefit)
#include "tst_composition_refit.moc"
