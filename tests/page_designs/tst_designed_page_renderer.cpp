// The designed-page renderer: the layer stack (paper, texture, artwork, the texture over
// another page kind), the object adjustments of the military pages, the frames, the photo
// crop, the box heights and alignments, the fallback heading and the page aspect. Pictures
// are compared with a tolerance and never by the pixels of text.
#include "page_designs/design_photo_cache.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_decoration_painters.h"
#include "page_designs/page_design_document.h"
#include "support/test_waits.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace page_designs;

namespace {

// An unparsable text ends the program through qFatal, so a mistyped row cannot pass as an empty
// design.
OrderedJson parsed(const QString &text)
{
    auto value = json::parseOrdered(text);
    if (!value)
        qFatal("test JSON does not parse: %s", qPrintable(text));
    return *value;
}

// Every channel, alpha included, must be within the tolerance by itself; the differences are not
// added up.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// The first pixel that is not within tolerance of the colour, as "x,y #argb"; empty when none.
QString firstOther(const QImage &image, QRgb color, int tolerance, const QRect &area = {})
{
    // ARGB32 stores colours that are not multiplied by their alpha, so the channels can be
    // compared directly with the expected constants.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // A null rectangle, the default, stands for the whole image. A given area is not clipped, so
    // it must lie inside the image.
    const QRect r = area.isNull() ? argb.rect() : area;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!near(argb.pixel(x, y), color, tolerance))
                return QStringLiteral("%1,%2 #%3").arg(x).arg(y).arg(argb.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// The rows of the area holding a pixel that differs from the colour.
std::pair<int, int> inkRows(const QImage &image, QRgb background, const QRect &area)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Both results stay -1 when the area holds nothing but background; callers use this to assert
    // that nothing was drawn.
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The tolerance of 24 skips the faintest smoothed edges of glyphs, so the rows found
            // are those with clearly visible ink.
            if (!near(argb.pixel(x, y), background, 24)) {
                if (first < 0)
                    first = y;
                last = y;
                // One differing pixel settles the row. The scan goes on with the next row, because
                // last must end at the lowest inked one.
                break;
            }
        }
    }
    return {first, last};
}

// The reference for opacity results: each channel moves from under towards over and is rounded,
// and the alpha is always 255. For example 23 under white at 0.375 gives 23 + 232 · 0.375 = 110.
QRgb blend(QRgb under, QRgb over, double opacity)
{
    const auto mix = [&](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * opacity)); };
    return qRgba(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)), 255);
}

// Options for a page of another kind, whose own content is one flat colour. The painting function
// captures the colour by value because it is called after this function has returned.
DesignedPageOptions overPage(QRgb color = 0xFFFFFFFF)
{
    DesignedPageOptions options;
    options.isDesignPage = false;
    options.underlying = [color](QPainter &painter, const QSizeF &size) {
        painter.fillRect(QRectF(QPointF(0, 0), size), QColor::fromRgba(color));
    };
    return options;
}

} // namespace

// Most tests render a small design and sample pixels at places worked out from the box fractions;
// the others call the geometry, alignment, adjustment and cache functions directly. Qt Test runs
// initTestCase() first, and the photo it saves is shared by the crop, opening and cache tests,
// which must therefore leave it unchanged.
class TestDesignedPageRenderer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void plainPages_data();
    void plainPages();
    void textureOverAnotherPageAt18Percent();
    void overAnotherPage_data();
    void overAnotherPage();
    void frames_data();
    void frames();
    void cropShift_data();
    void cropShift();
    void photoCrop_data();
    void photoCrop();
    void faceFocusCrop_data();
    void faceFocusCrop();
    void smallPagesScaleDown_data();
    void smallPagesScaleDown();
    void photoOpenings_data();
    void photoOpenings();
    void artworkLook_data();
    void artworkLook();
    void itemHeight_data();
    void itemHeight();
    void textFits();
    void bodyTextIsGeorgiaUpright();
    void adjustments_data();
    void adjustments();
    void fallbackHeading_data();
    void fallbackHeading();
    void alignment_data();
    void alignment();
    void aspect_data();
    void aspect();
    void photoCacheKeepsScaledCopies();

private:
    // Holds the test pictures for the life of the test object and removes them with it.
    QTemporaryDir m_dir;
    QString m_halves; // a photo whose left half is red and right half blue
};

// A failed check here makes Qt Test skip the other tests, which could not load their photo.
void TestDesignedPageRenderer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    QPainter painter(&halves);
    painter.fillRect(QRect(0, 0, 100, 100), Qt::red);
    // The painter has to let go of the image before the image is saved.
    painter.end();
    m_halves = m_dir.filePath(QStringLiteral("halves.png"));
    QVERIFY(halves.save(m_halves));
}

// Each row must give one flat colour over the entire page, so any stray dot or line of a texture,
// theme or artwork fails it.
void TestDesignedPageRenderer::plainPages_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<uint>("color");

    QTest::newRow("empty design page is ivory") << QStringLiteral("{}") << 0xFFF8F3E8u;
    QTest::newRow("unknown paper is ivory") << QStringLiteral(R"({"paper":"teal"})") << 0xFFF8F3E8u;
    // The artwork key counts even when its value is empty: it suppresses the texture and the
    // theme, and the sage paper alone remains.
    QTest::newRow("empty artwork hides texture and theme")
        << QStringLiteral(R"({"paper":"sage","artwork":"","texture":"dots","visualTheme":"memorial"})") << 0xFFDFE7D8u;
    QTest::newRow("unknown texture draws nothing")
        << QStringLiteral(R"({"paper":"slate","texture":"felt"})") << 0xFFD8DFE3u;
    // The veil over an artwork that does not load: white at 0.4 · 0.75 over the paper, and
    // no texture in the artwork's place.
    QTest::newRow("missing artwork keeps its veil") << QStringLiteral(
        R"({"artwork":"assets/veyra_book/backgrounds/none.png","artworkSoften":0.4,"texture":"dots"})")
                                                    << blend(0xFFF8F3E8, 0xFFFFFFFF, 0.3);
    // The veil is softening · 0.75 · opacity, here 1 · 0.75 · 0.5 = 0.375.
    QTest::newRow("missing artwork veil at half opacity")
        << QStringLiteral(R"({"paper":"midnight","artwork":"none.png","artworkSoften":1,"artworkOpacity":0.5})")
        << blend(0xFF17283C, 0xFFFFFFFF, 0.375);
    // A softening of 3 would give 2.25 unlimited; held at 1 it gives the strongest veil, 0.75.
    QTest::newRow("softening is limited to 1")
        << QStringLiteral(R"({"paper":"midnight","artwork":"none.png","artworkSoften":3})")
        << blend(0xFF17283C, 0xFFFFFFFF, 0.75);
}

void TestDesignedPageRenderer::plainPages()
{
    QFETCH(QString, design);
    QFETCH(uint, color);
    const QImage page = renderDesignedPage(parsed(design), QSize(120, 96));
    // The tolerance of 1 leaves room for rounding in the blending.
    const QString other = firstOther(page, color, 1);
    QVERIFY2(other.isEmpty(), qPrintable(other));
}

// Renders the dots over a white page through the options and compares each pixel with the texture
// painted by itself and blended by hand. The design also names midnight paper, which would darken
// the whole page if it were filled.
void TestDesignedPageRenderer::textureOverAnotherPageAt18Percent()
{
    const QSize size(100, 50);
    const QImage over = renderDesignedPage(parsed(R"({"texture":"dots","paper":"midnight"})"), size, overPage())
                            .convertToFormat(QImage::Format_ARGB32);
    // The dots at full strength over the same white page, blended at 18 %.
    QImage full(size, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::white);
    QPainter painter(&full);
    // Painted at the same size as the rendered page, so that the dots of both pictures fall on the
    // same pixels.
    paintPaperTexture(painter, QStringLiteral("dots"), QSizeF(size));
    painter.end();
    full = full.convertToFormat(QImage::Format_ARGB32);
    int dotted = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb expected = blend(0xFFFFFFFF, full.pixel(x, y), 0.18);
            QVERIFY2(near(over.pixel(x, y), expected, 1),
                     qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(over.pixel(x, y), 8, 16)));
            dotted += full.pixel(x, y) != 0xFFFFFFFF;
        }
    }
    // Without this the comparison would also pass if the texture had painted nothing in either
    // picture.
    QVERIFY(dotted > 0);
    // No paper fill: between the dots the underlying page shows.
    QCOMPARE(over.pixel(50, 40), 0xFFFFFFFFu);
}

// The underlying page is black, so a paper fill, which is light for most papers, or a white veil
// shows up at once.
void TestDesignedPageRenderer::overAnotherPage_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<uint>("color"); // over a black page

    // On a page of another kind the paper colour is ignored, and the page's own content stays
    // visible.
    QTest::newRow("no paper fill") << QStringLiteral(R"({"paper":"rose"})") << 0xFF000000u;
    QTest::newRow("plain texture draws nothing") << QStringLiteral(R"({"texture":"plain"})") << 0xFF000000u;
    // 0.4 · 0.75 = 0.3 of white is laid over the page. As on a design page, the texture does not
    // step in for the artwork that failed to load.
    QTest::newRow("missing artwork keeps its veil over the page")
        << QStringLiteral(R"({"artwork":"none.png","artworkSoften":0.4,"texture":"dots"})")
        << blend(0xFF000000, 0xFFFFFFFF, 0.3);
}

void TestDesignedPageRenderer::overAnotherPage()
{
    QFETCH(QString, design);
    QFETCH(uint, color);
    const QImage page = renderDesignedPage(parsed(design), QSize(120, 96), overPage(0xFF000000));
    const QString other = firstOther(page, color, 1);
    QVERIFY2(other.isEmpty(), qPrintable(other));
}

// The samples lie a few pixels inside the left edge at x = 50, halfway down the frame or nearly
// so, to measure the colour and width of the line.
void TestDesignedPageRenderer::frames_data()
{
    QTest::addColumn<QString>("border");
    QTest::addColumn<QPoint>("sample"); // inside the box at (50, 50) of a 500 x 400 page
    QTest::addColumn<uint>("color");

    QTest::newRow("gold") << QStringLiteral("gold") << QPoint(52, 100) << 0xFFC29A47u;
    QTest::newRow("wood") << QStringLiteral("wood") << QPoint(54, 100) << 0xFF765039u;
    QTest::newRow("black") << QStringLiteral("black") << QPoint(51, 100) << 0xFF303030u;
    // With the row before it this fixes the width: column 51 is dark and column 52 is already
    // paper, so the line covers 50 and 51.
    QTest::newRow("black is two wide") << QStringLiteral("black") << QPoint(52, 100) << 0xFFF8F3E8u;
    QTest::newRow("none") << QStringLiteral("none") << QPoint(51, 100) << 0xFFF8F3E8u;
    QTest::newRow("polaroid is white") << QStringLiteral("polaroid") << QPoint(55, 100) << 0xFFFFFFFFu;
    QTest::newRow("unknown border") << QStringLiteral("velvet") << QPoint(51, 100) << 0xFFF8F3E8u;
    // The box ends at y = 250, so this point is 2 pixels below it. The colour 0 is no real colour
    // here but tells frames() to run the shadow check.
    QTest::newRow("shadow below the box") << QStringLiteral("shadow") << QPoint(100, 50 + 200 + 2) << 0u;
}

void TestDesignedPageRenderer::frames()
{
    QFETCH(QString, border);
    QFETCH(QPoint, sample);
    QFETCH(uint, color);
    // A text object's frame (its content is transparent) at 50, 50, 150 x 200.
    OrderedJson design = parsed(R"({"items":[{"type":"text","text":"","x":0.1,"y":0.125,"w":0.3,"h":0.5}]})");
    // The border is set on the parsed object, so the rows need to hold just its name.
    design["items"][0]["border"] = border.toStdString();
    const QImage page = renderDesignedPage(design, QSize(500, 400)).convertToFormat(QImage::Format_ARGB32);
    if (color == 0) {
        // A drop shadow darkens the paper just below the box, and not far from it.
        QVERIFY(qGray(page.pixel(sample)) < qGray(0xFFF8F3E8) - 2);
        // 40 pixels further down the paper must be exactly its plain colour, which bounds the
        // reach of the shadow.
        QVERIFY(near(page.pixel(sample + QPoint(0, 40)), 0xFFF8F3E8, 0));
        return;
    }
    QVERIFY2(near(page.pixel(sample), color, 2), qPrintable(QString::number(page.pixel(sample), 16)));
}

// To cover 200 x 100 the square picture is drawn at 200 x 200 and centred at y = (100 - 200) / 2 =
// -50. Zoom multiplies that size, and the crop values shift it by fractions of the area's width
// and height.
void TestDesignedPageRenderer::cropShift_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("cropX");
    QTest::addColumn<double>("cropY");
    QTest::addColumn<QRectF>("expected"); // a 100 x 100 picture in an area of 200 x 100

    QTest::newRow("cover, centred") << 1.0 << 0.0 << 0.0 << QRectF(0, -50, 200, 200);
    // The picture overflows by 50 above and below, yet cropY 0.9 does not move it: the room for a
    // shift comes from the zoom, and at zoom 1 there is none.
    QTest::newRow("zoom below 1 draws as 1, no shift") << 0.5 << 0.9 << 0.9 << QRectF(0, -50, 200, 200);
    // At zoom 2 the centred picture starts at x = -100. A shift of 0.9 · 200 = 180 would uncover
    // the left side, so it stops at half the width, 100, and x becomes 0.
    QTest::newRow("zoom 2, cropX 0.9 moves half the width") << 2.0 << 0.9 << 0.0 << QRectF(0, -150, 400, 400);
    // Within the limit the shift is taken as given: -150 - 0.3 · 100 = -180.
    QTest::newRow("zoom 2, cropY -0.3") << 2.0 << 0.0 << -0.3 << QRectF(-100, -180, 400, 400);
    // Zoom 3 allows a full width of movement: the centred x of -200 goes to -400, where the right
    // edge of the picture, at -400 + 600, meets the area's edge at 200.
    QTest::newRow("zoom 3, cropX -1 moves a whole width") << 3.0 << -1.0 << 0.0 << QRectF(-400, -250, 600, 600);
    QTest::newRow("zoom above 3 draws as 3") << 9.0 << 0.0 << 0.0 << QRectF(-200, -250, 600, 600);
}

void TestDesignedPageRenderer::cropShift()
{
    QFETCH(double, zoom);
    QFETCH(double, cropX);
    QFETCH(double, cropY);
    QFETCH(QRectF, expected);
    const QRectF drawn = coverCropRect(QSize(100, 100), QSizeF(200, 100), zoom, cropX, cropY);
    QVERIFY2(std::abs(drawn.x() - expected.x()) < 1e-9 && std::abs(drawn.y() - expected.y()) < 1e-9
                 && std::abs(drawn.width() - expected.width()) < 1e-9
                 && std::abs(drawn.height() - expected.height()) < 1e-9,
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
}

// The photo and the content area are both 200 x 100, so at zoom 1 the sample at three quarters of
// the width falls on the blue half.
void TestDesignedPageRenderer::photoCrop_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<uint>("atThreeQuarters"); // the colour at 3/4 of the content's width
    QTest::addColumn<bool>("placeholder");

    QTest::newRow("whole photo") << QString() << 0xFF0000FFu << false;
    // The picture is drawn 400 wide and moved right by the allowed 100 pixels to x = 0. The area
    // then shows the picture's left 200 pixels, all red.
    QTest::newRow("zoom 2 cropX 0.9 shows the left half")
        << QStringLiteral(R"("cropZoom":2,"cropX":0.9)") << 0xFFFF0000u << false;
    QTest::newRow("zoom 0.5 cropX 0.9 does not move")
        << QStringLiteral(R"("cropZoom":0.5,"cropX":0.9)") << 0xFF0000FFu << false;
    QTest::newRow("missing file shows the placeholder")
        << QStringLiteral(R"("path":"/no/such/photo.png")") << 0xFFF8F3E8u << true;
    QTest::newRow("empty path shows the placeholder") << QStringLiteral(R"("path":"")") << 0xFFF8F3E8u << true;
}

void TestDesignedPageRenderer::photoCrop()
{
    QFETCH(QString, extra);
    QFETCH(uint, atThreeQuarters);
    QFETCH(bool, placeholder);
    // A template region (no inner margin) of 200 x 100 at 100, 100 on a page 500 x 400.
    OrderedJson object = parsed(R"({"type":"photo","templateRegion":true,"x":0.2,"y":0.25,"w":0.4,"h":0.25})");
    object["path"] = m_halves.toStdString();
    // Merged after the path is set, so that the rows with a path of their own replace the valid
    // one.
    if (!extra.isEmpty())
        object.update(parsed(QStringLiteral("{%1}").arg(extra)));
    OrderedJson design = OrderedJson::object();
    design["items"] = OrderedJson::array({object});
    // Each row runs with the renderer's own loading and again with pictures from the shared cache;
    // both must give the same result, including the placeholder for a file that cannot be read.
    for (const bool cached : {false, true}) {
        DesignedPageOptions options;
        if (cached)
            options.photos = DesignPhotoCache::shared().provider();
        const QImage page = renderDesignedPage(design, QSize(500, 400), options).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(near(page.pixel(250, 150), atThreeQuarters, 8), qPrintable(QString::number(page.pixel(250, 150), 16)));
        // The placeholder's icon, in its colour, sits at the content's centre.
        const QString icon = firstOther(page, 0xFFF8F3E8, 40, QRect(185, 135, 30, 30));
        // Only the placeholder rows demand an icon. In the others the photo itself differs from
        // the paper in that area, and both sides are false.
        QCOMPARE(!icon.isEmpty() && placeholder, placeholder);
    }
}

// The focus is a point in fractions of the picture. It is brought to the centre of the area as far
// as the picture's edges allow; a focus of 0.1 gives 100 / 2 - 0.1 · 600 = -10.
void TestDesignedPageRenderer::faceFocusCrop_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("cropY");
    QTest::addColumn<QPointF>("focus");
    QTest::addColumn<QRectF>("expected");
    // A picture 100 x 300 in an area 200 x 100: drawn 200 x 600, overflowing 500 below.
    QTest::newRow("a face near the top comes to the centre")
        << 1.0 << 0.0 << QPointF(0.5, 0.1) << QRectF(0, -10, 200, 600);
    // Centring this focus would put the top at 50 and leave a gap above, so it is held at 0.
    QTest::newRow("a face at the very top stops at the top edge")
        << 1.0 << 0.0 << QPointF(0.5, 0.0) << QRectF(0, 0, 200, 600);
    // Centring gives 50 - 600 = -550; the lowest position that still covers the area is 100 - 600
    // = -500.
    QTest::newRow("a face at the bottom stops at the bottom edge")
        << 1.0 << 0.0 << QPointF(0.5, 1.0) << QRectF(0, -500, 200, 600);
    // The zoomed picture is 1200 high. The focus puts its top at 50 - 0.1 · 1200 = -70, and the
    // shift of -0.3 · 100 takes it on to -100.
    QTest::newRow("the shift moves from the face") << 2.0 << -0.3 << QPointF(0.5, 0.1) << QRectF(-100, -100, 400, 1200);
    // The focus gives 50 - 0.05 · 1200 = -10 and the shift adds 50. The resulting 40 would leave a
    // gap, so the top stays at 0.
    QTest::newRow("a shift past the edge stops at it")
        << 2.0 << 0.5 << QPointF(0.5, 0.05) << QRectF(-100, 0, 400, 1200);
}

void TestDesignedPageRenderer::faceFocusCrop()
{
    QFETCH(double, zoom);
    QFETCH(double, cropY);
    QFETCH(QPointF, focus);
    QFETCH(QRectF, expected);
    const QRectF drawn = coverCropRect(QSize(100, 300), QSizeF(200, 100), zoom, 0, cropY, focus);
    QVERIFY2(std::abs(drawn.x() - expected.x()) < 1e-9 && std::abs(drawn.y() - expected.y()) < 1e-9
                 && std::abs(drawn.width() - expected.width()) < 1e-9
                 && std::abs(drawn.height() - expected.height()) < 1e-9,
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())));
}

void TestDesignedPageRenderer::smallPagesScaleDown_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("a gallery tile") << 150;
    QTest::newRow("a thumbnail") << 80;
    QTest::newRow("half the reference width") << 250;
}

// A page narrower than the width font sizes are measured against shows its texts as a
// scaled-down copy of the large page, not at the 8-pixel floor spread over the page.
void TestDesignedPageRenderer::smallPagesScaleDown()
{
    QFETCH(int, width);
    const OrderedJson design = parsed(
        R"({"paper":"ivory","items":[{"type":"text","text":"Service Member Name","x":0.2,"y":0.3,"w":0.6,"h":0.1,)"
        R"("fontSize":12,"ink":"dark","border":"none"}]})");
    // Measures the horizontal extent of the ink as a fraction of the page width, which makes pages
    // of different sizes comparable.
    const auto inkedWidth = [&](int pageWidth) {
        const QImage page = renderDesignedPage(design, QSize(pageWidth, pageWidth * 4 / 5))
                                .convertToFormat(QImage::Format_ARGB32);
        // The corner pixel lies outside the text box, so it gives the paper colour of this very
        // rendering.
        const QRgb paper = page.pixel(1, 1);
        // These starting values are crossed on purpose: if no ink is found, right stays below left
        // and the result is 0.
        int left = page.width();
        int right = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (!near(page.pixel(x, y), paper, 40)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right < left ? 0.0 : double(right - left + 1) / pageWidth;
    };
    const double large = inkedWidth(1000);
    const double small = inkedWidth(width);
    // Two blank pages would agree perfectly, so the large page must first be shown to have text.
    QVERIFY(large > 0.1);
    // The allowed difference is a fraction of the page: on the 80-pixel thumbnail 0.04 is about 3
    // pixels, room for glyph rounding.
    QVERIFY2(std::abs(small - large) < 0.04,
             qPrintable(QStringLiteral("%1 of the page against %2").arg(small).arg(large)));
}

// Samples are counted from the top left corner of the content area, and photoOpenings() adds its
// position on the page. The left half of the photo is red, so a visible photo on that side reads
// red.
void TestDesignedPageRenderer::photoOpenings_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QPoint>("sample"); // in the content area of 200 x 100
    QTest::addColumn<uint>("color");

    // 0.2 of the 100-pixel height is a cut of 20 pixels along each edge. The point (4, 4), with x
    // + y = 8, is cut away, while (24, 1) in the next row lies beyond the slope.
    QTest::newRow("chamfer cuts the corner")
        << QStringLiteral(R"("photoOpeningShape":"chamfer","cornerCut":0.2)") << QPoint(4, 4) << 0xFFF8F3E8u;
    QTest::newRow("chamfer keeps the edge beyond the cut")
        << QStringLiteral(R"("photoOpeningShape":"chamfer","cornerCut":0.2)") << QPoint(24, 1) << 0xFFFF0000u;
    // At 0.9 this point would be gone; with the cut held at 0.3 · 100 = 30 pixels it is still
    // photo.
    QTest::newRow("corner cut limited to 0.3")
        << QStringLiteral(R"("photoOpeningShape":"chamfer","cornerCut":0.9)") << QPoint(33, 1) << 0xFFFF0000u;
    QTest::newRow("gold overlay line") << QStringLiteral(R"("frameOverlay":true)") << QPoint(3, 50) << 0xFFB68A3Cu;
    QTest::newRow("dark overlay line") << QStringLiteral(R"("frameOverlay":true,"frameOverlayColor":"dark")")
                                       << QPoint(3, 50) << 0xFF4B3527u;
    // The cut of 0 leaves the area's full outline, so the red here shows that the shape's name
    // alone turns the overlay line off.
    QTest::newRow("no overlay on a chamfer")
        << QStringLiteral(R"("frameOverlay":true,"photoOpeningShape":"chamfer","cornerCut":0)") << QPoint(3, 50)
        << 0xFFFF0000u;
    // A half turn brings the red left half to the right, where the sample is taken.
    QTest::newRow("turned half a turn about its centre")
        << QStringLiteral(R"("rotation":180)") << QPoint(150, 50) << 0xFFFF0000u;
}

void TestDesignedPageRenderer::photoOpenings()
{
    QFETCH(QString, extra);
    QFETCH(QPoint, sample);
    QFETCH(uint, color);
    OrderedJson object = parsed(
        QStringLiteral(R"({"type":"photo","templateRegion":true,"x":0.2,"y":0.25,"w":0.4,"h":0.25,%1})").arg(extra));
    object["path"] = m_halves.toStdString();
    OrderedJson design = OrderedJson::object();
    design["items"] = OrderedJson::array({object});
    const QImage page = renderDesignedPage(design, QSize(500, 400)).convertToFormat(QImage::Format_ARGB32);
    const QRgb seen = page.pixel(sample + QPoint(100, 100));
    QVERIFY2(near(seen, color, 6), qPrintable(QString::number(seen, 16)));
}

// The rows give the factors after limiting, so a brightness of 0.1 expects 0.5 and one of 4
// expects 1.5. Softening 0.4 expects a veil of 0.4 · 0.75 = 0.3.
void TestDesignedPageRenderer::artworkLook_data()
{
    QTest::addColumn<QString>("look");
    QTest::addColumn<double>("brightness"); // what the plain artwork's colours are multiplied by
    QTest::addColumn<double>("veil");       // white laid over it at this opacity
    QTest::addColumn<double>("opacity");    // of the image and veil together over the paper

    QTest::newRow("darker") << QStringLiteral(R"("artworkBrightness":0.5)") << 0.5 << 0.0 << 1.0;
    QTest::newRow("darker is limited to 0.5") << QStringLiteral(R"("artworkBrightness":0.1)") << 0.5 << 0.0 << 1.0;
    QTest::newRow("brighter is limited to 1.5") << QStringLiteral(R"("artworkBrightness":4)") << 1.5 << 0.0 << 1.0;
    QTest::newRow("softened") << QStringLiteral(R"("artworkSoften":0.4)") << 1.0 << 0.3 << 1.0;
    QTest::newRow("half opacity") << QStringLiteral(R"("artworkOpacity":0.5)") << 1.0 << 0.0 << 0.5;
    QTest::newRow("softened at half opacity")
        << QStringLiteral(R"("artworkSoften":0.4,"artworkOpacity":0.5)") << 1.0 << 0.3 << 0.5;
    QTest::newRow("hidden") << QStringLiteral(R"("artworkOpacity":0)") << 1.0 << 0.0 << 0.0;
}

void TestDesignedPageRenderer::artworkLook()
{
    QFETCH(QString, look);
    QFETCH(double, brightness);
    QFETCH(double, veil);
    QFETCH(double, opacity);
    const QString artwork = QStringLiteral(R"("paper":"ivory","artwork":"assets/veyra_book/backgrounds/gallery.png")");
    const QSize size(500, 400);
    // The same artwork without adjustments serves as the reference, so the test holds no pixel
    // values of the picture itself.
    const QImage plain = renderDesignedPage(parsed(QStringLiteral("{%1}").arg(artwork)), size)
                             .convertToFormat(QImage::Format_ARGB32);
    // Proves that the artwork was loaded: at least one of the two points must differ from bare
    // paper, or the comparisons below would be made on an empty page.
    QVERIFY(!near(plain.pixel(10, 10), 0xFFF8F3E8, 0) || !near(plain.pixel(250, 200), 0xFFF8F3E8, 0));
    const QImage page = renderDesignedPage(parsed(QStringLiteral("{%1,%2}").arg(artwork, look)), size)
                            .convertToFormat(QImage::Format_ARGB32);
    for (const QPoint &point : {QPoint(10, 10), QPoint(250, 200), QPoint(37, 360), QPoint(480, 120)}) {
        const QRgb base = plain.pixel(point);
        const auto bright = [&](int c) { return std::min(255, static_cast<int>(std::lround(c * brightness))); };
        // The order matters: brightness changes the image, the veil goes over it, and the opacity
        // then mixes both with the paper. For softening 0.4 at half opacity a red value of 165
        // becomes 165 + 90 · 0.3 = 192, then halfway from the paper's 248 to that, 220.
        QRgb expected = qRgb(bright(qRed(base)), bright(qGreen(base)), bright(qBlue(base)));
        expected = blend(expected, 0xFFFFFFFF, veil);
        expected = blend(0xFFF8F3E8, expected, opacity);
        // A tolerance of 2 is allowed because the expected colour is rounded after each of the
        // three steps.
        QVERIFY2(near(page.pixel(point), expected, 2), qPrintable(QStringLiteral("%1,%2: %3 not %4")
                                                                      .arg(point.x())
                                                                      .arg(point.y())
                                                                      .arg(page.pixel(point), 8, 16)
                                                                      .arg(expected, 8, 16)));
    }
}

// A text grows to lines · 1.22 · font pixels + 14 when that exceeds its h. Font pixels are the
// font size · page width / 500, at most 42, and the font size is 22 when the object gives none.
void TestDesignedPageRenderer::itemHeight_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("expected");

    // In a raw string \n stays as two characters; the JSON parser turns it into the line break.
    const QString eightLines = QStringLiteral(R"(1\n2\n3\n4\n5\n6\n7\n8)");
    // 8 lines of 22 px at 1.22 need 214.7 px; the page bottom is 50 px below.
    QTest::newRow("grows no further than the page bottom")
        << QStringLiteral(R"({"type":"text","text":"%1","y":0.9,"h":0.05})").arg(eightLines) << 500.0 << 500.0 << 50.0;
    // The box's own height is 0.15 · 500 = 75, and the four lines need 107.36 + 14 = 121.36.
    QTest::newRow("grows to hold its lines")
        << QStringLiteral(R"({"type":"text","text":"1\n2\n3\n4","y":0.1,"h":0.15})") << 500.0 << 500.0
        << 4 * 1.22 * 22 + 14;
    // Size 10 on a page 1000 wide is drawn at 20 pixels, so the height depends on the page's width
    // and not just on its height.
    QTest::newRow("font size scales with the page width")
        << QStringLiteral(R"({"type":"text","text":"1\n2\n3\n4","fontSize":10})") << 1000.0 << 500.0
        << 4 * 1.22 * 20 + 14;
    // 22 · 2000 / 500 would be 88 pixels, which is cut to 42.
    QTest::newRow("font size limited to 42")
        << QStringLiteral(R"({"type":"text","text":"1\n2\n3\n4","y":0})") << 2000.0 << 800.0 << 4 * 1.22 * 42 + 14;
    QTest::newRow("short text keeps its height")
        << QStringLiteral(R"({"type":"text","text":"A","h":0.2})") << 500.0 << 500.0 << 100.0;
    // Eight lines would need far more than 0.05 · 500 = 25, but a story body wraps and is cut off
    // in its box and so does not grow.
    QTest::newRow("body role keeps its height")
        << QStringLiteral(R"({"type":"text","text":"%1","role":"service_story_body","h":0.05})").arg(eightLines)
        << 500.0 << 500.0 << 25.0;
    QTest::newRow("photo") << QStringLiteral(R"({"type":"photo","h":0.3})") << 500.0 << 400.0 << 120.0;
    // Growth is for objects that say they are text. Without a type the default h of 0.15 applies,
    // 0.15 · 400 = 60, whatever the text.
    QTest::newRow("missing type keeps its height")
        << QStringLiteral(R"({"text":"%1"})").arg(eightLines) << 500.0 << 400.0 << 60.0;
    QTest::newRow("missing h") << QStringLiteral(R"({"type":"photo"})") << 500.0 << 400.0 << 60.0;
}

void TestDesignedPageRenderer::itemHeight()
{
    QFETCH(QString, object);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, expected);
    // The namespace has to be written out, because inside the class the plain name means the test
    // slot itself.
    QVERIFY2(std::abs(page_designs::itemHeight(parsed(object), width, height) - expected) < 1e-6,
             qPrintable(QString::number(page_designs::itemHeight(parsed(object), width, height))));
}

void TestDesignedPageRenderer::textFits()
{
    // A line longer than its box is scaled down onto one line; as a story body it wraps at
    // the box's width and what does not fit is cut off at the box's bottom.
    const QString words = QStringLiteral("These are the words of a line far longer than its narrow box");
    // On the 500 x 500 page the box runs from 100 to 200 across and from 100 to 150 down.
    OrderedJson design = parsed(R"({"items":[{"type":"text","x":0.2,"y":0.2,"w":0.2,"h":0.1,"fontSize":22}]})");
    design["items"][0]["text"] = words.toStdString();
    const QSize size(500, 500);
    const QRect column(0, 0, 500, 500);
    const QImage plain = renderDesignedPage(design, size);
    const auto [plainTop, plainBottom] = inkRows(plain, 0xFFF8F3E8, column);
    QVERIFY(plainTop >= 100);
    // An ink height below the font size of 22 pixels shows that the long text stayed on a single
    // line.
    QVERIFY2(plainBottom - plainTop < 22, qPrintable(QStringLiteral("%1 .. %2").arg(plainTop).arg(plainBottom)));
    // Only the role changes between the two renderings, so the different layout is due to it.
    design["items"][0]["role"] = roles::kServiceStoryBody;
    const QImage body = renderDesignedPage(design, size);
    const auto [bodyTop, bodyBottom] = inkRows(body, 0xFFF8F3E8, column);
    QVERIFY(bodyTop >= 100);
    QVERIFY(bodyBottom < 150); // the box ends at 150
    // More than 35 pixels of ink height needs at least a second line, as one line of 22-pixel type
    // is lower than that.
    QVERIFY2(bodyBottom - bodyTop > 35, qPrintable(QStringLiteral("%1 .. %2").arg(bodyTop).arg(bodyBottom)));
    // Never wider than the box.
    const QString outside = firstOther(body, 0xFFF8F3E8, 24, QRect(201, 90, 299, 100));
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
}

void TestDesignedPageRenderer::bodyTextIsGeorgiaUpright()
{
    // A continuation body draws the calligraphy font as the classic one, upright; an
    // ordinary text does not.
    const auto page = [](const char *style, const char *font) {
        // The style text goes in front of "items" and carries its own trailing comma, so an empty
        // one still leaves valid JSON.
        OrderedJson design = parsed(
            QStringLiteral(R"({%1"items":[{"type":"text","text":"Dear family, a line of words",)"
                           R"("x":0.1,"y":0.3,"w":0.8,"h":0.2,"fontSize":12}]})")
                .arg(QLatin1String(style)));
        design["items"][0]["font"] = font;
        return renderDesignedPage(design, QSize(500, 600));
    };
    const char *continuation = R"("continuationStyle":"military",)";
    // Whole images can be compared here, since both are drawn in the same run with the same fonts.
    QCOMPARE(page(continuation, "calligraphy"), page(continuation, "classic"));
    // Guards against the body ignoring its font altogether: another font must still give another
    // picture.
    QVERIFY(page(continuation, "modern") != page(continuation, "classic"));
    QVERIFY(page("", "calligraphy") != page("", "classic"));
}

// An empty expected text means that the object is not drawn. The rows cover the Air Force portrait
// page, known by its template or its artwork path, the continuation page and an ordinary page.
void TestDesignedPageRenderer::adjustments_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("expected"); // "" when not drawn

    const QString portrait = QStringLiteral(R"({"template":"military_airforce_portrait_signature"})");
    const QString portraitArtwork = QStringLiteral(
        R"({"artwork":"assets/veyra_book/backgrounds/military_airforce_portrait_01.png"})");
    const QString continuation = QStringLiteral(R"({"continuationStyle":"military"})");
    // The spaces around the text do not hide the old heading from the rule.
    QTest::newRow("old heading text is not drawn")
        << portrait << QStringLiteral(R"({"type":"text","text":" Service Story ","y":0.7})") << QString();
    // At y 0.75 the heading rule no longer applies. The font size of 20 also keeps the object
    // clear of the rule that turns small texts without a role into the overview.
    QTest::newRow("old heading text lower down is drawn")
        << portrait << QStringLiteral(R"({"type":"text","text":"Service Story","y":0.75,"fontSize":20})")
        << QStringLiteral(R"({"type":"text","text":"Service Story","y":0.75,"fontSize":20})");
    QTest::newRow("heading role stays")
        << portraitArtwork
        << QStringLiteral(R"({"type":"text","text":"Service Story","y":0.7,"role":"service_story_heading"})")
        << QStringLiteral(R"({"type":"text","text":"Service Story","y":0.7,"role":"service_story_heading"})");
    // The role is renamed and a missing align is filled in with left; the next row shows that an
    // align already set is kept.
    QTest::newRow("story body becomes the overview")
        << portrait << QStringLiteral(R"({"type":"text","role":"service_story_body"})")
        << QStringLiteral(R"({"type":"text","role":"service_overview_body","align":"left"})");
    QTest::newRow("short role-less text becomes the overview")
        << portrait << QStringLiteral(R"({"type":"text","y":0.8,"fontSize":12,"align":"right"})")
        << QStringLiteral(R"({"type":"text","y":0.8,"fontSize":12,"align":"right","role":"service_overview_body"})");
    // With the row before it this places the size limit between 12 and 14.
    QTest::newRow("larger role-less text stays")
        << portrait << QStringLiteral(R"({"type":"text","y":0.8,"fontSize":14})")
        << QStringLiteral(R"({"type":"text","y":0.8,"fontSize":14})");
    QTest::newRow("other pages leave texts alone")
        << QStringLiteral("{}") << QStringLiteral(R"({"type":"text","text":"Service Story","y":0.7})")
        << QStringLiteral(R"({"type":"text","text":"Service Story","y":0.7})");
    // The object's own position, size and font size are all overwritten; the text is kept.
    QTest::newRow("continuation body at its fixed place")
        << continuation
        << QStringLiteral(R"({"type":"text","text":"Hi","x":0.5,"y":0.5,"w":0.1,"h":0.1,"fontSize":30})")
        << QStringLiteral(R"({"type":"text","text":"Hi","x":0.11,"y":0.265,"w":0.78,"h":0.64,"fontSize":12,)"
                          R"("role":"continuation_story_body","align":"left"})");
    // The filler word occurs five times, with spaces, a line break or nothing in between, and the
    // whole text is replaced by the prompt.
    QTest::newRow("continuation filler text")
        << continuation
        << QStringLiteral(
               R"({"type":"text","text":" StoryService StoryService\nStoryServiceStoryService StoryService "})")
        << QStringLiteral(
               R"({"type":"text","text":"Continue the service story here.","role":"continuation_story_body",)"
               R"("align":"left","fontSize":12,"x":0.11,"y":0.265,"w":0.78,"h":0.64})");
    // Four occurrences are not enough for the replacement. The heading role keeps the body's fixed
    // place and font size out of this row, so the object must come back unchanged.
    QTest::newRow("four fillers stay")
        << continuation
        << QStringLiteral(
               R"({"type":"text","text":"StoryService StoryService StoryService StoryService","role":"continuation_story_heading"})")
        << QStringLiteral(
               R"({"type":"text","text":"StoryService StoryService StoryService StoryService","role":"continuation_story_heading"})");
    QTest::newRow("continuation heading keeps its geometry")
        << continuation << QStringLiteral(R"({"type":"text","role":"continuation_story_heading","x":0.3})")
        << QStringLiteral(R"({"type":"text","role":"continuation_story_heading","x":0.3})");
    QTest::newRow("photos are not adjusted") << continuation << QStringLiteral(R"({"type":"photo","x":0.5})")
                                             << QStringLiteral(R"({"type":"photo","x":0.5})");
}

void TestDesignedPageRenderer::adjustments()
{
    QFETCH(QString, design);
    QFETCH(QString, object);
    QFETCH(QString, expected);
    const OrderedJson given = parsed(object);
    const std::optional<OrderedJson> shown = adjustedObject(parsed(design), given);
    // An object that is not to be drawn comes back as an empty optional, which has nothing further
    // to compare.
    QCOMPARE(shown.has_value(), !expected.isEmpty());
    if (!shown)
        return;
    // Compared as sets of keys: the values that are set.
    const OrderedJson want = parsed(expected);
    // Equal sizes together with every wanted key being present mean that there is no surplus key
    // either.
    QCOMPARE(shown->size(), want.size());
    // Both values go through the same dump and parse, so they are compared as Json and not in
    // their ordered form.
    for (auto it = want.begin(); it != want.end(); ++it)
        QVERIFY2(shown->contains(it.key()) && Json::parse(shown->at(it.key()).dump()) == Json::parse(it.value().dump()),
                 qPrintable(QString::fromStdString(it.key()) + QStringLiteral(" in ") + json::compact(*shown)));
}

void TestDesignedPageRenderer::fallbackHeading_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("fallbackShown");

    QTest::newRow("no heading object") << QStringLiteral("[]") << true;
    // This text is one the portrait page does not draw, so it cannot count as the heading and the
    // fallback must still appear.
    QTest::newRow("old heading text is not the heading")
        << QStringLiteral(R"([{"type":"text","text":"Service Story","y":0.1,"h":0.05}])") << true;
    // The role decides, not the wording or the place: another text near the top of the page is
    // enough to suppress the fallback.
    QTest::newRow("a heading object elsewhere") << QStringLiteral(
        R"([{"type":"text","text":"Service Overview","role":"service_story_heading","y":0.1,"h":0.05}])")
                                                << false;
}

void TestDesignedPageRenderer::fallbackHeading()
{
    QFETCH(QString, items);
    QFETCH(bool, fallbackShown);
    // The design names the template but no artwork, so the page is plain ivory and any difference
    // from it is text.
    const OrderedJson design = parsed(
        QStringLiteral(R"({"template":"military_airforce_portrait_signature","items":%1})").arg(items));
    const QSize size(1000, 800);
    const QImage page = renderDesignedPage(design, size);
    // The fallback's box: 0.3 W, 0.666 H, 0.57 W by 0.045 H; ink only inside it.
    const auto [top, bottom] = inkRows(page, 0xFFF8F3E8, QRect(0, 400, 1000, 400));
    // With a heading object of its own, the lower half must be blank and the ink must be found
    // around that object's box, which runs from 0.1 · 800 = 80 to 120.
    if (!fallbackShown) {
        QCOMPARE(top, -1);
        QVERIFY(inkRows(page, 0xFFF8F3E8, QRect(0, 60, 1000, 80)).first >= 0);
        return;
    }
    // 0.666 · 800 is about 533 and 0.045 · 800 = 36. The last 4 pixels are slack for the lower
    // edge.
    QVERIFY2(top >= 533 && bottom <= 533 + 36 + 4, qPrintable(QStringLiteral("%1 .. %2").arg(top).arg(bottom)));
    const QString leftOfBox = firstOther(page, 0xFFF8F3E8, 24, QRect(0, 520, 299, 60));
    QVERIFY2(leftOfBox.isEmpty(), qPrintable(leftOfBox));
}

// The results are -1 for left or top, 0 for centre and 1 for right or bottom.
void TestDesignedPageRenderer::alignment_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");

    QTest::newRow("defaults centre") << QStringLiteral("{}") << 0 << 0;
    QTest::newRow("body roles default left") << QStringLiteral(R"({"role":"continuation_story_body"})") << -1 << 0;
    QTest::newRow("align wins over the role")
        << QStringLiteral(R"({"role":"service_overview_body","align":"right","verticalAlign":"bottom"})") << 1 << 1;
    // An unknown align falls back to the default of the role, which is left for a body, and not to
    // the general default of centre.
    QTest::newRow("unknown values fall back")
        << QStringLiteral(R"({"role":"service_story_body","align":"justify","verticalAlign":"middle"})") << -1 << 0;
    QTest::newRow("left and top") << QStringLiteral(R"({"align":"left","verticalAlign":"top"})") << -1 << -1;
    QTest::newRow("heading role centres") << QStringLiteral(R"({"role":"service_story_heading"})") << 0 << 0;
}

void TestDesignedPageRenderer::alignment()
{
    QFETCH(QString, object);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    QCOMPARE(textAlignment(parsed(object)), horizontal);
    QCOMPARE(verticalBoxAlignment(parsed(object)), vertical);
}

// The aspect is width divided by height. A missing, null or unknown format gives 1.25, the same as
// Landscape 10 × 8.
void TestDesignedPageRenderer::aspect_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<double>("expected");

    QTest::newRow("no format") << QStringLiteral("{}") << 1.25;
    QTest::newRow("null format") << QStringLiteral(R"({"pageFormat":null})") << 1.25;
    QTest::newRow("unknown format") << QStringLiteral(R"({"pageFormat":"A4"})") << 1.25;
    QTest::newRow("landscape") << QStringLiteral(R"({"pageFormat":"Landscape 10 × 8"})") << 1.25;
    QTest::newRow("portrait 8.5 x 11") << QStringLiteral(R"({"pageFormat":"Portrait 8.5 × 11"})") << 8.5 / 11;
    QTest::newRow("portrait 8 x 10") << QStringLiteral(R"({"pageFormat":"Portrait 8 × 10"})") << 0.8;
    QTest::newRow("portrait 6 x 9") << QStringLiteral(R"({"pageFormat":"Portrait 6 × 9"})") << 6.0 / 9;
    QTest::newRow("square") << QStringLiteral(R"({"pageFormat":"Square 12 × 12"})") << 1.0;
}

void TestDesignedPageRenderer::aspect()
{
    QFETCH(QString, design);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, so quotients such as 8.5 / 11 need no
    // tolerance of their own.
    QCOMPARE(designedPageAspect(parsed(design)), expected);
}

void TestDesignedPageRenderer::photoCacheKeepsScaledCopies()
{
    // A cache of its own, not the shared one that photoCrop() has already filled with the same
    // photo.
    DesignPhotoCache cache;
    const QImage first = cache.picture(m_halves, QSize(50, 30));
    QVERIFY(!first.isNull());
    // The copy must cover the requested size on both sides, so that drawing it does not enlarge
    // it.
    QVERIFY(first.width() >= 50 && first.height() >= 30);
    // A similar size is answered from the same copy; a missing file gives nothing.
    QCOMPARE(cache.picture(m_halves, QSize(60, 20)).cacheKey(), first.cacheKey());
    QVERIFY(cache.picture(m_dir.filePath(QStringLiteral("none.png")), QSize(50, 30)).isNull());
    // The bucket is the larger side rounded up to a power of two, up to kLargestBucket. That is
    // why 50 x 30 and 60 x 20 share one copy: both fall in bucket 64.
    QCOMPARE(DesignPhotoCache::sizeBucket(QSize(50, 30)), 64);
    QCOMPARE(DesignPhotoCache::sizeBucket(QSize(100, 30)), 128);
    QCOMPARE(DesignPhotoCache::sizeBucket(QSize(300, 400)), 512);
    QCOMPARE(DesignPhotoCache::sizeBucket(QSize(90000, 10)), DesignPhotoCache::kLargestBucket);
    // A larger size not decoded yet: the last picture of that path stands in meanwhile.
    QObject receiver;
    bool decoded = false;
    // The call returns at once with what the cache has and reports through the callback when the
    // larger copy is ready. The callback writes to a local variable, so this function must not go
    // on to its end before it has run.
    const QImage meanwhile = cache.pictureWithoutWaiting(m_halves, QSize(180, 90), &receiver, [&] { decoded = true; });
    // An equal cache key means the very same image data, so this is the small copy and not a new
    // one.
    QCOMPARE(meanwhile.cacheKey(), first.cacheKey());
    // Waits with the event loop running, which lets the callback be delivered.
    QTRY_VERIFY_WITH_TIMEOUT(decoded, test_waits::limitMs());
    // The same request now finds the larger copy in the cache, so it needs no callback.
    const QImage larger = cache.pictureWithoutWaiting(m_halves, QSize(180, 90), &receiver, {});
    QVERIFY(larger.width() >= 180 && larger.height() >= 90);
    // A file rewritten on disk is decoded again.
    const QString rewritten = m_dir.filePath(QStringLiteral("rewritten.png"));
    QImage green(40, 40, QImage::Format_RGB32);
    green.fill(Qt::green);
    QVERIFY(green.save(rewritten));
    QFile file(rewritten);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Sets the first version's time a minute back. The second save then has a clearly different
    // time even where file times are coarse. The file must be open for this call, and ReadWrite
    // does not empty it.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    // This first read puts the green version into the cache; without it the red one below would
    // not prove that an old entry was replaced.
    QCOMPARE(cache.picture(rewritten, QSize(40, 40)).pixel(20, 20), 0xFF00FF00u);
    green.fill(Qt::red);
    QVERIFY(green.save(rewritten));
    QCOMPARE(cache.picture(rewritten, QSize(40, 40)).pixel(20, 20), 0xFFFF0000u);
}

// Creates the application object before the tests run, which the text drawing needs, and then runs
// the slots of the class.
QTEST_MAIN(TestDesignedPageRenderer)
#include "tst_designed_page_renderer.moc"
