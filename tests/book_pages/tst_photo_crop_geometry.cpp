// The crop dialog's arithmetic: the frame from the aspect, dragging the focal point, the
// wheel's zoom, the buttons, and which pointer may drag.

#include "book_pages/photo_crop_geometry.h"

#include <QTest>

using collage_layout::VeyraPhotoCrop;

class TstPhotoCropGeometry : public QObject {
    Q_OBJECT

private slots:
    void frameFromAspect_data();
    void frameFromAspect();
    void drag_data();
    void drag();
    void wheelZoom_data();
    void wheelZoom();
    void buttons();
    void pointerDrags_data();
    void pointerDrags();
};

void TstPhotoCropGeometry::frameFromAspect_data()
{
    QTest::addColumn<double>("aspect");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // The frame is fitted into 470 by 350. At 1.35 the width is the limit, and the height is 470 /
    // 1.35 = 348.15.
    QTest::newRow("1.35") << 1.35 << 470.0 << 470 / 1.35;
    QTest::newRow("square") << 1.0 << 350.0 << 350.0;
    // Here the height is the limit: 350 * 0.75 = 262.5.
    QTest::newRow("0.75") << 0.75 << 262.5 << 350.0;
    // The aspect is first held to the range 0.25 to 4: 470 / 4 = 117.5, and in the next row 350 *
    // 0.25 = 87.5.
    QTest::newRow("10 taken as 4") << 10.0 << 470.0 << 117.5;
    QTest::newRow("0.1 taken as 0.25") << 0.1 << 87.5 << 350.0;
}

void TstPhotoCropGeometry::frameFromAspect()
{
    QFETCH(double, aspect);
    QFETCH(double, width);
    QFETCH(double, height);
    const QSizeF frame = photo_crop::frameSize(aspect);
    QCOMPARE(frame.width(), width);
    QVERIFY(qAbs(frame.height() - height) < 1e-9);
    if (aspect == 1.35)
        QCOMPARE(qRound(frame.height() * 10), 3481);
}

void TstPhotoCropGeometry::drag_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("startX");
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // Half the frame's width is one unit of x, and the zoom divides the distance. The focal point
    // goes against the pointer: in a frame 470 wide, 235 / 235 = 1 to the left at zoom 1, and 0.5
    // at zoom 2.
    QTest::newRow("235 right at zoom 1 reaches the left edge") << 1.0 << 0.0 << QPointF(235, 0) << -1.0 << 0.0;
    QTest::newRow("the same drag at zoom 2 goes half as far") << 2.0 << 0.0 << QPointF(235, 0) << -0.5 << 0.0;
    // 1000 / 235 is about 4.26, held to the edge at 1.
    QTest::newRow("further than the frame stops at the edge") << 1.0 << 0.0 << QPointF(-1000, 0) << 1.0 << 0.0;
    // The height has its own scale: the frame in drag() is 310 high, so 77.5 / 155 = 0.5.
    QTest::newRow("down moves the point up") << 1.0 << 0.0 << QPointF(0, 77.5) << 0.0 << -0.5;
    QTest::newRow("from a point already off centre") << 1.0 << 0.5 << QPointF(117.5, 0) << 0.0 << 0.0;
}

void TstPhotoCropGeometry::drag()
{
    QFETCH(double, zoom);
    QFETCH(double, startX);
    QFETCH(QPointF, delta);
    QFETCH(double, x);
    QFETCH(double, y);
    VeyraPhotoCrop crop;
    crop.zoom = zoom;
    crop.x = startX;
    const VeyraPhotoCrop out = photo_crop::dragged(crop, delta, QSizeF(470, 310));
    QVERIFY(qAbs(out.x - x) < 1e-12);
    QVERIFY(qAbs(out.y - y) < 1e-12);
    QCOMPARE(out.zoom, zoom);
}

void TstPhotoCropGeometry::wheelZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("scroll");
    QTest::addColumn<double>("expected");
    // Each unit of scroll takes 0.002 off the zoom, and scrolling up is negative: 1 + 120 * 0.002
    // = 1.24.
    QTest::newRow("scrolling up zooms in") << 1.0 << -120.0 << 1.24;
    QTest::newRow("scrolling down zooms out") << 2.0 << 250.0 << 1.5;
    // 1.1 - 500 * 0.002 would be 0.1, held to 1; the next row would reach 3.9, held to 3.
    QTest::newRow("never below 1") << 1.1 << 500.0 << 1.0;
    QTest::newRow("never above 3") << 2.9 << -500.0 << 3.0;
}

void TstPhotoCropGeometry::wheelZoom()
{
    QFETCH(double, zoom);
    QFETCH(double, scroll);
    QFETCH(double, expected);
    VeyraPhotoCrop crop;
    crop.zoom = zoom;
    QVERIFY(qAbs(photo_crop::wheeled(crop, scroll).zoom - expected) < 1e-12);
}

void TstPhotoCropGeometry::buttons()
{
    VeyraPhotoCrop crop;
    for (int press = 1; press <= 4; ++press) {
        crop = photo_crop::rotated(crop);
        // The turns count 1, 2, 3 and then 0 again, so the fourth press is back at the start.
        QCOMPARE(crop.turns, press & 3);
    }
    // The fields are zoom, x, y, turns and flip. A reset puts back the first three and keeps the
    // turns and the mirroring.
    crop = {2.5, 0.4, -0.3, 3, true};
    const VeyraPhotoCrop fit = photo_crop::fitReset(crop);
    QCOMPARE(fit, (VeyraPhotoCrop{1, 0, 0, 3, true}));
    QCOMPARE(photo_crop::flipped(crop).flip, false);
    QCOMPARE(photo_crop::withZoom(crop, 5).zoom, 3.0);
    QCOMPARE(photo_crop::withX(crop, -2).x, -1.0);
}

void TstPhotoCropGeometry::pointerDrags_data()
{
    QTest::addColumn<bool>("primary");
    QTest::addColumn<int>("movingPointer");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("changes");
    QTest::newRow("primary button drags") << true << 1 << true << true;
    QTest::newRow("secondary button changes nothing") << false << 1 << true << false;
    QTest::newRow("another pointer is ignored") << true << 2 << true << false;
    QTest::newRow("a move without the button ends the drag") << true << 1 << false << false;
}

void TstPhotoCropGeometry::pointerDrags()
{
    QFETCH(bool, primary);
    QFETCH(int, movingPointer);
    QFETCH(bool, held);
    QFETCH(bool, changes);
    photo_crop::CropEditing editing;
    // The frame is set before the press, since a move is measured against it: 47 to the right in a
    // frame 470 wide shifts x by 47 / 235 = 0.2 to the left.
    editing.setFrame(QSizeF(470, 348));
    editing.press(1, primary, QPointF(100, 100));
    QCOMPARE(editing.move(movingPointer, held, QPointF(147, 100)), changes);
    QCOMPARE(editing.crop().x != 0, changes);
    // A move that arrives with the button up ends the drag by itself, without waiting for a
    // release.
    if (!held)
        QVERIFY(!editing.dragging());
    // Releasing ends the drag wherever the pointer is; a new press starts a new one.
    editing.release(1);
    QVERIFY(!editing.dragging());
    QVERIFY(!editing.move(1, true, QPointF(300, 100)));
    // The drag starts afresh at 300, and 47 to the left moves x by 0.2 the other way. After the
    // first row's -0.2 this brings x back to 0, which still counts as a change.
    QVERIFY(editing.press(1, true, QPointF(300, 100)));
    QVERIFY(editing.move(1, true, QPointF(253, 100)));
}

QTEST_GUILESS_MAIN(TstPhotoCropGeometry)
#include "tst_photo_crop_geometry.moc"
