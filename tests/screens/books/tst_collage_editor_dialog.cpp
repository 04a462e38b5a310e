// The collage editor as a user meets it: its controls, the selection limits and the
// exact-count text, the framing flow, the corkboard being edited with the mouse and what
// the editor hands back; the crop dialog's frame, drag, wheel and buttons.

#include "screens/books/collage_editor_dialog.h"
#include "screens/books/collage_page_preview.h"
#include "screens/books/editable_corkboard.h"
#include "screens/books/photo_crop_dialog.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include "book_pages/collage_photos.h"
#include "book_pages/image_header_ratio.h"
#include "core/json.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using collage_editor::CollageEditorInputs;
using collage_layout::VeyraPhotoCrop;

// Drives the collage editor, the corkboard and the crop dialog through their real widgets, with
// clicks, typed keys and hand-built mouse and wheel events. initTestCase() paints ten JPEGs once,
// and inputs() offers the first few of them to the editors the tests build, so tests share photo
// files and the shared photo caches but no editor. Outcomes are read from the widgets, from
// dialog.state() and from what result() hands back. A test that changes state() directly has to
// call rebuild() or activate a layout before it looks at the widgets. The framing test answers the
// chooser and the crop step with callbacks.
class TstCollageEditorDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensWithItsControls();
    void exactCountDisablesSave_data();
    void exactCountDisablesSave();
    void eightPhotoCapDisablesTiles();
    void captionsFollowThePhotos();
    void framing_data();
    void framing();
    void corkboardEditedWithTheMouse();
    void corkboardButtons();
    void cropDialog();
    void cropDialogCancel();
    void screenshots();
    void showForXvfb();

private:
    CollageEditorInputs inputs(int photos) const;

    // Lives as long as the test object, so the JPEGs stay on disk for all the tests; the directory
    // and its files go when it is destroyed.
    QTemporaryDir m_dir;
    // Index i holds photo_(i+1).jpg: m_photos[0] is the picture with a 1 painted on it. The tests
    // rely on this order when they expect "the first four".
    QStringList m_photos;
};

namespace {

// A fixed time handed to the editor in place of a real clock, so the layout seed taken from it can
// be checked exactly.
constexpr qint64 kClock = 1798416000123456;

// Looks a widget up by object name and type. Callers dereference the result at once, so the
// warning is what tells a maintainer which name was renamed or has another type than T.
template <typename T>
T *child(QWidget *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// Asks both shared caches for the paths, the header ratios first and then the decoded photos,
// before the tests that draw them begin.
void waitForPhotos(const QStringList &paths)
{
    image_header_ratio::Cache::shared().readAll(paths);
    CollagePhotos::shared().decode(paths);
}

} // namespace

// Runs once before the other slots. The theme is applied here, ahead of the first widget, and the
// photos are written once and reused.
void TstCollageEditorDialog::initTestCase()
{
    applyApplicationTheme();
    QVERIFY(m_dir.isValid());
    // Landscape, portrait and square shapes are mixed so layouts meet different ratios. Ten are
    // needed: the cap test selects eight and still looks at two more, m_photos[8] and m_photos[9].
    const QList<QSize> sizes{{1200, 800}, {800, 1200},  {1000, 1000}, {1600, 900}, {900, 1200},
                             {1200, 900}, {1500, 1000}, {700, 1050},  {1300, 800}, {1000, 750}};
    for (int i = 0; i < sizes.size(); ++i) {
        // QImage leaves its pixels uninitialised; the gradient filled over the whole rectangle
        // below is what gives each of them a value.
        QImage image(sizes[i], QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, sizes[i].height());
        // The remainder keeps the hue in the 0 to 359 that fromHsv() accepts. For the last photo,
        // i = 9, the top hue is 333 and the bottom one is 373 % 360 = 13.
        sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 90, 235));
        sky.setColorAt(1, QColor::fromHsv((i * 37 + 40) % 360, 160, 120));
        painter.fillRect(image.rect(), sky);
        QFont font;
        font.setPixelSize(sizes[i].height() / 3);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i + 1));
        // Painting is finished before the image is saved, so the file gets the complete picture.
        painter.end();
        const QString path = m_dir.filePath(QStringLiteral("photo_%1.jpg").arg(i + 1));
        QVERIFY(image.save(path, "JPG", 85));
        m_photos.append(path);
    }
    waitForPhotos(m_photos);
}

// Builds the smallest useful input: the first photos of the book and a title. mid() stops at the
// end of the list, so asking for more than ten gives ten. Tests add selection, layout or editing
// flags to the returned copy.
CollageEditorInputs TstCollageEditorDialog::inputs(int photos) const
{
    CollageEditorInputs in;
    in.bookPhotoPaths = m_photos.mid(0, photos);
    in.initialTitle = QStringLiteral("Family Memories");
    return in;
}

void TstCollageEditorDialog::opensWithItsControls()
{
    // The third argument is the clock. Six photos are offered but none is named as selected, so
    // this also covers the default selection.
    CollageEditorDialog dialog(inputs(6), nullptr, [] { return kClock; });
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Collage Page"));
    // The content's size is checked rather than the dialog's, so the size of the dialog around it
    // does not matter here.
    QCOMPARE(child<QWidget>(&dialog, "collageEditorContent")->size(), QSize(1080, 720));
    QCOMPARE(child<QWidget>(&dialog, "collageControls")->width(), 315);
    QCOMPARE(child<QLineEdit>(&dialog, "collageTitle")->text(), QStringLiteral("Family Memories"));
    QCOMPARE(child<QLineEdit>(&dialog, "collageTitle")->placeholderText(), QStringLiteral("Family Memories"));
    QCOMPARE(child<QLineEdit>(&dialog, "collageSubtitle")->placeholderText(), QStringLiteral("Optional"));
    auto *layout = child<QComboBox>(&dialog, "collageLayout");
    QCOMPARE(layout->count(), 9);
    QCOMPARE(layout->currentText(), QStringLiteral("Balanced Grid"));
    QCOMPARE(child<QComboBox>(&dialog, "collageFont")->currentText(), QStringLiteral("Classic quenmoor serif"));
    QCOMPARE(child<QComboBox>(&dialog, "collageTheme")->currentText(), QStringLiteral("Custom"));
    QCOMPARE(child<QComboBox>(&dialog, "collageBackground")->currentText(), QStringLiteral("Ivory"));
    QCOMPARE(child<QLabel>(&dialog, "collageSelectedCount")->text(),
             QStringLiteral("4 selected \u2022 choose 2\u20138"));
    // With no initial paths the editor starts with the first four of the six photos, in book
    // order.
    QCOMPARE(dialog.state().orderedSelectedPaths(), m_photos.mid(0, 4));
    // The mask 2^31 - 1 keeps the low 31 bits of the clock, so the seed is never negative and fits
    // a signed 32-bit integer. For kClock it is 1524138560.
    QCOMPARE(dialog.state().layoutSeed(), kClock & 2147483647);
    auto *save = child<QPushButton>(&dialog, "collageSave");
    QCOMPARE(save->text(), QStringLiteral("Add Collage"));
    QVERIFY(save->isEnabled());
    QVERIFY(child<QPushButton>(&dialog, "collageFullPreview")->isEnabled());

    // Typing the title reaches the preview at once; saving hands back the trimmed text.
    QTest::keyClicks(child<QLineEdit>(&dialog, "collageTitle"), QStringLiteral("  "));
    QCOMPARE(dialog.pagePreview()->page().title, QStringLiteral("Family Memories  "));
    save->click();
    // This result() is the editor's own optional value, not the integer code of QDialog, so the
    // check asks whether Save handed back a collage.
    QVERIFY(dialog.result());
    QCOMPARE(dialog.result()->title, QStringLiteral("Family Memories"));
    QCOMPARE(dialog.result()->photoPaths, m_photos.mid(0, 4));

    // An edited page whose only photo is no longer in the book: the unknown path is dropped and
    // the default four are not put in its place, so nothing is selected. Save and the full preview
    // are then disabled and the empty-page label takes over.
    CollageEditorInputs editing = inputs(3);
    editing.isEditing = true;
    editing.initialPhotoPaths = {QStringLiteral("/not/in/the/book.jpg")};
    CollageEditorDialog edit(editing);
    QCOMPARE(edit.windowTitle(), QStringLiteral("Edit Collage Page"));
    QCOMPARE(child<QPushButton>(&edit, "collageSave")->text(), QStringLiteral("Save Changes"));
    QVERIFY(!child<QPushButton>(&edit, "collageSave")->isEnabled());
    QVERIFY(!child<QPushButton>(&edit, "collageFullPreview")->isEnabled());
    // isHidden() is used because this dialog is never shown: isVisible() would be false for every
    // child, while isHidden() tells whether the label itself was hidden.
    QVERIFY(!child<QLabel>(&edit, "collagePreviewEmpty")->isHidden());
}

// Each row gives a layout key, how many photos are selected and the expected notice. An empty text
// stands for a matching count, and the test derives from it that the notice is hidden and Save is
// enabled.
void TstCollageEditorDialog::exactCountDisablesSave_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::newRow("four with five") << "four" << 5
                                    << "Select exactly 4 photos for this layout. Your current selection is kept "
                                       "until you change it.";
    // The count of one also checks the singular "photo" in the sentence.
    QTest::newRow("single with two") << "single" << 2
                                     << "Select exactly 1 photo for this layout. Your current selection is kept "
                                        "until you change it.";
    QTest::newRow("three with three") << "three" << 3 << "";
}

void TstCollageEditorDialog::exactCountDisablesSave()
{
    QFETCH(QString, layout);
    QFETCH(int, selected);
    QFETCH(QString, text);
    CollageEditorDialog dialog(inputs(6));
    // Sets all six photos explicitly, since the editor opens with four selected. For a count of 5,
    // indexes 0 to 4 are turned on and 5 is turned off; for 2, indexes 2 and 3 of the default are
    // turned off.
    for (int i = 0; i < 6; ++i)
        dialog.state().togglePhoto(m_photos[i], i < selected);
    auto *box = child<QComboBox>(&dialog, "collageLayout");
    // Looks the layout up by the key stored as item data, so the test does not depend on the
    // visible label or the order of the list.
    box->setCurrentIndex(box->findData(layout));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user.
    // Emitting it by hand runs the editor's reaction, which also brings the widgets up to date
    // with the selection changed above.
    emit box->activated(box->currentIndex());
    auto *exact = child<QLabel>(&dialog, "collageExactCount");
    QCOMPARE(exact->text(), text);
    QCOMPARE(exact->isHidden(), text.isEmpty());
    QCOMPARE(child<QPushButton>(&dialog, "collageSave")->isEnabled(), text.isEmpty());
}

// Clicks real tiles up to the limit of eight, then checks that unselected tiles are locked, that a
// selected one can still be clicked off, and that this unlocks the rest.
void TstCollageEditorDialog::eightPhotoCapDisablesTiles()
{
    CollageEditorDialog dialog(inputs(10));
    // Photos 0 to 3 are selected from the start, so clicking 4 to 7 makes eight. Each tile is
    // found by name on its own pass, so no pointer is held across a click.
    for (int i = 4; i < 8; ++i) {
        QWidget *tile = child<QWidget>(&dialog, QStringLiteral("collagePhoto-") + m_photos[i]);
        // The dialog must be visible before the click; on later passes show() has nothing left to
        // do.
        dialog.show();
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    QCOMPARE(dialog.state().selectedCount(), 8);
    QVERIFY(!child<QWidget>(&dialog, QStringLiteral("collagePhoto-") + m_photos[8])->isEnabled());
    QVERIFY(!child<QWidget>(&dialog, QStringLiteral("collagePhoto-") + m_photos[9])->isEnabled());
    // A selected tile has to stay enabled at the cap, or there would be no way to get below eight
    // again.
    QWidget *first = child<QWidget>(&dialog, QStringLiteral("collagePhoto-") + m_photos[0]);
    QVERIFY(first->isEnabled());
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(dialog.state().selectedCount(), 7);
    QVERIFY(child<QWidget>(&dialog, QStringLiteral("collagePhoto-") + m_photos[9])->isEnabled());
}

// A caption belongs to the photo's path, not to its position: it survives a swap, and even the
// removal of the photo from the page.
void TstCollageEditorDialog::captionsFollowThePhotos()
{
    CollageEditorDialog dialog(inputs(4));
    auto *field = child<QLineEdit>(&dialog, QStringLiteral("caption-") + m_photos[2]);
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("Aunt May"));
    QCOMPARE(dialog.state().caption(m_photos[2]), QStringLiteral("Aunt May"));
    // The swap goes straight to the state, so the test calls rebuild() itself before it looks at
    // the fields. Comparing pointers next proves that the field was moved, not replaced by a new
    // one with the same text.
    dialog.state().swapPreviewPhotos(m_photos[0], m_photos[2]);
    dialog.rebuild();
    // The same field keeps its text at its new place.
    QCOMPARE(child<QLineEdit>(&dialog, QStringLiteral("caption-") + m_photos[2]), field);
    QCOMPARE(field->text(), QStringLiteral("Aunt May"));
    dialog.state().togglePhoto(m_photos[2], false);
    dialog.rebuild();
    // The caption of a deselected photo is still written under pageStyle.captions, so selecting
    // the photo again can bring its text back.
    QVERIFY(json::parseOrdered(dialog.state().encodePhotoLayout())
                ->at("pageStyle")
                .at("captions")
                .contains(m_photos[2].toStdString()));
}

// The answer is what the chooser returns, with "" for a dismissed one; cropApplied only matters
// for the answer "crop". An empty mode means no fit mode is stored for the photo. The photo starts
// with a crop, so hasCrop tells whether one is left afterwards.
void TstCollageEditorDialog::framing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cropApplied");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("hasCrop");
    QTest::newRow("fill keeps the crop") << "fill" << false << "fill" << true;
    QTest::newRow("fit drops the crop") << "fit" << false << "fit" << false;
    QTest::newRow("an applied crop fills") << "crop" << true << "fill" << true;
    QTest::newRow("a cancelled crop changes nothing") << "crop" << false << "" << true;
    QTest::newRow("a dismissed chooser changes nothing") << "" << false << "" << true;
}

// Opens the editor on a photo that already has a crop, answers the framing questions through
// callbacks and checks which fit mode and crop end up in the state.
void TstCollageEditorDialog::framing()
{
    QFETCH(QString, answer);
    QFETCH(bool, cropApplied);
    QFETCH(QString, mode);
    QFETCH(bool, hasCrop);
    CollageEditorInputs in = inputs(3);
    in.initialPhotoPaths = m_photos.mid(0, 2);
    const QString path = m_photos[1];
    // The saved layout keeps crops by photo path. The zoom of 2.0 is a value the crop step must
    // receive later, which proves the stored crop was read and passed on.
    in.initialLayoutJson = QStringLiteral(R"({"crops":{"%1":{"focalVersion":1,"zoom":2.0}}})").arg(path);
    CollageEditorDialog dialog(in);
    dialog.show();
    double askedAspect = 0;
    VeyraPhotoCrop askedCrop;
    // Stands in for the chooser so that no modal window waits for a person; nullopt is how a
    // dismissal is reported.
    dialog.setFramingChooser([answer](QWidget *) -> std::optional<QString> {
        return answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
    });
    // Stands in for the crop dialog. It records what it was asked with, then returns either
    // nullopt for a cancel or a crop that differs from the stored one in zoom, offset and turns.
    dialog.setCropRunner(
        [&](QWidget *, const QString &, const VeyraPhotoCrop &crop, double aspect) -> std::optional<VeyraPhotoCrop> {
            askedAspect = aspect;
            askedCrop = crop;
            if (!cropApplied)
                return std::nullopt;
            return VeyraPhotoCrop{1.5, 0.25, 0, 1, false};
        });
    dialog.editPhotoCrop(path, 1.2);
    // value() gives an empty string for a photo without an entry, which is what the rows with an
    // empty mode expect.
    QCOMPARE(dialog.state().photoFitModes().value(path), mode);
    QCOMPARE(dialog.state().photoCrops().contains(path), hasCrop);
    // Only the "crop" answer runs the crop step; for the others askedAspect keeps its 0 and there
    // is nothing to compare.
    if (answer == QLatin1String("crop")) {
        QCOMPARE(askedAspect, 1.2);
        QCOMPARE(askedCrop.zoom, 2.0);
    }
    // The stored crop names no turns, so one turn shows that the returned crop replaced it.
    if (cropApplied)
        QCOMPARE(dialog.state().cropOf(path).turns, 1);
}

// Follows a drag from the canvas to the saved JSON, then leaves the corkboard and checks that the
// placements are not saved with another layout.
void TstCollageEditorDialog::corkboardEditedWithTheMouse()
{
    CollageEditorDialog dialog(inputs(4));
    dialog.resize(1120, 800);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *layout = child<QComboBox>(&dialog, "collageLayout");
    layout->setCurrentIndex(layout->findData(QStringLiteral("corkboard")));
    emit layout->activated(layout->currentIndex());
    QVERIFY(dialog.corkboard());
    QVERIFY(!dialog.pagePreview()->isVisible());
    QVERIFY(!child<QWidget>(&dialog, "collageShuffleLayout")->isHidden());
    CorkboardCanvas *canvas = dialog.corkboard()->canvas();
    // addDefaults() is polled until it reports success. printRect() returns an optional that is
    // dereferenced below, so the prints must have their places first.
    QTRY_VERIFY_WITH_TIMEOUT(canvas->addDefaults(), test_waits::limitMs());
    // Default places belong to the corkboard alone: they do not reach the editor's state until the
    // user changes something.
    QVERIFY(dialog.state().manualTransforms().isEmpty());

    // Drag the second print to the right: the first change publishes every photo.
    const QString moved = dialog.state().orderedSelectedPaths()[1];
    const QRectF print = *canvas->printRect(moved);
    // Read before the press, since the drag changes the placement this is later compared with.
    const double before = dialog.corkboard()->editing().placements().value(moved).centerX;
    const QPoint from = print.center().toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        // Built by hand so that the event says the left button is still held: button is NoButton,
        // as for any move, and buttons is LeftButton. The four moves reach 10, 20, 30 and 40
        // pixels from the press, and the release repeats the last point.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(10 * step, 0)), canvas->mapToGlobal(QPointF(from)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(40, 0));
    // Only one print was dragged, yet all four selected photos now have a transform, so the saved
    // arrangement does not mix placed and default prints.
    QCOMPARE(dialog.state().manualTransforms().keys(), dialog.state().orderedSelectedPaths());
    QVERIFY(dialog.state().manualTransforms().value(moved).centerX > before);
    QVERIFY(json::parseOrdered(dialog.state().encodePhotoLayout())->contains(moved.toStdString()));

    // Back to balanced: no placements in what is saved.
    layout->setCurrentIndex(layout->findData(QStringLiteral("balanced")));
    emit layout->activated(layout->currentIndex());
    QVERIFY(dialog.pagePreview()->isVisible());
    child<QPushButton>(&dialog, "collageSave")->click();
    QVERIFY(dialog.result());
    const std::optional<OrderedJson> saved = json::parseOrdered(dialog.result()->layoutJson);
    // Placements are stored at the top level under the photo's path, as the check during the drag
    // shows, so any left over would add to this count.
    QCOMPARE(saved->size(), size_t(4));
}

// Tests the corkboard widget without the editor. The callback collects each published map, so both
// the number of publications and their contents can be checked.
void TstCollageEditorDialog::corkboardButtons()
{
    const QStringList photos = m_photos.mid(0, 3);
    QList<corkboard_editing::Placements> published;
    EditableCorkboard board(photos, 77, QStringLiteral("Summer"), QString(), {},
                            [&](const corkboard_editing::Placements &map) { published.append(map); });
    board.resize(900, 660);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    QTRY_VERIFY_WITH_TIMEOUT(board.canvas()->addDefaults(), test_waits::limitMs());
    auto *hint = child<QLabel>(&board, "corkboardHint");
    QCOMPARE(hint->text(), QStringLiteral("Click a photo to select it, then drag to move."));
    // Buttons that act on one print need a selection, while Reset All works without one.
    QVERIFY(!child<QPushButton>(&board, "corkboardBringForward")->isEnabled());
    QVERIFY(child<QPushButton>(&board, "corkboardResetAll")->isEnabled());

    // A tap on the lowest print brings it to the top and selects it.
    const QString lowest = photos[0];
    const QPoint at = board.canvas()->printRect(lowest)->center().toPoint();
    QTest::mouseClick(board.canvas(), Qt::LeftButton, {}, at);
    QCOMPARE(board.editing().selected(), std::optional<QString>(lowest));
    QCOMPARE(board.editing().placements().value(lowest).zIndex, qint64(3));
    QCOMPARE(hint->text(), QString::fromUtf8(EditableCorkboard::kSelectedHint));
    QVERIFY(child<QPushButton>(&board, "corkboardRotateRight")->isEnabled());
    // The tap publishes exactly once even though it both selects and raises the print, and the map
    // holds all three photos, not just the tapped one.
    QCOMPARE(published.size(), 1);
    QCOMPARE(published[0].size(), 3);

    for (int press = 0; press < 7; ++press)
        child<QPushButton>(&board, "corkboardRotateRight")->click();
    QCOMPARE(board.editing().placements().value(lowest).rotation, 0.6);
    child<QPushButton>(&board, "corkboardSendBack")->click();
    // Sending back may go below zero, so z indexes are signed and code that sorts by them must not
    // assume 0 as the lowest.
    QCOMPARE(board.editing().placements().value(lowest).zIndex, qint64(-1));
    child<QPushButton>(&board, "corkboardResetPhoto")->click();
    QVERIFY(!board.editing().selected());
    QVERIFY(!child<QPushButton>(&board, "corkboardBringForward")->isEnabled());
    // A reset photo is left out of the published map instead of being written with default values.
    // The reset also clears the selection, which disables the single-print buttons again.
    QVERIFY(!published.last().contains(lowest));

    // A new seed from the editor drops every placement.
    board.setInputs(photos, 78, QStringLiteral("Summer"), QString());
    QVERIFY(board.editing().placements().isEmpty());
}

// Takes one dialog through drag, wheel and buttons in sequence. Each step starts from the crop the
// last one left, so their order matters.
void TstCollageEditorDialog::cropDialog()
{
    PhotoCropDialog dialog(m_photos[0], VeyraPhotoCrop{}, 1.35);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Adjust photo crop"));
    // The frame follows the asked aspect: 470 / 1.35 is 348.1, rounded to 348.
    QCOMPARE(dialog.frame()->size(), QSize(470, 348));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Dragging 235 pixels to the right at zoom 1 reaches the left edge.
    QTest::mousePress(dialog.frame(), Qt::LeftButton, {}, QPoint(100, 150));
    // The drag runs from 100 to 335, which is 235 pixels or half the frame's width. Moving the
    // photo right lowers x, here from 0 to -1.
    QMouseEvent move(QEvent::MouseMove, QPointF(335, 150), dialog.frame()->mapToGlobal(QPointF(335, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.frame(), &move);
    QTest::mouseRelease(dialog.frame(), Qt::LeftButton, {}, QPoint(335, 150));
    QVERIFY(qAbs(dialog.crop().x + 1) < 1e-9);
    // A secondary-button drag changes nothing.
    QTest::mousePress(dialog.frame(), Qt::RightButton, {}, QPoint(300, 150));
    QMouseEvent right(QEvent::MouseMove, QPointF(100, 150), dialog.frame()->mapToGlobal(QPointF(100, 150)),
                      Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dialog.frame(), &right);
    QVERIFY(qAbs(dialog.crop().x + 1) < 1e-9);
    // The wheel zooms in, never past 3.
    for (int notch = 0; notch < 30; ++notch) {
        // An angle delta of 120 is one wheel notch in Qt, and a positive one zooms in. Thirty
        // notches are sent, and the zoom must end at exactly 3.
        QWheelEvent wheel(QPointF(200, 150), dialog.frame()->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(dialog.frame(), &wheel);
    }
    QCOMPARE(dialog.crop().zoom, 3.0);
    QCOMPARE(child<QLabel>(&dialog, "cropZoomValue")->text(), QStringLiteral("3.0×"));
    child<QPushButton>(&dialog, "cropRotate")->click();
    child<QPushButton>(&dialog, "cropFlip")->click();
    child<QPushButton>(&dialog, "cropFitReset")->click();
    // This reset puts zoom and offset back but keeps the quarter turn and the flip made just
    // before. The extra parentheses keep the commas of the braces from splitting the macro's
    // arguments.
    QCOMPARE(dialog.crop(), (VeyraPhotoCrop{1, 0, 0, 1, true}));
    child<QPushButton>(&dialog, "cropRotate")->click();
    child<QPushButton>(&dialog, "cropApply")->click();
    // Another rotation makes two turns, and Apply hands back the crop as it stands at that moment.
    QCOMPARE(dialog.result(), std::optional<VeyraPhotoCrop>(VeyraPhotoCrop{1, 0, 0, 2, true}));
}

// Starts from a crop with zoom, offset and turns set, so the full reset has something to clear:
// unlike the fit reset, it returns to the default crop, turns included.
void TstCollageEditorDialog::cropDialogCancel()
{
    PhotoCropDialog dialog(m_photos[1], VeyraPhotoCrop{2, 0.5, 0, 3, false}, 0.1);
    // At a height of 350 an aspect of 0.1 would give a frame 35 wide. The expected 88 is about a
    // quarter of the height, so very narrow frames are held to a usable width.
    QCOMPARE(dialog.frame()->size(), QSize(88, 350));
    QCOMPARE(dialog.crop().zoom, 2.0);
    child<QPushButton>(&dialog, "cropReset")->click();
    QCOMPARE(dialog.crop(), VeyraPhotoCrop{});
    child<QPushButton>(&dialog, "cropCancel")->click();
    // Cancel returns no value at all, even though the crop was changed by the reset, so a caller
    // can tell it from an applied default crop.
    QVERIFY(!dialog.result());
}

// Writes pictures of the editor, the corkboard and the crop dialog for people to look at. It
// checks that they could be saved, not how they look.
void TstCollageEditorDialog::screenshots()
{
    const QString folder = qEnvironmentVariableIsSet("KV_COLLAGE_SHOTS") ? qEnvironmentVariable("KV_COLLAGE_SHOTS")
                                                                         : TestHome::artifactsFolder();
    QDir().mkpath(folder);
    CollageEditorInputs in = inputs(8);
    in.initialSubtitle = QStringLiteral("Summers at the lake");
    // The constant clock gives the same layout seed on each run, so the corkboard's arrangement
    // does not change with the time of day.
    CollageEditorDialog editor(in, nullptr, [] { return 4242; });
    editor.show();
    QTRY_VERIFY_WITH_TIMEOUT(editor.pagePreview()->isComplete(), test_waits::limitMs());
    // Runs the event loop briefly so that pending repaints are handled before the grab.
    QTest::qWait(50);
    QVERIFY(editor.grab().save(folder + QStringLiteral("/collage_editor.png")));

    auto *layout = child<QComboBox>(&editor, "collageLayout");
    layout->setCurrentIndex(layout->findData(QStringLiteral("corkboard")));
    emit layout->activated(layout->currentIndex());
    QTRY_VERIFY_WITH_TIMEOUT(editor.corkboard()->canvas()->addDefaults(), test_waits::limitMs());
    const QString path = editor.state().orderedSelectedPaths()[2];
    CorkboardCanvas *canvas = editor.corkboard()->canvas();
    const QPoint at = canvas->printRect(path)->center().toPoint();
    // Selects a print so that the picture also shows the corkboard with a selection.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    QVERIFY(editor.grab().save(folder + QStringLiteral("/collage_editor_corkboard.png")));

    PhotoCropDialog crop(m_photos[3], VeyraPhotoCrop{1.6, 0.4, -0.2, 0, false}, 1.35);
    crop.show();
    // The dialog is grabbed only once the shared cache no longer lists its photo as missing.
    QTRY_VERIFY_WITH_TIMEOUT(CollagePhotos::shared().missing({m_photos[3]}).isEmpty(), test_waits::limitMs());
    QTest::qWait(50);
    QVERIFY(crop.grab().save(folder + QStringLiteral("/photo_crop_dialog.png")));
}

// Shows the editor on the corkboard for a while under a real display, for a person or a
// script to work it (KV_COLLAGE_SHOW_SECONDS); skipped otherwise.
void TstCollageEditorDialog::showForXvfb()
{
    // Gives 0 when the variable is unset or not a number, so both cases are skipped along with
    // zero and negative values.
    const int seconds = qEnvironmentVariableIntValue("KV_COLLAGE_SHOW_SECONDS");
    if (seconds <= 0)
        QSKIP("only when KV_COLLAGE_SHOW_SECONDS is set");
    CollageEditorInputs in = inputs(6);
    in.initialLayoutKey = QStringLiteral("corkboard");
    in.initialSubtitle = QStringLiteral("Summers at the lake");
    CollageEditorDialog editor(in, nullptr, [] { return 4242; });
    editor.move(0, 0);
    editor.show();
    // The timer is tied to the editor: if a person closes it early and the function returns,
    // destroying the editor cancels the pending call.
    QTimer::singleShot(seconds * 1000, &editor, &QDialog::reject);
    editor.exec();
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this .cpp and not in a header.
QTEST_MAIN(TstCollageEditorDialog)
#include "tst_collage_editor_dialog.moc"
