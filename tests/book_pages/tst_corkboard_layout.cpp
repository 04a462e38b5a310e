// The corkboard: the seeded generators and shuffle, the anchor and size tables, the printed
// example of a 465 by 300 board, boards of more than 8 photos and boards too small for
// their prints, the stacking and the cork texture.

#include "book_pages/corkboard_layout.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

using corkboard::CorkboardPhotoSpec;

// Checks that a board's look depends only on its size, the photo ratios and the seed. Seeded
// generators feed a shuffle of anchor points, and each print is then sized, scaled to a height
// limit, placed around its anchor and kept off the edges. Several tests repeat the first steps
// themselves, creating the arrangement generator and shuffling the anchors before anything else is
// drawn, to learn which anchor a photo received. This works only while the layout makes its draws
// in that order.
class TstCorkboardLayout : public QObject {
    Q_OBJECT

private slots:
    void generatorIsDeterministic();
    void shuffleIsAPermutation();
    void tables_data();
    void tables();
    void workedExample();
    void ratioClamps_data();
    void ratioClamps();
    void seededSpecsRepeat();
    void onePhotoUsesTheRowForEight();
    void morePhotosThanAnchors_data();
    void morePhotosThanAnchors();
    void boardTooSmallTakesTheMiddle();
    void stackingIsSeeded();
    void textureIsSeeded();
};

void TstCorkboardLayout::generatorIsDeterministic()
{
    corkboard::SeededRandom a(42);
    corkboard::SeededRandom b(42);
    // Both generators get the same mix of calls, as each call moves the sequence on; an extra draw
    // on one side would put all later values out of step.
    for (int i = 0; i < 100; ++i) {
        const double u = a.uniform();
        QCOMPARE(u, b.uniform());
        // The range is half open: 0 can occur and 1 cannot, so a draw scaled to a list's length
        // stays below that length.
        QVERIFY(u >= 0 && u < 1);
        const int j = a.below(7);
        QCOMPARE(j, b.below(7));
        QVERIFY(j >= 0 && j < 7);
    }
    // The three generators of one seed differ.
    corkboard::SeededRandom arrangement = corkboard::arrangementRandom(5);
    corkboard::SeededRandom stacking = corkboard::stackingRandom(5);
    corkboard::SeededRandom texture = corkboard::textureRandom(5);
    // The first arrangement value is kept in a variable because a second call would return the
    // next number of the sequence.
    const double first = arrangement.uniform();
    QVERIFY(first != stacking.uniform());
    QVERIFY(first != texture.uniform());
    // With seed 0 the stacking and texture generators start exactly like plain ones seeded with
    // these two constants, so a change to either constant shows up here.
    QCOMPARE(corkboard::stackingRandom(0).next(), corkboard::SeededRandom(0x2F31).next());
    QCOMPARE(corkboard::textureRandom(0).next(), corkboard::SeededRandom(0x5A17).next());
}

void TstCorkboardLayout::shuffleIsAPermutation()
{
    QList<int> list{0, 1, 2, 3, 4, 5, 6, 7};
    QSet<QList<int>> orders;
    for (int seed = 0; seed < 40; ++seed) {
        // Each seed starts from the ordered list; shuffling the previous result again would make
        // the orders depend on the loop.
        QList<int> copy = list;
        corkboard::SeededRandom random(seed);
        corkboard::shuffle(copy, random);
        QList<int> sorted = copy;
        std::sort(sorted.begin(), sorted.end());
        // Sorting back to the original list proves that no entry was lost or doubled.
        QCOMPARE(sorted, list);
        orders.insert(copy);
    }
    // Eight entries have 40320 orders, so 40 seeds should hardly ever meet. The bound leaves room
    // for a few repeats but catches a shuffle that ignores its generator.
    QVERIFY(orders.size() > 30);
}

void TstCorkboardLayout::tables_data()
{
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("anchors");
    QTest::addColumn<QPointF>("firstAnchor");
    QTest::addColumn<double>("baseWidth");
    QTest::addColumn<double>("heightLimit");
    // A single photo gets the anchors of the row for eight, but keeps the large print size it
    // shares with two photos.
    QTest::newRow("1") << 1 << 8 << QPointF(0.2, 0.2) << 0.43 << 0.42;
    QTest::newRow("2") << 2 << 2 << QPointF(0.3, 0.3) << 0.43 << 0.42;
    QTest::newRow("3") << 3 << 3 << QPointF(0.28, 0.27) << 0.35 << 0.34;
    QTest::newRow("4") << 4 << 4 << QPointF(0.27, 0.27) << 0.35 << 0.34;
    QTest::newRow("5") << 5 << 5 << QPointF(0.25, 0.23) << 0.29 << 0.34;
    QTest::newRow("6") << 6 << 6 << QPointF(0.23, 0.22) << 0.29 << 0.34;
    QTest::newRow("7") << 7 << 7 << QPointF(0.21, 0.21) << 0.25 << 0.34;
    QTest::newRow("8") << 8 << 8 << QPointF(0.2, 0.2) << 0.25 << 0.34;
    // Beyond eight photos the anchors and sizes stay those of eight; the layout has to reuse
    // anchors.
    QTest::newRow("12") << 12 << 8 << QPointF(0.2, 0.2) << 0.25 << 0.34;
}

void TstCorkboardLayout::tables()
{
    QFETCH(int, photos);
    QFETCH(int, anchors);
    QFETCH(QPointF, firstAnchor);
    QFETCH(double, baseWidth);
    QFETCH(double, heightLimit);
    const QList<QPointF> row = corkboard::anchorRow(photos);
    QCOMPARE(row.size(), anchors);
    QCOMPARE(row.first(), firstAnchor);
    QCOMPARE(corkboard::printSize(photos).baseWidth, baseWidth);
    QCOMPARE(corkboard::printSize(photos).heightLimit, heightLimit);
}

void TstCorkboardLayout::workedExample()
{
    // Two square photos on a board of 465 by 300 (height limit 126), the width draw at its
    // middle: 199.95 by 211.95, scaled once to about 118.87 by 130.87, still above the limit.
    const CorkboardPhotoSpec spec = corkboard::printSpec(QSizeF(465, 300), 2, QPointF(0.3, 0.3), 1.0,
                                                         corkboard::PrintDraws{});
    // The unscaled width is 0.43 * 465 = 199.95, and a square photo's print is 12 pixels taller
    // than wide. Only the width is scaled by 126 / 211.95; the 12 pixels are added again in full,
    // 118.87 + 12, which is why the height ends above the limit.
    QVERIFY(qAbs(spec.width - 199.95 * 126 / 211.95) < 1e-9);
    QVERIFY(qAbs(spec.width - 118.87) < 0.005);
    QVERIFY(qAbs(spec.height - 130.87) < 0.005);
    QVERIFY(spec.height > 126);
    // The anchor is a share of the board and marks the print's centre: 0.3 * 465 = 139.5 and 0.3 *
    // 300 = 90.
    QVERIFY(qAbs(spec.left + spec.width / 2 - 139.5) < 1e-9);
    QVERIFY(qAbs(spec.top + spec.height / 2 - 90) < 1e-9);
    QCOMPARE(spec.rotation, 0.0);
    // The rotation draw spans ±3.5 degrees.
    corkboard::PrintDraws turned;
    // Draws run from 0 to 1 and default to the middle, which gives no turn; 0 is the lower end,
    // -3.5 degrees.
    turned.rotation = 0;
    QVERIFY(qAbs(corkboard::printSpec(QSizeF(465, 300), 2, QPointF(0.3, 0.3), 1.0, turned).rotation + 3.5 * M_PI / 180)
            < 1e-12);
}

void TstCorkboardLayout::ratioClamps_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("clampedTo");
    QTest::newRow("3000 by 1000") << 3.0 << 1.9;
    QTest::newRow("500 by 2000") << 0.25 << 0.55;
    QTest::newRow("in range") << 1.35 << 1.35;
}

void TstCorkboardLayout::ratioClamps()
{
    QFETCH(double, ratio);
    QFETCH(double, clampedTo);
    const QSizeF board(1000, 700);
    // An extreme ratio must give the same print as the limit it is held to: 3.0 behaves as 1.9 and
    // 0.25 as 0.55. The width is compared too, since scaling to the height limit makes it depend
    // on the ratio.
    const CorkboardPhotoSpec a = corkboard::printSpec(board, 3, QPointF(0.5, 0.5), ratio, {});
    const CorkboardPhotoSpec b = corkboard::printSpec(board, 3, QPointF(0.5, 0.5), clampedTo, {});
    QCOMPARE(a.width, b.width);
    QCOMPARE(a.height, b.height);
}

void TstCorkboardLayout::seededSpecsRepeat()
{
    const QList<double> ratios{1.5, 0.75, 1.0, 1.35};
    const QSizeF board(800, 500);
    const QList<CorkboardPhotoSpec> a = corkboard::corkboardSpecs(board, ratios, 0);
    const QList<CorkboardPhotoSpec> b = corkboard::corkboardSpecs(board, ratios, 0);
    QCOMPARE(a.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(a[i].rect(), b[i].rect());
        QCOMPARE(a[i].rotation, b[i].rotation);
        QVERIFY(qAbs(a[i].rotation) <= 3.5 * M_PI / 180);
        // Each print lies 10 pixels inside the board.
        QVERIFY(a[i].left >= 10 - 1e-9 && a[i].left + a[i].width <= 790 + 1e-9);
    }
    const QList<CorkboardPhotoSpec> other = corkboard::corkboardSpecs(board, ratios, 987654);
    bool differs = false;
    // One print with another rectangle is enough, since the flag stays set once it is true.
    for (int i = 0; i < 4; ++i)
        differs = differs || other[i].rect() != a[i].rect();
    QVERIFY(differs);
}

void TstCorkboardLayout::onePhotoUsesTheRowForEight()
{
    const QSizeF board(1000, 800);
    for (const qint64 seed : {0, 1, 77, 2147483647}) {
        const QList<CorkboardPhotoSpec> specs = corkboard::corkboardSpecs(board, {1.35}, seed);
        QCOMPARE(specs.size(), 1);
        QList<QPointF> row = corkboard::anchorRow(8);
        corkboard::SeededRandom random = corkboard::arrangementRandom(seed);
        // This repeats the layout's own first step, so row[0] is the anchor given to the only
        // photo.
        corkboard::shuffle(row, random);
        const QPointF centre = specs[0].rect().center();
        // The centre strays from its anchor by at most 0.035 of the width, 35 pixels here, and the
        // print by at most 25 from its base width, 0.43 * 1000.
        QVERIFY(qAbs(centre.x() - row[0].x() * 1000) <= 35 + 1e-9);
        QVERIFY(qAbs(specs[0].width - 430) <= 25 + 1e-9);
    }
}

void TstCorkboardLayout::morePhotosThanAnchors_data()
{
    QTest::addColumn<int>("photos");
    QTest::newRow("9") << 9;
    QTest::newRow("12") << 12;
    QTest::newRow("40") << 40;
}

void TstCorkboardLayout::morePhotosThanAnchors()
{
    QFETCH(int, photos);
    const QSizeF board(1200, 800);
    const QList<CorkboardPhotoSpec> specs = corkboard::corkboardSpecs(board, QList<double>(photos, 1.35), 3);
    QCOMPARE(specs.size(), photos);
    // The shuffled row of 8 is used again from its start.
    QList<QPointF> row = corkboard::anchorRow(8);
    corkboard::SeededRandom random = corkboard::arrangementRandom(3);
    corkboard::shuffle(row, random);
    for (int i = 0; i < photos; ++i) {
        const QPointF centre = specs[i].rect().center();
        // Photo 8 takes anchor 0 again and photo 39 takes anchor 7. The allowed stray is 0.035 of
        // each side: 42 pixels across and 28 down.
        QVERIFY(qAbs(centre.x() - row[i % 8].x() * 1200) <= 42 + 1e-9);
        // A print may lie further from its anchor when the margin pushes it inwards; its centre is
        // then exactly half its height plus 10 from the upper or lower edge.
        QVERIFY(qAbs(centre.y() - row[i % 8].y() * 800) <= 28 + 1e-9 || centre.y() == specs[i].height / 2 + 10
                || centre.y() == 800 - specs[i].height / 2 - 10);
    }
}

void TstCorkboardLayout::boardTooSmallTakesTheMiddle()
{
    // On a board of 100 by 80 a print is about 70 high: its centre's bounds cross (45 over
    // 35) and it takes their middle, the board's middle.
    for (const qint64 seed : {0, 9, 12345}) {
        const QList<CorkboardPhotoSpec> specs = corkboard::corkboardSpecs(QSizeF(100, 80), {1.0, 0.6}, seed);
        for (const CorkboardPhotoSpec &spec : specs) {
            QVERIFY(spec.height > 60);
            // The bounds are half the height plus 10 from either edge, so they cross once the
            // board is lower than the print plus 20. The seed then has no effect on the vertical
            // place.
            QCOMPARE(spec.top + spec.height / 2, 40.0);
            QVERIFY(std::isfinite(spec.left));
        }
    }
    // Narrower than its print: the middle across as well.
    const CorkboardPhotoSpec spec = corkboard::printSpec(QSizeF(30, 500), 2, QPointF(0.9, 0.5), 1.0, {});
    // The anchor alone would put the centre at 0.9 * 30 = 27; the crossed bounds override it.
    QCOMPARE(spec.left + spec.width / 2, 15.0);
}

void TstCorkboardLayout::stackingIsSeeded()
{
    for (const int n : {1, 2, 8}) {
        const QList<int> order = corkboard::stackingOrder(n, 11);
        QCOMPARE(order, corkboard::stackingOrder(n, 11));
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        QList<int> expected;
        for (int i = 0; i < n; ++i)
            expected.append(i);
        QCOMPARE(sorted, expected);
    }
}

void TstCorkboardLayout::textureIsSeeded()
{
    auto texture = [](qint64 seed) {
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so it must be filled before painting; otherwise
        // two images of the same seed could differ by chance.
        image.fill(QColor::fromRgba(corkboard::kBoardColor));
        QPainter painter(&image);
        corkboard::paintCorkTexture(painter, QRectF(0, 0, 300, 200), seed);
        return image;
    };
    const QImage a = texture(0);
    QCOMPARE(a, texture(0));
    QVERIFY(a != texture(1));
    // Most of the board keeps its colour under the specks.
    int board = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            board += a.pixel(x, y) == corkboard::kBoardColor;
    // Of 60000 pixels more than 45000 must keep the board colour, while the next check requires
    // that at least one speck was drawn.
    QVERIFY(board > a.width() * a.height() * 3 / 4);
    QVERIFY(board < a.width() * a.height());
}

QTEST_MAIN(TstCorkboardLayout)
#include "tst_corkboard_layout.moc"
