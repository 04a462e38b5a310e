/*
 * Exercises the dialogs and setup states that configure book pages, feeding them hand-made people,
 * photos and database rows and then reading back what they show and return. Some tests drive a
 * whole dialog through its fields and save button, while others drive only the state object behind
 * one, with injected readers whose finishing order the test controls. Loading happens on a shared
 * worker pool and results come back through the event loop, so a check on loaded content has to
 * wait for loading() to drop or drain the pool first. The thumbnail test goes furthest: it shows a
 * real window and judges the crop by the colour of one pixel grabbed from the screen.
 */
#include "book_pages/focal_image.h"
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/books/book_material_chooser.h"
#include "screens/books/book_person_page_dialogs.h"
#include "screens/books/book_person_page_setup_state.h"
#include "screens/books/book_tree_picker_dialog.h"
#include "screens/books/collage_editor_dialog.h"
#include "screens/books/family_people_picker_dialog.h"
#include "support/face_records.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "support/test_waits.h"
#include "vision/cover_fit.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Builds a person in memory only. The id is whatever the caller picks, so it suits dialogs and
// states that are handed their people directly; tests that go through the family tree use the ids
// returned by the insert instead.
FamilyPerson person(qint64 id, const QString &first)
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = QStringLiteral("Holm");
    return p;
}

// Lets every finished worker deliver its result to the UI thread.
void settleWorkers()
{
    // The order matters: results posted by a worker exist only once it has finished, so draining
    // events first would miss them. This is a single pass, so work started by a delivered result
    // is not waited for. It also blocks for as long as a worker is held, which is why the
    // semaphore tests release before calling it.
    async::workerPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test, in declaration order. A slot ending in _data is not a
// test itself but supplies the rows for the slot of the same name, which then runs once per row.
class TestBookPersonPageDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyApplicationTheme(); }

    // "Save Changes" with a blank title keeps the dialog open; texts are saved trimmed; a
    // tap on the chosen photo clears it.
    void coverDialog()
    {
        // Declared before the dialog, so it is destroyed after it and the photo's folder outlives
        // the widget that uses it.
        TestHome home;
        QImage photo(80, 60, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        const QString path = home.path(QStringLiteral("a.png"));
        photo.save(path);
        // The same path is given as the current choice and as the only photo on offer, so the
        // dialog opens with it selected and the later tap turns it off rather than on.
        books::CoverPageDialog dialog(QStringLiteral("Holm"), QString(), path, {path});
        dialog.show();
        QCOMPARE(dialog.selectedPhotoPath(), std::optional<QString>(path));
        dialog.subtitleField()->setText(QStringLiteral("Four generations at Skovby"));
        saveScreenshot(&dialog, QStringLiteral("book_cover_dialog"), 900, 1000);
        dialog.show(); // the picture leaves it hidden
        // Spaces rather than an empty string: the title is refused only if it is trimmed before
        // the blank check.
        dialog.titleField()->setText(QStringLiteral("   "));
        dialog.saveButton()->click();
        QVERIFY(dialog.isVisible());
        // A refused save must leave the result empty too, since that is how a caller tells a saved
        // dialog from one without an answer.
        QVERIFY(!dialog.result());
        dialog.tapPhoto(path);
        QVERIFY(!dialog.selectedPhotoPath());
        dialog.titleField()->setText(QStringLiteral("  The Holm Family "));
        dialog.subtitleField()->setText(QStringLiteral(" 1850 "));
        dialog.saveButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result()->title, QStringLiteral("The Holm Family"));
        QCOMPARE(dialog.result()->subtitle, QStringLiteral("1850"));
        QVERIFY(!dialog.result()->photoPath);
    }

    // The small crops of book photos in the dialogs keep a confirmed face near the top of a
    // portrait in view (its row read from the catalog once per dialog); without the row
    // they stay centred, on the body.
    void thumbnailsKeepTheFace_data()
    {
        // Six surfaces times two face settings give twelve rows. The surface text is more than a
        // label: the test picks its branch from the whole name, the prefix "collage" or "tree", or
        // the suffix "picker avatar", and anything unmatched lands in the selected photo branch. A
        // renamed row can therefore silently test a different surface.
        QTest::addColumn<QString>("surface");
        QTest::addColumn<bool>("faceRow");
        for (const char *surface : {"cover strip", "collage choice", "collage strip", "selected photo row",
                                    "tree picker avatar", "people picker avatar"})
            for (const bool face : {true, false})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2").arg(QString::fromLatin1(surface), face ? "face row" : "no face row")))
                    << QString::fromLatin1(surface) << face;
    }
    // Builds one surface, works out where its thumbnail is drawn, computes the point where the
    // head's centre should land, and expects red there with a face row and blue without.
    void thumbnailsKeepTheFace()
    {
        QFETCH(QString, surface);
        QFETCH(bool, faceRow);
        TestHome home;
        const QSize size(600, 900);
        const QRectF head(150, 20, 300, 180);
        const QString path = home.path(QStringLiteral("portrait.png"));
        QImage portrait(size, QImage::Format_RGB32);
        portrait.fill(QColor(20, 40, 200)); // the body
        // The band spans the full width, so only the vertical position of the crop decides which
        // colour is seen. The painter is a temporary that ends with this statement, which finishes
        // the painting before the image is saved.
        QPainter(&portrait).fillRect(QRectF(0, head.top(), size.width(), head.height()), QColor(230, 40, 30));
        QVERIFY(portrait.save(path));
        // Stored before any dialog is built, because a dialog reads the row once and would not
        // pick up a later one.
        if (faceRow)
            storeFace(faceRecord(path, head));

        // The owner holds whichever dialog the branch creates, and also frees it when a failed
        // check returns early. The picture and list pointers are borrowed from inside it. The
        // frame is the thumbnail's area in the picture's coordinates; left empty, it comes to mean
        // the whole widget.
        std::unique_ptr<QWidget> owner;
        QWidget *picture = nullptr;
        QListView *list = nullptr;
        QRectF frame;
        if (surface == QLatin1String("cover strip")) {
            owner = std::make_unique<books::CoverPageDialog>(QStringLiteral("Holm"), QString(), QString(),
                                                             QStringList{path});
            picture = owner->findChild<QWidget *>(QStringLiteral("bookPhotoTile"));
        } else if (surface.startsWith(QLatin1String("collage"))) {
            collage_editor::CollageEditorInputs inputs;
            inputs.bookPhotoPaths = {path};
            auto *editor = new CollageEditorDialog(inputs);
            owner.reset(editor);
            if (surface == QLatin1String("collage strip")) {
                // The strip shows chosen photos, so the photo is switched on and the editor
                // rebuilt before the strip is looked up. The strip is one widget for all its
                // items, hence a frame covering just the first.
                editor->state().togglePhoto(path, true);
                editor->rebuild();
                picture = owner->findChild<QWidget *>(QStringLiteral("collagePositionStrip"));
                frame = QRectF(0, 0, CollagePositionStrip::kItemWidth, 68);
            } else {
                picture = owner->findChild<QWidget *>(QStringLiteral("collagePhoto-") + path);
            }
        } else if (surface.endsWith(QLatin1String("picker avatar"))) {
            FamilyPerson knud = person(1, QStringLiteral("Knud"));
            knud.profilePhotoPath = path;
            if (surface.startsWith(QLatin1String("tree"))) {
                auto *picker = new BookTreePickerDialog(BookTreePickerDialog::Kind::Generations, {knud});
                owner.reset(picker);
                list = picker->list();
            } else {
                // The loader ignores its search text and returns the same person each time. It
                // captures that person by value because it can run after this block has ended.
                owner = std::make_unique<FamilyPeoplePickerDialog>(QList<qint64>{}, nullptr, [knud](const QString &) {
                    return QList<FamilyPerson>{knud};
                });
                list = owner->findChild<QListView *>(QStringLiteral("peoplePickerList"));
            }
            // Also guards the static_cast further down, which relies on the delegate having this
            // type.
            QVERIFY(list && qobject_cast<person_rows::Delegate *>(list->itemDelegate()));
            // List rows are painted on the viewport and are not widgets of their own, so the
            // avatar's rectangle has to come from the delegate once a row exists.
            picture = list->viewport();
        } else {
            auto *chooser = new BookMaterialChooserDialog({});
            owner.reset(chooser);
            BookMaterialInputs inputs;
            inputs.connectedPhotoPaths = {path};
            inputs.selectedPhotos = {path};
            inputs.visibleSelectedPhotos = {path};
            chooser->panel()->setInputs(inputs);
            picture = owner->findChild<QWidget *>(QStringLiteral("selectedPhotoPicture"));
        }
        QVERIFY(picture);
        owner->show();
        // The colour is later read from the screen, so the window has to be really on display
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        // The collage controls scroll, and a photo outside the visible part would leave the
        // sampled point on something else.
        if (auto *controls = owner->findChild<QScrollArea *>(QStringLiteral("collageControls")))
            controls->ensureWidgetVisible(picture);
        if (list) {
            settleWorkers(); // the people
            QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, 30000);
            const auto *rows = static_cast<person_rows::Delegate *>(list->itemDelegate());
            // visualRect is in viewport coordinates, so the avatar rectangle laid out from it is
            // too, matching the picture pointer.
            frame = QRectF(rows->layout(list->visualRect(list->model()->index(0, 0)), {}).avatar);
        }
        // Taken only after the window is shown, when layout has given the widget its final size.
        if (frame.isEmpty())
            frame = QRectF(picture->rect());
        settleWorkers(); // the faces

        // Where the head's centre lands when the crop keeps the face; a centred crop shows
        // the body there.
        const QRectF shown = cover_fit::shownPart(
            frame.size(), QSizeF(size),
            cover_fit::faceFocus(QRectF(head.left() / size.width(), head.top() / size.height(),
                                        head.width() / size.width(), head.height() / size.height())));
        // Moves the head's centre, (300, 110) in the portrait, into the frame. One scale serves
        // both axes because the shown part has the frame's proportions. For a 60 by 60 frame
        // showing the top 600 by 600 pixels, the scale is 0.1 and the point is (30, 11). A centred
        // crop would start at row 150 and show row 260 there, which is body blue.
        const QPoint at = (frame.topLeft() + (head.center() - shown.topLeft()) * (frame.width() / shown.width()))
                              .toPoint();
        QVERIFY(frame.contains(at));
        // What the window shows: a thumbnail that arrives must repaint its surface.
        const auto sample = [&] {
            return owner->screen()->grabWindow(owner->winId()).toImage().pixelColor(picture->mapTo(owner.get(), at));
        };
        // The limits leave room for colour shifts from scaling: the head (230, 40, 30) passes red
        // and the body (20, 40, 200) passes blue. No colour passes both, and a neutral placeholder
        // passes neither, so the wait below lasts until the photo is drawn.
        const auto red = [](const QColor &c) { return c.red() > 150 && c.blue() < 110; };
        const auto blue = [](const QColor &c) { return c.blue() > 150 && c.red() < 110; };
        QTRY_VERIFY_WITH_TIMEOUT(red(sample()) || blue(sample()), 30000); // the thumbnail
        // The first coloured pixel may come from an interim crop, so pending results are delivered
        // before the colour is judged.
        settleWorkers();
        QCOMPARE(red(sample()), faceRow);
        QCOMPARE(blue(sample()), !faceRow);
        const QString folder = TestHome::artifactsFolder() + QStringLiteral("/books");
        QDir().mkpath(folder);
        picture->grab().save(folder
                             + QStringLiteral("/thumbnail_%1_%2.png")
                                   .arg(QString(surface).replace(QLatin1Char(' '), QLatin1Char('_')),
                                        faceRow ? QStringLiteral("face_kept") : QStringLiteral("centred")));
    }

    // The crop dialog opened on a photo without a crop of its own starts from the framing
    // the page shows: on the confirmed face when there is one, else the default crop.
    void cropDialogStartsFromTheShownFraming_data()
    {
        // The last row has both a face and an own crop, which shows that the photo's own crop wins
        // over the face.
        QTest::addColumn<bool>("faceRow");
        QTest::addColumn<bool>("ownCrop");
        QTest::newRow("a confirmed face") << true << false;
        QTest::newRow("no face") << false << false;
        QTest::newRow("the photo's own crop") << true << true;
    }
    void cropDialogStartsFromTheShownFraming()
    {
        QFETCH(bool, faceRow);
        QFETCH(bool, ownCrop);
        TestHome home;
        const QString path = home.path(QStringLiteral("portrait.png"));
        QImage portrait(600, 900, QImage::Format_RGB32);
        portrait.fill(Qt::blue);
        QVERIFY(portrait.save(path));
        if (faceRow)
            storeFace(faceRecord(path, QRectF(150, 20, 300, 180)));
        collage_editor::CollageEditorInputs inputs;
        inputs.bookPhotoPaths = {path};
        CollageEditorDialog editor(inputs);
        editor.state().togglePhoto(path, true);
        collage_layout::VeyraPhotoCrop own;
        own.zoom = 2;
        own.x = -0.5;
        if (ownCrop)
            editor.state().applyCrop(path, own);
        editor.show();
        // The starting crop depends on the face, so its row must have arrived before the crop is
        // opened.
        settleWorkers(); // the faces
        // Replaces the framing menu with a fixed answer, and the runner below replaces the crop
        // dialog, so nothing waits for a user. The runner records the crop it is started with and
        // returns none.
        editor.setFramingChooser([](QWidget *) { return std::optional<QString>(QStringLiteral("crop")); });
        std::optional<collage_layout::VeyraPhotoCrop> started;
        editor.setCropRunner([&](QWidget *, const QString &, const collage_layout::VeyraPhotoCrop &crop, double) {
            started = crop;
            return std::optional<collage_layout::VeyraPhotoCrop>();
        });
        editor.editPhotoCrop(path, 1.5);
        QVERIFY(started);
        // The focus is the head's centre as a fraction of the photo: (150 + 300 / 2) / 600 = 0.5
        // across and (20 + 180 / 2) / 900 = 110 / 900, about 0.122, down.
        const collage_layout::VeyraPhotoCrop expected = ownCrop   ? own
                                                        : faceRow ? focal_image::cropAt(QPointF(0.5, 110.0 / 900))
                                                                  : collage_layout::VeyraPhotoCrop{};
        QCOMPARE(started->x, expected.x);
        // 110 / 900 has no exact binary form and may be reached by different arithmetic in the
        // editor, so y gets an absolute tolerance.
        QVERIFY(qAbs(started->y - expected.y) < 1e-9);
        QCOMPARE(started->zoom, expected.zoom);
    }

    // Checks the defaults and fallbacks. With nothing preselected the first photo is chosen. In
    // the second dialog person 7 is not in the list, so the first person is used, and the stored
    // photo is not among the offered ones, so the result carries none. The final flag switches the
    // wording from adding to editing.
    void profileDialog()
    {
        const QList<FamilyPerson> people{person(1, QStringLiteral("Ada")), person(2, QStringLiteral("Bo"))};
        books::PersonProfilePageDialog fresh(people, {QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg")},
                                             std::nullopt, std::nullopt, false);
        QCOMPARE(fresh.selectedPhotoPath(), std::optional<QString>(QStringLiteral("/p/1.jpg")));
        QCOMPARE(fresh.saveButton()->text(), QStringLiteral("Add Person Profile"));
        fresh.personBox()->setCurrentIndex(1);
        fresh.saveButton()->click();
        QCOMPARE(fresh.result()->personId, qint64(2));
        books::PersonProfilePageDialog noPhotos(people, {}, 7, QStringLiteral("/p/9.jpg"), true);
        QCOMPARE(noPhotos.person().firstName, QStringLiteral("Ada"));
        QCOMPARE(noPhotos.windowTitle(), QStringLiteral("Edit Person Profile Page"));
        noPhotos.saveButton()->click();
        QVERIFY(!noPhotos.result()->photoPath);
    }

    // A person with spouses: choosing "No spouse" stays in force through the refresh
    // (before, the refresh put the first spouse back), and the sheet shows all children.
    void noSpouseIsRemembered()
    {
        TestHome home;
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        QHash<QString, qint64> ids;
        for (const char *name : {"Ada", "Bo", "Cai", "Dora", "Eli"}) {
            FamilyPerson p;
            p.firstName = QString::fromLatin1(name);
            ids.insert(p.firstName, tree.insertFamilyPerson(p));
        }
        // Bo is linked before Cai and is the spouse the dialog is expected to preselect.
        tree.addFamilySpouse(ids["Ada"], ids["Bo"]);
        tree.addFamilySpouse(ids["Ada"], ids["Cai"]);
        tree.addFamilyParentChild(ids["Dora"], ids["Ada"], QStringLiteral("Mother"));
        tree.addFamilyParentChild(ids["Dora"], ids["Bo"], QStringLiteral("Father"));
        // Eli has only Ada as a parent. With Bo as spouse the sheet counts just Dora, giving 1
        // child; with no spouse it counts Dora and Eli, giving 2.
        tree.addFamilyParentChild(ids["Eli"], ids["Ada"], QStringLiteral("Mother"));
        const QList<FamilyPerson> people{*tree.getFamilyPerson(ids["Ada"])};

        books::FamilyGroupSheetSetupDialog dialog(people, std::nullopt, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.state().loading(), test_waits::limitMs());
        QCOMPARE(dialog.spouseBox()->currentText(), QStringLiteral("Bo"));
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("1 child found"));
        saveScreenshot(&dialog, QStringLiteral("book_group_sheet_dialog"), 1100, 820);

        dialog.spouseBox()->setCurrentIndex(0); // "No spouse"
        // This wait is meaningful only because the choice above sets loading() before it returns;
        // otherwise it could pass at once on the old sheet.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.state().loading(), test_waits::limitMs());
        QVERIFY(!dialog.state().spouse());
        QCOMPARE(dialog.spouseBox()->currentText(), QStringLiteral("No spouse"));
        QVERIFY(!dialog.state().data()->spouse);
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("2 children found"));
        // click() works on a hidden button, so the dialog need not be shown again after the
        // screenshot.
        dialog.saveButton()->click();
        QCOMPARE(dialog.result()->personId, ids["Ada"]);
        QVERIFY(!dialog.result()->spousePersonId);
    }

    // Two quick choices whose refreshes finish in the wrong order: the older result is
    // dropped and the preview stays on the person chosen last.
    void newestSheetRefreshWins()
    {
        // Shared with the reader's captured copy, so the semaphore stays alive for a worker still
        // blocked on it.
        auto release = std::make_shared<QSemaphore>();
        const FamilyPerson ada = person(1, QStringLiteral("Ada"));
        const FamilyPerson bo = person(2, QStringLiteral("Bo"));
        books::FamilyGroupSheetSetupState state({ada, bo}, 1, std::nullopt,
                                                [release](const FamilyPerson &primary,
                                                          const family_group_sheet::SpouseChoice &) {
                                                    if (primary.id == 1)
                                                        release->acquire(); // Ada's read is slow
                                                    family_group_sheet::SheetRead read;
                                                    read.data.person = primary;
                                                    return read;
                                                });
        state.start();
        // Ada's read, begun by start(), is still blocked here, while Bo's returns at once. Both
        // need a worker thread at the same time, or Bo's would queue behind Ada's and the wait
        // below would run out.
        state.choosePrimary(2);
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), test_waits::limitMs());
        QCOMPARE(state.data()->person.firstName, QStringLiteral("Bo"));
        // Lets Ada's older read finish last. Settling then delivers its result, and the preview
        // must still show Bo.
        release->release();
        settleWorkers();
        QCOMPARE(state.data()->person.firstName, QStringLiteral("Bo"));
        QCOMPARE(state.result().personId, qint64(2));
    }

    // The fan chart counterpart of the sheet test, with two stale walks instead of one. Walks for
    // Ada and then Bo at 4 generations are held, while the last one, Bo at 3 generations, returns
    // immediately and must remain the shown result.
    void newestFanWalkWins()
    {
        auto release = std::make_shared<QSemaphore>();
        const QList<FamilyPerson> people{person(1, QStringLiteral("Ada")), person(2, QStringLiteral("Bo"))};
        books::FanChartSetupState state(people, std::nullopt, std::nullopt,
                                        [release, people](qint64 id, int generations) {
                                            if (generations == 4)
                                                release->acquire(); // the walks of 4 generations are slow
                                            // Ids 1 and 2 map to list positions 0 and 1, so each
                                            // walk returns just its own root as a single node.
                                            return QList<FanAncestorNode>{{people.at(int(id) - 1), 0, 0}};
                                        });
        QCOMPARE(state.generations(), 4);
        state.start();
        state.chooseRoot(2);
        state.chooseGenerations(3);
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), test_waits::limitMs());
        // One permit for each of the two held walks; with fewer, settling would block on the
        // other.
        release->release(2);
        settleWorkers();
        QCOMPARE(state.ancestors().size(), 1);
        QCOMPARE(state.ancestors().first().person.firstName, QStringLiteral("Bo"));
        QCOMPARE(state.knownPeopleLine(), QStringLiteral("1 known people will appear on this chart."));
        QCOMPARE(state.result().generations, 3);
    }

    void fanDialog()
    {
        TestHome home;
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        FamilyPerson root;
        root.firstName = QStringLiteral("Rolf");
        // The id is stored back into the person because the dialog receives a copy and needs it to
        // find the ancestors.
        root.id = tree.insertFamilyPerson(root);
        FamilyPerson father;
        father.firstName = QStringLiteral("Frans");
        father.id = tree.insertFamilyPerson(father);
        tree.addFamilyParentChild(*root.id, *father.id, QStringLiteral("Father"));
        books::FanChartSetupDialog dialog({root}, std::nullopt, std::nullopt, false);
        // Read before the event loop has run, so no walk can have been delivered yet and the count
        // is still 0. Afterwards it is 2: Rolf himself and his father Frans.
        QCOMPARE(dialog.knownLabel()->text(), QStringLiteral("0 known people will appear on this chart."));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.state().loading(), test_waits::limitMs());
        QCOMPARE(dialog.knownLabel()->text(), QStringLiteral("2 known people will appear on this chart."));
        QCOMPARE(dialog.generationsBox()->count(), 3);
        QCOMPARE(dialog.generationsBox()->currentText(), QStringLiteral("4 generations"));
        saveScreenshot(&dialog, QStringLiteral("book_fan_chart_dialog"), 1040, 820);
        // Index 2 is the last of the three choices and stands for 5 generations. Saving straight
        // away, without waiting for the new walk, must still return the new number.
        dialog.generationsBox()->setCurrentIndex(2);
        dialog.saveButton()->click();
        QCOMPARE(dialog.result()->generations, 5);
        QCOMPARE(dialog.result()->personId, *root.id);
    }
};

// Supplies main(), and the moc file is included below because the Q_OBJECT class is defined in
// this source file rather than in a header.
QTEST_MAIN(TestBookPersonPageDialogs)
#include "tst_book_person_page_dialogs.moc"
