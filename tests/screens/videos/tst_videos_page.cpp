// The Videos page as a user sees it: real clips with real thumbnails, the source marks,
// the folder landing and grid, selection keys, the details editor, the duplicate review
// and the Video Trash. Screenshots go to the artifacts folder.

#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "platform/plugin_registry.h"
#include "platform/qt/ffmpeg_video_thumbnails.h"
#include "screens/common/photo_source_brand_icon.h"
#include "screens/videos/video_browsing.h"
#include "screens/videos/video_dialogs.h"
#include "screens/videos/video_duplicate_dialogs.h"
#include "screens/videos/video_thumbnail_view.h"
#include "screens/videos/video_tiles.h"
#include "screens/videos/video_trash_dialog.h"
#include "screens/videos/videos_page.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "video_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// Answers in place of ExifTool: a run that succeeds with an empty JSON array, so a scan gets no
// metadata from it and the tests don't depend on that program being installed.
ExifToolRun noDates(const QStringList &, int)
{
    ExifToolRun run;
    run.finished = true;
    run.exitCode = 0;
    run.standardOutput = "[]";
    return run;
}

// The order of the members matters: root is computed from home, and members are initialised in the
// order they are declared.
struct PageFixture {
    TestHome home;
    QString root = home.path(QStringLiteral("Family Videos"));

    PageFixture()
    {
        // Whatever an earlier test registered is cleared first, so the ffmpeg plugin is the one
        // plugin present and the thumbnails are cut from the real clips.
        NativePluginRegistry::instance().resetForTesting();
        NativePluginRegistry::instance().add(std::make_shared<FfmpegVideoThumbnails>());
    }
    ~PageFixture() { NativePluginRegistry::instance().resetForTesting(); }

    // Registers root first and then four empty folders that exist only for their source marks. The
    // folder named "OneDrive" is deliberately stored as a local_folder, to show that the stored
    // type decides the mark and not the name.
    void addSources()
    {
        PhotoIndexStore store = DatabaseHelper::instance().photoIndex();
        store.addPhotoSource(QStringLiteral("Family Videos"), root, QStringLiteral("local_folder"));
        for (const auto &[name, type] : {std::pair{"OneDrive", "local_folder"}, std::pair{"OneDrive Clips", "onedrive"},
                                         std::pair{"iCloud", "icloud"}, std::pair{"Google Drive", "google_drive"}}) {
            const QString folder = home.path(QString::fromLatin1(name));
            QDir().mkpath(folder);
            store.addPhotoSource(QString::fromLatin1(name), folder, QString::fromLatin1(type));
        }
    }

    // Waits for the scan and for every picture on the page.
    static void settlePage(VideosPage &page)
    {
        // Loading and scanning must both be over before the rebuild, or the page would be built
        // from an unfinished list and the picture check below would look at too few views.
        QTRY_VERIFY_WITH_TIMEOUT(!page.state().loading && !page.state().scanning, 30000);
        page.rebuildNow();
        // The lambda runs again at each retry and finds the views anew, so views replaced
        // meanwhile do no harm. Files of 5000 bytes or less are not waited for: the 4096 bytes of
        // makeDamaged, for example, would never give a picture.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (VideoThumbnailView *view : page.findChildren<VideoThumbnailView *>())
                    if (!view->thumbnailPath().has_value() && QFileInfo(view->videoPath()).size() > 5000)
                        return false;
                return true;
            }(),
            60000);
    }
};

} // namespace

// Each test builds its own PageFixture, so it starts with its own home and a freshly filled plugin
// registry. A page is declared after the fixture and therefore destroyed before it, while the home
// and the plugins still exist.
class TestVideosPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }
    // Qt Test calls this after each test, failed ones included, when the test's page and fixture
    // have already been destroyed.
    void cleanup() { settle(); }

    void landingGridAndSelection()
    {
        PageFixture f;
        // The four clips cover three placements: in a subfolder of a top folder, directly in a top
        // folder, and loose in the source's root. The one with rotation 90 is also the only .mov.
        QVERIFY(video_fixtures::makeClip(f.root + "/Trips/2019/beach.mp4", 2, 0, {}, 320, 180));
        QVERIFY(video_fixtures::makeClip(f.root + "/Trips/lake.mov", 2, 90, {}, 320, 180));
        QVERIFY(video_fixtures::makeClip(f.root + "/Birthdays/cake.mp4", 2, 0, {}, 320, 180));
        QVERIFY(video_fixtures::makeClip(f.root + "/first steps.mp4", 2, 0, {}, 320, 180));
        f.addSources();

        VideosPage page;
        // Set before the event loop gets its first turn with this page, as in the other page
        // tests.
        page.state().exifToolForTesting = noDates;
        page.resize(1400, 1500);
        page.show();
        PageFixture::settlePage(page);
        // All four come from the first source; the other four sources are empty folders and add
        // nothing.
        QCOMPARE(page.state().videos.size(), 4);

        QStringList marks;
        for (PhotoSourceBrandIcon *icon : page.findChildren<PhotoSourceBrandIcon *>())
            marks << icon->resolvedType();
        // The order is that of addSources. The second mark is local_folder although that folder is
        // called "OneDrive".
        QCOMPARE(marks, (QStringList{"local_folder", "local_folder", "onedrive", "icloud", "google_drive"}));
        QStringList folders;
        for (QWidget *card : page.findChildren<QWidget *>(QStringLiteral("videoFolderCard")))
            folders << card->property("folderName").toString();
        // Only top folders get a card: Trips/2019 is counted within Trips, and "first steps.mp4",
        // which lies directly in the root, is what makes "Unfiled" appear.
        QCOMPARE(folders, (QStringList{"Birthdays", "Trips", "Unfiled"}));
        saveScreenshot(&page, QStringLiteral("videos_page_landing"), 1400, 1500);

        // Into a folder card by a click and back by the breadcrumb: the clicked widgets
        // are replaced while their clicks are handled.
        QWidget *trips = nullptr;
        for (QWidget *card : page.findChildren<QWidget *>(QStringLiteral("videoFolderCard")))
            if (card->property("folderName").toString() == QLatin1String("Trips"))
                trips = card;
        QTest::mouseClick(trips, Qt::LeftButton, {}, QPoint(20, 20));
        // A card's click arrives from the event loop, after the input event.
        QTRY_COMPARE_WITH_TIMEOUT(page.state().currentFolder, QStringLiteral("Trips"), 10000);
        // lake.mov and the beach.mp4 from the 2019 subfolder: opening a folder shows the videos
        // below it at any depth used here.
        QCOMPARE(page.visibleList().size(), 2);
        // The folder's sort and filter menus set the page's choices.
        for (const auto &[menuName, label] :
             {std::pair{"videosSortMenu", "Name: Z–A"}, std::pair{"videosFilterMenu", "No people"}}) {
            // Each menu is found by its object name at its own turn, after the previous choice was
            // made, and not through a pointer taken before the loop.
            auto *button = page.findChild<QToolButton *>(QString::fromLatin1(menuName));
            QVERIFY(button && button->menu());
            // Entries are matched by their visible text. The label is decoded as UTF-8 because the
            // dash in "Z–A" is not a Latin-1 character.
            for (QAction *action : button->menu()->actions())
                if (action->text() == QString::fromUtf8(label))
                    action->trigger();
        }
        QCOMPARE(page.state().videoSort, QStringLiteral("name_za"));
        QCOMPARE(page.state().videoFilter, QStringLiteral("no_people"));
        // The filter goes back to "all" directly in the state, so the counts below don't depend on
        // it. The sort stays at name_za.
        page.state().videoFilter = QStringLiteral("all");
        QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("videoCrumbHome")), Qt::LeftButton);
        // No waiting here: a push button handles its click within the mouse event, unlike the
        // folder card above.
        QVERIFY(page.state().currentFolder.isEmpty());

        page.findChild<QPushButton *>(QStringLiteral("videosViewAll"))->click();
        PageFixture::settlePage(page);
        // View All ignores folders, so the tiles are the 4 videos of the whole catalog and not the
        // 2 of Trips.
        QCOMPARE(page.findChildren<QWidget *>(QStringLiteral("videoTile")).size(), 4);
        QVERIFY(!page.findChildren<VideoThumbnailView *>().isEmpty());
        // settlePage only waited for a thumbnail path; this checks that each view really shows the
        // picture.
        for (VideoThumbnailView *view : page.findChildren<VideoThumbnailView *>())
            QVERIFY2(view->showsPicture(), qPrintable(view->videoPath()));

        // A click on a tile selects it, Shift-click a range.
        const QList<QWidget *> tiles = page.findChildren<QWidget *>(QStringLiteral("videoTile"));
        // The wait is needed because the selection, like the card's click, may change only after
        // the input event.
        QTest::mouseClick(tiles.first(), Qt::LeftButton, {}, QPoint(30, 30));
        QTRY_COMPARE_WITH_TIMEOUT(page.state().selectedVideoKeys.size(), 1, 20000);
        // The last tile is looked up again instead of taken from the list above, whose widgets may
        // have been replaced after the first click. From the first tile to the last, the range
        // takes in all 4.
        QTest::mouseClick(page.findChildren<QWidget *>(QStringLiteral("videoTile")).last(), Qt::LeftButton,
                          Qt::ShiftModifier, QPoint(30, 30));
        QTRY_COMPARE_WITH_TIMEOUT(page.state().selectedVideoKeys.size(), 4, 20000);
        // Empties the selection before Ctrl+A is tried; otherwise the 4 left from the Shift-click
        // would make the next count pass without it.
        QTest::keyClick(&page, Qt::Key_Escape);

        // Ctrl+A selects what is visible; Escape clears; neither is handled when it has nothing to do.
        page.setFocus();
        QTest::keyClick(&page, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(page.state().selectedVideoKeys.size(), 4);
        // The state changes with the key press, but the label is read straight away, so the page
        // is rebuilt first to bring it up to date.
        page.rebuildNow();
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("videosSelectedCount"))->text(), QStringLiteral("4 selected"));
        saveScreenshot(&page, QStringLiteral("videos_page_grid_selected"), 1400, 1500);
        QTest::keyClick(&page, Qt::Key_Escape);
        QVERIFY(page.state().selectedVideoKeys.isEmpty());

        // A search narrows the grid at every keystroke.
        page.findChild<QLineEdit *>(QStringLiteral("videosSearchField"))->setText(QStringLiteral("cake"));
        // Only cake.mp4 matches. The list is read right after the text is set, with no waiting, so
        // the narrowing has to take effect at once.
        QCOMPARE(page.visibleList().size(), 1);
        page.findChild<QLineEdit *>(QStringLiteral("videosSearchField"))->setText(QStringLiteral("nothing like it"));
        QVERIFY(page.findChild<QLabel *>(QStringLiteral("videosNoMatch")));
    }

    // The two clips differ in shape, 96x48 and 48x96, so the size of a thumbnail tells which video
    // it was made from.
    void thumbnailViewDropsStaleAnswers()
    {
        PageFixture f;
        const QString first = f.home.path(QStringLiteral("v/first.mp4"));
        const QString second = f.home.path(QStringLiteral("v/second.mp4"));
        const QString damaged = f.home.path(QStringLiteral("v/damaged.mp4"));
        QVERIFY(video_fixtures::makeClip(first, 2, 0, {}, 96, 48));
        QVERIFY(video_fixtures::makeClip(second, 2, 0, {}, 48, 96));
        QVERIFY(video_fixtures::makeDamaged(damaged));

        VideoThumbnailView view(first);
        view.setVideoPath(second); // reused before the first answer came
        QList<QSize> shown;
        // Connected before the event loop runs, so each answer that arrives is recorded, with the
        // size of the picture the view holds at that moment.
        connect(&view, &VideoThumbnailView::pictureArrived, &view,
                [&] { shown << QImage(view.thumbnailPath().value_or(QString())).size(); });
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        // Gives a late answer for the first clip time to turn up. Without this pause the test
        // could pass before the stale picture arrived.
        QTest::qWait(200);
        // Exactly one entry: a second one, or one of 96x48, would mean the answer for the old path
        // got through.
        QCOMPARE(shown, QList<QSize>{QSize(48, 96)});
        QVERIFY(view.showsPicture());

        VideoThumbnailView broken(damaged);
        QSignalSpy none(&broken, &VideoThumbnailView::pictureArrived);
        // The signal comes for an unreadable video too. It says that the answer is in, not that
        // there is a picture, so a listener has to check thumbnailPath() for a value.
        QVERIFY(none.wait(30000));
        QVERIFY(!broken.thumbnailPath());
        QVERIFY(!broken.showsPicture());
    }

    // Guards against a rebuild that replaces the search field while someone types: the focus would
    // be lost and the remaining letters would go elsewhere.
    void searchKeepsTheKeyboardFocus()
    {
        PageFixture f;
        QVERIFY(video_fixtures::makeClip(f.root + "/Trips/h264 sample.mp4", 1, 0, {}, 64, 48));
        QVERIFY(video_fixtures::makeClip(f.root + "/Trips/lake.mp4", 1, 0, {}, 64, 48));
        f.addSources();
        VideosPage page;
        page.state().exifToolForTesting = noDates;
        page.resize(1400, 1200);
        page.show();
        page.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus checks below mean nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        PageFixture::settlePage(page);
        auto *field = page.findChild<QLineEdit *>(QStringLiteral("videosSearchField"));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // Typed as the user types: each key goes to whatever holds the focus then.
        for (const QChar c : QStringLiteral("h264")) {
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, c.toLatin1());
            // Runs what the key press queued, such as a rebuild of the page, before the next key.
            // Sent in one go, the four keys could all arrive before any rebuild and the test would
            // prove little.
            QCoreApplication::processEvents();
        }
        QCOMPARE(field->text(), QStringLiteral("h264"));
        QCOMPARE(QApplication::focusWidget(), field);
        QCOMPARE(page.visibleList().size(), 1);
        QCOMPARE(page.visibleList().first().name, QStringLiteral("h264 sample.mp4"));
        // Widening the search again keeps the same field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        // Compares pointers: it has to be the very same widget, not a new field holding the same
        // text.
        QCOMPARE(page.findChild<QLineEdit *>(QStringLiteral("videosSearchField")), field);
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // No source is added, so there is nothing to scan. The test waits for the state itself instead
    // of calling settlePage, as there are no thumbnails to wait for.
    void emptyCatalogShowsTheEmptyState()
    {
        PageFixture f;
        VideosPage page;
        page.state().exifToolForTesting = noDates;
        page.resize(1000, 1100);
        QTRY_VERIFY_WITH_TIMEOUT(!page.state().loading && !page.state().scanning, 20000);
        page.rebuildNow();
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("videosEmptyState")));
        QList<int> percents;
        for (VideoGauge *gauge : page.findChildren<VideoGauge *>()) {
            percents << gauge->percent();
            QCOMPARE(gauge->color(), QColor(0xE2, 0x8A, 0x7A));
        }
        // Comparing the whole list also fixes the number of gauges at five. With no videos to take
        // a share of, each reads 0.
        QCOMPARE(percents, (QList<int>{0, 0, 0, 0, 0}));
        saveScreenshot(&page, QStringLiteral("videos_page_empty"), 1000, 1100);
    }

    void editsDetailsReviewsDuplicatesAndTrashes()
    {
        PageFixture f;
        // The duplicate is made by copying the file, which guarantees identical bytes. The third
        // clip is 2 seconds long instead of 3, so it stays out of the group.
        QVERIFY(video_fixtures::makeClip(f.root + "/Trips/beach.mp4", 3, 0, {}, 320, 180));
        QVERIFY(QDir().mkpath(f.root + "/Backup"));
        QVERIFY(QFile::copy(f.root + "/Trips/beach.mp4", f.root + "/Backup/beach copy.mp4"));
        QVERIFY(video_fixtures::makeClip(f.root + "/other.mp4", 2, 0, {}, 320, 180));
        f.addSources();
        VideosPage page;
        page.state().exifToolForTesting = noDates;
        page.resize(1300, 1400);
        page.show();
        PageFixture::settlePage(page);

        // The details editor saves what was typed, lists split at commas.
        const VideoFile video = page.state().videos.first();
        page.editMetadata(video);
        VideoMetadataDialog *editor = nullptr;
        // The assignment inside the condition is intended: each retry searches again until the
        // dialog exists, and the pointer is then kept.
        QTRY_VERIFY_WITH_TIMEOUT((editor = page.findChild<VideoMetadataDialog *>()), 10000);
        // Covers the splitting rules at once: names are trimmed, the empty entry between the
        // commas is dropped and the second "Ann" is not repeated, which leaves Ann and Bob.
        editor->findChild<QLineEdit *>(QStringLiteral("videoPeople"))->setText(QStringLiteral("Ann, Bob, , Ann"));
        editor->findChild<QLineEdit *>(QStringLiteral("videoLocation"))->setText(QStringLiteral(" Lake Tahoe "));
        saveScreenshot(editor, QStringLiteral("videos_details_dialog"), 620, 640);
        editor->findChild<QPushButton *>(QStringLiteral("videoMetadataSave"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(page.state().metadataByPath.value(video.path).people, (QStringList{"Ann", "Bob"}),
                                  10000);
        QCOMPARE(page.state().metadataByPath.value(video.path).location, QStringLiteral("Lake Tahoe"));

        page.reviewExactVideoDuplicates();
        QTRY_VERIFY_WITH_TIMEOUT(page.duplicatesDialog, 20000);
        ExactVideoDuplicatesDialog *review = page.duplicatesDialog;
        // Until a copy is chosen to be kept, nothing counts as a removal, so the button explains
        // itself and stays disabled.
        QCOMPARE(review->moveButtonText(), QStringLiteral("Review Copies First"));
        QVERIFY(!review->moveButton()->isEnabled());
        // A real click: the card that was clicked is replaced while its click is handled.
        QWidget *firstCopy = review->findChildren<QWidget *>(QStringLiteral("duplicateCopy")).first();
        // Clicking a copy keeps it and turns the rest of its group into removals: 2 copies less
        // the 1 kept gives the (1) in the button text.
        QTest::mouseClick(firstCopy, Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_COMPARE_WITH_TIMEOUT(review->moveButtonText(), QStringLiteral("Move REMOVE Copies (1)"), 10000);
        // The card is looked up again at each retry, since the clicked widget itself has been
        // replaced.
        QTRY_COMPARE_WITH_TIMEOUT(
            review->findChildren<QWidget *>(QStringLiteral("duplicateCopy")).first()->property("status").toString(),
            QStringLiteral("keep"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (VideoThumbnailView *view : review->findChildren<VideoThumbnailView *>())
                    if (!view->thumbnailPath())
                        return false;
                return true;
            }(),
            30000);
        saveScreenshot(review, QStringLiteral("videos_duplicates_review"), 1400, 760);
        // The path is noted before the move, while the copy is still listed; the checks on the
        // trash and the restore rely on it.
        const QString removed = review->removalCopies().first().path;
        review->moveReviewedRemovals(true);
        // The page's pointer becomes null once the review closes. The raw pointer taken above is
        // not used after this point.
        QTRY_VERIFY_WITH_TIMEOUT(!page.duplicatesDialog, 20000);
        QVERIFY(!QFileInfo::exists(removed));

        page.openVideoTrash();
        QTRY_VERIFY_WITH_TIMEOUT(page.trashDialog, 10000);
        VideoTrashDialog *trash = page.trashDialog;
        QCOMPARE(trash->countText(), QStringLiteral("1 video"));
        QTest::qWait(300);
        saveScreenshot(trash, QStringLiteral("videos_trash_dialog"), 900, 600);
        // Index 0 is the only entry. Restoring must empty the trash and put the file back under
        // its former path.
        trash->restore(0);
        QTRY_COMPARE_WITH_TIMEOUT(trash->entryCount(), 0, 10000);
        QVERIFY(QFileInfo::exists(removed));
        trash->accept();
        // Both conditions are tested together, as scanning may still be false before the rescan
        // begins. The count returns to 3: the original, the restored copy and the unrelated clip.
        QTRY_VERIFY_WITH_TIMEOUT(!page.state().scanning && page.state().videos.size() == 3, 20000);
    }
};

// Provides the QApplication that the widgets need. The moc include below is required because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestVideosPage)
#include "tst_videos_page.moc"
