/*
 * Checks the exact-duplicates dialog on local groups, and the duplicates workspace whose rows
 * start the scans. The dialog tests build real picture files, hand them over in an
 * ExactDuplicateReview and watch the fixture's trash callback to see what a confirmed cleanup
 * moved. The workspace test changes the counts in the shared screen state and clicks the rows,
 * with a recording object in place of the scans. Closing the dialog reports through closedWith
 * whether something was changed, so the tests cover both answers.
 */
#include "screens/duplicates/photo_duplicates_workspace.h"
#include "screens/duplicates/photo_exact_review_dialog.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Declared before the dialog in the tests, since the review points at catalog and its trash
// callback captures this.
struct Fixture {
    TestHome home;
    PhotoCatalogByPath catalog;
    // Original paths in the order they were moved. The length doubles as the number for the next
    // trash name.
    QStringList trashed;

    // Writes a real PNG, so that thumbnails can load and a cleanup has a file to move. Copies of
    // one picture are made by repeating the colour.
    CofraPhoto image(const QString &relative, QColor colour)
    {
        const QString path = home.path(relative);
        // Needed because saving an image into a missing folder fails.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        picture.save(path, "PNG");
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = QFileInfo(path).fileName();
        photo.extension = QStringLiteral(".png");
        photo.fileSize = QFileInfo(path).size();
        return photo;
    }
    ExactDuplicateReview review(const QList<QList<CofraPhoto>> &groups)
    {
        ExactDuplicateReview review;
        review.groups = groups;
        review.catalogByPath = &catalog;
        review.moveToTrash = [this](const CofraPhoto &photo, DuplicateDone done) {
            // The number in front keeps equal names apart: two files called beach.png become
            // 0_beach.png and 1_beach.png. Without it the second move would fail, because
            // QFile::rename() does not overwrite. The name is built before the append below, so
            // the first number is 0.
            const QString target = home.path(QStringLiteral("trash/%1_%2").arg(trashed.size()).arg(photo.fileName));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::rename(photo.filePath, target);
            trashed.append(photo.filePath);
            // Answers before returning, with nullopt for success.
            done(std::nullopt);
        };
        review.mergeKeep = [](const CofraPhoto &, const CofraPhoto &, DuplicateDone done) {
            done(QStringLiteral("x"));
        };
        return review;
    }
};

// Waits up to ten seconds for the confirmation window and returns null if none appears, so callers
// check the pointer. It searches the application's top-level widgets, since the question is a
// window of its own. The wait keeps the event loop running, which lets the window open meanwhile.
QDialog *openQuestion()
{
    QDialog *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == QLatin1String("exactDuplicateQuestion") && widget->isVisible())
                    found = qobject_cast<QDialog *>(widget);
            }
            return found != nullptr;
        },
        10000);
    return found;
}

// Collects what a user could read under root. Callers test with contains(), which compares whole
// entries, so they must give a label's complete text and not a part of it.
QStringList labelTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    return texts;
}

// Records the rows' actions instead of starting scans.
struct RecordingActions final : PhotoGalleryActions {
    // Keeps the order of the calls, which workspaceRows() compares as well as their names.
    QStringList calls;
    void findExactDuplicates() override { calls << QStringLiteral("exact"); }
    void findPossibleDuplicates(bool identical) override
    {
        // Two rows share this method and differ in the flag alone: true is logged as "identical",
        // false as "possible".
        calls << (identical ? QStringLiteral("identical") : QStringLiteral("possible"));
    }
    void openDuplicateTrash() override { calls << QStringLiteral("trash"); }
};

} // namespace

class TestPhotoExactReviewDialog : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests, so that widgets are built with the theme already applied.
    void initTestCase() { applyApplicationTheme(); }
    void emptyReview();
    void groupsCardAndConfirmation();
    void workspaceRows();
};

// The first checks run before show(), so the size, texts and button states must be ready when the
// constructor returns. Escape then closes the dialog with false, because nothing was removed.
void TestPhotoExactReviewDialog::emptyReview()
{
    Fixture fixture;
    ExactDuplicatesDialog dialog(fixture.review({}));
    QCOMPARE(dialog.size(), QSize(980, 720));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("exactEmpty"))->text(),
             QStringLiteral("No exact duplicates to review."));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("exactPosition"))->text(), QStringLiteral("0 groups"));
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("exactPrevious"))->isEnabled());
    QVERIFY(!dialog.findChild<QPushButton *>(QStringLiteral("exactNext"))->isEnabled());
    const auto remove = dialog.findChild<QPushButton *>(QStringLiteral("exactDeleteSelected"));
    QCOMPARE(remove->text(), QStringLiteral("Delete Selected (0)"));
    QVERIFY(!remove->isEnabled());
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("exact_review_empty"), 980, 720)));
    // The spy must be connected before the key press, or the emission would be missed.
    QSignalSpy closed(&dialog, &ExactDuplicatesDialog::closedWith);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.first().first().toBool(), false);
}

// Follows one group from display to cleanup: three beach pictures, of which one is kept and two go
// to the trash. The cats and dogs remain, so the position goes from "1 of 3 groups" to "1 of 2
// groups".
void TestPhotoExactReviewDialog::groupsCardAndConfirmation()
{
    Fixture fixture;
    const CofraPhoto local = fixture.image(QStringLiteral("Photos/1998/beach.png"), QColor(0x3A, 0x7B, 0xD5));
    const CofraPhoto synced = fixture.image(QStringLiteral("Users/u/OneDrive/Pictures/beach.png"),
                                            QColor(0x3A, 0x7B, 0xD5));
    const CofraPhoto imported = fixture.image(QStringLiteral("Google Photos Imports/beach.png"),
                                              QColor(0x3A, 0x7B, 0xD5));
    const CofraPhoto b1 = fixture.image(QStringLiteral("Photos/a/cat.png"), QColor(0xC9, 0xA2, 0x4A));
    const CofraPhoto b2 = fixture.image(QStringLiteral("Photos/b/cat.png"), QColor(0xC9, 0xA2, 0x4A));
    const CofraPhoto c1 = fixture.image(QStringLiteral("Photos/c/dog.png"), Qt::darkGreen);
    const CofraPhoto c2 = fixture.image(QStringLiteral("Photos/d/dog.png"), Qt::darkGreen);
    PhotoCatalogMetadata record(local.filePath);
    record.people = QStringList{QStringLiteral("Ann")};
    fixture.catalog.insert(local.filePath, record);
    // The copy that is kept in the end stands second in its group, so its survival cannot come
    // from being first in the list.
    ExactDuplicatesDialog dialog(fixture.review({{synced, local, imported}, {b1, b2}, {c1, c2}}));
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("exactPosition"))->text(), QStringLiteral("1 of 3 groups"));
    const QStringList texts = labelTexts(&dialog);
    QVERIFY(texts.contains(QStringLiteral("3 verified indexed copies")));
    QVERIFY(texts.contains(QStringLiteral("OneDrive Pictures")));
    QVERIFY(texts.contains(QStringLiteral("Recommended keeper")));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("exactCardFooter"))->text(),
             QStringLiteral("Keeping 1 copy • 2 duplicates to review"));
    // Let the thumbnails land before the picture is taken.
    QTRY_VERIFY_WITH_TIMEOUT(
        !dialog.findChildren<QLabel *>().isEmpty() &&
            [&] {
                // Thumbnails load later, so the lambda is run again on each poll. It counts
                // visible labels of the thumbnail size that have a picture, and the three copies
                // of the open group must reach 3.
                int pictures = 0;
                for (QLabel *label : dialog.findChildren<QLabel *>())
                    pictures += label->isVisibleTo(&dialog) && label->size() == QSize(116, 90)
                                && !label->pixmap().isNull();
                return pictures == 3;
            }(),
        10000);
    QVERIFY(QFileInfo::exists(saveScreenshot(&dialog, QStringLiteral("exact_review_groups"), 980, 720)));

    // The keeper can be changed on the card; the choice is marked as the user's.
    dialog.findChild<QPushButton *>(QStringLiteral("exactKeepInstead"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(labelTexts(&dialog).contains(QStringLiteral("Your choice")), 10000);
    // The click above picks whichever card's button is found first. Naming the keeper by path
    // makes the outcome certain, as the checks below expect this file to survive.
    dialog.state().chooseKeeper(dialog.state().standaloneIndexedGroups().first().id, local.filePath);

    // The click has to return while the question is still open. If it blocked until an answer
    // came, openQuestion() would not be reached.
    dialog.findChild<QPushButton *>(QStringLiteral("exactReviewCleanup"))->click();
    QDialog *question = openQuestion();
    QVERIFY(question);
    // With the local copy kept, the one in the OneDrive folder is among the two to be moved, so
    // the warning must be on show.
    QVERIFY(labelTexts(question).contains(QStringLiteral(
        "WARNING: Moving a synced/mapped cloud file may propagate its removal to the cloud and other devices.")));
    QVERIFY(QFileInfo::exists(saveScreenshot(question, QStringLiteral("exact_review_confirmation"), 620, 460)));
    question->findChild<QPushButton *>(QStringLiteral("exactDuplicateConfirm"))->click();
    // Three copies less the keeper make two moves.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.trashed.size(), 2, 10000);
    QVERIFY(QFileInfo::exists(local.filePath));
    QTRY_COMPARE_WITH_TIMEOUT(dialog.findChild<QLabel *>(QStringLiteral("exactPosition"))->text(),
                              QStringLiteral("1 of 2 groups"), 10000);
    QSignalSpy closed(&dialog, &ExactDuplicatesDialog::closedWith);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(closed.size(), 1);
    // True this time, since files were moved; emptyReview() checks the opposite answer.
    QCOMPARE(closed.first().first().toBool(), true);
}

// Shows that an unknown count differs from zero. Until possibleDuplicateCount is assigned, the row
// invites a scan; after 0 is assigned, it reports "0 possible duplicates".
void TestPhotoExactReviewDialog::workspaceRows()
{
    TestHome home;
    PhotosScreenState state;
    auto actions = std::make_shared<RecordingActions>();
    PhotoGallery gallery(state, actions);
    // Set before the workspace is built, because the badge is checked without a refresh().
    state.counts.duplicateTrashCount = 1;
    PhotoDuplicatesWorkspace workspace(state, gallery);
    QCOMPARE(workspace.findChild<QLabel *>(QStringLiteral("duplicatesPossibleSubtitle"))->text(),
             QStringLiteral("Scan the library for visually similar photos."));
    QCOMPARE(workspace.findChild<QLabel *>(QStringLiteral("duplicatesTrashBadge"))->text(), QStringLiteral("1"));
    QVERIFY(QFileInfo::exists(saveScreenshot(&workspace, QStringLiteral("duplicates_workspace"), 900, 520)));

    state.counts.duplicateTrashCount = 0;
    state.counts.possibleDuplicateCount = 0;
    workspace.refresh();
    // Widgets replaced by a refresh may wait for deferred deletion and can still be found by name
    // until then. Delivering those events first lets the missing badge be checked reliably.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(workspace.findChild<QLabel *>(QStringLiteral("duplicatesPossibleSubtitle"))->text(),
             QStringLiteral("0 possible duplicates ready to review."));
    QVERIFY(!workspace.findChild<QLabel *>(QStringLiteral("duplicatesTrashBadge")));
    QVERIFY(workspace.findChild<QLabel *>(QStringLiteral("duplicatesTrashChevron")));

    workspace.show();
    // The clicks follow the same order as the expected calls below, so a row wired to the wrong
    // action shows up as a wrong entry at its place.
    for (const QString &name : {QStringLiteral("duplicatesPossible"), QStringLiteral("duplicatesVisual"),
                                QStringLiteral("duplicatesExact"), QStringLiteral("duplicatesTrash")})
        QTest::mouseClick(workspace.findChild<QWidget *>(name), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(actions->calls,
                              (QStringList{QStringLiteral("possible"), QStringLiteral("identical"),
                                           QStringLiteral("exact"), QStringLiteral("trash")}),
                              10000);
}

QTEST_MAIN(TestPhotoExactReviewDialog)
#include "tst_photo_exact_review_dialog.moc"
