// The editable corkboard without its widget: moving, resizing and turning prints within
// their limits, restacking, the seed's default places, the resets and what is published.

#include "book_pages/corkboard_editing.h"

#include <QTest>

#include <cmath>

using collage_layout::ManualCollageTransform;
using corkboard_editing::CorkboardEditing;
using corkboard_editing::Placements;

// Checks the corkboard's editing rules as plain numbers, with no widget involved. Free functions
// that take one placement and return a changed one are tested on their own, and then a board
// object holding placements, a selection and a publish callback is driven as a user would drive
// it. Placements are shares of the board, pointer moves are pixels, and the board size connects
// the two. Edits act on the photo last picked by beginDrag, so each scenario selects first, then
// edits, then reads the placements or counts the publishes.
class TstCorkboardEditing : public QObject {
    Q_OBJECT

private slots:
    void moveClamp_data();
    void moveClamp();
    void resizeLimits_data();
    void resizeLimits();
    void restacking();
    void rotationLimitOnTheSeventhPress();
    void firstPublishHoldsEveryPhoto();
    void tapBringsForwardDragDoesNot();
    void resets();
    void editorUpdates();
    void drawingOrder();
};

namespace {

// The unequal sides make 60 pixels across and 40 pixels down the same share, 0.1, so a mix-up of
// the two axes changes the results.
const QSizeF kBoard(600, 400);

// The names end in one digit, so their text order equals the list order. Tests that compare keys()
// with this list rely on that; from 11 photos on, "10" would sort before "2".
QStringList photos(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("/photos/%1.jpg").arg(i));
    return out;
}

// The fields are left, top, width, height and rotation in pixels and radians. Neighbours start 100
// apart but are 120 wide, so they overlap by 20 and stacking matters.
QList<corkboard::CorkboardPhotoSpec> specs(int n)
{
    QList<corkboard::CorkboardPhotoSpec> out;
    for (int i = 0; i < n; ++i)
        out.append({10.0 + 100 * i, 20, 120, 90, 0.01 * i});
    return out;
}

// Centre and size are shares of the board from 0 to 1. The rotation keeps its default, from which
// the rotation test counts its presses.
ManualCollageTransform placement(double cx, double cy, double w, double h, qint64 z = 0)
{
    ManualCollageTransform p;
    p.centerX = cx;
    p.centerY = cy;
    p.width = w;
    p.height = h;
    p.zIndex = z;
    return p;
}

} // namespace

// Qt Test runs this slot first and then moveClamp once for each row; the column names must match
// the names given to QFETCH.
void TstCorkboardEditing::moveClamp_data()
{
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<double>("centerX");
    QTest::addColumn<double>("centerY");
    QTest::newRow("far to the left stops at 0.15") << QPointF(-5000, 0) << 0.15 << 0.5;
    QTest::newRow("far to the right stops at 0.85") << QPointF(5000, 0) << 0.85 << 0.5;
    QTest::newRow("far down stops at 0.8") << QPointF(0, 5000) << 0.5 << 0.8;
    QTest::newRow("a small move follows the pointer") << QPointF(60, -40) << 0.6 << 0.4;
}

void TstCorkboardEditing::moveClamp()
{
    QFETCH(QPointF, delta);
    QFETCH(double, centerX);
    QFETCH(double, centerY);
    // The limits keep the whole print on the board: half of 0.3 gives 0.15 to 0.85 across, and
    // half of 0.4 gives 0.2 to 0.8 down.
    const ManualCollageTransform out = corkboard_editing::moved(placement(0.5, 0.5, 0.3, 0.4), delta, kBoard);
    QVERIFY(qAbs(out.centerX - centerX) < 1e-12);
    QVERIFY(qAbs(out.centerY - centerY) < 1e-12);
}

void TstCorkboardEditing::resizeLimits_data()
{
    QTest::addColumn<QPointF>("delta");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // The width leads: 60 / 600 adds 0.1, so 0.3 grows to 0.4 and the height follows by the same
    // factor. Taken from the height, 60 / 400 would have given 0.45.
    QTest::newRow("keeps the aspect") << QPointF(60, 60) << 0.4 << 0.4;
    QTest::newRow("never narrower than 0.14") << QPointF(-900, -900) << 0.14 << 0.14;
    QTest::newRow("never wider than 0.7") << QPointF(900, 900) << 0.7 << 0.7;
}

void TstCorkboardEditing::resizeLimits()
{
    QFETCH(QPointF, delta);
    QFETCH(double, width);
    QFETCH(double, height);
    const ManualCollageTransform out = corkboard_editing::resized(placement(0.5, 0.5, 0.3, 0.3), delta, kBoard);
    QVERIFY(qAbs(out.width - width) < 1e-12);
    QVERIFY(qAbs(out.height - height) < 1e-12);
    // A wide print reaches the lower height bound before its width bound.
    const ManualCollageTransform wide = corkboard_editing::resized(placement(0.5, 0.5, 0.6, 0.2), {-900, -900}, kBoard);
    // Keeping the aspect at a width of 0.14 would make the height about 0.047, so at this limit
    // the height stays at 0.12 and the aspect is given up.
    QCOMPARE(wide.width, 0.14);
    QCOMPARE(wide.height, 0.12);
}

void TstCorkboardEditing::restacking()
{
    const QStringList paths = photos(4);
    Placements initial;
    for (int i = 0; i < 4; ++i)
        initial.insert(paths[i], placement(0.5, 0.5, 0.3, 0.3, i));
    CorkboardEditing board(paths, 7, initial);
    board.beginDrag(paths[1]);
    board.bringForward();
    // The new number is one above the highest on the board, 3 + 1. A print already on top still
    // goes up, to 5 on the next call, as the others are not renumbered.
    QCOMPARE(board.placements().value(paths[1]).zIndex, qint64(4));
    board.bringForward();
    QCOMPARE(board.placements().value(paths[1]).zIndex, qint64(5));
    board.sendBackward();
    // One below the lowest number, which is 0 here, so stacking numbers can be negative.
    QCOMPARE(board.placements().value(paths[1]).zIndex, qint64(-1));
}

void TstCorkboardEditing::rotationLimitOnTheSeventhPress()
{
    const QStringList paths = photos(2);
    CorkboardEditing board(paths, 7, {{paths[0], placement(0.3, 0.3, 0.3, 0.3)}});
    board.beginDrag(paths[0]);
    // Six presses make 30 degrees, about 0.524 radians. The seventh would make 35 degrees, about
    // 0.611, and is held at 0.6.
    for (int press = 1; press <= 7; ++press) {
        board.rotateSelected(corkboard_editing::kButtonDegrees);
        const double rotation = board.placements().value(paths[0]).rotation;
        if (press < 7)
            QVERIFY(qAbs(rotation - press * 5 * M_PI / 180) < 1e-12);
        else
            QCOMPARE(rotation, 0.6);
    }
    // One drag can swing the print from one limit to the other, and the lower limit mirrors the
    // upper one.
    board.rotateSelectedByDrag(QPointF(-100, 100));
    QCOMPARE(board.placements().value(paths[0]).rotation, -0.6);
    // A photo without a placement is not turned.
    board.beginDrag(paths[1]);
    board.rotateSelected(5);
    QVERIFY(!board.placements().contains(paths[1]));
}

void TstCorkboardEditing::firstPublishHoldsEveryPhoto()
{
    const QStringList paths = photos(3);
    CorkboardEditing board(paths, 11);
    QList<Placements> published;
    board.setPublish([&](const Placements &map) { published.append(map); });
    board.addDefaults(specs(3), kBoard);
    // Filling in default places is not an edit, so nothing is published until the user changes
    // something.
    QVERIFY(published.isEmpty());
    const ManualCollageTransform first = board.placements().value(paths[0]);
    // Pixels become shares through the centre: (10 + 60) / 600 across and (20 + 45) / 400 down.
    // The stacking number is the photo's index.
    QCOMPARE(first.centerX, 70.0 / 600);
    QCOMPARE(first.centerY, 65.0 / 400);
    QCOMPARE(first.width, 0.2);
    QCOMPARE(first.height, 90.0 / 400);
    QCOMPARE(board.placements().value(paths[2]).zIndex, qint64(2));
    QCOMPARE(board.placements().value(paths[2]).rotation, 0.02);

    board.beginDrag(paths[1]);
    board.moveSelected({30, 0}, kBoard);
    QCOMPARE(published.size(), 1);
    // Moving one print publishes the whole map, including the two that still have their default
    // places, so a receiver never gets a partial board.
    QCOMPARE(published[0].keys(), paths);
    QCOMPARE(published[0].value(paths[1]).centerX, board.placements().value(paths[1]).centerX);
}

void TstCorkboardEditing::tapBringsForwardDragDoesNot()
{
    const QStringList paths = photos(3);
    CorkboardEditing board(paths, 11);
    board.addDefaults(specs(3), kBoard);
    board.beginDrag(paths[0]);
    QCOMPARE(board.selected(), std::optional<QString>(paths[0]));
    QCOMPARE(board.placements().value(paths[0]).zIndex, qint64(0));
    // Picking a print up leaves it at 0; the tap lifts it above the highest number, 2, to 3.
    board.tap(paths[0]);
    QCOMPARE(board.placements().value(paths[0]).zIndex, qint64(3));
    QCOMPARE(corkboard_editing::drawingOrder(paths, board.placements()).last(), 0);
}

void TstCorkboardEditing::resets()
{
    const QStringList paths = photos(2);
    CorkboardEditing board(paths, 11);
    int publishes = 0;
    board.setPublish([&](const Placements &) { ++publishes; });
    board.addDefaults(specs(2), kBoard);
    board.beginDrag(paths[1]);
    board.moveSelected({-400, 0}, kBoard);
    board.resetSelected();
    QVERIFY(!board.selected());
    QVERIFY(!board.placements().contains(paths[1]));
    board.addDefaults(specs(2), kBoard);
    // After its own reset the photo has no placement, so the second call gives it a default one
    // again, with its index as stacking number.
    QCOMPARE(board.placements().value(paths[1]).zIndex, qint64(1));
    board.beginDrag(paths[0]);
    board.resetAll();
    QVERIFY(board.placements().isEmpty());
    QVERIFY(!board.selected());
    // The move, the single reset and the full reset publish once each; the two addDefaults calls
    // add nothing.
    QCOMPARE(publishes, 3);
}

void TstCorkboardEditing::editorUpdates()
{
    const QStringList paths = photos(3);
    CorkboardEditing board(paths, 11);
    int publishes = 0;
    board.setPublish([&](const Placements &) { ++publishes; });
    board.addDefaults(specs(3), kBoard);
    board.beginDrag(paths[2]);
    // A photo taken off the page loses its placement at once; the selection stays.
    board.update(paths.mid(0, 2), 11);
    QCOMPARE(board.placements().keys(), paths.mid(0, 2));
    QCOMPARE(board.selected(), std::optional<QString>(paths[2]));
    // The selected photo no longer has a placement, so the turn changes nothing and publishes
    // nothing.
    board.rotateSelected(5);
    QCOMPARE(publishes, 0);
    // A new seed clears every placement and the selection.
    board.update(paths.mid(0, 2), 12);
    QVERIFY(board.placements().isEmpty());
    QVERIFY(!board.selected());
    QCOMPARE(publishes, 0);
}

void TstCorkboardEditing::drawingOrder()
{
    const QStringList paths = photos(4);
    const Placements map{{paths[0], placement(0.5, 0.5, 0.3, 0.3, 2)},
                         {paths[1], placement(0.5, 0.5, 0.3, 0.3, -1)},
                         {paths[2], placement(0.5, 0.5, 0.3, 0.3, 2)},
                         {paths[3], placement(0.5, 0.5, 0.3, 0.3, 0)}};
    // The result lists indices into paths from the bottom up: -1, 0, then the two prints at 2,
    // which keep their list order.
    QCOMPARE(corkboard_editing::drawingOrder(paths, map), (QList<int>{1, 3, 0, 2}));
}

QTEST_GUILESS_MAIN(TstCorkboardEditing)
#include "tst_corkboard_editing.moc"
