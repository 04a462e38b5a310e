/*
 * Drives the photo detail screen and its dialogs as a user would, with keys, clicks and wheel
 * turns, and compares labels, state and stored records. Each test gets a new fixture with its own
 * photos and database content, and the screen loads from that. Stepping, saving, decoding and
 * place lookup finish later than the action that starts them, so the tests wait on the state first
 * and then let the widgets catch up. Other tests cover the date, identity and face dialogs and the
 * drawing of the crop frame. Some also save a screenshot of what they built.
 */
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "photo_detail_fixture.h"
#include "screens/common/expandable_tile.h"
#include "screens/photo_detail/date_edit_dialog.h"
#include "screens/photo_detail/face_identity_dialogs.h"
#include "screens/photo_detail/freeform_crop_painter.h"
#include "screens/photo_detail/people_identity_card.h"
#include "screens/photo_detail/person_identity_dialog.h"
#include "screens/photo_detail/photo_detail_screen.h"
#include "screens/photo_detail/photo_viewer.h"
#include "support/page_screenshot.h"
#include "support/settle.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

class TestPhotoDetailScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PhotoDetailFixture> m_world;

    // Uses isVisibleTo() and not isVisible(), so it also works on a screen that was never shown: a
    // label counts if it would appear once the widget does.
    static QStringList visibleTexts(QWidget &widget)
    {
        QStringList texts;
        for (QLabel *label : widget.findChildren<QLabel *>())
            if (label->isVisibleTo(&widget) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // Finds a button by its exact tooltip and gives null if there is none. Callers use the result
    // directly, so a changed tooltip text has to be changed in the tests too.
    static QToolButton *button(QWidget &widget, const QString &tooltip)
    {
        for (QToolButton *button : widget.findChildren<QToolButton *>())
            if (button->toolTip() == tooltip)
                return button;
        return nullptr;
    }
    static QString labelText(QWidget &widget, const char *name)
    {
        auto *label = widget.findChild<QLabel *>(QString::fromLatin1(name));
        // A label that does not exist gives the same empty text as an empty one, so compare with a
        // text that is not empty.
        return label ? label->text() : QString();
    }
    static void waitLoaded(PhotoDetailScreen &screen)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state()->loading(), 20000);
        settle();
        // The state is ready by now; this lets the widgets handle what it has sent them before
        // their texts are read.
        QApplication::processEvents();
    }

    // A photo with GPS and two named faces (one a tree person by alias) and the crops.
    QList<CofraPhoto> familyPhotos()
    {
        // The file name begins with a date on purpose; screenOnARealPhoto() expects to see it as
        // 1952.07.04.
        const CofraPhoto photo = m_world->photo("1952-07-04 lake picnic.jpg", true, 1200, 800);
        const CofraPhoto second = m_world->photo("second.jpg");
        // Helen comes first because the alias and the photo link both need her id.
        const qint64 helen = PhotoDetailFixture::person(QStringLiteral("Helen"), QStringLiteral("Park"), "1931-03-02");
        DatabaseHelper &db = DatabaseHelper::instance();
        db.photoPersonNames().setPhotoPersonAlias(QStringLiteral("Mom"), helen);
        db.personLinks().linkFamilyPersonToPhoto(helen, photo.filePath);
        PhotoCatalogMetadata record(photo.filePath);
        // Uses the alias and not Helen's full name, so the screen has to work out who Mom is. The
        // two names make up the "2 people identified" on the screen.
        record.people = {QStringLiteral("Mom"), QStringLiteral("Walter Park")};
        record.approximateDate = QStringLiteral("c. 1952");
        record.backWriting = QStringLiteral("Mom and Walt at the lake, July 1952");
        PhotoDetailFixture::saveRecord(record);
        // Two faces are named and confirmed; the third has no name, so there is something left
        // under "Faces to identify".
        PhotoDetailFixture::storeFaces(
            photo.filePath,
            {PhotoDetailFixture::face(photo.filePath, 0, "Mom", true, m_world->crop("mom.png", QColor(0xE0B48E))),
             PhotoDetailFixture::face(photo.filePath, 1, "Walter Park", true,
                                      m_world->crop("walt.png", QColor(0xC58F6A))),
             PhotoDetailFixture::face(photo.filePath, 2, {}, false, m_world->crop("other.png", QColor(0xD9A27C)))});
        return {photo, second};
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_world = std::make_unique<PhotoDetailFixture>(); }
    void cleanup()
    {
        settle();
        m_world.reset();
    }

    void screenOnARealPhoto()
    {
        PhotoDetailScreen screen(familyPhotos(), 0);
        screen.resize(1280, 860);
        waitLoaded(screen);
        // The place name arrives separately from the record, so the end of loading is not enough
        // and it gets a wait of its own. The same holds for the decoded image below.
        QTRY_COMPARE_WITH_TIMEOUT(screen.state()->gpsPlaceLabel(), QStringLiteral("Chicago, Illinois"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.viewer()->decoding() && !screen.viewer()->image().isNull(), 20000);
        QApplication::processEvents();
        // Opens every section, so that labels inside them count as visible when the texts are
        // collected.
        for (ExpandableTile *section : screen.findChildren<ExpandableTile *>())
            section->setExpanded(true);
        QApplication::processEvents();
        const QStringList texts = visibleTexts(screen);
        QVERIFY(texts.contains(QStringLiteral("Photo Details")));
        QVERIFY(texts.contains(QStringLiteral("c. 1952")));
        QVERIFY(texts.contains(QStringLiteral("Chicago, Illinois")));
        QVERIFY(texts.contains(QStringLiteral("2 people identified")));
        QVERIFY(texts.contains(QStringLiteral("Family Tree linked")));
        QVERIFY(texts.contains(QStringLiteral("Faces to identify")));
        QVERIFY(texts.contains(QStringLiteral("1952.07.04"))); // the file name's date
        QVERIFY(texts.contains(QStringLiteral("41.87250, -87.62780")));
        QCOMPARE(labelText(screen, "positionLabel"), QStringLiteral("1 of 2"));
        QCOMPARE(labelText(screen, "zoomLabel"), QStringLiteral("100%"));
        // The state at the start: at 100% there is nothing to zoom out of, and the first of two
        // photos has a next one but no previous one.
        QVERIFY(!button(screen, QStringLiteral("Zoom out"))->isEnabled());
        QVERIFY(!button(screen, QStringLiteral("Previous photo"))->isEnabled());
        QVERIFY(button(screen, QStringLiteral("Next photo"))->isEnabled());
        // Three fifths and two fifths.
        const double share = double(screen.viewer()->parentWidget()->width()) / screen.detailsPane()->width();
        // Three fifths to two fifths is a ratio of 1.5; the range of 1.3 to 1.7 leaves room for
        // margins and dividers.
        QVERIFY2(share > 1.3 && share < 1.7, qPrintable(QString::number(share)));
        const QString shot = saveScreenshot(&screen, QStringLiteral("photo_detail_screen"), 1280, 860);
        QVERIFY(QFileInfo::exists(shot));
    }

    void arrowKeysStepUnlessTypingAndStopAtTheEnds()
    {
        const QList<CofraPhoto> photos{m_world->photo("a.jpg"), m_world->photo("b.jpg")};
        PhotoDetailScreen screen(photos, 0);
        screen.resize(1100, 700);
        screen.show();
        // The window has to be on screen before focus and key presses behave as they do for a
        // user.
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        waitLoaded(screen);
        screen.descriptionField()->setFocus();
        screen.descriptionField()->setPlainText(QStringLiteral("ab"));
        // The cursor goes behind "ab", at position 2, so that Left has somewhere to go. Ending at
        // 1 with the index still 0 shows that the key reached the text and not the photo list.
        screen.descriptionField()->moveCursor(QTextCursor::End);
        QTest::keyClick(screen.descriptionField(), Qt::Key_Left);
        QCOMPARE(screen.state()->index(), 0);
        QCOMPARE(screen.descriptionField()->textCursor().position(), 1);

        // Takes the focus out of the text field, so that arrow keys mean stepping again.
        screen.setFocus();
        QTest::keyClick(&screen, Qt::Key_Left); // already the first
        QCOMPARE(screen.state()->index(), 0);
        QTest::keyClick(&screen, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(screen.state()->index(), 1, 20000);
        waitLoaded(screen);
        // The pending description was saved silently before stepping.
        QCOMPARE(PhotoDetailFixture::storedRecord(photos[0].filePath).description, QStringLiteral("ab"));
        QCOMPARE(labelText(screen, "positionLabel"), QStringLiteral("2 of 2"));
        // The second photo has no record, so an empty field shows that the text of the first was
        // not carried over.
        QCOMPARE(screen.descriptionField()->toPlainText(), QString());
    }

    void missingFileAndLoadFailure()
    {
        // Put together by hand, because the photo only needs a path inside the fixture's home and
        // no file there.
        CofraPhoto gone;
        gone.filePath = m_world->home.path(QStringLiteral("Pictures/gone.jpg"));
        gone.fileName = QStringLiteral("gone.jpg");
        PhotoDetailScreen screen({gone}, 0);
        screen.resize(1000, 700);
        waitLoaded(screen);
        QVERIFY(screen.viewer()->fileMissing());
        QCOMPARE(labelText(screen, "positionLabel"), QStringLiteral("1 of 1"));
        // With a single photo there is nowhere to step, whether its file exists or not.
        QVERIFY(!button(screen, QStringLiteral("Next photo"))->isEnabled());
    }

    // A write still running shows below the photo and does not hold the arrow keys.
    void fileWriteShowsAndDoesNotHoldStepping()
    {
        const QList<CofraPhoto> photos{m_world->photo("a.jpg"), m_world->photo("b.jpg"), m_world->photo("c.jpg")};
        PhotoDetailScreen screen(photos, 0);
        screen.resize(1000, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        waitLoaded(screen);
        PhotoDetailState *state = screen.state();
        std::function<void()> held;
        // Keeps the write instead of running it, so it stays unfinished until the test calls it.
        // That makes the time in between as long as the checks need.
        state->setFileWriteRunner([&](std::function<void()> drain) { held = std::move(drain); });
        QWidget *progress = screen.fileWriteProgress();
        QVERIFY(!progress->isVisibleTo(&screen));

        // Gives the step below something to save; that save is what hands the write to the runner.
        state->setTags({QStringLiteral("harbour")});
        QTest::keyClick(&screen, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(state->index() == 1, 20000);
        waitLoaded(screen);
        // The photo has already changed while the write of the first one is still held, so
        // stepping did not wait for it.
        QVERIFY(held && state->writingFile());
        QVERIFY(progress->isVisibleTo(&screen));
        QTest::keyClick(&screen, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(state->index() == 2, 20000);
        waitLoaded(screen);

        // Empties the variable before the call. If running the write makes the runner store
        // another one, it goes into an empty slot and does not replace the function being
        // executed.
        std::exchange(held, {})();
        QTRY_VERIFY_WITH_TIMEOUT(!state->writingFile(), 20000);
        QApplication::processEvents();
        QVERIFY(!progress->isVisibleTo(&screen));
    }

    void loadFailureShowsItsTextAndKeepsTheKeys()
    {
        const QList<CofraPhoto> photos{m_world->photo("a.jpg"), m_world->photo("b.jpg")};
        // The table goes before the screen is created, so the very first load fails.
        DatabaseHelper::instance().execute(QStringLiteral("DROP TABLE photo_catalog_metadata"));
        PhotoDetailScreen screen(photos, 0);
        screen.resize(1000, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Loading has to end on failure as well, or this wait would run out.
        waitLoaded(screen);
        QVERIFY(screen.state()->loadError().has_value());
        QApplication::processEvents();
        const QString shown = labelText(screen, "loadErrorText");
        QVERIFY2(shown.startsWith(QStringLiteral("Could not load photo.\n\n")), qPrintable(shown));
        // There must be some text after the heading, whatever the error says exactly.
        QVERIFY(shown.size() > QStringLiteral("Could not load photo.\n\n").size());
        // Stepping still works; with no record loaded nothing is saved on the way.
        QTest::keyClick(&screen, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(screen.state()->index(), 1, 20000);
    }

    void dateDialogEditsLiveAndCancelRestores()
    {
        const CofraPhoto photo = m_world->photo("d.jpg");
        PhotoCatalogMetadata record(photo.filePath);
        record.approximateDate = QStringLiteral("c. 1956");
        PhotoDetailFixture::saveRecord(record);
        PhotoDetailScreen screen({photo}, 0);
        waitLoaded(screen);
        PhotoDetailState *state = screen.state();
        {
            // The dialog works on the state itself, so changes can be seen there before anything
            // is saved. The inner block destroys this dialog before the second one opens.
            DateEditDialog dialog(state, &screen);
            // The stored "c. 1956" is taken apart into a certainty, Approximate, and a date text,
            // 1956.
            QCOMPARE(dialog.certaintyMenu()->currentText(), QStringLiteral("Approximate"));
            QCOMPARE(dialog.dateField()->placeholderText(), QStringLiteral("1956 or Summer 1948"));
            dialog.certaintyMenu()->setCurrentText(QStringLiteral("Decade"));
            // The key is added to the text already there: "1956" becomes "19560", and the Decade
            // choice adds an "s", giving "19560s". The state follows each key press.
            QTest::keyClicks(dialog.dateField(), QStringLiteral("0"));
            QCOMPARE(state->storedDate(), QStringLiteral("19560s"));
            QCOMPARE(dialog.dateField()->placeholderText(), QStringLiteral("1950"));
            dialog.certaintyMenu()->setCurrentText(QStringLiteral("Unknown"));
            // Unknown locks the field but leaves its text, so going back to another certainty does
            // not lose what was typed.
            QVERIFY(!dialog.dateField()->isEnabled());
            QCOMPARE(dialog.dateField()->text(), QStringLiteral("19560"));
            // The layout depends on the width: stacked at 400 and side by side at 510, so the
            // change lies somewhere between the two.
            dialog.layoutForWidth(400);
            QVERIFY(dialog.stacked());
            dialog.layoutForWidth(510);
            QVERIFY(!dialog.stacked());
            dialog.certaintyMenu()->setCurrentText(QStringLiteral("Exact"));
            dialog.dateField()->setText(QStringLiteral("1956.07.04"));
            QCOMPARE(dialog.dateField()->placeholderText(), QStringLiteral("1956.07.04"));
            saveScreenshot(&dialog, QStringLiteral("photo_detail_date_dialog"), 560, 230);
            // Cancelling must undo all of the live edits, back to the values from when the dialog
            // opened and not just to the last one.
            dialog.reject();
        }
        QCOMPARE(state->dateCertainty(), QStringLiteral("Approximate"));
        QCOMPARE(state->dateText(), QStringLiteral("1956"));

        DateEditDialog dialog(state, &screen);
        dialog.certaintyMenu()->setCurrentText(QStringLiteral("Unknown"));
        // The field still holds 1956 here, but with Unknown chosen only the word itself is stored.
        dialog.saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(PhotoDetailFixture::storedRecord(photo.filePath).approximateDate,
                                  QStringLiteral("Unknown"), 20000);
        QCOMPARE(state->dateCertainty(), QStringLiteral("Unknown"));
    }

    void cropPainterDraws()
    {
        const QColor accent(185, 154, 94);
        // Paints on plain white at 400 by 300, so any pixel that is not white was drawn or dimmed.
        // The crop rectangles are fractions of this size.
        const auto render = [](const photo_detail::FreeformCropPainter &painter) {
            QImage image(400, 300, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter canvas(&image);
            painter.paint(canvas, QSizeF(400, 300));
            canvas.end();
            return image;
        };
        photo_detail::FreeformCropPainter guide;
        QImage image = render(guide);
        QCOMPARE(image.pixelColor(200, 150), QColor(Qt::white)); // nothing dimmed
        // Twelve percent of 400 is 48, so this pixel lies on the left edge of the guide frame.
        QVERIFY(image.pixelColor(48, 150) != QColor(Qt::white)); // the 12 % guide frame
        photo_detail::FreeformCropPainter pressed;
        // A rectangle without width or height, as after a press without a drag, must be treated
        // like no rectangle at all.
        pressed.rect = QRectF(QPointF(0.3, 0.3), QPointF(0.3, 0.3));
        QCOMPARE(render(pressed), image); // a press without movement: the guide again

        photo_detail::FreeformCropPainter crop;
        // On this canvas the crop covers x from 100 to 300 and y from 60 to 240.
        crop.rect = QRectF(QPointF(0.25, 0.2), QPointF(0.75, 0.8));
        image = render(crop);
        QCOMPARE(image.pixelColor(20, 20).red(), qRound(255 * 0.52));     // dimmed at 0.48
        // The thirds lines run at about x 167 and 233 and at y 120 and 180, so this point misses
        // them and shows the bare inside.
        QCOMPARE(image.pixelColor(180, 150), QColor(Qt::white));          // inside stays clear
        QVERIFY(image.pixelColor(100, 150).red() < 255);                  // the frame
        QVERIFY(image.pixelColor(int(100 + 200 / 3.0), 100).red() < 255); // a thirds line

        photo_detail::FreeformCropPainter whole;
        whole.rect = QRectF(0, 0, 1, 1);
        // A crop of the whole photo leaves nothing outside to dim, and the centre lies between the
        // thirds lines.
        QCOMPARE(render(whole).pixelColor(200, 150), QColor(Qt::white));

        photo_detail::FreeformCropOverlay overlay;
        overlay.setPainter(crop);
        // Counted after the first setPainter(), so only a repaint caused by setting the equal
        // painter again would change it.
        const int repaints = overlay.repaintRequests();
        overlay.setPainter(crop); // equal: no repaint
        QCOMPARE(overlay.repaintRequests(), repaints);
        QVERIFY(!crop.shouldRepaint(crop));
        QVERIFY(whole.shouldRepaint(crop));

        // Over a photo, as the image editor lays it.
        QLabel preview;
        preview.setPixmap(QPixmap::fromImage(QImage(m_world->photo("crop.jpg").filePath).scaled(640, 480)));
        preview.setFixedSize(640, 480);
        // The preview is the parent and deletes the overlay, so it needs no delete here.
        auto *over = new photo_detail::FreeformCropOverlay(&preview);
        over->setGeometry(preview.rect());
        over->setPainter(crop);
        saveScreenshot(&preview, QStringLiteral("photo_detail_crop_overlay"), 640, 480);
        Q_UNUSED(accent)
    }

    void identityDialog()
    {
        const qint64 walter = PhotoDetailFixture::person(QStringLiteral("Walter"), QStringLiteral("Park"),
                                                         "1929-01-01");
        PhotoDetailFixture::person(QStringLiteral("Wanda"), QStringLiteral("Lind"));
        DatabaseHelper::instance().photoPersonNames().setPhotoPersonAlias(QStringLiteral("Walt"), walter);
        PersonIdentityOptions options;
        options.recognitionSuggestion = QStringLiteral("Walt");
        DetectedFaceRecord face = PhotoDetailFixture::face("/p.jpg", 0, {}, false,
                                                           m_world->crop("f.png", QColor(0xC58F6A)));
        // The candidates come from two sources: tree people and aliases read from the database,
        // and the names passed in here.
        PersonIdentityDialog dialog(PersonIdentityCandidates(PersonIdentityCandidates::load(DatabaseHelper::instance()),
                                                             {QStringLiteral("Waldo"), QStringLiteral("Bea")}, options),
                                    face);
        QVERIFY(visibleTexts(dialog).contains(QStringLiteral("Start typing to search identities.")));
        QTest::keyClicks(dialog.nameField(), QStringLiteral("wal"));
        const QStringList rows = dialog.shownRowTitles();
        // Only names containing "wal" are left, so Wanda and Bea are missing. Aliases come before
        // tree people and existing names, and the two actions with the typed text close the list.
        QCOMPARE(rows, (QStringList{"Aliases", "Walt", "Family Tree", "Walter Park", "Existing people", "Waldo",
                                    "Link \"wal\" to Family Tree\u2026", "Use \"wal\" as a new person"}));
        saveScreenshot(&dialog, QStringLiteral("photo_detail_identity_dialog"), 760, 760);

        // Declaring the typed text an alias stores it and returns the person.
        dialog.setTreePersonChooser([walter](PersonIdentityDialog *, const QString &typed) {
            FamilyPerson person;
            person.id = walter;
            person.firstName = QStringLiteral("Walter");
            person.lastName = QStringLiteral("Park");
            // Answers only for the exact typed text, which also proves that the dialog hands that
            // text on to the chooser.
            return typed == QLatin1String("wal") ? std::optional(person) : std::nullopt;
        });
        dialog.show();
        QVERIFY(dialog.activateRow(QStringLiteral("Link \"wal\" to Family Tree\u2026")));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.selection().has_value(), 20000);
        // The selection carries the tree person's name and id, and keeps "wal" as the label that
        // was entered.
        QCOMPARE(*dialog.selection(), (PersonIdentitySelection{"Walter Park", walter, "wal"}));
        QCOMPARE(DatabaseHelper::instance().photoPersonNames().resolveFamilyPersonIdForPhotoName(QStringLiteral("wal")),
                 std::optional<qint64>(walter));
    }

    // A name whose capital carries an accent shows it whole in the dialog's rows.
    void identityRowsKeepTheirAccents()
    {
        PhotoDetailFixture::person(QStringLiteral("Ülrich"), QStringLiteral("Åberg"));
        PersonIdentityDialog dialog(PersonIdentityCandidates(PersonIdentityCandidates::load(DatabaseHelper::instance()),
                                                             {}, {}),
                                    std::nullopt);
        dialog.resize(760, 760);
        dialog.show();
        // Typing the end of the first name finds the row without needing an accented key.
        QTest::keyClicks(dialog.nameField(), QStringLiteral("rich"));
        QCoreApplication::processEvents();
        QLabel *row = nullptr;
        // Other labels may exist, so the row is found by its full text and has to be really
        // visible, which is why the dialog was shown.
        for (QLabel *label : dialog.findChildren<QLabel *>())
            if (label->text() == u"Ülrich Åberg" && label->isVisible())
                row = label;
        QVERIFY(row);
        const QFontMetricsF metrics(row->font());
        const QRectF ink = metrics.tightBoundingRect(row->text());
        const QRect box = row->contentsRect();
        // Works out where the text line sits when centred in the label: half of the spare height,
        // then the ascent down to the baseline. The ink rectangle is measured from that baseline,
        // with negative values above it. With a baseline at 14, ink from -13 starts at 1 and fits,
        // while ink from -16 starts at -2 and would be cut. Half a pixel is allowed for rounding.
        const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        QVERIFY2(baseline + ink.top() >= -0.5,
                 qPrintable(QStringLiteral("ink top %1 above the label's top").arg(baseline + ink.top())));
    }

    void wheelZoomsAndTheBarFollows()
    {
        PhotoDetailScreen screen({m_world->photo("wheel.jpg")}, 0);
        screen.resize(1100, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        waitLoaded(screen);
        // Zooming is tried only once the image is decoded; the null check below makes sure that it
        // really is there.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.viewer()->decoding(), 20000);
        PhotoViewer *viewer = screen.viewer();
        const QPointF centre(viewer->width() / 2.0, viewer->height() / 2.0);
        // An angle of 240 is two wheel notches of 120 each. At a factor of 1.1 per notch this
        // gives the 1.21 expected below.
        QWheelEvent wheel(centre, viewer->mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QVERIFY(!viewer->image().isNull());
        QVERIFY(QApplication::sendEvent(viewer, &wheel));
        QCOMPARE(screen.state()->photoZoom(), 1.21);
        QCOMPARE(labelText(screen, "zoomLabel"), QStringLiteral("121%"));
        QVERIFY(button(screen, QStringLiteral("Zoom out"))->isEnabled());
        // The point under the pointer stays put.
        const double scale = screen.state()->transformScale();
        // A point is drawn at point times scale plus offset, so this offset maps the centre onto
        // itself. For a centre of (400, 300) and a scale of 1.21 it is (-84, -63).
        QCOMPARE(screen.state()->transformOffset(), centre - centre * scale);
        // One click leads from 121% back to 100%, and the shift has to vanish along with the zoom.
        button(screen, QStringLiteral("Zoom out"))->click();
        QCOMPARE(labelText(screen, "zoomLabel"), QStringLiteral("100%"));
        QCOMPARE(screen.state()->transformOffset(), QPointF());
    }

    void pickerOpensOverItsContextAndSearchesTheTree()
    {
        PhotoDetailFixture::person(QStringLiteral("Margaret"), QStringLiteral("Lewis"));
        PhotoDetailFixture::person(QStringLiteral("Tom"), QStringLiteral("Park"));
        QWidget context;
        context.show();
        // The outer optional tells whether the callback has run at all, the inner one what was
        // chosen; an answer without a choice would still set the outer one.
        std::optional<std::optional<PersonIdentitySelection>> answer;
        PersonIdentityPicker::show(&context, {QStringLiteral("Bea")}, std::nullopt, {},
                                   [&](std::optional<PersonIdentitySelection> selection) { answer = selection; });
        PersonIdentityDialog *dialog = nullptr;
        // The people are loaded first, so the dialog appears some time after show() has returned,
        // as a child of the context.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = context.findChild<PersonIdentityDialog *>()) != nullptr, 20000);
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Bea"));
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
        QCOMPARE(*answer, std::optional(PersonIdentitySelection{"Bea", std::nullopt, "Bea"}));

        // A context gone before the people arrived: no dialog, no answer.
        auto *gone = new QWidget;
        bool called = false;
        PersonIdentityPicker::show(gone, {}, std::nullopt, {}, [&](auto) { called = true; });
        // Deleted right after show() returns, before the event loop has had a chance to open the
        // dialog. The picker has to notice this and drop the request.
        delete gone;
        settle();
        QVERIFY(!called);

        FamilyTreePersonSearchDialog search(QStringLiteral("Nana"),
                                            DatabaseHelper::instance().familyTree().getFamilyPeople());
        search.show();
        // Without a search text all tree people are listed: the two created above, but not Bea,
        // who is only a name.
        QCOMPARE(search.shownNames().size(), 2);
        search.searchField()->setText(QStringLiteral("lewis"));
        // The search ignores case and also looks at the last name. The result is awaited, as the
        // list need not change at once.
        QTRY_COMPARE_WITH_TIMEOUT(search.shownNames(), QStringList{QStringLiteral("Margaret Lewis")}, 20000);
        search.searchField()->setText(QStringLiteral("nobody"));
        QTRY_VERIFY_WITH_TIMEOUT(search.shownNames().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleTexts(search).contains(QStringLiteral("No matching Family Tree people.")),
                                 20000);
    }

    void changeFaceDialogSuggestions()
    {
        const QStringList suggestions{"Ann", "Anna Lee", "Bob", "Hannah", "Joanne"};
        // "Hannah" and "Joanne" match because "ann" may stand anywhere and in any case. "Ann"
        // itself is left out, being the name the face has already.
        QCOMPARE(ChangeFaceIdentityDialog::suggestionsFor("Ann", suggestions, "Ann"),
                 (QStringList{"Anna Lee", "Hannah", "Joanne"}));
        // Blank text filters nothing, so only the current name is missing from the list.
        QCOMPARE(ChangeFaceIdentityDialog::suggestionsFor("Ann", suggestions, "  "),
                 (QStringList{"Anna Lee", "Bob", "Hannah", "Joanne"}));
        ChangeFaceIdentityDialog dialog("Ann", suggestions);
        // Spaces at the ends are removed before the comparison, so this counts as the unchanged
        // name and Return gives no result.
        dialog.field()->setText(QStringLiteral(" Ann "));
        QTest::keyClick(dialog.field(), Qt::Key_Return); // unchanged: stays open
        QVERIFY(!dialog.result());
        dialog.field()->setText(QStringLiteral(" Annie "));
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        QCOMPARE(dialog.result(), std::optional<QString>(QStringLiteral("Annie")));
    }
};

QTEST_MAIN(TestPhotoDetailScreen)
#include "tst_photo_detail_screen.moc"
