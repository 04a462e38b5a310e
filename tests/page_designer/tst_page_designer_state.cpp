// The page designer's state without widgets: the gesture arithmetic, the object operations
// with the photo slots and the undo, the save and its copy, the zoom and the modes.
#include "page_designs/page_design_document.h"
#include "screens/page_designer/designer_gestures.h"
#include "screens/page_designer/page_designer_state.h"

#include <QTest>

using namespace page_designer;

namespace {

OrderedJson parse(const char *text)
{
    return OrderedJson::parse(text);
}

// The fallback of -99 lies outside the values expected of a present key, so a missing key fails a
// comparison instead of passing as 0. A row can also expect -99 to state that a key was never
// written.
double number(const OrderedJson &object, const char *key)
{
    return page_designs::numberValue(object, key, -99);
}

// Wraps an item list in a small design. It sets neither artwork nor pageFormat, so a test that
// depends on those has to parse its own design.
OrderedJson designWith(const char *items)
{
    OrderedJson design = OrderedJson::object();
    design["paper"] = "ivory";
    design["items"] = OrderedJson::parse(items);
    return design;
}

} // namespace

// Qt Test calls the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once per row. Each run builds its own
// PageDesignerState, so no row inherits a selection, a mode or an undo entry from another.
class TestPageDesignerState : public QObject {
    Q_OBJECT

private slots:
    void gestures_data();
    void gestures();
    void snapAtDragEnd_data();
    void snapAtDragEnd();
    void dragActsOnTheObjectUnderIt();
    void taps_data();
    void taps();
    void addPhotoFillsSlots_data();
    void addPhotoFillsSlots();
    void addTextTwice();
    void undo_data();
    void undo();
    void replacePhoto();
    void save_data();
    void save();
    void saveIsADeepCopy();
    void itemIsACopy();
    void zoomLimits();
    void previewClearsSelection();
    void formatChange_data();
    void formatChange();
    void artworkLooks();
    void pickerFilter_data();
    void pickerFilter();
    void rowLabels();
};

// One gesture step on a page of 500 x 400 pixels.
void TestPageDesignerState::gestures_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("gesture");
    // Distances are in page pixels, while x, y, w and h are stored as fractions of the page. With
    // the page of 500 x 400, 50 pixels across and 40 down are both 0.1.
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<double>("value1");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<double>("value2");

    // The base photo may move as far as x = 1 - 0.4 = 0.6 and y = 1 - 0.3 = 0.7, and may grow to w
    // = 1 - 0.2 = 0.8 and h = 1 - 0.3 = 0.7.
    const QString photo = QStringLiteral(R"({"type":"photo","x":0.2,"y":0.3,"w":0.4,"h":0.3})");
    // 0.2 + 50/500 = 0.3 across and 0.3 - 40/400 = 0.2 down.
    QTest::newRow("move by pixels") << photo << "move" << 50.0 << -40.0 << "x" << 0.3 << "y" << 0.2;
    QTest::newRow("move stops at the left and top edges")
        << photo << "move" << -400.0 << -400.0 << "x" << 0.0 << "y" << 0.0;
    QTest::newRow("move stops at the right and bottom edges")
        << photo << "move" << 900.0 << 900.0 << "x" << 0.6 << "y" << 0.7;
    // The largest allowed x would be 1 - 1.2 = -0.2, which is below 0, so there is no valid range
    // to clamp into. The whole move is dropped: y stays at 0.3 as well, although the height alone
    // would have let it reach 0.4.
    QTest::newRow("move of an object wider than the page")
        << QStringLiteral(R"({"type":"photo","x":0.1,"y":0.3,"w":1.2,"h":0.3})") << "move" << 50.0 << 40.0 << "x" << 0.1
        << "y" << 0.3;
    // An object without w and h is limited as if it were 0.3 wide and 0.2 high, which gives 0.7
    // and 0.8. The drag is two pages across and two and a half down, so the limit decides the
    // result and not the starting place.
    QTest::newRow("move uses the default sizes")
        << QStringLiteral(R"({"type":"text"})") << "move" << 1000.0 << 1000.0 << "x" << 0.7 << "y" << 0.8;
    QTest::newRow("locked object does not move")
        << QStringLiteral(R"({"type":"photo","x":0.2,"y":0.3,"w":0.4,"h":0.3,"locked":true})") << "move" << 50.0 << 40.0
        << "x" << 0.2 << "y" << 0.3;
    QTest::newRow("resize grows") << photo << "resize" << 50.0 << 40.0 << "w" << 0.5 << "h" << 0.4;
    // Both sides stop at 0.08, so an object cannot be shrunk to nothing or turned inside out.
    QTest::newRow("resize keeps the minimum") << photo << "resize" << -900.0 << -900.0 << "w" << 0.08 << "h" << 0.08;
    QTest::newRow("resize stops at the page edge") << photo << "resize" << 900.0 << 900.0 << "w" << 0.8 << "h" << 0.7;
    // At x = 0.95 only 0.05 of the page is left, less than the minimum of 0.08. As with the wide
    // move, both axes are left alone: h stays at 0.3 although it had room to grow to 0.4.
    QTest::newRow("resize with its bound below the minimum")
        << QStringLiteral(R"({"type":"photo","x":0.95,"y":0.3,"w":0.4,"h":0.3})") << "resize" << 50.0 << 40.0 << "w"
        << 0.4 << "h" << 0.3;
    QTest::newRow("locked object does not resize")
        << QStringLiteral(R"({"type":"photo","x":0.2,"y":0.3,"w":0.4,"h":0.3,"locked":true})") << "resize" << 50.0
        << 40.0 << "w" << 0.4 << "h" << 0.3;
    // At zoom 1 the crop offset is held at 0 on both axes. The keys are written all the same; a
    // missing key would read as -99 here.
    QTest::newRow("pan at photo zoom 1 holds the crop")
        << photo << "pan" << 80.0 << 80.0 << "cropX" << 0.0 << "cropY" << 0.0;
    QTest::newRow("pan at photo zoom 3 stays within one")
        << QStringLiteral(R"({"type":"photo","x":0.2,"y":0.3,"w":0.4,"h":0.3,"cropZoom":3})") << "pan" << 9000.0
        << -9000.0 << "cropX" << 1.0 << "cropY" << -1.0;
    // The frame is 0.4 * 500 = 200 pixels wide and 0.3 * 400 = 120 high, so 20 pixels give 0.1 and
    // -12 give -0.1. Measured against the page, the same drag would give 0.04 and -0.03.
    QTest::newRow("pan against the frame's size")
        << QStringLiteral(R"({"type":"photo","x":0.2,"y":0.3,"w":0.4,"h":0.3,"cropZoom":2})") << "pan" << 20.0 << -12.0
        << "cropX" << 0.1 << "cropY" << -0.1;
    // The offset ends at 1.0, the same limit as for zoom 3. The unmoved axis starts from a missing
    // cropY, which counts as 0 and is written as such.
    QTest::newRow("pan of a zoom above three is limited as three")
        << QStringLiteral(R"({"type":"photo","w":0.4,"h":0.3,"cropZoom":7})") << "pan" << 9000.0 << 0.0 << "cropX"
        << 1.0 << "cropY" << 0.0;
    // The crop keys are missing before the drag and must still be missing after it, hence -99: a
    // locked photo does not even get zeros written.
    QTest::newRow("locked photo does not pan")
        << QStringLiteral(R"({"type":"photo","w":0.4,"h":0.3,"cropZoom":3,"locked":true})") << "pan" << 50.0 << 50.0
        << "cropX" << -99.0 << "cropY" << -99.0;
}

void TestPageDesignerState::gestures()
{
    QFETCH(QString, object);
    QFETCH(QString, gesture);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(QString, key1);
    QFETCH(double, value1);
    QFETCH(QString, key2);
    QFETCH(double, value2);
    const OrderedJson before = OrderedJson::parse(object.toStdString());
    const QSizeF page(500, 400);

    // Through the state, as the canvas calls it: a pan is a drag on the selected photo in
    // photo-adjust mode.
    OrderedJson design = OrderedJson::object();
    design["items"] = OrderedJson::array({before});
    PageDesignerState state(design, {}, false, false);
    // The order matters: selecting a row ends photo-adjust mode, so the mode has to be switched on
    // after selectRow. The other gestures run with nothing selected, because they act on the index
    // they are given.
    if (gesture == QLatin1String("pan")) {
        state.selectRow(0);
        state.setAdjustingPhoto(true);
        state.dragObject(0, dx, dy, page);
    } else if (gesture == QLatin1String("move")) {
        state.dragObject(0, dx, dy, page);
    } else {
        state.resizeObject(0, dx, dy, page);
    }
    const OrderedJson after = *state.objectAt(0);
    // The sums are floating point, so 0.2 + 0.1 is not exactly 0.3. A fixed tolerance also works
    // for expected zeros, where a relative one leaves no room. The temporary byte array from
    // toLatin1 lives until the whole expression ends, so the key pointer stays valid during the
    // call.
    QVERIFY(qAbs(number(after, key1.toLatin1().constData()) - value1) < 1e-9);
    QVERIFY(qAbs(number(after, key2.toLatin1().constData()) - value2) < 1e-9);
}

void TestPageDesignerState::snapAtDragEnd_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<bool>("snap");
    QTest::addColumn<bool>("adjusting");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    const QString photo = QStringLiteral(R"({"type":"photo","x":0.213,"y":0.389,"w":0.3,"h":0.3})");
    // The position goes to the nearest multiple of 0.02, up or down: 0.213 is 10.65 steps and
    // becomes 11, or 0.22; 0.389 is 19.45 steps and becomes 19, or 0.38.
    QTest::newRow("photo snaps to the 2% grid") << photo << true << false << 0.22 << 0.38;
    QTest::newRow("no snapping while it is off") << photo << false << false << 0.213 << 0.389;
    // In this mode a drag on the selected photo moves the crop and not the frame, so its end must
    // leave the frame's position alone.
    QTest::newRow("no snapping in photo-adjust mode") << photo << true << true << 0.213 << 0.389;
    QTest::newRow("text ends where it was dropped")
        << QStringLiteral(R"({"type":"text","x":0.213,"y":0.389})") << true << false << 0.213 << 0.389;
    // The lock stops moving, resizing and panning, but the end of a drag does not look at it.
    QTest::newRow("a locked photo still snaps")
        << QStringLiteral(R"({"type":"photo","x":0.213,"y":0.389,"locked":true})") << true << false << 0.22 << 0.38;
}

void TestPageDesignerState::snapAtDragEnd()
{
    QFETCH(QString, object);
    QFETCH(bool, snap);
    QFETCH(bool, adjusting);
    QFETCH(double, x);
    QFETCH(double, y);
    OrderedJson design = OrderedJson::object();
    design["items"] = OrderedJson::array({OrderedJson::parse(object.toStdString())});
    PageDesignerState state(design, {}, false, true);
    state.setSnapToGrid(snap);
    state.selectRow(0);
    state.setAdjustingPhoto(adjusting);
    // No drag comes first. The call works on the stored position, so the rounding is tested apart
    // from the move arithmetic.
    state.endDragObject(0);
    const OrderedJson after = *state.objectAt(0);
    QVERIFY(qAbs(number(after, "x") - x) < 1e-9);
    QVERIFY(qAbs(number(after, "y") - y) < 1e-9);
}

// The index passed to dragObject decides what moves, and the selection only decides whether the
// drag is a pan. Dragging object 0 while 1 is selected therefore moves 0, from 0.1 to 0.1 + 50/500
// = 0.2, and leaves the selection at 1.
void TestPageDesignerState::dragActsOnTheObjectUnderIt()
{
    PageDesignerState state(designWith(R"([{"type":"photo","x":0.1,"y":0.1,"w":0.2,"h":0.2},
                                           {"type":"photo","x":0.5,"y":0.5,"w":0.2,"h":0.2}])"),
                            {}, false, false);
    state.selectRow(1);
    state.dragObject(0, 50, 40, QSizeF(500, 400));
    QCOMPARE(state.selectedIndex(), 1);
    QVERIFY(qAbs(number(*state.objectAt(0), "x") - 0.2) < 1e-9);
    QVERIFY(qAbs(number(*state.objectAt(1), "x") - 0.5) < 1e-9);
    // The selected photo in photo-adjust mode pans; another one under the pointer still moves.
    state.setAdjustingPhoto(true);
    state.dragObject(0, 50, 0, QSizeF(500, 400));
    QVERIFY(qAbs(number(*state.objectAt(0), "x") - 0.3) < 1e-9);
}

void TestPageDesignerState::taps_data()
{
    QTest::addColumn<QStringList>("steps"); // "tap <i>", "double <i>", "row <i>"
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("adjusting");

    QTest::newRow("tap selects") << QStringList{"tap 1"} << 1 << false;
    QTest::newRow("double tap on a photo selects and adjusts") << QStringList{"double 1"} << 1 << true;
    QTest::newRow("second double tap ends adjusting") << QStringList{"double 1", "double 1"} << 1 << false;
    // The selection stays at 1, so a double tap on text does not even select it.
    QTest::newRow("double tap on text does nothing") << QStringList{"tap 1", "double 0"} << 1 << false;
    QTest::newRow("tapping another object ends adjusting") << QStringList{"double 1", "tap 2"} << 2 << false;
    QTest::newRow("tapping the selected photo keeps adjusting") << QStringList{"double 1", "tap 1"} << 1 << true;
    // The row names the photo that is already selected, and the mode still ends. A tap on the same
    // photo in the canvas keeps it, as the row before shows.
    QTest::newRow("a list row ends adjusting") << QStringList{"double 1", "row 1"} << 1 << false;
}

void TestPageDesignerState::taps()
{
    QFETCH(QStringList, steps);
    QFETCH(int, selected);
    QFETCH(bool, adjusting);
    PageDesignerState state(designWith(R"([{"type":"text","text":"A"},{"type":"photo","path":""},{"type":"photo"}])"),
                            {}, false, false);
    for (const QString &step : steps) {
        // The index is what follows the first blank, so "double 1" gives 1.
        const int index = step.section(u' ', 1).toInt();
        if (step.startsWith(QLatin1String("tap")))
            state.tapObject(index);
        else if (step.startsWith(QLatin1String("double")))
            state.doubleTapObject(index);
        else
            state.selectRow(index);
    }
    QCOMPARE(state.selectedIndex(), selected);
    QCOMPARE(state.adjustingPhoto(), adjusting);
}

void TestPageDesignerState::addPhotoFillsSlots_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("target");    // the index that takes the photo
    QTest::addColumn<bool>("appended"); // a new polaroid photo
    QTest::addColumn<int>("count");

    // A slot is a photo with templateRegion set. Index 1 is filled, 2 has an empty path and 3 has
    // no path at all; the last two both count as empty.
    const QString regions = QStringLiteral(
        R"([{"type":"text","text":"T"},
            {"type":"photo","templateRegion":true,"path":"/old.jpg","cropZoom":2,"cropX":0.3,"border":"gold","x":0.05},
            {"type":"photo","templateRegion":true,"path":""},
            {"type":"photo","templateRegion":true}])");
    // A selected slot takes the photo even if it is filled and other slots are still empty.
    QTest::newRow("selected filled slot is replaced") << regions << 1 << 1 << false << 4;
    // The selected slot goes before the first empty one, which would be index 2.
    QTest::newRow("selected empty slot") << regions << 3 << 3 << false << 4;
    QTest::newRow("text selected: first empty slot") << regions << 0 << 2 << false << 4;
    QTest::newRow("nothing selected: first empty slot") << regions << -1 << 2 << false << 4;
    // The new photo goes to the end of the list, so its index is the old count, 2.
    QTest::newRow("no empty slot: a new photo")
        << QStringLiteral(R"([{"type":"text"},{"type":"photo","templateRegion":true,"path":"/a.jpg"}])") << 0 << 2
        << true << 3;
    // An empty path is not enough: without templateRegion the photo is left alone and a second one
    // is added.
    QTest::newRow("plain photos are no slots")
        << QStringLiteral(R"([{"type":"photo","path":""}])") << 0 << 1 << true << 2;
    QTest::newRow("empty page") << QStringLiteral("[]") << -1 << 0 << true << 1;
}

void TestPageDesignerState::addPhotoFillsSlots()
{
    QFETCH(QString, items);
    QFETCH(int, selected);
    QFETCH(int, target);
    QFETCH(bool, appended);
    QFETCH(int, count);
    PageDesignerState state(designWith(items.toUtf8().constData()), {QStringLiteral("/new.jpg")}, false, false);
    state.setSelectedIndex(selected);
    state.setAdjustingPhoto(true);
    // For an appended photo the target lies past the end of the list at this point, so before may
    // be dereferenced only in the branch for slots.
    const auto before = state.objectAt(target);
    state.addPhoto(QStringLiteral("/new.jpg"));
    QCOMPARE(state.itemCount(), count);
    QCOMPARE(state.selectedIndex(), target);
    QVERIFY(state.adjustingPhoto()); // adding leaves photo-adjust mode as it was
    const OrderedJson after = *state.objectAt(target);
    QCOMPARE(page_designs::textValue(after, "path"), QStringLiteral("/new.jpg"));
    if (appended) {
        // Comparing the whole text also fixes the order of the keys and rules out extra ones.
        QCOMPARE(QString::fromStdString(after.dump()),
                 QStringLiteral(R"({"type":"photo","path":"/new.jpg","x":0.15,"y":0.2,"w":0.4,"h":0.42,)"
                                R"("border":"polaroid"})"));
    } else {
        // The old crop belonged to the old picture, so filling a slot resets it. For the filled
        // slot this turns zoom 2 and cropX 0.3 into 1 and 0, and its gold border into none.
        QCOMPARE(number(after, "cropZoom"), 1.0);
        QCOMPARE(number(after, "cropX"), 0.0);
        QCOMPARE(number(after, "cropY"), 0.0);
        QCOMPARE(page_designs::textValue(after, "border"), QStringLiteral("none"));
        // The mark has to survive, or the slot could not take another photo later.
        QVERIFY(after.at("templateRegion").get<bool>());
        QCOMPARE(number(after, "x"), number(*before, "x")); // the slot keeps its place
    }
}

// The design starts without an items list, so the first addText has to create it. Unlike adding a
// photo, adding text ends photo-adjust mode.
void TestPageDesignerState::addTextTwice()
{
    PageDesignerState state(OrderedJson::object(), {}, false, false);
    state.setAdjustingPhoto(true);
    state.addText();
    state.addText();
    QCOMPARE(state.itemCount(), 2);
    QCOMPARE(state.selectedIndex(), 1);
    QVERIFY(!state.adjustingPhoto());
    // The second text gets no offset and lies exactly on the first; only the selection, now at 1,
    // tells them apart.
    QCOMPARE(state.objectAt(0)->dump(), state.objectAt(1)->dump());
    QCOMPARE(QString::fromStdString(state.objectAt(0)->dump()),
             QStringLiteral(R"({"type":"text","text":"Your story here","x":0.22,"y":0.22,"w":0.5,"h":0.16,)"
                            R"("font":"calligraphy","fontSize":24,"ink":"dark","border":"none"})"));
}

void TestPageDesignerState::undo_data()
{
    // "remove <i>", "undo", "add", "keep <n>" (the list cut to n objects, as a new layout does)
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("order"); // texts of the objects afterwards
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("canUndo");

    QTest::newRow("remove the last and undo") << QStringList{"remove 3", "undo"} << "ABCD" << 3 << false;
    // ABCD loses A, then BCD loses C at index 1. One undo puts C back at 1 and gives BCD; A is
    // gone for good, because a new removal replaces the remembered one.
    QTest::newRow("only the second removal comes back")
        << QStringList{"remove 0", "remove 1", "undo"} << "BCD" << 1 << false;
    QTest::newRow("a second undo does nothing") << QStringList{"remove 1", "undo", "undo"} << "ABCD" << 1 << false;
    QTest::newRow("the latest removal comes back at its place")
        << QStringList{"remove 3", "remove 2", "undo"} << "ABC" << 2 << false;
    // D was removed at index 3, but only A is left when it comes back. The index is clamped to the
    // list's size, 1, which gives AD.
    QTest::newRow("the index is clamped to the list's end")
        << QStringList{"remove 3", "keep 1", "undo"} << "AD" << 1 << false;
    // ACD becomes ACDN, then B goes back in at its old index 1 and the later objects shift by one.
    QTest::newRow("added objects move the index") << QStringList{"remove 1", "add", "undo"} << "ABCDN" << 1 << false;
    QTest::newRow("removal keeps the entry") << QStringList{"remove 2"} << "ABD" << -1 << true;
    QTest::newRow("undo with no entry") << QStringList{"undo"} << "ABCD" << -1 << false;
}

void TestPageDesignerState::undo()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, order);
    QFETCH(int, selected);
    QFETCH(bool, canUndo);
    PageDesignerState state(designWith(R"([{"type":"text","text":"A"},{"type":"text","text":"B"},
                                           {"type":"text","text":"C"},{"type":"text","text":"D"}])"),
                            {}, false, false);
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("remove"))) {
            state.setSelectedIndex(step.section(u' ', 1).toInt());
            state.removeSelectedObject();
            // Removal clears the selection, so the object that moves into the gap is not selected
            // by accident.
            QCOMPARE(state.selectedIndex(), -1);
        } else if (step.startsWith(QLatin1String("keep"))) {
            // This changes the list directly through design(), past the state's own operations, so
            // notifyChanged has to be called by hand. The number must not exceed the list's size,
            // or the start of the erased range would lie past its end.
            state.design()["items"].erase(state.design()["items"].begin() + step.section(u' ', 1).toInt(),
                                          state.design()["items"].end());
            state.notifyChanged();
        } else if (step == QLatin1String("add")) {
            state.addText();
            // addText has just selected the new object, so item() returns a copy of it and
            // update() writes the copy back to the same place. The selection is cleared
            // afterwards, so that a selection at the end can only come from the undo.
            auto text = *state.item();
            text["text"] = "N";
            state.update(text);
            state.setSelectedIndex(-1);
        } else {
            state.undoRemoveObject();
        }
    }
    QString texts;
    for (int i = 0; i < state.itemCount(); ++i)
        texts += page_designs::textValue(*state.objectAt(i), "text");
    QCOMPARE(texts, order);
    QCOMPARE(state.selectedIndex(), selected);
    QCOMPARE(state.canUndo(), canUndo);
}

void TestPageDesignerState::replacePhoto()
{
    PageDesignerState state(designWith(R"([{"type":"photo","path":"/a.jpg","x":0.3,"border":"gold","rotation":5,
                                            "cropZoom":2,"cropX":0.4,"cropY":-0.2},{"type":"text"}])"),
                            {QStringLiteral("/b.jpg")}, false, false);
    state.setSelectedIndex(0);
    QVERIFY(state.canReplaceSelected());
    QVERIFY(state.replacePhotoAt(0, QStringLiteral("/b.jpg")));
    // Replacing keeps the place, border and rotation and resets only the crop, whereas filling a
    // template slot also sets the border to none. The reset values are stored as floating point,
    // hence 1.0 and 0.0 in the text.
    QCOMPARE(QString::fromStdString(state.objectAt(0)->dump()),
             QStringLiteral(R"({"type":"photo","path":"/b.jpg","x":0.3,"border":"gold","rotation":5,)"
                            R"("cropZoom":1.0,"cropX":0.0,"cropY":0.0})"));
    // The list changed while the picker was open: the remembered index holds no photo now.
    QVERIFY(!state.replacePhotoAt(1, QStringLiteral("/b.jpg")));
    // The list has two objects, so 5 is past its end; this is refused in the same way as an object
    // that is no photo.
    QVERIFY(!state.replacePhotoAt(5, QStringLiteral("/b.jpg")));
    state.setSelectedIndex(1);
    QVERIFY(!state.canReplaceSelected());
}

void TestPageDesignerState::save_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("status");

    QTest::newRow("neither objects nor artwork")
        << QStringLiteral(R"({"paper":"rose","items":[]})") << false << QString::fromLatin1(kSaveBlocked);
    QTest::newRow("artwork without objects")
        << QStringLiteral(R"({"artwork":"assets/veyra_book/backgrounds/a.png","items":[]})") << true
        << QStringLiteral("Submitting 0 objects | template:  | artwork: assets/veyra_book/backgrounds/a.png");
    QTest::newRow("objects without artwork")
        << QStringLiteral(R"({"template":"heritage","items":[{"type":"text"},{"type":"photo"}]})") << true
        << QStringLiteral("Submitting 2 objects | template: heritage | artwork: ");
    // Here an empty text counts as no artwork, while the question before a format change counts it
    // as artwork.
    QTest::newRow("an empty artwork text is no artwork to save")
        << QStringLiteral(R"({"artwork":"","items":[]})") << false << QString::fromLatin1(kSaveBlocked);
    // The wrong type gets an error status of its own, not the message for an empty page.
    QTest::newRow("items that are no list")
        << QStringLiteral(R"({"items":{"a":1}})") << false << QStringLiteral("SAVE ERROR: items is not a list");
}

void TestPageDesignerState::save()
{
    QFETCH(QString, design);
    QFETCH(bool, accepted);
    QFETCH(QString, status);
    PageDesignerState state(OrderedJson::parse(design.toStdString()), {}, true, false);
    QCOMPARE(state.saveStatus(), QString::fromLatin1(kSaveNotPressed));
    const std::string before = state.design().dump();
    const auto result = state.saveCurrentPage();
    QCOMPARE(result.has_value(), accepted);
    QCOMPARE(state.saveStatus(), status);
    // Refused saves are not counted, whether the page was empty or its items were no list.
    QCOMPARE(state.saveAttempts(), accepted ? 1 : 0);
    // A save must leave the working design as it was, also when it is refused.
    QCOMPARE(state.design().dump(), before);
    if (result) {
        QVERIFY(result->at("items").is_array());
        QCOMPARE(result->dump(), before); // every key of the working design
    }
}

void TestPageDesignerState::saveIsADeepCopy()
{
    const OrderedJson given = parse(R"({"studioName":"Keep","items":[]})");
    PageDesignerState state(given, {}, true, false);
    // No objects and no artwork: the save is refused until addText gives the page something to
    // keep.
    QVERIFY(!state.saveCurrentPage());
    state.addText();
    auto result = state.saveCurrentPage();
    QVERIFY(result);
    QCOMPARE(result->at("items").size(), size_t(1));
    QCOMPARE(result->at("studioName").get<std::string>(), std::string("Keep"));
    // Editing after the save changes neither the result nor the caller's design.
    auto text = *state.item();
    text["text"] = "Edited";
    state.update(text);
    QCOMPARE(result->at("items").at(0).at("text").get<std::string>(), std::string("Your story here"));
    (*result)["items"].clear();
    QCOMPARE(state.itemCount(), 1);
    // The constructor's design is copied too, so the text added to the state never reaches the
    // caller's object.
    QCOMPARE(given.at("items").size(), size_t(0));
    QCOMPARE(state.saveCurrentPage()->at("items").at(0).at("text").get<std::string>(), std::string("Edited"));
}

void TestPageDesignerState::itemIsACopy()
{
    PageDesignerState state(designWith(R"([{"type":"text","text":"A"}])"), {}, false, false);
    QVERIFY(!state.item());
    // The setter takes an index past the list without complaint, so readers have to go through
    // item(), which is then empty. An update in this state must change nothing.
    state.setSelectedIndex(3);
    QVERIFY(!state.item()); // an index past the list is no selection
    state.update(parse(R"({"type":"photo"})"));
    QCOMPARE(page_designs::textValue(*state.objectAt(0), "type"), QStringLiteral("text"));
    state.setSelectedIndex(0);
    auto copy = *state.item();
    copy["text"] = "B";
    // Changing the copy has no effect until update() hands it back, so the object still reads A
    // here.
    QCOMPARE(page_designs::textValue(*state.objectAt(0), "text"), QStringLiteral("A"));
    state.update(copy);
    QCOMPARE(page_designs::textValue(*state.objectAt(0), "text"), QStringLiteral("B"));
}

void TestPageDesignerState::zoomLimits()
{
    PageDesignerState state(OrderedJson::object(), {}, true, true);
    QCOMPARE(state.zoom(), 1.0);
    QVERIFY(!state.canZoomOut());
    // At the lower limit the call does nothing, so a caller need not check canZoomOut first.
    state.zoomOut();
    QCOMPARE(state.zoom(), 1.0);
    state.zoomIn();
    QCOMPARE(state.zoomText(), QStringLiteral("125%"));
    // From 1.25 it takes eleven steps of 0.25 to reach 4.0. Twenty calls run well past that and
    // show that the limit holds. Quarters are exact in binary, so the steps add up without
    // rounding errors.
    for (int i = 0; i < 20; ++i)
        state.zoomIn();
    QCOMPARE(state.zoom(), 4.0);
    QCOMPARE(state.zoomText(), QStringLiteral("400%"));
    QVERIFY(!state.canZoomIn());
    QVERIFY(state.canZoomOut());
    state.zoomOut();
    QCOMPARE(state.zoom(), 3.75);
    state.fitZoom();
    QCOMPARE(state.zoom(), 1.0);
}

void TestPageDesignerState::previewClearsSelection()
{
    PageDesignerState state(designWith(R"([{"type":"text"}])"), {}, false, false);
    state.setSelectedIndex(0);
    state.togglePreview();
    QVERIFY(state.previewMode());
    QCOMPARE(state.selectedIndex(), -1);
    // The selection can be set during the preview as well, so leaving the preview has to clear it
    // again, just as entering it does.
    state.setSelectedIndex(0);
    state.togglePreview();
    QVERIFY(!state.previewMode());
    QCOMPARE(state.selectedIndex(), -1);
    state.setSelectedIndex(0);
    state.toggleDrawingSlot();
    QVERIFY(state.drawingSlot());
    QCOMPARE(state.selectedIndex(), -1);
}

void TestPageDesignerState::formatChange_data()
{
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("shownAfter");

    const QString portrait = QStringLiteral("Portrait 8 × 10");
    QTest::newRow("artwork asks first") << QStringLiteral(R"({"artwork":"assets/a.png"})") << portrait << true
                                        << portrait;
    // What counts is that the key is there, not that it names a picture.
    QTest::newRow("an empty artwork text asks too")
        << QStringLiteral(R"({"artwork":""})") << portrait << true << portrait;
    QTest::newRow("no artwork changes at once")
        << QStringLiteral(R"({"paper":"sage"})") << portrait << false << portrait;
    // A design without pageFormat counts as Landscape 10 × 8, so this choice is no change and asks
    // nothing, even with artwork.
    QTest::newRow("the current format does nothing")
        << QStringLiteral(R"({"artwork":"assets/a.png"})") << QStringLiteral("Landscape 10 × 8") << false
        << QStringLiteral("Landscape 10 × 8");
    // The unknown A4 is treated as the default landscape format. Choosing that format is then no
    // change, and the stored A4 is not overwritten.
    QTest::newRow("an unknown stored format shows the default")
        << QStringLiteral(R"({"pageFormat":"A4"})") << QStringLiteral("Landscape 10 × 8") << false
        << QStringLiteral("A4");
}

void TestPageDesignerState::formatChange()
{
    QFETCH(QString, design);
    QFETCH(QString, format);
    QFETCH(bool, asks);
    QFETCH(QString, shownAfter);
    PageDesignerState state(OrderedJson::parse(design.toStdString()), {}, false, false);
    // The question and the change are separate: changeFormat does not ask and applies the format
    // even where this returns true. The caller has to ask the user in between.
    QCOMPARE(state.formatChangeNeedsConfirmation(format), asks);
    state.changeFormat(format);
    QCOMPARE(page_designs::textValue(state.design(), "pageFormat"), shownAfter);
}

void TestPageDesignerState::artworkLooks()
{
    PageDesignerState state(parse(R"({"artwork":"assets/a.png","artworkBrightness":1.3})"), {}, false, false);
    // This look only sets the opacity to 0. The brightness of 1.3 and the artwork itself stay, so
    // another look can bring the picture back.
    state.applyArtworkLook(ArtworkLook::BackgroundOnly);
    QCOMPARE(number(state.design(), "artworkOpacity"), 0.0);
    QCOMPARE(number(state.design(), "artworkBrightness"), 1.3);
    QVERIFY(page_designs::hasArtwork(state.design()));
    state.applyArtworkLook(ArtworkLook::Subtle);
    // Subtle sets opacity, brightness and softening together, so the earlier brightness of 1.3 is
    // lost and becomes 1.0.
    QCOMPARE(number(state.design(), "artworkOpacity"), 0.55);
    QCOMPARE(number(state.design(), "artworkBrightness"), 1.0);
    QCOMPARE(number(state.design(), "artworkSoften"), 0.25);
    state.applyArtworkLook(ArtworkLook::Original);
    QCOMPARE(number(state.design(), "artworkOpacity"), 1.0);
    QCOMPARE(number(state.design(), "artworkSoften"), 0.0);
    state.removeArtwork();
    QVERIFY(!page_designs::hasArtwork(state.design()));
}

void TestPageDesignerState::pickerFilter_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("empty filter lists all")
        << QString() << QStringList{"/home/Ann/Wedding/IMG_1.jpg", "/home/Ann/Farm/barn.PNG", "C:\\Pics\\x.jpg"};
    QTest::newRow("file names without case") << "IMG" << QStringList{"/home/Ann/Wedding/IMG_1.jpg"};
    QTest::newRow("folder names match") << "wedding" << QStringList{"/home/Ann/Wedding/IMG_1.jpg"};
    QTest::newRow("upper-case query") << "BARN" << QStringList{"/home/Ann/Farm/barn.PNG"};
    // The match is not limited to the folder that holds the file: Ann is one level further up in
    // both paths.
    QTest::newRow("shared folder") << "ann" << QStringList{"/home/Ann/Wedding/IMG_1.jpg", "/home/Ann/Farm/barn.PNG"};
    QTest::newRow("nothing matches") << "zzz" << QStringList{};
}

void TestPageDesignerState::pickerFilter()
{
    QFETCH(QString, query);
    QFETCH(QStringList, listed);
    const QStringList paths = {"/home/Ann/Wedding/IMG_1.jpg", "/home/Ann/Farm/barn.PNG", "C:\\Pics\\x.jpg"};
    QCOMPARE(filteredPhotoPaths(paths, query), listed);
    // A backslash also separates folders, whichever platform the test runs on.
    QCOMPARE(photoFileName(paths.at(2)), QStringLiteral("x.jpg"));
    QCOMPARE(photoFileName(paths.at(1)), QStringLiteral("barn.PNG"));
}

void TestPageDesignerState::rowLabels()
{
    QCOMPARE(objectRowLabel(parse(R"({"type":"text"})"), 0), QStringLiteral("Text"));
    QCOMPARE(objectRowLabel(parse(R"({"type":"text","text":"Hello"})"), 0), QStringLiteral("Hello"));
    // The index counts from 0 and the label from 1, so index 1 reads Photo 2.
    QCOMPARE(objectRowLabel(parse(R"({"type":"photo"})"), 1), QStringLiteral("Photo 2"));
    // An object without a type is labelled as a photo.
    QCOMPARE(objectRowLabel(parse(R"({})"), 2), QStringLiteral("Photo 3"));
}

// This main function creates only a QCoreApplication, so nothing tested here may need widgets,
// pixmaps or fonts. The moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestPageDesignerState)
#include "tst_page_designer_state.moc"
