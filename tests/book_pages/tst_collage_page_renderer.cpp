// The collage page renderer: the layout-key fallback table, the grid geometry, the heading,
// the photo tile and the corkboard, read back from pixels of offscreen paints.

#include "book_pages/collage_page_renderer.h"
#include "book_pages/image_header_ratio.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using collage_page::CollagePageData;
using collage_page::CollagePageRenderer;
using collage_page::Layout;

// Checks the collage page renderer at two levels: the geometry it reports (layout choice, cells,
// heading, tiles) and the pixels it paints into an offscreen image. Qt Test runs the private
// slots, and each slot ending in _data supplies the rows for the slot of the same name. The tests
// build a page, decode its photos into a store when pixels matter, and paint, because painting
// shows a photo only once it is decoded. Expected positions are worked out from page size, margin
// and gap, so changing one of those in a test moves the points it samples.
class TstCollagePageRenderer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fallbackTable_data();
    void fallbackTable();
    void gridGeometry_data();
    void gridGeometry();
    void heading();
    void frameAspect_data();
    void frameAspect();
    void sampledColours();
    void fitModeShowsTheWholePhoto_data();
    void fitModeShowsTheWholePhoto();
    void faceFocusUnlessUserCrop_data();
    void faceFocusUnlessUserCrop();
    void captionStrip_data();
    void captionStrip();
    void brokenAndLoadingPhotos();
    void corkboardWaitsForRatios();
    void corkboardCapsAndPlacements();
    void corkboardRepeats();
    void decodedPhotosKeepToTheirBudget();

private:
    // Writes a one-colour picture the first time a name is used and returns its path. A later call
    // with the same name returns the existing file and ignores the size and colour passed, so a
    // new test needs a name of its own.
    QString photo(const QString &name, QSize size, QColor colour);
    QImage render(const CollagePageData &page, QSize size, const CollagePhotos *photos);

    // Holds the pictures for the whole run and deletes them when the test object goes, so paths
    // stay valid from one test to the next.
    QTemporaryDir m_dir;
    // Shared between tests, so photos decoded by one may still be held in the next. Tests that
    // depend on a photo being undecoded, or on the exact byte count, create their own store
    // instead.
    CollagePhotos m_photos;
};

namespace {

// Sets only the paths, the layout key and the layout JSON; title, subtitle and face focus keep
// their defaults until a test fills them in. The paths need not exist when a test asks only for
// geometry.
CollagePageData page(const QStringList &photos, const QString &key, const QString &layoutJson = {})
{
    CollagePageData data;
    data.photoPaths = photos;
    data.layoutKey = key;
    data.layoutJson = layoutJson;
    return data;
}

// Gives every path the same ratio, so a corkboard can be laid out at once, without reading files.
// A print is then 3:2 whatever the real picture's shape, which the tall photo in
// faceFocusUnlessUserCrop relies on.
std::optional<double> fixedRatio(const QString &)
{
    return 1.5;
}

} // namespace

QString TstCollagePageRenderer::photo(const QString &name, QSize size, QColor colour)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
    }
    return path;
}

QImage TstCollagePageRenderer::render(const CollagePageData &data, QSize size, const CollagePhotos *photos)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; clearing it gives pixels the renderer leaves alone
    // a known value, which whole-image comparisons need.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A fresh renderer for each call, so two renders of the same page share the photo store but no
    // renderer object.
    CollagePageRenderer(data, collage_page::Look::standard(), photos, fixedRatio)
        .paint(painter, QRectF(QPointF(), size));
    return image;
}

void TstCollagePageRenderer::initTestCase()
{
    // When this fails, Qt Test runs none of the other slots, which all count on a usable directory
    // for their pictures.
    QVERIFY(m_dir.isValid());
}

void TstCollagePageRenderer::fallbackTable_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("photos");
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<int>("tiles");
    QTest::newRow("single") << "single" << 5 << "single" << 1;
    // One photo under "two" becomes a single, whereas the other fixed layouts with one photo too
    // few, in the rows below, become balanced.
    QTest::newRow("two with one") << "two" << 1 << "single" << 1;
    // Surplus photos are left out: a fixed layout draws its own number of tiles and no more.
    QTest::newRow("two with three") << "two" << 3 << "two" << 2;
    QTest::newRow("three with two") << "three" << 2 << "balanced" << 2;
    QTest::newRow("three with five") << "three" << 5 << "three" << 3;
    QTest::newRow("four with three") << "four" << 3 << "balanced" << 3;
    QTest::newRow("four with six") << "four" << 6 << "four" << 4;
    // There is no layout of six. The key gives a balanced grid that holds all seven photos rather
    // than cutting them to six.
    QTest::newRow("six") << "six" << 7 << "balanced" << 7;
    QTest::newRow("balanced") << "balanced" << 4 << "balanced" << 4;
    QTest::newRow("balanced_grid") << "balanced_grid" << 3 << "balanced" << 3;
    QTest::newRow("empty key") << "" << 2 << "balanced" << 2;
    QTest::newRow("unknown key") << "mosaic" << 2 << "balanced" << 2;
    QTest::newRow("featured") << "featured" << 5 << "featured" << 5;
    QTest::newRow("filmstrip") << "filmstrip" << 3 << "filmstrip" << 3;
    QTest::newRow("corkboard") << "corkboard" << 5 << "corkboard" << 5;
    // The corkboard has a cap where balanced, featured and filmstrip in these rows draw all their
    // photos.
    QTest::newRow("corkboard of 12 draws 8") << "corkboard" << 12 << "corkboard" << 8;
}

// Checks the layout name and the tiles separately, since the right name could still come with the
// wrong photos. The paths lead to no files; layout needs only their count and the fixed ratio.
void TstCollagePageRenderer::fallbackTable()
{
    QFETCH(QString, key);
    QFETCH(int, photos);
    QFETCH(QString, drawn);
    QFETCH(int, tiles);
    QStringList paths;
    for (int i = 0; i < photos; ++i)
        paths.append(QStringLiteral("/p/%1.jpg").arg(i));
    QCOMPARE(collage_page::layoutName(collage_page::drawnLayout(key, photos)), drawn);
    const CollagePageRenderer renderer(page(paths, key), collage_page::Look::standard(), &m_photos, fixedRatio);
    const QList<collage_page::Tile> all = renderer.tiles(QRectF(0, 0, 1200, 900));
    QCOMPARE(all.size(), tiles);
    QSet<int> used;
    for (const collage_page::Tile &tile : all) {
        // A tile carries both an index and a path, and the two have to name the same photo.
        QCOMPARE(tile.path, paths[tile.photo]);
        used.insert(tile.photo);
    }
    QCOMPARE(used.size(), tiles);
    // Together with the set's size, this proves the indexes are exactly 0 to tiles - 1: as many
    // distinct values as tiles, the largest being tiles - 1, leaves no room for a gap. So it is
    // the first photos that are drawn, not a selection.
    QVERIFY(*std::max_element(used.begin(), used.end()) == tiles - 1);
}

void TstCollagePageRenderer::gridGeometry_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("photos");
    QTest::addColumn<QList<QRectF>>("cells");
    // An area of 320 by 210 at (10, 20), gap 10.
    QTest::newRow("single") << int(Layout::Single) << 1 << QList<QRectF>{{10, 20, 320, 210}};
    // Half of what the gap leaves: (320 - 10) / 2 = 155, and the second cell starts at 10 + 155 +
    // 10 = 175.
    QTest::newRow("two") << int(Layout::Two) << 2 << QList<QRectF>{{10, 20, 155, 210}, {175, 20, 155, 210}};
    // The big cell takes 0.6 of the width without the gap: 310 * 0.6 = 186, leaving 124 for the
    // right column, which starts at 10 + 186 + 10 = 206. The stacked cells are (210 - 10) / 2 =
    // 100 high.
    QTest::newRow("three") << int(Layout::Three) << 3
                           << QList<QRectF>{{10, 20, 186, 210}, {206, 20, 124, 100}, {206, 130, 124, 100}};
    QTest::newRow("four") << int(Layout::Four) << 4
                          << QList<QRectF>{{10, 20, 155, 100},
                                           {175, 20, 155, 100},
                                           {10, 130, 155, 100},
                                           {175, 130, 155, 100}};
    QTest::newRow("balanced of 3: 2 by 2, one empty")
        << int(Layout::Balanced) << 3 << QList<QRectF>{{10, 20, 155, 100}, {175, 20, 155, 100}, {10, 130, 155, 100}};
    // Three columns and two gaps: (320 - 20) / 3 = 100 wide, (210 - 20) / 3 = 63.33 high, so each
    // row starts 73.33 below the one before. The seventh photo sits alone at the left of the last
    // row; it is neither centred nor stretched.
    QTest::newRow("balanced of 7: 3 by 3") << int(Layout::Balanced) << 7
                                           << QList<QRectF>{{10, 20, 100, 63.333333333333336},
                                                            {120, 20, 100, 63.333333333333336},
                                                            {230, 20, 100, 63.333333333333336},
                                                            {10, 93.33333333333334, 100, 63.333333333333336},
                                                            {120, 93.33333333333334, 100, 63.333333333333336},
                                                            {230, 93.33333333333334, 100, 63.333333333333336},
                                                            {10, 166.66666666666669, 100, 63.333333333333336}};
    QTest::newRow("featured of 1") << int(Layout::Featured) << 1 << QList<QRectF>{{10, 20, 320, 210}};
    // The first photo takes 0.6 of the height without the gap, 200 * 0.6 = 120, and the others
    // share a row 80 high that starts at 20 + 120 + 10 = 150. With one photo there is no such row,
    // and it fills the area.
    QTest::newRow("featured of 4") << int(Layout::Featured) << 4
                                   << QList<QRectF>{{10, 20, 320, 120},
                                                    {10, 150, 100, 80},
                                                    {120, 150, 100, 80},
                                                    {230, 150, 100, 80}};
    // A column 34 wide is kept at the left for the numbers, so photos start at 10 + 34 = 44 and
    // are 320 - 34 = 286 wide.
    QTest::newRow("filmstrip of 2") << int(Layout::Filmstrip) << 2
                                    << QList<QRectF>{{44, 20, 286, 100}, {44, 130, 286, 100}};
}

void TstCollagePageRenderer::gridGeometry()
{
    QFETCH(int, layout);
    QFETCH(int, photos);
    QFETCH(QList<QRectF>, cells);
    const QList<collage_page::Cell> got = collage_page::gridCells(Layout(layout), photos, QRectF(10, 20, 320, 210), 10);
    QCOMPARE(got.size(), cells.size());
    for (int i = 0; i < cells.size(); ++i) {
        // Cells come in photo order, so the position in the list is also the photo's index.
        QCOMPARE(got[i].photo, i);
        QCOMPARE(got[i].rect, cells[i]);
    }
    // The number's box has the top and height of its photo's row and ends at 44, exactly where the
    // photo begins.
    if (Layout(layout) == Layout::Filmstrip)
        QCOMPARE(got[1].numberRect, QRectF(10, 130, 34, 100));
}

void TstCollagePageRenderer::heading()
{
    const QString style = QStringLiteral(R"({"pageStyle":{"margin":20,"gap":6}})");
    CollagePageData plain = page({"/a"}, "single", style);
    // A title of spaces counts as no title: it reserves no height, and the photo area is the page
    // less its margins, 600 - 40 by 400 - 40.
    plain.title = QStringLiteral("   ");
    const collage_page::PageGeometry none = CollagePageRenderer(plain, collage_page::Look::standard(), &m_photos)
                                                .geometry(QRectF(0, 0, 600, 400));
    QVERIFY(none.title.isEmpty() && none.divider.isEmpty());
    QCOMPARE(none.photoArea, QRectF(20, 20, 560, 360));

    CollagePageData titled = plain;
    titled.title = QStringLiteral("  Summer 1962 ");
    titled.subtitle = QStringLiteral("At the lake");
    const collage_page::PageGeometry g = CollagePageRenderer(titled, collage_page::Look::standard(), &m_photos)
                                             .geometry(QRectF(0, 0, 600, 400));
    QCOMPARE(g.title.top(), 20.0);
    // The text height depends on the font, so only a lower bound is checked here, and the parts
    // below are measured from one another instead of from fixed positions.
    QVERIFY(g.title.height() > 20);
    QCOMPARE(g.subtitle.top(), g.title.bottom() + 5);
    QCOMPARE(g.divider.top(), g.subtitle.bottom() + 6);
    // The divider is centred on the page: 100 free on each side of 400 makes up the 600.
    QCOMPARE(g.divider.left(), 100.0);
    QCOMPARE(g.divider.width(), 400.0);
    QCOMPARE(g.photoArea.top(), g.divider.bottom() + 20);
    // The heading takes its space from the top only; the bottom stays at 400 - 20.
    QCOMPARE(g.photoArea.bottom(), 380.0);
}

// The aspect is that of the space left for the photo. The frame takes 10.4 from both width and
// height, and a caption also takes its strip from the height: 110.4 - 10.4 = 100 wide and 82.4 -
// 10.4 - 22 = 50 high gives 2.0. The two caption rows have equal widths, so the strip grows with
// the tile's height.
void TstCollagePageRenderer::frameAspect_data()
{
    QTest::addColumn<QSizeF>("tile");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<double>("aspect");
    QTest::newRow("no caption") << QSizeF(210.4, 110.4) << false << 2.0;
    QTest::newRow("caption strip 22") << QSizeF(110.4, 82.4) << true << 2.0;
    QTest::newRow("caption strip 42") << QSizeF(110.4, 252.4) << true << 0.5;
    // Less than the frame's 10.4 in both directions, so no space is left to divide; the answer is
    // then 1.0 rather than a negative or infinite ratio.
    QTest::newRow("tiny") << QSizeF(5, 5) << false << 1.0;
}

void TstCollagePageRenderer::frameAspect()
{
    QFETCH(QSizeF, tile);
    QFETCH(bool, caption);
    QFETCH(double, aspect);
    // Sizes such as 210.4 have no exact binary form, so the result is compared with a small
    // tolerance.
    QVERIFY(qAbs(collage_page::frameAspect(tile, caption) - aspect) < 1e-9);
}

void TstCollagePageRenderer::sampledColours()
{
    // A sage page with one red photo filling a single tile: the page, its border, the frame
    // and the photo.
    const QString red = photo("red.png", QSize(300, 200), Qt::red);
    m_photos.decode({red});
    // With a margin of 20 on a 400 by 300 page, the tile runs from 20 to 380 across. The samples
    // move inwards along the middle row: the page's edge, the margin, just inside the tile, then
    // its centre.
    const QImage image = render(page({red}, "single", R"({"pageStyle":{"background":"sage","margin":20}})"),
                                QSize(400, 300), &m_photos);
    QCOMPARE(image.pixel(10, 150), 0xFFE4E9DAu);  // page background in the margin
    QCOMPARE(image.pixel(0, 150), 0xFFC9B98Fu);   // page border
    QCOMPARE(image.pixel(22, 150), 0xFFFFFCF5u);  // frame fill inside the tile's border
    QCOMPARE(image.pixel(200, 150), 0xFFFF0000u); // the photo
}

void TstCollagePageRenderer::fitModeShowsTheWholePhoto_data()
{
    QTest::addColumn<QString>("layoutJson");
    QTest::addColumn<QRgb>("topOfTile");
    // Crops and fit modes are keyed by photo path, which contains the temporary directory, so the
    // rows hold the word PATH and the test puts the real path in its place.
    const QString crop = QStringLiteral(
        R"("crops":{"PATH":{"focalVersion":1,"zoom":1,"x":0,"y":0,"turns":0,"flip":false}})");
    QTest::newRow("fill without crop") << QString() << QRgb(0xFF0000FF);
    QTest::newRow("fill with crop") << QStringLiteral("{%1}").arg(crop) << QRgb(0xFF0000FF);
    QTest::newRow("fit ignores the crop")
        << QStringLiteral(R"({%1,"photoFitModes":{"PATH":"fit"}})").arg(crop) << QRgb(0xFFFFFCF5);
}

void TstCollagePageRenderer::fitModeShowsTheWholePhoto()
{
    QFETCH(QString, layoutJson);
    QFETCH(QRgb, topOfTile);
    const QString wide = photo("wide.png", QSize(400, 100), Qt::blue);
    m_photos.decode({wide});
    const QString json = QString(layoutJson).replace(QStringLiteral("PATH"), wide);
    // A square tile: the wide photo letterboxed when fitted, covering when filled.
    const QImage image = render(page({wide}, "single", json), QSize(256, 256), &m_photos);
    // The photo is 4:1, so fitted into at most 256 across it is at most 64 high and lies between
    // 96 and 160. Row 40 is then bare frame, while a filled tile is blue there. The centre is blue
    // either way, which shows the photo was drawn at all.
    QCOMPARE(image.pixel(128, 40), topOfTile);
    QCOMPARE(image.pixel(128, 128), 0xFF0000FFu);
}

void TstCollagePageRenderer::faceFocusUnlessUserCrop_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("face");
    QTest::addColumn<QString>("layoutJson");
    // The print drawn once before the faces arrive, as the editor's preview does.
    QTest::addColumn<bool>("drawnBefore");
    QTest::addColumn<QRgb>("centre");
    const QString bottomCrop = QStringLiteral(
        R"({"crops":{"PATH":{"focalVersion":1,"zoom":1,"x":0,"y":1,"turns":0,"flip":false}}})");
    QTest::newRow("no face: centred") << "single" << false << QString() << false << QRgb(0xFF0000FF);
    QTest::newRow("a face at the top") << "single" << true << QString() << false << QRgb(0xFFFF0000);
    QTest::newRow("the user's crop wins") << "single" << true << bottomCrop << false << QRgb(0xFF00FF00);
    QTest::newRow("fit shows the whole photo")
        << "single" << true << QStringLiteral(R"({"photoFitModes":{"PATH":"fit"}})") << false << QRgb(0xFF0000FF);
    QTest::newRow("corkboard print: no face") << "corkboard" << false << QString() << false << QRgb(0xFF0000FF);
    QTest::newRow("corkboard print: a face") << "corkboard" << true << QString() << false << QRgb(0xFFFF0000);
    // Both paints use one photo store, so a print kept from the first, centred on blue, must not
    // come back once the face is known.
    QTest::newRow("corkboard print drawn before the faces")
        << "corkboard" << true << QString() << true << QRgb(0xFFFF0000);
    QTest::newRow("corkboard print: the user's crop wins")
        << "corkboard" << true << bottomCrop << true << QRgb(0xFF00FF00);
}

// Reads which band of a tall photo lands in the middle of its tile: blue when centred, red when
// moved to the face, green when the user's crop asks for the bottom. A 3:2 print shows about 67 of
// the 600 rows, so around the face at row 50 it covers roughly 17 to 83, all red.
void TstCollagePageRenderer::faceFocusUnlessUserCrop()
{
    QFETCH(QString, layout);
    QFETCH(bool, face);
    QFETCH(QString, layoutJson);
    QFETCH(bool, drawnBefore);
    QFETCH(QRgb, centre);
    // A tall photo in three bands: the head (red) at the top, blue, green at the bottom.
    const QString path = m_dir.filePath(QStringLiteral("tall-bands.png"));
    if (!QFile::exists(path)) {
        QImage tall(100, 600, QImage::Format_RGB32);
        tall.fill(Qt::blue);
        QPainter painter(&tall);
        painter.fillRect(0, 0, 100, 100, Qt::red);
        painter.fillRect(0, 500, 100, 100, Qt::green);
        painter.end();
        QVERIFY(tall.save(path));
    }
    m_photos.decode({path});
    CollagePageData data = page({path}, layout, QString(layoutJson).replace(QStringLiteral("PATH"), path));
    const QSize size(400, 200);
    if (drawnBefore)
        render(data, size, &m_photos);
    // The focus is a fraction of the photo's width and height, here the middle of the red band, 50
    // rows down out of 600.
    if (face)
        data.faceFocus.insert(path, QPointF(0.5, 50.0 / 600));
    // A wide tile or print: a sixth of the photo's height or less shows.
    const QImage image = render(data, size, &m_photos);
    const QList<collage_page::Tile> tiles = CollagePageRenderer(data, collage_page::Look::standard(), &m_photos,
                                                                fixedRatio)
                                                .tiles(QRectF(QPointF(0, 0), QSizeF(size)));
    QCOMPARE(tiles.size(), 1);
    const collage_page::Tile &tile = tiles.first();
    // QTransform applies the last call first: the print's centre moves to the origin, the turn
    // happens there, and the centre moves back. Only prints need it, as the photo's centre is not
    // the print's centre and moves with the turn; grid tiles are read where they lie.
    QTransform turn;
    turn.translate(tile.print.center().x(), tile.print.center().y());
    turn.rotateRadians(tile.onPrint ? tile.rotation : 0);
    turn.translate(-tile.print.center().x(), -tile.print.center().y());
    QCOMPARE(image.pixel((tile.onPrint ? turn.map(tile.rect.center()) : tile.rect.center()).toPoint()), centre);
}

void TstCollagePageRenderer::captionStrip_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRgb>("belowPhoto");
    QTest::newRow("caption") << "Grandpa Joe" << QRgb(0xFFE4E9DA);
    // As with the title, a caption of spaces counts as none and reserves no strip.
    QTest::newRow("caption of spaces") << "   " << QRgb(0xFF00FF00);
}

void TstCollagePageRenderer::captionStrip()
{
    QFETCH(QString, caption);
    QFETCH(QRgb, belowPhoto);
    const QString green = photo("green.png", QSize(100, 100), QColor(0, 255, 0));
    m_photos.decode({green});
    // Passing both values in one arg call fills them in together, so a percent sign in the path
    // cannot be taken for the second placeholder.
    const QString json = QStringLiteral(R"({"pageStyle":{"background":"sage","margin":20,"captions":{"%1":"%2"}}})")
                             .arg(green, caption);
    // A tile of 260 by 260: the caption strip is 42 high at the bottom, on the page colour;
    // without it the photo reaches down to the frame's inner space.
    const QImage image = render(page({green}, "single", json), QSize(300, 300), &m_photos);
    // The tile ends at 280, so with a caption the strip covers 238 to 280 and row 270 shows the
    // sage page. Without one, the same row is still photo.
    QCOMPARE(image.pixel(30, 270), belowPhoto);
}

void TstCollagePageRenderer::brokenAndLoadingPhotos()
{
    const QString broken = m_dir.filePath("broken.jpg");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a photo");
    file.close();
    const QString waiting = photo("waiting.png", QSize(50, 50), Qt::red);
    // A store of its own, in which only the broken file has been tried.
    CollagePhotos photos;
    photos.decode({broken});
    const CollagePageRenderer renderer(page({broken, waiting}, "two"), collage_page::Look::standard(), &photos,
                                       fixedRatio);
    // A file that failed to decode is not asked for again; otherwise a page with one broken photo
    // would never be finished.
    QCOMPARE(renderer.photosToDecode(), QStringList{waiting});
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        renderer.paint(painter, QRectF(0, 0, 400, 200));
    }
    // The tile still waiting shows its frame only; the broken one its icon in brown.
    QCOMPARE(image.pixel(300, 100), 0xFFFFFCF5u);
    // Looks for any darker pixel in the middle of the left tile, around (100, 100), so the test
    // does not depend on the icon's exact shape. The frame's red channel is 0xFF, well above the
    // limit of 0xC0.
    bool icon = false;
    for (int x = 80; x < 120 && !icon; ++x)
        for (int y = 80; y < 120 && !icon; ++y)
            icon = qRed(image.pixel(x, y)) < 0xC0;
    QVERIFY(icon);
}

void TstCollagePageRenderer::corkboardWaitsForRatios()
{
    const QString a = photo("cork_a.png", QSize(300, 200), Qt::red);
    const QString b = photo("cork_b.png", QSize(200, 300), Qt::blue);
    image_header_ratio::Cache cache;
    // The lookup only reports what the cache already holds and refers to it by reference, so the
    // same renderer sees the ratios as soon as they have been read.
    auto lookup = [&cache](const QString &path) { return cache.cached(path); };
    const CollagePageRenderer renderer(page({a, b}, "corkboard"), collage_page::Look::standard(), &m_photos, lookup);
    QCOMPARE(renderer.aspectsToRead(), (QStringList{a, b}));
    // No value at all, as opposed to an empty list: the board cannot be laid out yet, and tiles()
    // gives nothing in the meantime.
    QVERIFY(!renderer.corkboardSpecs(QSizeF(600, 400)));
    QVERIFY(renderer.tiles(QRectF(0, 0, 800, 600)).isEmpty());
    cache.readAll(renderer.aspectsToRead());
    QVERIFY(renderer.aspectsToRead().isEmpty());
    const QList<corkboard::CorkboardPhotoSpec> specs = *renderer.corkboardSpecs(QSizeF(600, 400));
    // The ratios are width over height in photo order, 300 / 200 = 1.5 and 200 / 300, and the
    // renderer must pass them on unchanged.
    QCOMPARE(specs, corkboard::corkboardSpecs(QSizeF(600, 400), {1.5, 200.0 / 300.0}, 0));
}

void TstCollagePageRenderer::corkboardCapsAndPlacements()
{
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths.append(QStringLiteral("/p/%1.jpg").arg(i));
    // A stored placement wider than the board is drawn as stored; the others follow the seed.
    const QString json = QStringLiteral(
        R"({"crops":{},"cropsPortrait":{},"photoFitModes":{},"pageStyle":{"margin":10},"/p/3.jpg":{"centerX":0.5,"centerY":0.5,"width":1.4,"height":0.5,"rotation":0.2,"zIndex":9}})");
    const QRectF pageRect(0, 0, 1020, 720);
    const CollagePageRenderer renderer(page(paths, "corkboard", json), collage_page::Look::standard(), &m_photos,
                                       fixedRatio);
    const QList<collage_page::Tile> tiles = renderer.tiles(pageRect);
    QCOMPARE(tiles.size(), 8);
    for (const collage_page::Tile &tile : tiles) {
        // The cap keeps the first eight photos and drops the later ones.
        QVERIFY(tile.photo < 8);
        QVERIFY(tile.onPrint);
        QCOMPARE(tile.rect, corkboard::printInnerRect(tile.print));
    }
    const auto placed = std::find_if(tiles.begin(), tiles.end(), [](const auto &t) { return t.photo == 3; });
    // The board is the page less its margins, 1000 by 700 at (10, 10), and placements are
    // fractions of it: 1.4 * 1000 = 1400 wide, 0.5 * 700 = 350 high, centred at (510, 360). The
    // print runs from -190 to 1210 and is not pulled back onto the board.
    QCOMPARE(placed->print, QRectF(10 + 500 - 700, 10 + 350 - 175, 1400, 350));
    QCOMPARE(placed->rotation, 0.2);
    // The topmost print under a point, through its rotation.
    const std::optional<collage_page::Tile> hit = renderer.tileAt(pageRect, tiles.last().print.center());
    QVERIFY(hit);
    QCOMPARE(hit->photo, tiles.last().photo);
    // Photo 3 reaches past the left edge, but turned back by its rotation this point lies about
    // 250 above its centre, beyond its half height of 175, so it is a miss.
    QVERIFY(!renderer.tileAt(pageRect, QPointF(2, 2)));
    // Painting a board of 12 photos draws without fault.
    QImage image(pageRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    renderer.paint(painter, pageRect);
}

void TstCollagePageRenderer::corkboardRepeats()
{
    const QString a = photo("cork_c.png", QSize(120, 90), QColor(200, 40, 40));
    const QString b = photo("cork_d.png", QSize(90, 120), QColor(40, 40, 200));
    m_photos.decode({a, b});
    const CollagePageData data = page({a, b}, "corkboard", R"({"pageStyle":{"margin":8}})");
    const QImage first = render(data, QSize(600, 420), &m_photos);
    // Equal pixel for pixel: the scattered placement comes from the page's data and not from
    // chance. The second paint also runs with whatever the store kept from the first.
    QCOMPARE(first, render(data, QSize(600, 420), &m_photos));
    // The board colour, the print's bottom margin and the pin centre.
    const CollagePageRenderer renderer(data, collage_page::Look::standard(), &m_photos, fixedRatio);
    int board = 0;
    // Row 410 lies just above the board's bottom edge at 420 - 8 = 412. Of the 194 points sampled,
    // more than 100 must show bare board, which leaves room for prints that reach down there.
    for (int x = 9; x < 590; x += 3)
        board += first.pixel(x, 410) == 0xFFB9895Au;
    QVERIFY(board > 100);
    for (const collage_page::Tile &tile : renderer.tiles(QRectF(0, 0, 600, 420))) {
        QTransform turn;
        turn.translate(tile.print.center().x(), tile.print.center().y());
        turn.rotateRadians(tile.rotation);
        turn.translate(-tile.print.center().x(), -tile.print.center().y());
        // The pin sits at the middle of the print's top edge and turns with the print, so the
        // point is rotated about the print's centre before it is read.
        const QPointF pin = turn.map(QPointF(tile.print.center().x(), tile.print.top()));
        QCOMPARE(first.pixel(pin.toPoint()), 0xFF8B5A3Cu);
        // Five above the bottom edge is still paper, as a print keeps a margin below its photo.
        const QPointF margin = turn.map(QPointF(tile.print.center().x(), tile.print.bottom() - 5));
        QCOMPARE(first.pixel(margin.toPoint()), 0xFFFFFBF1u);
    }
}

// Follows the store through its limit: fill it, draw one photo, add a third, then ask for a scaled
// copy. The order matters, because what is dropped depends on what was drawn last.
void TstCollagePageRenderer::decodedPhotosKeepToTheirBudget()
{
    // Room for two decoded photos of 200 by 200 (160,000 bytes each).
    CollagePhotos photos(2 * 160000 + 1000);
    const QString a = photo("budget_a.png", QSize(200, 200), Qt::red);
    const QString b = photo("budget_b.png", QSize(200, 200), Qt::green);
    const QString c = photo("budget_c.png", QSize(200, 200), Qt::blue);
    photos.decode({a, b});
    QCOMPARE(photos.missing({a, b}), QStringList());
    QCOMPARE(photos.photo(a).state, CollagePhoto::State::Ready); // a drawn after b
    photos.decode({c});
    // b went, the least recently drawn; a page that needs it decodes it again.
    QCOMPARE(photos.missing({a, b, c}), QStringList{b});
    QVERIFY(photos.bytesHeld() <= 2 * 160000 + 1000);
    // A scaled copy counts too and stays within the budget.
    QCOMPARE(photos.photo(c, QSize(50, 50)).image.size(), QSize(50, 50));
    QVERIFY(photos.bytesHeld() <= 2 * 160000 + 1000);
    QCOMPARE(photos.photo(c).state, CollagePhoto::State::Ready);
}

// Supplies main() with the application object that fonts and text measuring need. The .moc include
// after it is required because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TstCollagePageRenderer)
#include "tst_collage_page_renderer.moc"
