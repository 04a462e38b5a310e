/*
 * Checks the windows that bring people's names, photo tags and detected faces into agreement: a
 * preview of counts, a queue that shows one photo at a time, a dialog that names a face and a
 * chooser for family tree persons. The preview is fed made-up counts, while the queue tests put
 * photos and faces into a test database and read it back after each change. The dialogs report
 * wishes through signals or open child dialogs, and the last test follows that chain from the
 * page's tools menu. Helpers read visible labels and find buttons by object name, so those names
 * are part of what the tests depend on.
 */
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"
#include "screens/photos/person_reconciliation_dialog.h"
#include "screens/photos/person_review_queue_dialog.h"
#include "screens/photos/person_review_queue_state.h"
#include "screens/photos/photos_page.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include <QMenu>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Collects the texts a user would see under root. Visibility is asked relative to root, so the
// helper also works on a dialog that was never shown, while labels hidden inside it are skipped.
QStringList labelTexts(QWidget *root)
{
    QCoreApplication::processEvents(); // children added to a shown widget show from the event loop
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// A picture of a shown dialog as it stands (the dialog stays a window).
QString grabShown(QWidget *dialog, const QString &name)
{
    // Several rounds of events let a freshly opened dialog finish its layout and painting, as one
    // round can post further events.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString path = QDir(TestHome::artifactsFolder()).filePath(name + QStringLiteral(".png"));
    dialog->grab().save(path);
    return path;
}

// Returns null when there is no such button. Tests use that to tell a button that was never
// created from one that is merely disabled.
QPushButton *buttonNamed(QWidget *root, const QString &name)
{
    return root->findChild<QPushButton *>(name);
}

// Builds a preview with the given numbers of proposals, linked persons and photos to review. The
// remaining three counts are fixed and stay above zero even for preview(0, 0, 0).
people_reconciliation::Preview preview(int proposals, int persons, int reviewPhotos)
{
    people_reconciliation::Preview p;
    for (int i = 0; i < proposals; ++i)
        p.proposals.append({QStringLiteral("/p/%1.jpg").arg(i), {QStringLiteral("Ann")}});
    // Ids start at 1 although the names count from 0.
    for (int i = 0; i < persons; ++i)
        p.established.persons.append({i + 1, QStringLiteral("Name %1").arg(i)});
    for (int i = 0; i < reviewPhotos; ++i)
        p.reviewPhotos.append(PhotoCatalogMetadata(QStringLiteral("/p/r%1.jpg").arg(i)));
    p.missingTagsAdded = 1;
    p.linkedNamesNormalized = 3;
    p.alreadyConsistent = 412;
    return p;
}

// A photo of a family at the shore, drawn, and small face crops.
QString picture(const QString &path, QColor sky, int width = 800, int height = 600)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(sky);
    QPainter painter(&image);
    // The lower third is filled with sand, under the sky colour that covers the rest.
    painter.fillRect(0, height * 2 / 3, width, height / 3, QColor(0xC2, 0xB2, 0x80));
    painter.setBrush(QColor(0xE0, 0xAC, 0x69));
    // The heads stand at the quarter points: for a width of 800 their centres are at 200, 400 and
    // 600, with radii of 44 and 57. Everything scales with the size, so the same code also draws
    // the 120 pixel crop.
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPoint(width / 4 * (i + 1), height / 2), width / 18, width / 14);
    painter.end();
    image.save(path);
    return path;
}

// Sets up two photos and three faces for the queue tests. One photo exists on disk and has two
// tags and two unnamed faces; the other is only a database record. The home is declared first, so
// it is ready before the state is built and is destroyed after it.
struct QueueFixture {
    TestHome home;
    std::unique_ptr<PhotosScreenState> state;
    QString shore;
    qint64 faceWithCrop = 0;
    qint64 faceWithoutCrop = 0;

    QueueFixture()
    {
        PhotosScreenServices services;
        services.runner = std::make_shared<InlineWorkRunner>();
        state = std::make_unique<PhotosScreenState>(services);
        shore = picture(home.path(QStringLiteral("Shore 1958.jpg")), QColor(0x87, 0xCE, 0xEB));
        const QString crop = picture(home.path(QStringLiteral("crop.png")), QColor(0x55, 0x44, 0x33), 120, 120);
        PhotoCatalogMetadata record(shore);
        record.people = {QStringLiteral("Edith Marsh"), QStringLiteral("Tom Pell")};
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        // No file is written for this path, which gives the queue a photo that cannot be shown.
        PhotoCatalogMetadata missing(home.path(QStringLiteral("gone.jpg")));
        missing.people = {QStringLiteral("Ann")};
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(missing);
        // The two unnamed faces differ on purpose: this one has a crop on disk and no explicit
        // review status, the next has a thumbnail path without a file and the status 'unknown'.
        // Both are expected in the queue.
        faceWithCrop = DatabaseHelper::instance().rawInsert(
            QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, thumbnail_path) VALUES (?, 0, ?)"),
            {shore, crop});
        faceWithoutCrop = DatabaseHelper::instance().rawInsert(
            QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, thumbnail_path, review_status) "
                           "VALUES (?, 1, '/nowhere.png', 'unknown')"),
            {shore});
        // A confirmed face on a third photo makes "Mabel Pell" a known name without its being a
        // tag on either queued photo.
        DatabaseHelper::instance().rawInsert(
            QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name, confirmed) "
                           "VALUES ('/p/other.jpg', 0, 'Mabel Pell', 1)"));
        // The records were written straight to the database, so the model has to be given them
        // separately.
        state->model().updateRecords({record, missing});
    }
    // Builds a loaded queue over the two photos. The records are read again from the database, so
    // they hold what was stored there. The number passed as ambiguous appears later on the name
    // links button. Tests declare the fixture before the dialog, so the dialog and its queue are
    // destroyed first.
    std::shared_ptr<PersonReviewQueueState> queue(int ambiguous = 0)
    {
        QList<PhotoCatalogMetadata> records{DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(shore),
                                            DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(
                                                home.path(QStringLiteral("gone.jpg")))};
        // The local variable hides the member of the same name, hence this->state for the page's
        // state.
        auto state = std::make_shared<PersonReviewQueueState>(*this->state, records, ambiguous);
        state->load();
        return state;
    }
};

// Edith has a birth year and no date of death, while Tom has no dates, so the chooser has both an
// open life span and none to show.
QList<FamilyPerson> treePeople()
{
    FamilyPerson edith;
    edith.id = 7;
    edith.firstName = QStringLiteral("Edith");
    edith.lastName = QStringLiteral("Marsh");
    edith.birthDate = QStringLiteral("1931");
    FamilyPerson tom;
    tom.id = 8;
    tom.firstName = QStringLiteral("Tom");
    tom.lastName = QStringLiteral("Pell");
    return {edith, tom};
}

} // namespace

class TestPersonReconciliationDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void previewShowsTheCountsAndTheReviewButton()
    {
        // Two proposals, one linked person and three photos to review. The numbers are picked so
        // that singular and plural wording both occur in the texts below.
        PersonReconciliationDialog dialog(preview(2, 1, 3));
        const QStringList texts = labelTexts(&dialog);
        QVERIFY(texts.contains(QStringLiteral("Preview only. Keldmark Veyra will apply only changes supported by "
                                              "confirmed faces or an existing Family Tree identity link.")));
        QVERIFY(texts.contains(QStringLiteral("1 missing People tag can be added from confirmed faces.")));
        QVERIFY(texts.contains(
            QStringLiteral("3 linked name occurrences can be normalized to the established Photos display name.")));
        QVERIFY(texts.contains(QStringLiteral("1 Family Tree identity can be kept unified.")));
        QVERIFY(texts.contains(QStringLiteral(
            "Needs Review is left untouched. A People tag never assigns an unidentified face automatically.")));
        QStringList cards;
        for (QLabel *value : dialog.findChildren<QLabel *>(QStringLiteral("statValue")))
            cards << value->text();
        // The cards are compared in the order they were created, from the 2 proposals to the 412
        // names already consistent.
        QCOMPARE(cards, (QStringList{"2", "3", "412"}));
        QPushButton *review = buttonNamed(&dialog, QStringLiteral("reconciliationReview"));
        QVERIFY(review);
        QCOMPARE(review->text(), QStringLiteral("Review 3 Items"));
        // The spy has to be connected before the click, or the signal would be missed. The dialog
        // only asks for a review; opening the queue is left to whoever listens.
        QSignalSpy requested(&dialog, &PersonReconciliationDialog::reviewRequested);
        review->click();
        QCOMPARE(requested.size(), 1);
        QVERIFY(buttonNamed(&dialog, QStringLiteral("reconciliationApply"))->isEnabled());
        QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("people_cleanup_preview"), 680, 520)));
    }

    void previewWithNothingToDo()
    {
        PersonReconciliationDialog dialog(preview(0, 0, 0));
        // The fixed counts of 1 missing tag and 3 linked names are still in the preview, so they
        // alone do not enable Apply.
        QVERIFY(!buttonNamed(&dialog, QStringLiteral("reconciliationApply"))->isEnabled());
        // With no photos to review the button is not created at all, and the note about Needs
        // Review is left out too.
        QVERIFY(!buttonNamed(&dialog, QStringLiteral("reconciliationReview")));
        // Zero takes the plural form, unlike the single identity in the test above.
        QVERIFY(labelTexts(&dialog).contains(QStringLiteral("0 Family Tree identities can be kept unified.")));
        QVERIFY(!labelTexts(&dialog).join(u'\n').contains(QStringLiteral("Needs Review is left untouched")));
    }

    void queueShowsThePhotoItsTagsAndFaces()
    {
        QueueFixture f;
        PersonReviewQueueDialog dialog(f.queue(2));
        settle();
        const QStringList texts = labelTexts(&dialog);
        QVERIFY(texts.contains(QStringLiteral("People — Visual Review")));
        QVERIFY(texts.contains(QStringLiteral("Shore 1958.jpg")));
        QVERIFY(texts.contains(QStringLiteral("People: Edith Marsh, Tom Pell")));
        // The position is shown in two labels, and both have to agree.
        QCOMPARE(texts.count(QStringLiteral("1 of 2")), 2);
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("reviewPersonCard")).size(), 2);
        // The face whose thumbnail file does not exist gets a tile as well, so it can still be
        // named.
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("reviewFaceTile")).size(), 2);
        QCOMPARE(texts.count(QStringLiteral("Unknown face")), 2);
        QCOMPARE(buttonNamed(&dialog, QStringLiteral("reviewNameLinks"))->text(),
                 QStringLiteral("Review 2 Name Links"));
        // The queue does not wrap around: Previous is off on the first photo, and Next is off on
        // the last.
        QVERIFY(!buttonNamed(&dialog, QStringLiteral("reviewPrevious"))->isEnabled());
        QVERIFY(buttonNamed(&dialog, QStringLiteral("reviewNext"))->isEnabled());
        QCOMPARE(dialog.findChild<QToolButton *>(QStringLiteral("reviewClose"))->toolTip(), QStringLiteral("Close"));
        QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("people_visual_review"), 980, 720)));

        // The second photo's file is gone; its controls still work.
        buttonNamed(&dialog, QStringLiteral("reviewNext"))->click();
        // Reading the labels also processes events, so the widgets rebuilt by the click are
        // counted as visible.
        QVERIFY(labelTexts(&dialog).contains(QStringLiteral("Photo file unavailable")));
        QVERIFY(labelTexts(&dialog).contains(
            QStringLiteral("No unidentified face thumbnails are available for this photo.")));
        QVERIFY(!buttonNamed(&dialog, QStringLiteral("reviewNext"))->isEnabled());
        // Goes back to the first photo, because the tag to be removed belongs to it.
        buttonNamed(&dialog, QStringLiteral("reviewPrevious"))->click();

        // Remove takes the tag off at once.
        dialog.findChildren<QPushButton *>(QStringLiteral("reviewRemoveTag")).last()->click();
        QVERIFY(labelTexts(&dialog).contains(QStringLiteral("People: Edith Marsh")));
        // The last remove button belongs to "Tom Pell". The stored record changes without Done
        // being pressed, so leaving the dialog cannot undo it.
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(f.shore).people,
                 QStringList{"Edith Marsh"});
    }

    void identifyingAFaceFromItsTile()
    {
        QueueFixture f;
        PersonReviewQueueDialog dialog(f.queue());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The first unidentified face is the one with index 0, whose row is checked at the end as
        // faceWithCrop.
        dialog.identify(dialog.state().unidentifiedFaces(f.shore).first());
        IdentifyFaceDialog *identify = dialog.identifyDialog();
        QVERIFY(identify);
        // This name comes from the confirmed face on the other photo, so suggestions are not
        // limited to the tags of the photo at hand.
        QVERIFY(identify->chipNames().contains(QStringLiteral("Mabel Pell")));
        identify->nameField()->setText(QStringLiteral("pell"));
        // Typing narrows the chips without regard to case and keeps them in alphabetical order;
        // "Edith Marsh" drops out.
        QCOMPARE(identify->chipNames(), (QStringList{"Mabel Pell", "Tom Pell"}));
        QVERIFY(QFileInfo::exists(grabShown(identify, QStringLiteral("people_identify_face"))));
        identify->nameField()->setText(QStringLiteral("  "));
        identify->submit();
        QVERIFY(identify->isVisible()); // nothing while blank
        identify->nameField()->setText(QStringLiteral("Cy Marsh "));
        QTest::keyClick(identify->nameField(), Qt::Key_Return);
        // Enter submits the name with its trailing space removed. Naming the face also adds the
        // name to the photo's tags, which are stored in sorted order.
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(f.shore).people,
                 (QStringList{"Cy Marsh", "Edith Marsh", "Tom Pell"}));
        // The face row itself must carry the name as well, since tags and faces are stored
        // separately.
        QCOMPARE(FaceStore(DatabaseHelper::instance()).faceNameAndPhoto(f.faceWithCrop)->first,
                 QStringLiteral("Cy Marsh"));
        // findChildren also returns hidden widgets, so the tile of the named face has to leave the
        // dialog and not just disappear from view.
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("reviewFaceTile")).size(), 1);
    }

    void treeChooserThenAChip()
    {
        const QList<FamilyPerson> people = treePeople();
        // The search is passed in as a function, so the chooser needs no database. Empty text is
        // contained in any name and therefore returns both persons.
        IdentifyFaceDialog dialog({QStringLiteral("Edie"), QStringLiteral("Tom Pell")}, [people](const QString &text) {
            QList<FamilyPerson> found;
            for (const FamilyPerson &p : people)
                if (p.displayName().contains(text, Qt::CaseInsensitive))
                    found.append(p);
            return found;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.nameField()->setText(QStringLiteral("Ed"));
        dialog.openTreeChooser();
        // The chooser is waited for because it need not be visible as soon as openTreeChooser()
        // returns.
        QVERIFY(QTest::qWaitFor([&] { return dialog.treeChooser() && dialog.treeChooser()->isVisible(); }, 10000));
        FamilyTreeChooserDialog *chooser = dialog.treeChooser();
        // Both persons are listed although the name field says "Ed", which "Tom Pell" does not
        // contain, so the typed name is not used as the search text.
        QCOMPARE(chooser->shownPeople().size(), 2);
        // With a birth year and no date of death the span stays open after the dash.
        QVERIFY(labelTexts(chooser).contains(QStringLiteral("1931 – ")));
        QVERIFY(QFileInfo::exists(grabShown(chooser, QStringLiteral("people_tree_chooser"))));
        chooser->searchField()->setText(QStringLiteral("nobody"));
        QVERIFY(QTest::qWaitFor([&] { return chooser->shownPeople().isEmpty(); }, 10000));
        QVERIFY(labelTexts(chooser).contains(QStringLiteral("No matching Family Tree people.")));
        // Blocking the signals keeps clear() from starting a search that would bring both persons
        // back. The empty list handed over next then meets a blank search field, which has its own
        // message, different from that of a search without matches.
        chooser->searchField()->blockSignals(true);
        chooser->searchField()->clear();
        chooser->searchField()->blockSignals(false);
        chooser->showPeople({});
        QVERIFY(labelTexts(chooser).contains(QStringLiteral("No Family Tree people found.")));
        // Choosing a person sets the pending name and the tree id, here 7, but does not submit the
        // naming dialog.
        chooser->choose(people.first());
        QCOMPARE(dialog.pendingName(), QStringLiteral("Edith Marsh"));
        QCOMPARE(dialog.nameField()->text(), QStringLiteral("Ed")); // the field keeps what was typed
        QCOMPARE(dialog.familyPersonId(), std::optional<qint64>(7));
        // A chip closes with its name; the chosen tree person stays remembered.
        dialog.submit(QStringLiteral("Edie"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.name(), QStringLiteral("Edie"));
        QCOMPARE(dialog.familyPersonId(), std::optional<qint64>(7));
    }

    void emptyQueueWithNameLinks()
    {
        TestHome home;
        PhotosScreenServices services;
        services.runner = std::make_shared<InlineWorkRunner>();
        PhotosScreenState state(services);
        // The queue has no photos but one ambiguous name link, so the dialog must still be of use
        // for the links.
        PersonReviewQueueDialog dialog(
            std::make_shared<PersonReviewQueueState>(state, QList<PhotoCatalogMetadata>{}, 1));
        QVERIFY(labelTexts(&dialog).contains(QStringLiteral("No photo face reviews remain.")));
        QVERIFY(labelTexts(&dialog).contains(QStringLiteral("0 of 0")));
        // Without a current photo there is nothing to postpone or finish, so both buttons are
        // disabled.
        QVERIFY(!buttonNamed(&dialog, QStringLiteral("reviewNotSure"))->isEnabled());
        QVERIFY(!buttonNamed(&dialog, QStringLiteral("reviewDone"))->isEnabled());
        QPushButton *links = buttonNamed(&dialog, QStringLiteral("reviewNameLinks"));
        // The dialog was never shown, so visibility is asked relative to it; isVisible() would be
        // false here.
        QVERIFY(links->isVisibleTo(&dialog));
        QCOMPARE(links->text(), QStringLiteral("Review 1 Name Link"));
        QSignalSpy requested(&dialog, &PersonReviewQueueDialog::nameLinksRequested);
        links->click();
        QCOMPARE(requested.size(), 1);
        QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("people_visual_review_empty"), 980, 720)));
    }

    // The tools menu's "People Cleanup" shows the preview over the page; its review button
    // opens the queue over the preview, which stays open when the queue closes.
    void toolsMenuOpensThePreviewAndTheQueue()
    {
        TestHome home;
        PhotoCatalogMetadata record(QStringLiteral("/p/a.jpg"));
        record.people = {QStringLiteral("Ann")};
        DatabaseHelper::instance().photoMetadata().savePhotoCatalogMetadata(record);
        // A tagged photo with an unnamed face is what gives the preview one item to review.
        // Without this row the review button would be missing.
        DatabaseHelper::instance().rawInsert(
            QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index) VALUES ('/p/a.jpg', 0)"));
        PhotosScreenServices services;
        services.scheduler = std::make_shared<FakePhotoScheduler>();
        services.runner = std::make_shared<InlineWorkRunner>();
        PhotosPage page(services);
        page.resize(1200, 800);
        page.show();
        // Guards against a loop that finds no matching entry, which would otherwise only show up
        // as a missing dialog.
        bool triggered = false;
        for (QAction *action : page.toolsMenu()->actions()) {
            // The action is recognised by its data key, so the test does not depend on the menu's
            // wording.
            if (action->data().toString() == u"people_cleanup") {
                action->trigger();
                triggered = true;
            }
        }
        QVERIFY(triggered);
        // trigger() has already returned, so the preview is open without blocking the caller. It
        // is found as a child of the page, and the queue in turn as a child of the preview.
        auto *preview = page.findChild<PersonReconciliationDialog *>();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        buttonNamed(preview, QStringLiteral("reconciliationReview"))->click();
        auto *queue = preview->findChild<PersonReviewQueueDialog *>();
        QVERIFY(queue);
        QCOMPARE(queue->state().queue().size(), 1);
        queue->findChild<QToolButton *>(QStringLiteral("reviewClose"))->click();
        QVERIFY(!queue->isVisible());
        QVERIFY(preview->isVisible());
        // A press outside the queue closes it and reaches nothing under it.
        buttonNamed(preview, QStringLiteral("reconciliationReview"))->click();
        // Closing may delete the dialog, so a QPointer is used, which turns null in that case. The
        // last child is taken because the queue closed before may still be among the children.
        QPointer<PersonReviewQueueDialog> again = preview->findChildren<PersonReviewQueueDialog *>().last();
        QVERIFY(again && again->isVisible());
        // The click is aimed at Apply, which lies under the queue. It should close the queue and
        // go no further.
        QTest::mouseClick(buttonNamed(preview, QStringLiteral("reconciliationApply")), Qt::LeftButton);
        QVERIFY(!again || !again->isVisible());
        // The preview is still open after the press, so the Apply button did not receive it.
        QVERIFY(preview->isVisible());
        buttonNamed(preview, QStringLiteral("reconciliationCancel"))->click();
        QVERIFY(!preview->isVisible());
        // After cancelling, the photo has the same single tag as at the start.
        QCOMPARE(DatabaseHelper::instance().photoMetadata().getPhotoCatalogMetadata(QStringLiteral("/p/a.jpg")).people,
                 QStringList{"Ann"});
    }
};

// Supplies main() for this test program; the .moc include after it is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_MAIN(TestPersonReconciliationDialogs)
#include "tst_person_reconciliation_dialogs.moc"
