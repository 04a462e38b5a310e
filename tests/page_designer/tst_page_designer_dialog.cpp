// The page designer's dialog offscreen: which controls each mode shows, the zoom buttons,
// the format confirmation, the artwork looks, the save, the canvas's sizing and a drag on
// it, the photo picker, the gallery at start and the modal entry.
#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_design_document.h"
#include "screens/page_designer/designer_canvas.h"
#include "screens/page_designer/designer_photo_picker.h"
#include "screens/page_designer/designer_side_panel.h"
#include "screens/page_designer/designer_studio_hooks.h"
#include "screens/page_designer/page_designer_dialog.h"
#include "screens/page_designer/page_designer_state.h"
#include "support/page_screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

using namespace page_designer;

namespace {

// Matches the whole text, case included, against a button's caption or its tooltip, so a button
// that shows just an icon can be found by its tooltip. Hidden buttons are returned too; shows()
// and button() filter them out.
QList<QAbstractButton *> buttonsNamed(QWidget *root, const QString &text)
{
    QList<QAbstractButton *> found;
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->text() == text || button->toolTip() == text)
            found << button;
    return found;
}

// True when a button or a label with exactly this text would be visible once root itself is shown.
// isVisibleTo() is used instead of isVisible() because several tests never show the dialog, and
// isVisible() is false for every child of an unshown window.
bool shows(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : buttonsNamed(root, text))
        if (button->isVisibleTo(root))
            return true;
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text && label->isVisibleTo(root))
            return true;
    return false;
}

// Returns the first matching button that is not hidden within root, or nullptr if there is none.
// The tests dereference the result directly, so the named button has to be visible in the mode the
// test has set up.
QAbstractButton *button(QWidget *root, const QString &text)
{
    for (QAbstractButton *found : buttonsNamed(root, text))
        if (found->isVisibleTo(root))
            return found;
    return nullptr;
}

// A design with an artwork path, no objects and no pageFormat key. Tests use it where the presence
// of artwork decides the outcome: the format question, the appearance section and the gallery at
// start.
OrderedJson artworkDesign()
{
    return OrderedJson::parse(R"({"artwork":"assets/veyra_book/backgrounds/a.png","items":[]})");
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once for each row of its
// _data slot. The tests build their own dialogs, so the state that can leak from one to the next
// is the process-wide studio hooks, which cleanup() resets.
class TestPageDesignerDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }
    // Runs after every test row. The hooks installed by the tests capture local variables by
    // reference, so leaving them set would let a later dialog call into a stack frame that is
    // gone.
    void cleanup() { setStudioHooks({}); }
    void controlsByMode_data();
    void controlsByMode();
    void photoButtonsNeedBookPhotos();
    void zoomButtons();
    void formatConfirmation_data();
    void formatConfirmation();
    void backgroundOnlyKeepsThePanel();
    void saveBlockedStaysOpen();
    void typingKeepsTheField();
    void canvasSizing_data();
    void canvasSizing();
    void canvasDragMovesAPhoto();
    void canvasTaps_data();
    void canvasTaps();
    void panModeScrolls();
    void photoPicker();
    void galleryAtStart_data();
    void galleryAtStart();
    void studioButtonsCallTheirHooks_data();
    void studioButtonsCallTheirHooks();
    void frameNudges();
    void slotDrawing_data();
    void slotDrawing();
    void resizeHandle_data();
    void resizeHandle();
    void runPageDesignerReturnsACopy();
    void studioCloseAsksItsPage();
    void outOfRangeNumbers_data();
    void outOfRangeNumbers();
    void largeDesignOpensItsFirstObjects();
};

// The four rows cross studio with preview. The hidden lists matter as much as the shown ones: a
// control that leaks from one mode into another fails there.
void TestPageDesignerDialog::controlsByMode_data()
{
    QTest::addColumn<bool>("studio");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    QTest::newRow("page editor") << false << false << QStringList{"Browse artwork",
                                                                  "Add text",
                                                                  "Add photo",
                                                                  "Preview",
                                                                  "Cancel / Close",
                                                                  "Save book page",
                                                                  "Veyra Book — Page Editor"}
                                 << QStringList{"Draw photo slot", "Load layout",       "Duplicate",  "Save preset",
                                                "Load preset",     "Apply saved slots", "Hand / Pan", "Snap 2%",
                                                "Save draft",      "Publish locally",   "Zoom in",    "Fit"};
    // Preview takes away the editing buttons, and the Preview button itself gives way to Return to
    // editor, while browsing artwork and saving stay available.
    QTest::newRow("page editor in preview")
        << false << true << QStringList{"Browse artwork", "Return to editor", "Save book page"}
        << QStringList{"Add text", "Add photo", "Preview", "Draw photo slot"};
    QTest::newRow("studio") << true << false
                            << QStringList{"Browse artwork",
                                           "Draw photo slot",
                                           "Add text",
                                           "Load layout",
                                           "Apply saved slots",
                                           "Duplicate",
                                           "Save preset",
                                           "Load preset",
                                           "Hand / Pan",
                                           "Zoom out",
                                           "Zoom in",
                                           "Fit",
                                           "Snap 2%",
                                           "Save master alignment",
                                           "Save draft",
                                           "Publish locally",
                                           "VIEW",
                                           "LAYOUT",
                                           "LIBRARY",
                                           "Cancel / Close",
                                           "Template Studio — Master Template"}
                            << QStringList{"Add photo", "Save book page"};
    // Studio preview keeps zooming, panning, presets and both record buttons, and drops what edits
    // the layout: slot drawing, text, snapping and alignment.
    QTest::newRow("studio in preview")
        << true << true
        << QStringList{"Browse artwork", "Duplicate", "Save preset", "Load preset",     "Hand / Pan",
                       "Zoom in",        "Fit",       "Save draft",  "Publish locally", "Return to editor"}
        << QStringList{"Draw photo slot",       "Add text", "Load layout", "Apply saved slots", "Snap 2%",
                       "Save master alignment", "LAYOUT",   "Add photo",   "Save book page"};
}

void TestPageDesignerDialog::controlsByMode()
{
    QFETCH(bool, studio);
    QFETCH(bool, preview);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    // The arguments are the design, the book's photo paths, whether this is a design page, and
    // whether the designer runs as the template studio. With the design page flag false, the
    // gallery does not open by itself.
    PageDesignerDialog dialog(artworkDesign(), {QStringLiteral("/a.jpg")}, false, studio);
    QCOMPARE(dialog.size(), QSize(1050, 740));
    // No events are processed between this click and the checks, so switching to preview has to
    // update the controls within the click itself.
    if (preview)
        button(&dialog, QStringLiteral("Preview"))->click();
    for (const QString &text : shown)
        QVERIFY2(shows(&dialog, text), qPrintable(text));
    for (const QString &text : hidden)
        QVERIFY2(!shows(&dialog, text), qPrintable(text));
    QCOMPARE(dialog.sidePanel()->isVisibleTo(&dialog), !preview);
}

void TestPageDesignerDialog::photoButtonsNeedBookPhotos()
{
    // The design holds a photo object but the book list is empty. The object's own path does not
    // count as a photo to choose from, so both Add photo and Replace photo must be disabled.
    PageDesignerDialog dialog(OrderedJson::parse(R"({"items":[{"type":"photo","path":"/a.jpg"}]})"), {}, false, false);
    QVERIFY(!button(&dialog, QStringLiteral("Add photo"))->isEnabled());
    dialog.state()->selectRow(0);
    // Replace photo belongs to the selected object's controls. Calling rebuild() directly brings
    // them up at once, without waiting for the event loop to refresh the panel.
    dialog.sidePanel()->rebuild();
    QVERIFY(!button(&dialog, QStringLiteral("Replace photo"))->isEnabled());
    PageDesignerDialog withPhotos(OrderedJson::object(), {QStringLiteral("/a.jpg")}, false, false);
    QVERIFY(button(&withPhotos, QStringLiteral("Add photo"))->isEnabled());
}

void TestPageDesignerDialog::zoomButtons()
{
    // The zoom controls are shown in studio mode alone, hence the last argument.
    PageDesignerDialog dialog(OrderedJson::object(), {}, true, true);
    QAbstractButton *out = button(&dialog, QStringLiteral("Zoom out"));
    QAbstractButton *in = button(&dialog, QStringLiteral("Zoom in"));
    auto *zoomText = dialog.findChild<QLabel *>(QStringLiteral("designerZoomText"));
    // 100% is the lower bound of the zoom, so Zoom out starts out disabled and is disabled again
    // after Fit.
    QVERIFY(!out->isEnabled());
    QCOMPARE(zoomText->text(), QStringLiteral("100%"));
    // One click adds 25 points, so twelve clicks take 100% to 100 + 12 × 25 = 400%, the upper
    // bound, where the button disables itself. One click on Zoom out then gives 375%.
    for (int i = 0; i < 12; ++i)
        if (in->isEnabled())
            in->click();
    QCOMPARE(zoomText->text(), QStringLiteral("400%"));
    QVERIFY(!in->isEnabled());
    out->click();
    QCOMPARE(zoomText->text(), QStringLiteral("375%"));
    button(&dialog, QStringLiteral("Fit"))->click();
    QCOMPARE(zoomText->text(), QStringLiteral("100%"));
    QVERIFY(!out->isEnabled());
}

// The asked column counts how often the question is put, and format is the page format the design
// must hold afterwards.
void TestPageDesignerDialog::formatConfirmation_data()
{
    QTest::addColumn<bool>("artwork");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("format");

    const QString portrait = QStringLiteral("Portrait 6 × 9");
    // artworkDesign() stores no pageFormat, yet Landscape 10 × 8 is expected after Cancel: opening
    // the design fills in that default, and declining the change leaves it in place.
    QTest::newRow("artwork, Cancel keeps the design") << true << false << 1 << QStringLiteral("Landscape 10 × 8");
    QTest::newRow("artwork, Change size") << true << true << 1 << portrait;
    QTest::newRow("no artwork, no question") << false << false << 0 << portrait;
}

void TestPageDesignerDialog::formatConfirmation()
{
    QFETCH(bool, artwork);
    QFETCH(bool, answer);
    QFETCH(int, asked);
    QFETCH(QString, format);
    PageDesignerDialog dialog(artwork ? artworkDesign() : OrderedJson::object(), {}, false, false);
    int questions = 0;
    // Replaces the dialog's own question with a counter and a fixed answer, so no modal box stops
    // the test waiting for a user.
    dialog.confirmFormatChange = [&](QWidget *) {
        ++questions;
        return answer;
    };
    // The whole document is kept as text, not just the format, so that a declined change is shown
    // to leave every other field and the key order untouched as well.
    const std::string before = dialog.state()->design().dump();
    dialog.chooseFormat(QStringLiteral("Portrait 6 × 9"));
    QCOMPARE(questions, asked);
    QCOMPARE(page_designs::textValue(dialog.state()->design(), "pageFormat"), format);
    if (artwork && !answer)
        QCOMPARE(dialog.state()->design().dump(), before);
    // The current format asks nothing.
    dialog.chooseFormat(format);
    QCOMPARE(questions, asked);
}

// Separates artwork that is invisible from artwork that is gone. Background only sets the opacity
// to 0 and keeps the appearance section, so the user can bring the artwork back; removing the
// artwork is what takes the section away.
void TestPageDesignerDialog::backgroundOnlyKeepsThePanel()
{
    PageDesignerDialog dialog(artworkDesign(), {}, false, false);
    QVERIFY(shows(&dialog, QStringLiteral("Artwork appearance")));
    button(&dialog, QStringLiteral("Background only"))->click();
    // The side panel refreshes through the event loop after a change to the design, so the labels
    // are checked after the events have run.
    QCoreApplication::processEvents();
    // The fallback of -1 tells a stored 0 from a missing key, which a fallback of 0 would hide.
    QCOMPARE(page_designs::numberValue(dialog.state()->design(), "artworkOpacity", -1), 0.0);
    QVERIFY(shows(&dialog, QStringLiteral("Artwork appearance")));
    QVERIFY(shows(&dialog, QStringLiteral("Remove decorative artwork")));
    QVERIFY(shows(&dialog, QStringLiteral("Opacity: 0%")));
    button(&dialog, QStringLiteral("Remove decorative artwork"))->click();
    QCoreApplication::processEvents();
    QVERIFY(!shows(&dialog, QStringLiteral("Artwork appearance")));
}

// Typing changes the design, and a change to the design refreshes the panel. If that refresh
// replaced the text field, the user would lose cursor and focus after one character, so the test
// follows the identity of the field itself.
void TestPageDesignerDialog::typingKeepsTheField()
{
    PageDesignerDialog dialog(OrderedJson::parse(R"({"items":[{"type":"text"},{"type":"photo"}]})"), {}, false, false);
    QVERIFY(shows(&dialog, QStringLiteral("Text")));
    // The object list names an object without content by its kind. The photo's number is its place
    // in the item list counted from 1, so the photo at index 1 after a text reads Photo 2, not
    // Photo 1.
    QVERIFY(shows(&dialog, QStringLiteral("Photo 2")));
    dialog.state()->selectRow(0);
    dialog.sidePanel()->rebuild();
    auto *field = dialog.findChild<QPlainTextEdit *>(QStringLiteral("designerTextField"));
    QVERIFY(field);
    // A QPointer turns null when the widget is destroyed. It therefore shows whether the refresh
    // kept this very field or built another with the same name.
    QPointer<QPlainTextEdit> kept(field);
    // Inserting text sends the same change signal as typing does, so this runs the path from the
    // field into the design.
    field->insertPlainText(QStringLiteral("New words"));
    QCoreApplication::processEvents();
    QCOMPARE(page_designs::textValue(*dialog.state()->objectAt(0), "text"), QStringLiteral("New words"));
    QVERIFY(kept); // the field that is being typed in stays
    QVERIFY(shows(&dialog, QStringLiteral("New words")));
    // Another selection shows that object's own controls.
    dialog.state()->selectRow(1);
    QCoreApplication::processEvents();
    QVERIFY(!kept);
    QVERIFY(shows(&dialog, QStringLiteral("Selected photo")));
}

// An empty design cannot be saved: the dialog stays open, savedDesign() holds nothing and the
// status gives the reason. After one text is added the same button saves, accepts the dialog and
// closes it. The dialog is shown first because the checks rely on isVisible().
void TestPageDesignerDialog::saveBlockedStaysOpen()
{
    PageDesignerDialog dialog(OrderedJson::object(), {}, false, false);
    dialog.show();
    button(&dialog, QStringLiteral("Save book page"))->click();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.savedDesign());
    QCOMPARE(dialog.state()->saveStatus(), QString::fromLatin1(kSaveBlocked));
    button(&dialog, QStringLiteral("Add text"))->click();
    button(&dialog, QStringLiteral("Save book page"))->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.savedDesign()->at("items").size(), size_t(1));
}

// The page takes the largest size of its aspect ratio (width over height) that fits the available
// area, and that size is then multiplied by the zoom. The scrollable area is, on each axis, the
// larger of the available area and the zoomed frame.
void TestPageDesignerDialog::canvasSizing_data()
{
    QTest::addColumn<QSizeF>("available");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<QSizeF>("scrollable");

    // Height is the limit here: 500 × 1.25 = 625 wide, which fits into 1000.
    QTest::newRow("wide area, landscape page")
        << QSizeF(1000, 500) << 1.25 << 1.0 << QSizeF(625, 500) << QSizeF(1000, 500);
    // Width is the limit here: at full height the page would be 1250 wide, so it takes 500 across
    // and 500 / 1.25 = 400 down.
    QTest::newRow("tall area, landscape page")
        << QSizeF(500, 1000) << 1.25 << 1.0 << QSizeF(500, 400) << QSizeF(500, 1000);
    // The fitted 625 × 500 doubles to 1250 × 1000. Both sides now exceed the available 1000 × 500,
    // so the scrollable area grows to the frame.
    QTest::newRow("twice as large at 200%")
        << QSizeF(1000, 500) << 1.25 << 2.0 << QSizeF(1250, 1000) << QSizeF(1250, 1000);
    // At an aspect of 0.8 the full height of 550 gives 550 × 0.8 = 440 across, leaving free space
    // at both sides.
    QTest::newRow("portrait page") << QSizeF(600, 550) << 0.8 << 1.0 << QSizeF(440, 550) << QSizeF(600, 550);
}

void TestPageDesignerDialog::canvasSizing()
{
    QFETCH(QSizeF, available);
    QFETCH(double, aspect);
    QFETCH(double, zoom);
    QFETCH(QSizeF, frame);
    QFETCH(QSizeF, scrollable);
    const CanvasGeometry geometry = canvasGeometry(available, aspect, zoom);
    QCOMPARE(geometry.frame.size(), frame);
    QCOMPARE(geometry.scrollable, scrollable);
    // The frame sits in the middle of the scrollable area. Half a pixel is allowed, since a
    // centred frame may be placed on whole pixels.
    QVERIFY(qAbs(geometry.frame.center().x() - scrollable.width() / 2) <= 0.5);
    QVERIFY(qAbs(geometry.frame.center().y() - scrollable.height() / 2) <= 0.5);
    // The page box, which object fractions refer to, is two pixels narrower and two pixels lower
    // than the frame.
    QCOMPARE(geometry.pageBox.size(), frame - QSizeF(2, 2));
}

// Object positions are fractions of the page box, while mouse events are in canvas pixels. The
// test converts a drag of a tenth of the page to pixels and expects the photo to go from 0.2 to
// 0.3 on both axes.
void TestPageDesignerDialog::canvasDragMovesAPhoto()
{
    PageDesignerDialog dialog(OrderedJson::parse(
                                  R"({"items":[{"type":"photo","path":"","x":0.2,"y":0.2,"w":0.3,"h":0.3},
                                        {"type":"text","text":"On top","x":0.7,"y":0.7,"w":0.2,"h":0.1}]})"),
                              {}, false, false);
    dialog.show();
    // The canvas gets its final size when the window is laid out and exposed; reading the geometry
    // before that could give a page box that no longer holds for the mouse events.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    DesignerCanvas *canvas = dialog.canvas();
    const QRectF page = canvas->geometryNow().pageBox;
    // Pixel rounding must stay below the 0.01 tolerance used later: half a pixel on a page wider
    // than 100 pixels is under 0.005.
    QVERIFY(page.width() > 100);
    // The photo covers 0.2 to 0.5 on both axes, so 0.35 is its centre, well away from its edges
    // and from the text at 0.7.
    const QPoint start = (page.topLeft() + QPointF(page.width() * 0.35, page.height() * 0.35)).toPoint();
    QCOMPARE(canvas->objectAt(start), 0);
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    const QPoint step(qRound(page.width() * 0.1), qRound(page.height() * 0.1));
    // The pointer travels in four equal parts, so the canvas has to draw several frames of one
    // drag. The picture count checked at the end depends on that.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(canvas, start + step * i / 4);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + step);
    const OrderedJson moved = *dialog.state()->objectAt(0);
    QVERIFY(qAbs(page_designs::numberValue(moved, "x", 0) - 0.3) < 0.01);
    QVERIFY(qAbs(page_designs::numberValue(moved, "y", 0) - 0.3) < 0.01);
    QCOMPARE(dialog.state()->selectedIndex(), -1); // a drag does not select
    // A frame of the drag drew two pictures once, not the page anew each step.
    QVERIFY(canvas->cachedPictureBuilds() <= 4);
}

// A single click selects what lies under it, and a double click on a photo selects it and enters
// photo adjustment. On a text a double click must leave the selection empty, even though its first
// press looks like a single click.
void TestPageDesignerDialog::canvasTaps_data()
{
    QTest::addColumn<QString>("gesture"); // "click" or "double", then where: "photo", "text", "page"
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("adjusting");

    QTest::newRow("click a photo") << "click photo" << 0 << false;
    QTest::newRow("double-click a photo") << "double photo" << 0 << true;
    QTest::newRow("click a text") << "click text" << 1 << false;
    QTest::newRow("double-click a text") << "double text" << -1 << false;
    QTest::newRow("click the empty page") << "click page" << -1 << false;
}

void TestPageDesignerDialog::canvasTaps()
{
    QFETCH(QString, gesture);
    QFETCH(int, selected);
    QFETCH(bool, adjusting);
    PageDesignerDialog dialog(OrderedJson::parse(
                                  R"({"items":[{"type":"photo","path":"","x":0.1,"y":0.1,"w":0.3,"h":0.3},
                                        {"type":"text","text":"Words","x":0.6,"y":0.6,"w":0.3,"h":0.2}]})"),
                              {}, false, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    DesignerCanvas *canvas = dialog.canvas();
    const QRectF page = canvas->geometryNow().pageBox;
    // The gesture column holds two words; section 1 is the second, the target.
    const QString where = gesture.section(u' ', 1);
    // The photo covers 0.1 to 0.4 on both axes, so (0.2, 0.2) hits it. The text covers 0.6 to 0.9
    // across and 0.6 to 0.8 down, so (0.7, 0.65) hits it. (0.5, 0.9) lies outside both.
    const QPointF fraction = where == QLatin1String("photo")  ? QPointF(0.2, 0.2)
                             : where == QLatin1String("text") ? QPointF(0.7, 0.65)
                                                              : QPointF(0.5, 0.9);
    const QPoint at = (page.topLeft() + QPointF(page.width() * fraction.x(), page.height() * fraction.y())).toPoint();
    // mouseDClick() sends the first press and release as well, so the selection pending from the
    // first click has to be dropped when the second one arrives.
    if (gesture.startsWith(QLatin1String("double")))
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    // A click waits for a possible second one before it selects.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(dialog.state()->selectedIndex(), selected);
    QCOMPARE(dialog.state()->adjustingPhoto(), adjusting);
}

// In pan mode a drag scrolls the view instead of moving the object under the pointer. The photo
// covers 0.3 to 0.7 of the page, so the press at the page centre lands on it and its unchanged x
// shows that the drag was not taken as a move.
void TestPageDesignerDialog::panModeScrolls()
{
    PageDesignerDialog dialog(OrderedJson::parse(R"({"items":[{"type":"photo","x":0.3,"y":0.3,"w":0.4,"h":0.4}]})"), {},
                              true, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // At 100% the page fits its area and there is nothing to scroll. Four steps of 25 points make
    // it overflow, which the check on the scroll bar's maximum confirms.
    dialog.state()->zoomIn();
    dialog.state()->zoomIn();
    dialog.state()->zoomIn();
    dialog.state()->zoomIn(); // 200%
    QCoreApplication::processEvents();
    QScrollBar *horizontal = dialog.canvasArea()->horizontalScrollBar();
    QVERIFY(horizontal->maximum() > 0);
    // Starting halfway leaves room to scroll in either direction; from 0 a drag to the right could
    // not lower the value.
    horizontal->setValue(horizontal->maximum() / 2);
    const int before = horizontal->value();
    button(&dialog, QStringLiteral("Hand / Pan"))->click();
    QVERIFY(dialog.state()->panMode());
    DesignerCanvas *canvas = dialog.canvas();
    const QPoint start = canvas->geometryNow().pageBox.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, start + QPoint(10, 0));
    QTest::mouseMove(canvas, start + QPoint(40, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(40, 0));
    // The page follows the hand: dragging 40 pixels to the right brings content from the left into
    // view, so the scroll value falls.
    QVERIFY(horizontal->value() < before);
    QCOMPARE(page_designs::numberValue(*dialog.state()->objectAt(0), "x", 0), 0.3); // the object stays
}

void TestPageDesignerDialog::photoPicker()
{
    const QStringList paths = {"/photos/Wedding/one.jpg", "/photos/Farm/two.jpg", "/photos/Farm/three.png"};
    DesignerPhotoPicker picker(paths);
    QCOMPARE(picker.size(), QSize(860, 660));
    QCOMPARE(picker.countText(), QStringLiteral("3 photos"));
    // The search ignores case and covers folder names, as FARM finds two files in the Farm folder
    // whose names do not contain it. Matches keep the order in which the paths were given.
    picker.setQuery(QStringLiteral("FARM"));
    QCOMPARE(picker.listedPaths(), (QStringList{"/photos/Farm/two.jpg", "/photos/Farm/three.png"}));
    picker.setQuery(QStringLiteral("one"));
    QCOMPARE(picker.countText(), QStringLiteral("1 photos"));
    picker.setQuery(QStringLiteral("nothing"));
    QCOMPARE(picker.countText(), QStringLiteral("0 photos"));
    // Counted right after setQuery() without running events, so tiles that no longer match must
    // already have left the picker. Tiles waiting for a deferred deletion would still be found as
    // children.
    QCOMPARE(picker.findChildren<QWidget *>(QStringLiteral("designerPhotoTile")).size(), 0);
    picker.setQuery({});
    QCOMPARE(picker.findChildren<QWidget *>(QStringLiteral("designerPhotoTile")).size(), 3);
    // Choosing a photo both records its path and accepts the dialog.
    picker.choose(paths.at(1));
    QCOMPARE(*picker.chosen(), paths.at(1));
    QCOMPARE(picker.result(), int(QDialog::Accepted));
}

// The gallery opens by itself just for a design page that has no design yet. A stored design or
// another page kind starts directly in the editor.
void TestPageDesignerDialog::galleryAtStart_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("designPage");
    QTest::addColumn<int>("opened");

    QTest::newRow("design page without a design") << false << true << 1;
    QTest::newRow("design page with a design") << true << true << 0;
    QTest::newRow("another page kind") << false << false << 0;
}

void TestPageDesignerDialog::galleryAtStart()
{
    QFETCH(bool, stored);
    QFETCH(bool, designPage);
    QFETCH(int, opened);
    int galleries = 0;
    StudioHooks hooks;
    hooks.chooseVisualTemplate = [&](StudioCall &call) {
        ++galleries;
        // The designer reports itself as open while a hook runs. A failed QVERIFY inside the
        // lambda leaves the lambda, not the test, but still marks the test as failed.
        QVERIFY(call.stillOpen());
    };
    setStudioHooks(hooks);
    PageDesignerDialog dialog(stored ? artworkDesign() : OrderedJson::object(), {}, designPage, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Two turns of the event loop let work queued at opening run. The rows that expect no gallery
    // need them too, as an earlier count would miss one that opens late.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(galleries, opened);
    button(&dialog, QStringLiteral("Browse artwork"))->click();
    // Browse artwork opens the gallery once more in every row, whether or not it opened at the
    // start.
    QCOMPARE(galleries, opened + 1);
}

// Pairs a button's caption with the name its hook writes down, so a button wired to the wrong hook
// shows up as a wrong name.
void TestPageDesignerDialog::studioButtonsCallTheirHooks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("called");

    QTest::newRow("Browse artwork") << "Browse artwork"
                                    << "gallery";
    QTest::newRow("Load layout") << "Load layout"
                                 << "layout";
    QTest::newRow("Apply saved slots") << "Apply saved slots"
                                       << "slots";
    QTest::newRow("Duplicate") << "Duplicate"
                               << "duplicate";
    QTest::newRow("Save preset") << "Save preset"
                                 << "save preset";
    QTest::newRow("Load preset") << "Load preset"
                                 << "load preset";
    QTest::newRow("Save master alignment") << "Save master alignment"
                                           << "calibrate";
    QTest::newRow("Save draft") << "Save draft"
                                << "record draft";
    QTest::newRow("Publish locally") << "Publish locally"
                                     << "record published";
}

void TestPageDesignerDialog::studioButtonsCallTheirHooks()
{
    // This local hides the button() helper, which is why the helper is called as ::button below.
    QFETCH(QString, button);
    QFETCH(QString, called);
    QStringList calls;
    // Builds a hook that writes down its name. The name is captured by value because the parameter
    // is gone once note() returns, while the hook runs much later; the list is captured by
    // reference so that the test sees the entries.
    const auto note = [&calls](const QString &name) {
        return [&calls, name](StudioCall &call) {
            calls << name;
            // A hook changes the working design and the selection; the designer shows both.
            call.design["items"] = OrderedJson::parse(R"([{"type":"photo","templateRegion":true}])");
            // The hook works on the call object, not on the dialog. The checks after the click
            // show that both the new item and this selection are taken over into the designer's
            // state.
            call.selectedIndex = 0;
        };
    };
    StudioHooks hooks;
    hooks.chooseVisualTemplate = note(QStringLiteral("gallery"));
    hooks.useTemplateDefinedLayout = note(QStringLiteral("layout"));
    hooks.applyTemplatePhotoSlots = note(QStringLiteral("slots"));
    hooks.duplicateStudioTemplate = note(QStringLiteral("duplicate"));
    hooks.saveLayoutPreset = note(QStringLiteral("save preset"));
    hooks.loadLayoutPreset = note(QStringLiteral("load preset"));
    hooks.calibrateTemplateSlots = note(QStringLiteral("calibrate"));
    // Both record buttons share one hook and differ in the status they pass: Save draft passes
    // draft and Publish locally passes published. The wrapper adds that status to the noted name.
    hooks.saveStudioRecord = [&](StudioCall &call, const QString &status) {
        note(QStringLiteral("record ") + status)(call);
    };
    setStudioHooks(hooks);
    PageDesignerDialog dialog(OrderedJson::parse(R"({"items":[]})"), {}, true, true);
    ::button(&dialog, button)->click();
    QCOMPARE(calls, QStringList{called});
    // The state has the hook's changes as soon as the click returns: the design opened with no
    // items and now has one. The object count in the side panel follows after the events have run.
    QCOMPARE(dialog.state()->itemCount(), 1);
    QCOMPARE(dialog.state()->selectedIndex(), 0);
    QCoreApplication::processEvents();
    QVERIFY(shows(&dialog, QStringLiteral("Objects (1)")));

    // Without hooks the buttons do nothing.
    setStudioHooks({});
    ::button(&dialog, button)->click();
    // The hooks were cleared while this dialog was open, and the second click added no entry. So
    // the dialog looks the hooks up at the moment of the click and does not keep those it was
    // opened with.
    QCOMPARE(calls.size(), 1);
}

// The studio's precision block moves one edge of the selected slot by a small fraction of the
// page. The designer passes edge and signed step to the hook: -0.001 for a negative move at the
// step it starts with, 0.0001 for a positive one after Ultra.
void TestPageDesignerDialog::frameNudges()
{
    QStringList nudges;
    StudioHooks hooks;
    hooks.nudgeSlotEdge = [&](StudioCall &call, const QString &edge, double delta) {
        QCOMPARE(call.selectedIndex, 0);
        nudges << QStringLiteral("%1 %2").arg(edge).arg(delta);
    };
    setStudioHooks(hooks);
    PageDesignerDialog dialog(
        OrderedJson::parse(R"({"items":[{"type":"photo","templateRegion":true,"x":0.12,"y":0.3,"w":0.25,"h":0.4}]})"),
        {}, true, true);
    dialog.state()->selectRow(0);
    dialog.sidePanel()->rebuild();
    QVERIFY(shows(&dialog, QStringLiteral("Template Studio — Frame precision")));
    // Positions are printed with four decimals, so that a step of 0.0001 shows in the readout.
    QVERIFY(shows(&dialog, QStringLiteral("X 0.1200  Y 0.3000  W 0.2500  H 0.4000")));
    button(&dialog, QStringLiteral("Move left edge inward/negative"))->click();
    button(&dialog, QStringLiteral("Ultra"))->click();
    // Lets the panel refresh after the change of step before the next button is looked up, so the
    // lookup finds a button that is still in use.
    QCoreApplication::processEvents();
    button(&dialog, QStringLiteral("Move bottom edge outward/positive"))->click();
    QCOMPARE(nudges, (QStringList{"left -0.001", "bottom 0.0001"}));

    // The page editor has no precision block.
    PageDesignerDialog editor(dialog.state()->design(), {}, false, false);
    editor.state()->selectRow(0);
    editor.sidePanel()->rebuild();
    QVERIFY(!shows(&editor, QStringLiteral("Template Studio — Frame precision")));
    QVERIFY(shows(&editor, QStringLiteral("Photo opening shape")));
}

// The drag is in canvas pixels. The two rejected rows fall short in one direction each while the
// other is ample, so width and height must both be checked.
void TestPageDesignerDialog::slotDrawing_data()
{
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("finished");

    QTest::newRow("a slot worth keeping") << QPoint(60, 40) << true;
    QTest::newRow("too narrow") << QPoint(12, 40) << false;
    QTest::newRow("too low") << QPoint(60, 10) << false;
}

void TestPageDesignerDialog::slotDrawing()
{
    QFETCH(QPoint, drag);
    QFETCH(bool, finished);
    QList<QRectF> regions;
    StudioHooks hooks;
    // The canvas hands over the two corners of the band, and the hook decides what to make of
    // them. Here it adds a slot and selects it, as the index of the last item.
    hooks.finishPhotoRegion = [&](StudioCall &call, QPointF start, QPointF end) {
        regions << QRectF(start, end).normalized();
        call.design["items"].push_back(OrderedJson::parse(R"({"type":"photo","templateRegion":true})"));
        call.selectedIndex = int(call.design["items"].size()) - 1;
    };
    setStudioHooks(hooks);
    // The text covers the whole page, so wherever the drag starts it runs over an object. In
    // drawing mode that object must not react.
    PageDesignerDialog dialog(OrderedJson::parse(R"({"items":[{"type":"text","x":0,"y":0,"w":1,"h":1}]})"), {}, true,
                              true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    button(&dialog, QStringLiteral("Draw photo slot"))->click();
    QVERIFY(shows(&dialog, QStringLiteral("Cancel drawing")));
    DesignerCanvas *canvas = dialog.canvas();
    const QPoint start = canvas->geometryNow().pageBox.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    QTest::mouseMove(canvas, start + drag / 2);
    QTest::mouseMove(canvas, start + drag);
    // While the button is held, the state carries the moving corner of the band. Both corners
    // belong to the drag, and the start is cleared on release whether or not a slot came of it.
    QVERIFY(dialog.state()->slotDragEnd());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + drag);
    QCOMPARE(regions.size(), finished ? 1 : 0);
    // A finished slot ends drawing mode. A band that is too small leaves it on, so the user can
    // try again without pressing the button a second time.
    QCOMPARE(dialog.state()->drawingSlot(), !finished);
    QVERIFY(!dialog.state()->slotDragStart());
    // The text under the band was neither selected nor moved.
    QCOMPARE(page_designs::numberValue(*dialog.state()->objectAt(0), "x", -1), 0.0);
    if (finished) {
        // The corners arrive in the same pixel units as the mouse events: a drag of (60, 40) gives
        // a region of 60 × 40.
        QCOMPARE(regions.first().size(), QSizeF(drag.x(), drag.y()));
        QCOMPARE(dialog.state()->selectedIndex(), 1);
    } else {
        QCOMPARE(dialog.state()->selectedIndex(), -1);
    }
}

// The handle appears on a selected photo that can be resized at that moment. A lock, photo
// adjustment and preview each remove it, even though the photo stays selected.
void TestPageDesignerDialog::resizeHandle_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("handle");

    const QString photo = QStringLiteral(R"({"type":"photo","x":0.2,"y":0.2,"w":0.3,"h":0.3})");
    QTest::newRow("selected photo") << photo << "" << true;
    QTest::newRow("locked photo") << QStringLiteral(R"({"type":"photo","x":0.2,"y":0.2,"w":0.3,"h":0.3,"locked":true})")
                                  << "" << false;
    QTest::newRow("photo-adjust mode") << photo << "adjust" << false;
    QTest::newRow("preview") << photo << "preview" << false;
}

void TestPageDesignerDialog::resizeHandle()
{
    QFETCH(QString, object);
    QFETCH(QString, mode);
    QFETCH(bool, handle);
    OrderedJson design = OrderedJson::object();
    // array() states outright that a list with one element is meant; with bare braces around a
    // single value the JSON library may read it differently.
    design["items"] = OrderedJson::array({OrderedJson::parse(object.toStdString())});
    PageDesignerDialog dialog(design, {}, false, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.state()->selectRow(0);
    if (mode == QLatin1String("adjust"))
        dialog.state()->setAdjustingPhoto(true);
    if (mode == QLatin1String("preview")) {
        dialog.state()->togglePreview();
        // The selection is set again after entering preview, so that the missing handle is owed to
        // preview and not to an empty selection.
        dialog.state()->setSelectedIndex(0);
    }
    DesignerCanvas *canvas = dialog.canvas();
    QCOMPARE(canvas->handleRect().has_value(), handle);
    if (!handle)
        return;
    // Dragging the handle resizes from the bottom-right corner.
    const QPointF page(canvas->pageSize().width(), canvas->pageSize().height());
    // The handle's rectangle is in canvas coordinates and can therefore be used for mouse events
    // as it is.
    const QPoint grip = canvas->handleRect()->center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, grip);
    QTest::mouseMove(canvas, grip + QPoint(qRound(page.x() * 0.05), 0));
    // The earlier move went sideways only; this one reaches a tenth of the page in both
    // directions, so width and height grow from 0.3 to 0.4.
    QTest::mouseMove(canvas, grip + QPoint(qRound(page.x() * 0.1), qRound(page.y() * 0.1)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, grip + QPoint(qRound(page.x() * 0.1), qRound(page.y() * 0.1)));
    const OrderedJson resized = *dialog.state()->objectAt(0);
    QVERIFY(qAbs(page_designs::numberValue(resized, "w", 0) - 0.4) < 0.01);
    QVERIFY(qAbs(page_designs::numberValue(resized, "h", 0) - 0.4) < 0.01);
    // Compared exactly, without a tolerance: resizing from the bottom-right corner must not write
    // a new x at all.
    QCOMPARE(page_designs::numberValue(resized, "x", 0), 0.2);
}

// The modal entry returns the edited design on save and nothing on cancel. The caller's design
// stays as it was in both cases.
void TestPageDesignerDialog::runPageDesignerReturnsACopy()
{
    const OrderedJson given = OrderedJson::parse(R"({"paper":"rose","items":[]})");
    // runPageDesigner() blocks in its own event loop, so the steps have to be queued before the
    // call. The timer fires inside that loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<PageDesignerDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->state()->addText();
        dialog->saveCurrentPage();
    });
    // The last argument opens the studio form, where saveCurrentPage() ends the run just as a save
    // in the editor does.
    const auto result = runPageDesigner(nullptr, given, {}, true);
    QVERIFY(result);
    QVERIFY(result->at("items").is_array());
    QCOMPARE(result->at("items").size(), size_t(1));
    // The added text is in the result alone, so the dialog worked on a copy.
    QCOMPARE(given.at("items").size(), size_t(0));

    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<PageDesignerDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->state()->addText();
        // A text was added before closing, so the empty result shows that cancelling drops real
        // changes, not merely that nothing had been edited.
        button(dialog, QStringLiteral("Cancel / Close"))->click();
    });
    QVERIFY(!runPageDesigner(nullptr, given, {}, true));
}

// Inside a page the studio is a child widget, not a window of its own. Closing it is the page's
// decision, so the studio just emits closeRequested and stays as it is.
void TestPageDesignerDialog::studioCloseAsksItsPage()
{
    QWidget page;
    QWidget *studio = createTemplateStudio(&page);
    auto *designer = qobject_cast<PageDesignerDialog *>(studio);
    QVERIFY(designer);
    QVERIFY(designer->state()->templateStudioMode());
    int closes = 0;
    connect(designer, &PageDesignerDialog::closeRequested, &page, [&] { ++closes; });
    page.show();
    button(designer, QStringLiteral("Cancel / Close"))->click();
    QCOMPARE(closes, 1);
    // A QDialog normally rejects and hides itself on Escape. Here the key has to take the same way
    // as the Close button, which raises the count to 2.
    QTest::keyClick(designer, Qt::Key_Escape);
    QCOMPARE(closes, 2);
    QVERIFY(designer->isVisible()); // the page closes it, not the designer itself
    QVERIFY(designer->stillOpen());
    QVERIFY(!shows(designer, QStringLiteral("Save book page")));

    // In the default 1280 x 720 window, below the page's title bar, the whole studio shows:
    // its save row and the foot of its side panel lie inside the page.
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleBar = new QWidget;
    titleBar->setFixedHeight(64);
    column->addWidget(titleBar);
    QWidget *body = createTemplateStudio(&window);
    // The stretch factor gives the studio what the 64-pixel title bar leaves: 720 - 64 = 656
    // pixels. That is less than the height of 740 a designer has when opened by itself, so it must
    // be able to shrink.
    column->addWidget(body, 1);
    window.resize(1280, 720);
    window.show();
    QCoreApplication::processEvents();
    // QRect::bottom() is the last row inside the rectangle: 64 + 656 - 1 = 719, which is below
    // 720.
    QVERIFY2(body->geometry().bottom() < window.height(), qPrintable(QString::number(body->geometry().bottom())));
    QCOMPARE(body->height(), 720 - 64);
    auto *panel = qobject_cast<PageDesignerDialog *>(body)->sidePanel();
    // The mapped point lies one row past the panel's last one, so a value equal to the window
    // height still means that the panel fits.
    QVERIFY(panel->mapTo(&window, QPoint(0, panel->height())).y() <= window.height());
    saveScreenshot(&window, QStringLiteral("template_studio_1280x720"), 1280, 720);
}

// Crosses eleven numeric keys with five values. The largest finite double and its negative lie far
// outside what an int can hold, and infinity and NaN slip past careless range checks, since
// comparisons with NaN are false.
void TestPageDesignerDialog::outOfRangeNumbers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    for (const char *key : {"x", "y", "w", "h", "rotation", "fontSize", "cropZoom", "cropX", "cornerCut",
                            "artworkOpacity", "artworkBrightness"}) {
        QTest::addRow("%s huge", key) << QString::fromLatin1(key) << huge;
        QTest::addRow("%s very negative", key) << QString::fromLatin1(key) << -huge;
        QTest::addRow("%s infinite", key) << QString::fromLatin1(key) << inf;
        QTest::addRow("%s not a number", key) << QString::fromLatin1(key) << nan;
        QTest::addRow("%s negative", key) << QString::fromLatin1(key) << -7.0;
    }
}

// Feeds the extreme values through the renderer, the painted dialog and the side panel's readouts,
// and expects pictures and plain figures from them.
void TestPageDesignerDialog::outOfRangeNumbers()
{
    QFETCH(QString, key);
    QFETCH(double, value);
    const std::string name = key.toStdString();
    // Every number of the design and of both kinds of object holds the value; the shadow and
    // chamfer frames take the paths that turn sizes into pixel counts.
    OrderedJson design = OrderedJson::parse(R"({"artwork":"assets/veyra_book/backgrounds/quenmoor.png","items":[
        {"type":"text","text":"Name","border":"shadow"},
        {"type":"photo","path":"","border":"shadow","photoOpeningShape":"chamfer"}]})");
    // The value is assigned as a double and not written into the JSON text, because JSON has no
    // notation for infinity or NaN. The same key goes onto the design and both objects, whichever
    // of them makes use of it.
    design[name] = value;
    for (OrderedJson &object : design["items"])
        object[name] = value;

    // The renderer is run by itself first, so a failure in it shows apart from the dialog's own
    // drawing.
    const QImage page = page_designs::renderDesignedPage(design, QSize(400, 320), {true, {}, {}});
    QVERIFY(!page.isNull());

    PageDesignerDialog dialog(design, {}, false, false);
    dialog.show();
    for (int row = 0; row < 2; ++row) {
        dialog.state()->selectRow(row);
        dialog.sidePanel()->rebuild();
        // grab() paints the dialog with its children, so canvas and side panel have to draw with
        // the value while this row is selected.
        QVERIFY(!dialog.grab().isNull());
    }
    // Back to the text object, because the font size label belongs to the text section and the
    // loop ended on the photo.
    dialog.state()->selectRow(0);
    dialog.sidePanel()->rebuild();
    // The text section's size reads within its control's range.
    bool found = false;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (!label->text().startsWith(QLatin1String("Font size: ")))
            continue;
        found = true;
        // Skips the 11 characters of the prefix. toInt() gives 0 for something that is not a whole
        // number, which the lower bound of 8 then rejects.
        const int size = label->text().mid(11).toInt();
        QVERIFY2(size >= 8 && size <= 58, qPrintable(label->text()));
    }
    // Without this, a panel that has no font size label would pass, as the loop would have checked
    // nothing.
    QVERIFY(found);
    // Geometry figures stay figures.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        QVERIFY2(!label->text().contains(QLatin1String("inf")) && !label->text().contains(QLatin1String("nan")),
                 qPrintable(label->text()));
}

// A design with more objects than the designer opens is cut to its first kMaxOpenedObjects. Saving
// that part would lose the rest, so the designer must refuse to save for as long as objects are
// left out.
void TestPageDesignerDialog::largeDesignOpensItsFirstObjects()
{
    OrderedJson design = OrderedJson::parse(R"({"paper":"parchment","items":[]})");
    const int stored = kMaxOpenedObjects + 500;
    for (int i = 0; i < stored; ++i)
        design["items"].push_back(OrderedJson{{"type", "text"}, {"text", "Line " + std::to_string(i)}});
    const std::string before = design.dump();

    PageDesignerDialog dialog(design, {}, false, false);
    QCOMPARE(dialog.state()->itemCount(), kMaxOpenedObjects);
    QCOMPARE(dialog.state()->leftOutObjects(), qint64(500));
    // The last opened object is line kMaxOpenedObjects - 1, so the cut falls at the end and the
    // order is kept.
    QCOMPARE(page_designs::textValue(*dialog.state()->objectAt(kMaxOpenedObjects - 1), "text"),
             QStringLiteral("Line %1").arg(kMaxOpenedObjects - 1));
    QCOMPARE(page_designs::textValue(dialog.state()->design(), "paper"), QStringLiteral("parchment"));
    // The designer says so and never saves over the stored design.
    auto *hint = dialog.findChild<QLabel *>(QStringLiteral("designerSaveHint"));
    QCOMPARE(hint->text(), leftOutObjectsMessage(stored));
    // The message gives the stored total, with a thousands separator, and not the number of
    // objects opened.
    QVERIFY(hint->text().contains(QLatin1String("2,500")));
    QVERIFY(!button(&dialog, QStringLiteral("Save book page"))->isEnabled());
    // The disabled button is not the sole barrier: the state refuses as well when its save is
    // called directly.
    QVERIFY(!dialog.state()->saveCurrentPage());
    QCOMPARE(dialog.state()->saveStatus(), leftOutObjectsMessage(stored));
    QCOMPARE(design.dump(), before);
    // The list shows one page of rows, more on request, and always the selected row.
    const auto rows = [&] {
        // Counts anew at each call, because a refresh of the panel changes the rows.
        return int(dialog.findChildren<QAbstractButton *>(QStringLiteral("designerObjectRow")).size());
    };
    QCOMPARE(rows(), DesignerSidePanel::kRowsPerPage);
    dialog.findChild<QAbstractButton *>(QStringLiteral("designerMoreObjects"))->click();
    QCoreApplication::processEvents();
    QCOMPARE(rows(), 2 * DesignerSidePanel::kRowsPerPage);
    dialog.state()->selectRow(1500);
    dialog.sidePanel()->rebuild();
    // The list grows until it includes the selected row: indexes 0 to 1500 make 1501 rows.
    QCOMPARE(rows(), 1501);
    // A design within the bound opens whole and saves.
    PageDesignerDialog small(OrderedJson::parse(R"({"items":[{"type":"text","text":"A"}]})"), {}, false, false);
    QCOMPARE(small.state()->leftOutObjects(), qint64(0));
    QVERIFY(small.state()->saveCurrentPage());
}

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestPageDesignerDialog)
#include "tst_page_designer_dialog.moc"
