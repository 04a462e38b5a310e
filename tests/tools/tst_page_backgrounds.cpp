// The page backgrounds the application ships: that they are what their SVG sources draw
// (in this repository's renderer and in a standard one), and that the signature artworks
// leave their openings and panels where the designs put photos and text.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QString kBackgrounds = QStringLiteral(KV_BACKGROUNDS_DIR);

QStringList sourceNames()
{
    QStringList names;
    const QFileInfoList files = QDir(kBackgrounds + QStringLiteral("/src"))
                                    .entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files)
        names << file.completeBaseName();
    return names;
}

QImage loadRgb(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The largest difference between the mean colours of two pictures over a grid of blocks: thin
// lines anti-aliased a little differently weigh nothing, a missing shade or shape shows.
double largestBlockDifference(const QImage &a, const QImage &b, int blocks)
{
    double worst = 0;
    for (int by = 0; by < blocks; ++by) {
        for (int bx = 0; bx < blocks; ++bx) {
            const int x0 = a.width() * bx / blocks, x1 = a.width() * (bx + 1) / blocks;
            const int y0 = a.height() * by / blocks, y1 = a.height() * (by + 1) / blocks;
            double sums[2][3] = {};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
                    sums[0][0] += qRed(pa), sums[0][1] += qGreen(pa), sums[0][2] += qBlue(pa);
                    sums[1][0] += qRed(pb), sums[1][1] += qGreen(pb), sums[1][2] += qBlue(pb);
                }
            }
            const double count = double(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sums[0][c] - sums[1][c]) / count);
        }
    }
    return worst;
}

// Where a page box (fractions of the page) falls on the artwork picture, which the renderer
// fits whole into the page and centres.
QRectF onPicture(const QRectF &box, double pageAspect, const QSize &picture)
{
    const double pageW = 1000, pageH = 1000 / pageAspect;
    const double scale = std::min(pageW / picture.width(), pageH / picture.height());
    const double left = (pageW - picture.width() * scale) / 2, top = (pageH - picture.height() * scale) / 2;
    return QRectF((box.x() * pageW - left) / scale, (box.y() * pageH - top) / scale, box.width() * pageW / scale,
                  box.height() * pageH / scale);
}

// Nothing is drawn inside the rectangle: no edge, only paper or a flat opening and the slow
// change of the paper's shade. Returns the first point of an edge, or (-1, -1).
QPoint firstEdgeInside(const QImage &image, const QRect &area)
{
    constexpr int step = 2;
    for (int y = area.top(); y + step <= area.bottom(); ++y) {
        for (int x = area.left(); x + step <= area.right(); ++x) {
            const QRgb here = image.pixel(x, y);
            if (channelDistance(here, image.pixel(x + step, y)) > 10
                || channelDistance(here, image.pixel(x, y + step)) > 10)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

// The share of a ring just outside the rectangle whose colour differs from the opening's.
double bordered(const QImage &image, const QRect &area, QRgb opening, int distance)
{
    const QRect ring = area.adjusted(-distance, -distance, distance, distance);
    int differing = 0, count = 0;
    const auto sample = [&](int x, int y) {
        if (!image.rect().contains(x, y))
            return;
        ++count;
        if (channelDistance(image.pixel(x, y), opening) > 20)
            ++differing;
    };
    for (int x = ring.left(); x <= ring.right(); x += 2) {
        sample(x, ring.top());
        sample(x, ring.bottom());
    }
    for (int y = ring.top(); y <= ring.bottom(); y += 2) {
        sample(ring.left(), y);
        sample(ring.right(), y);
    }
    return count == 0 ? 0.0 : double(differing) / count;
}

} // namespace

class TestPageBackgrounds : public QObject {
    Q_OBJECT

private slots:
    void shippedPicturesAreTheToolsOutput();
    void standardRendererAgrees_data();
    void standardRendererAgrees();
    void boxesFallOnTheArtwork_data();
    void boxesFallOnTheArtwork();
};

void TestPageBackgrounds::shippedPicturesAreTheToolsOutput()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess tool;
    tool.start(QStringLiteral(KV_RENDER_TOOL), {kBackgrounds + QStringLiteral("/src"), out.path()});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 0);
    const QStringList names = sourceNames();
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        const QImage rendered = loadRgb(out.filePath(name + QStringLiteral(".png")));
        const QImage shipped = loadRgb(kBackgrounds + QLatin1Char('/') + name + QStringLiteral(".png"));
        QVERIFY2(!shipped.isNull(), qPrintable(name));
        QCOMPARE(shipped.size(), rendered.size());
        QVERIFY2(largestBlockDifference(shipped, rendered, 16) < 0.5,
                 qPrintable(name + QStringLiteral(".png is stale: render the sources again")));
    }
}

void TestPageBackgrounds::standardRendererAgrees_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : sourceNames())
        QTest::newRow(qPrintable(name)) << name;
}

// A source written outside what Qt's SVG renderer draws (a gradient it flattens, say) gives a
// shipped picture that differs from the drawing its source describes.
void TestPageBackgrounds::standardRendererAgrees()
{
    QFETCH(QString, name);
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty())
        QSKIP("rsvg-convert is not installed (Debian package librsvg2-bin): no standard renderer to compare with");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString target = out.filePath(name + QStringLiteral(".png"));
    QProcess process;
    process.start(rsvg, {QStringLiteral("-o"), target,
                         kBackgrounds + QStringLiteral("/src/") + name + QStringLiteral(".svg")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QImage standard = loadRgb(target);
    const QImage shipped = loadRgb(kBackgrounds + QLatin1Char('/') + name + QStringLiteral(".png"));
    QCOMPARE(shipped.size(), standard.size());
    const double difference = largestBlockDifference(shipped, standard, 8);
    QVERIFY2(difference < 2.5, qPrintable(QStringLiteral("block colours differ by %1 levels").arg(difference)));
}

void TestPageBackgrounds::boxesFallOnTheArtwork_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<double>("pageAspect");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<bool>("opening");

    // A design without a page format is laid out on a 10 × 8 page; the Air Force designs of
    // the gallery are laid out on 8.5 × 11.
    const double landscape = 1.25, portrait = 8.5 / 11;
    const QList<QRectF> signatureTexts = {{0.27, 0.292, 0.61, 0.047},
                                          {0.31, 0.342, 0.53, 0.029},
                                          {0.26, 0.775, 0.64, 0.038},
                                          {0.26, 0.835, 0.64, 0.05}};
    const QList<QRectF> signaturePhotos = {{0.225, 0.51, 0.345, 0.245}, {0.605, 0.51, 0.335, 0.245}};
    for (const char *branch : {"", "_army", "_navy", "_marines", "_coastguard", "_spaceforce"}) {
        const QString picture = QStringLiteral("military%1_signature_01").arg(QLatin1String(branch));
        for (int i = 0; i < signaturePhotos.size(); ++i)
            QTest::addRow("%s photo %d", qPrintable(picture), i + 1)
                << picture << landscape << signaturePhotos[i] << true;
        for (int i = 0; i < signatureTexts.size(); ++i)
            QTest::addRow("%s text %d", qPrintable(picture), i + 1)
                << picture << landscape << signatureTexts[i] << false;
    }
    const QString airforce = QStringLiteral("military_airforce_signature_01");
    const QList<QRectF> airforceBoxes = {{0.25, 0.54, 0.315, 0.22},  {0.615, 0.54, 0.315, 0.22},
                                         {0.27, 0.365, 0.62, 0.045}, {0.31, 0.405, 0.54, 0.026},
                                         {0.26, 0.815, 0.65, 0.032}, {0.26, 0.865, 0.65, 0.045}};
    for (int i = 0; i < airforceBoxes.size(); ++i)
        QTest::addRow("%s box %d", qPrintable(airforce), i + 1) << airforce << portrait << airforceBoxes[i] << (i < 2);
    // The gallery shows that design on 8.5 × 11 with its text lines where the starter put them.
    for (int i = 0; i < signatureTexts.size(); ++i)
        QTest::addRow("%s gallery text %d", qPrintable(airforce), i + 1)
            << airforce << portrait << signatureTexts[i] << false;
    const QString airforcePortrait = QStringLiteral("military_airforce_portrait_01");
    const QList<QRectF> portraitBoxes = {{0.213, 0.388, 0.323, 0.27}, {0.593, 0.388, 0.322, 0.27},
                                         {0.29, 0.075, 0.52, 0.105},  {0.255, 0.255, 0.63, 0.047},
                                         {0.26, 0.308, 0.62, 0.028},  {0.34, 0.681, 0.48, 0.035},
                                         {0.25, 0.72, 0.62, 0.115}};
    for (int i = 0; i < portraitBoxes.size(); ++i)
        QTest::addRow("%s box %d", qPrintable(airforcePortrait), i + 1)
            << airforcePortrait << portrait << portraitBoxes[i] << (i < 2);
    QTest::newRow("service story body") << QStringLiteral("military_airforce_service_story_01") << portrait
                                        << QRectF(0.19, 0.285, 0.69, 0.59) << false;
    // One picture behind two designs: the military record and the wartime paper.
    const QList<QRectF> militaryBoxes = {{0.1, 0.1, 0.8, 0.11},     {0.11, 0.235, 0.78, 0.05},
                                         {0.11, 0.345, 0.52, 0.41}, {0.67, 0.405, 0.25, 0.15},
                                         {0.67, 0.61, 0.25, 0.08},  {0.14, 0.84, 0.72, 0.06},
                                         {0.06, 0.04, 0.88, 0.15},  {0.08, 0.19, 0.84, 0.06},
                                         {0.07, 0.29, 0.86, 0.12},  {0.09, 0.44, 0.43, 0.42},
                                         {0.57, 0.45, 0.35, 0.37}};
    for (int i = 0; i < militaryBoxes.size(); ++i)
        QTest::addRow("military box %d", i + 1) << QStringLiteral("military") << landscape << militaryBoxes[i] << false;
}

// Inside every box nothing of the artwork is drawn; a photo box is the artwork's opening,
// framed right at its edge.
void TestPageBackgrounds::boxesFallOnTheArtwork()
{
    QFETCH(QString, picture);
    QFETCH(double, pageAspect);
    QFETCH(QRectF, box);
    QFETCH(bool, opening);
    const QImage image = loadRgb(kBackgrounds + QLatin1Char('/') + picture + QStringLiteral(".png"));
    QVERIFY(!image.isNull());
    const QRect area = onPicture(box, pageAspect, image.size()).toAlignedRect();
    QVERIFY2(image.rect().contains(area), "the box lies beyond the artwork");
    const QPoint edge = firstEdgeInside(image, area.adjusted(3, 3, -3, -3));
    QVERIFY2(edge == QPoint(-1, -1),
             qPrintable(QStringLiteral("artwork drawn inside the box at %1, %2").arg(edge.x()).arg(edge.y())));
    if (opening) {
        const QRgb inside = image.pixel(area.center());
        QVERIFY2(bordered(image, area, inside, 6) > 0.9, "no frame around the opening");
    }
}

QTEST_GUILESS_MAIN(TestPageBackgrounds)
#include "tst_page_backgrounds.moc"
