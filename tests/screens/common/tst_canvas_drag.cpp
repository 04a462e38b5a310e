// The press, drag and release the pannable canvases share: when a press becomes a drag,
// and what each move of the drag reports.

#include "screens/common/canvas_drag.h"

#include <QList>
#include <QPointF>
#include <QTest>

// Drives CanvasDrag with plain points, so no widget or mouse event is involved.
class TestCanvasDrag : public QObject {
    Q_OBJECT

private slots:
    // Each row presses at `at` with the pan `pan`, moves through `moves` and releases. For
    // every move that counts, `steps` holds the step it reports and `pans` the pan.
    void pressMovesAndRelease_data()
    {
        QTest::addColumn<qreal>("threshold");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<QList<QPointF>>("moves");
        QTest::addColumn<QList<QPointF>>("steps");
        QTest::addColumn<QList<QPointF>>("pans");
        QTest::addColumn<bool>("click");

        const QPointF origin(10, 10);
        QTest::newRow("no move is a click")
            << qreal(4) << origin << QPointF() << QList<QPointF>{} << QList<QPointF>{} << QList<QPointF>{} << true;
        // Distance is the sum of both axes: (12, 11) and (8, 9) each lie 2 + 1 = 3 from the press,
        // under 4.
        QTest::newRow("just under the threshold is a click")
            << qreal(4) << origin << QPointF() << QList<QPointF>{{12, 11}, {8, 9}} << QList<QPointF>{}
            << QList<QPointF>{} << true;
        // 2 + 2 = 4 reaches the threshold, so equality already drags. The straight-line distance,
        // about 2.8, would not.
        QTest::newRow("at the threshold it drags") << qreal(4) << origin << QPointF(100, 50) << QList<QPointF>{{12, 12}}
                                                   << QList<QPointF>{{2, 2}} << QList<QPointF>{{102, 52}} << false;
        // (15, 14) is 5 + 4 = 9 away and (19, 10) is 9 + 0 = 9, both short of 10.
        QTest::newRow("a wider threshold holds longer")
            << qreal(10) << origin << QPointF() << QList<QPointF>{{15, 14}, {19, 10}} << QList<QPointF>{}
            << QList<QPointF>{} << true;
        // The move to (15, 10) is held back at distance 5. The next reaches 10 and reports the
        // whole (10, 0), so the canvas does not lose the first 5.
        QTest::newRow("the first step starts at the press, not at the moves under the threshold")
            << qreal(10) << origin << QPointF() << QList<QPointF>{{15, 10}, {20, 10}} << QList<QPointF>{{10, 0}}
            << QList<QPointF>{{10, 0}} << false;
        // The pan is the starting pan plus the offset from the press: (-5, 5) + (5, 0) = (0, 5),
        // then (-5, 5) + (5, 3) = (0, 8), and last (-5, 5) + (1, 3) = (-4, 8).
        QTest::newRow("steps are since the last move, the pan since the press")
            << qreal(4) << origin << QPointF(-5, 5) << QList<QPointF>{{15, 10}, {15, 13}, {11, 13}}
            << QList<QPointF>{{5, 0}, {0, 3}, {-4, 0}} << QList<QPointF>{{0, 5}, {0, 8}, {-4, 8}} << false;
        // The last point is at distance 0 but is still reported: once begun, a drag no longer
        // consults the threshold.
        QTest::newRow("back to the press after a drag is still a drag")
            << qreal(4) << origin << QPointF() << QList<QPointF>{{20, 10}, {10, 10}}
            << QList<QPointF>{{10, 0}, {-10, 0}} << QList<QPointF>{{10, 0}, {0, 0}} << false;
    }

    void pressMovesAndRelease()
    {
        QFETCH(qreal, threshold);
        QFETCH(QPointF, at);
        QFETCH(QPointF, pan);
        QFETCH(QList<QPointF>, moves);
        QFETCH(QList<QPointF>, steps);
        QFETCH(QList<QPointF>, pans);
        QFETCH(bool, click);

        CanvasDrag drag(threshold);
        drag.press(at, pan);
        QVERIFY(drag.pressed());
        QList<QPointF> reportedSteps;
        QList<QPointF> reportedPans;
        // Advances only on moves that count, so the first reported move must start at the press
        // point.
        QPointF previous = at;
        for (const QPointF &point : std::as_const(moves)) {
            if (const std::optional<CanvasDrag::Move> moved = drag.move(point)) {
                QCOMPARE(moved->to, point);
                QCOMPARE(moved->from, previous);
                previous = point;
                reportedSteps.append(moved->step());
                reportedPans.append(moved->pan);
            }
        }
        QCOMPARE(reportedSteps, steps);
        QCOMPARE(reportedPans, pans);
        QCOMPARE(drag.dragged(), !click);
        // Asking also ends the press, which is why pressed() is checked after it and why it can be
        // asked only once per press.
        QCOMPARE(drag.releaseIsClick(), click);
        QVERIFY(!drag.pressed());
    }

    // Without a press nothing moves and nothing is clicked, also after a finished drag.
    void nothingWithoutAPress()
    {
        CanvasDrag drag;
        QVERIFY(!drag.move({50, 50}));
        QVERIFY(!drag.releaseIsClick());
        drag.press({0, 0});
        QVERIFY(drag.move({20, 0}));
        QVERIFY(!drag.releaseIsClick());
        // The release ended the drag, so even a distant point reports nothing until the next
        // press.
        QVERIFY(!drag.move({40, 0}));
        QVERIFY(!drag.releaseIsClick());
        // A new press starts as a possible click again; the earlier drag leaves no trace, and (1,
        // 1) stays under the default threshold.
        drag.press({0, 0});
        QVERIFY(!drag.move({1, 1}));
        QVERIFY(drag.releaseIsClick());
    }
};

// The class under test needs no application object or event loop.
QTEST_APPLESS_MAIN(TestCanvasDrag)
#include "tst_canvas_drag.moc"
