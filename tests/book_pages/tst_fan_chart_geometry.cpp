#include "book_pages/fan_chart_geometry.h"

#include <QLineF>
#include <QTest>

#include <cmath>

// The numbers of the ancestry fans: the genealogy view's chart and the book's fan page.
class TestFanChartGeometry : public QObject {
    Q_OBJECT
private slots:
    void fanGeometry()
    {
        namespace g = fan_chart_geometry;
        QCOMPARE(g::ringWidth(1050, 4), 120.75);
        QCOMPARE(g::centreDiscDiameter(120.75), 155.0);
        QCOMPARE(g::centreDiscDiameter(60), 93.0);
        QCOMPARE(g::canvasSide(600, 900), 1050.0);
        QCOMPARE(g::canvasSide(1000, 1200), 1320.0);
        QStringList ring2;
        for (int i = 0; i < 4; ++i)
            ring2.append(g::segmentKey(i, 2));
        QCOMPARE(ring2, (QStringList{"00", "01", "10", "11"}));
        QCOMPARE(g::segmentKey(15, 4), QStringLiteral("1111"));
        // The father's half on the left, the mother's on the right.
        QVERIFY(g::middleAngle(QStringLiteral("0")) < -M_PI / 2);
        QVERIFY(g::middleAngle(QStringLiteral("1")) > -M_PI / 2);
        QCOMPARE(g::middleAngle(QStringLiteral("01")), -M_PI + 1.5 * M_PI / 4);
        // Ring 4 cards: 42 (a box of 56) at 4.3 ring widths.
        QCOMPARE(g::cardSize(4), 42.0);
        const QPointF c(500, 500);
        QCOMPARE(QLineF(c, g::cardCentre(QStringLiteral("0110"), c, 100)).length(), 430.0);
        // Fills alternate within a half and mirror between halves: both parents on panel,
        // then panel, background | background, panel.
        QVERIFY(g::segmentUsesPanel(0, 1) && g::segmentUsesPanel(1, 1));
        QVERIFY(g::segmentUsesPanel(3, 2) && !g::segmentUsesPanel(2, 2) && g::segmentUsesPanel(0, 2));
        // Text twice as wide as its arc: 58 %; fitting text: full size.
        QCOMPARE(g::curvedTextScale(200, 0.5, 200), 0.58);
        QCOMPARE(g::curvedTextScale(90, 0.5, 200), 1.0);
        QCOMPARE(g::curvedTextScale(125, 0.5, 200), 0.8);
        // Characters on the upper half keep their tops outwards and never turn over.
        for (double a : {-M_PI, -3 * M_PI / 4, -M_PI / 2, -M_PI / 4, 0.0})
            QVERIFY(std::abs(g::uprightRotation(a)) <= M_PI / 2 + 1e-9);
        const g::Fit fit = g::fit(800, 600, 1050);
        QCOMPARE(fit.scale, 600.0 / 1050);
        QCOMPARE(fit.pan, QPointF((800 - 600) / 2.0, 0));
    }

    // The book page's fan: centred on the base line 24 above the bottom, its radius the
    // smaller of 0.47 of the width and the height less 34, split into equal rings.
    void bookFan_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<int>("generations");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<double>("radius");
        QTest::newRow("wide: the height limits") << QSizeF(1420, 700) << 4 << QPointF(710, 676) << 666.0;
        QTest::newRow("tall: the width limits") << QSizeF(400, 900) << 5 << QPointF(200, 876) << 188.0;
    }
    void bookFan()
    {
        QFETCH(QSizeF, area);
        QFETCH(int, generations);
        QFETCH(QPointF, centre);
        QFETCH(double, radius);
        namespace g = fan_chart_geometry;
        const g::BookFan fan = g::bookFan(area, generations);
        QVERIFY(!fan.empty);
        QCOMPARE(fan.centre, centre);
        QCOMPARE(fan.outerRadius, radius);
        QCOMPARE(fan.ringWidth, radius / generations);
        QCOMPARE(g::bookFanTextLimit(fan), std::max(1.7 * fan.ringWidth, 42.0));
        const QRectF root = g::bookFanRootBox(fan);
        QCOMPARE(root.center(), centre - QPointF(0, 0.48 * fan.ringWidth));
        QCOMPARE(root.width(), 1.6 * fan.ringWidth);
        // The father's quarter on the left, the mother's on the right, both above the base.
        const QPointF father = g::bookFanLabelPoint(fan, 1, 0);
        const QPointF mother = g::bookFanLabelPoint(fan, 1, 1);
        QVERIFY(father.x() < centre.x() && mother.x() > centre.x());
        QVERIFY(father.y() < centre.y() && mother.y() < centre.y());
        QCOMPARE(QLineF(centre, father).length(), 1.5 * fan.ringWidth);
        // The mother's mother is the rightmost sector of ring 2, the same place the
        // genealogy chart gives key "11".
        QCOMPARE(g::segmentMiddleAngle(3, 2), g::middleAngle(QStringLiteral("11")));
        QVERIFY(g::bookFanLabelPoint(fan, 2, 3).x() > g::bookFanLabelPoint(fan, 2, 2).x());
    }

    void emptyBookFan_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::newRow("no width") << QSizeF(0, 500);
        QTest::newRow("no height") << QSizeF(500, 0);
        QTest::newRow("negative") << QSizeF(-3, 500);
        QTest::newRow("too low for a radius") << QSizeF(500, 30);
    }
    void emptyBookFan()
    {
        QFETCH(QSizeF, area);
        QVERIFY(fan_chart_geometry::bookFan(area, 4).empty);
    }
};

QTEST_GUILESS_MAIN(TestFanChartGeometry)
#include "tst_fan_chart_geometry.moc"
