/*
 * Runs the photo page's source watching against a real folder and the system's folder watcher,
 * while its debounce and retry timers run on a fake clock. File changes therefore arrive in real
 * time and are awaited with QTRY macros, but nothing is refreshed until a test advances the
 * scheduler. Some tests subscribe to the watcher directly and compare its events as text; the
 * others let PhotosScreenState collect moves, deletes and creates per source and then check what
 * one debounce does with them. The index, the database, the pending fields and the number of scans
 * logged show whether a change was handled on its own or by a scan.
 */
#include "core/json.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_folder_watching.h"
#include "photo_library/photo_library_scanning.h"
#include "platform/recursive_folder_watcher.h"
#include "screens/photos/photos_screen_state.h"
#include "support/diagnostic_lines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// The seed decides both the fill colour and the place of one odd pixel, so pictures of different
// seeds hold different bytes and the same seed gives the same picture again. Seed 1 fills with
// (37, 11, 90) and marks x = 1, seed 2 fills with (74, 22, 90) and marks x = 2; the modulo keeps x
// inside the width of 20.
QImage picture(int seed)
{
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(qRgb(seed * 37 % 256, seed * 11 % 256, 90));
    image.setPixel(seed % 20, 3, qRgb(1, 2, 3));
    return image;
}

// Turns an event into text relative to the root, such as "move d/x.jpg -> y.jpg", so that whole
// sequences compare as string lists. The destination is read for a Move alone.
QString describe(const FolderWatchEvent &event, const QString &root)
{
    const auto relative = [&](const QString &path) { return QDir(root).relativeFilePath(path); };
    QString text = FolderWatchEvent::kindName(event.kind) + u' ' + relative(event.path);
    if (event.kind == FolderWatchEvent::Kind::Move)
        text += QStringLiteral(" -> ") + relative(event.destination);
    return text;
}

} // namespace

// Each test function, and each data row of it, gets a new home, database source and page state
// from init().
class TestPhotoFolderWatching : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<FakePhotoScheduler> m_scheduler;
    std::unique_ptr<PhotosScreenState> m_state;
    std::unique_ptr<DiagnosticLines> m_lines;
    QString m_root;
    qint64 m_sourceId = 0;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    QString path(const QString &relative) const { return m_root + u'/' + relative; }
    // Counts by the log line of a scan. Tests compare differences, because the scan() helper adds
    // to the count as well.
    int scans() { return m_lines->count(QStringLiteral("PHOTO SCAN: root=")); }
    PhotoWatchFields &watch() { return m_state->watch; }

    QString writePng(const QString &relative, int seed)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        // QVERIFY returns without a value when it fails, which does not compile in a function
        // returning QString. The void lambda takes that return; after a failed save the test is
        // marked as failed, but the path is still returned.
        [&] { QVERIFY(picture(seed).save(file, "PNG")); }();
        return file;
    }

    // Scans the source, then lets the events of the files the test wrote pass.
    void scan()
    {
        bool finished = false;
        m_state->scanning().scanPhotoSource(QStringLiteral("Pictures"), m_root, m_sourceId, {},
                                            [&](const std::optional<QString> &) { finished = true; });
        // The callback has to have run by the time scanPhotoSource() returns: the inline runner
        // does the work without a thread, so there is no wait here.
        QVERIFY(finished);
        // Two clocks are involved: the real wait lets the system deliver late events of the
        // written files, and advancing the fake clock then runs the debounce they started. Without
        // this, those events would mix with the ones a test provokes next.
        QTest::qWait(150);
        m_scheduler->advance(PhotoSourceWatching::kDebounceMs);
        QVERIFY(watch().watchDebounceTimers.isEmpty() && watch().pendingSourceRefreshes.isEmpty());
    }

    bool indexed(const QString &file) const
    {
        // Looks at the index itself, so a photo that is merely hidden as missing still counts. The
        // pointer's target is not const even in this const method; as_const keeps the loop from
        // detaching the shared list.
        for (const CofraPhoto &photo : std::as_const(m_state->library.indexedPhotos))
            if (photo.filePath == file)
                return true;
        return false;
    }

    // Lets the watcher's events in until the source's debounce timer runs.
    void awaitCollecting()
    {
        // Waiting runs the event loop, which the watcher's events need. A failure here returns
        // from this helper alone, so the calling test goes on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(watch().watchDebounceTimers.contains(m_sourceId), 20000);
        QTest::qWait(100); // the rest of the burst
    }

private slots:
    void init()
    {
        // The home comes first because m_root is taken from it, and the source is added before
        // load() so that load() finds it and starts its watcher, which the last check confirms.
        m_home = std::make_unique<TestHome>();
        m_lines = std::make_unique<DiagnosticLines>();
        m_scheduler = std::make_shared<FakePhotoScheduler>();
        m_root = m_home->path(QStringLiteral("Pictures"));
        QDir().mkpath(m_root);
        m_sourceId = db().photoIndex().addPhotoSource(QStringLiteral("Pictures"), m_root,
                                                      QStringLiteral("local_folder"));
        PhotosScreenServices services;
        services.scheduler = m_scheduler;
        services.runner = std::make_shared<InlineWorkRunner>();
        // The real watcher is combined with the fake scheduler: events are genuine, but the timers
        // they start stand still until advance() is called.
        services.folderWatcher = systemFolderWatcher();
        m_state = std::make_unique<PhotosScreenState>(services);
        m_state->load();
        QVERIFY(watch().sourceWatchers.contains(m_sourceId));
    }

    void cleanup()
    {
        // The state holds the watchers on m_root, so it goes before the home in which that folder
        // lies.
        m_state.reset();
        m_lines.reset();
        m_home.reset();
    }

    void watcherReportsMovesAndFollowsNewFolders()
    {
        QTemporaryDir outside;
        QStringList events;
        FolderWatchHandlers handlers;
        handlers.event = [&](const FolderWatchEvent &event) { events.append(describe(event, m_root)); };
        bool ready = false;
        handlers.ready = [&] { ready = true; };
        // The handlers refer to locals by reference. The subscription is declared after them and
        // so is destroyed before them, even when a failed check leaves the test early.
        std::unique_ptr<FolderWatchSubscription> subscription = systemFolderWatcher()->watch(m_root, handlers);
        // Once the first walk is over, every event names the path it happened at (during the
        // walk a folder moved meanwhile is listed again at its new path instead).
        QTRY_VERIFY_WITH_TIMEOUT(ready, 20000);
        QVERIFY(QDir(m_root).mkdir(QStringLiteral("d")));
        // The new folder has to be reported before a file is written into it, so that the order of
        // the expected events is fixed.
        QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{QStringLiteral("create d")}, 20000);
        m_home->writeFile(QStringLiteral("Pictures/d/x.jpg"), "x");
        QVERIFY(QFile::rename(path(QStringLiteral("d/x.jpg")), path(QStringLiteral("y.jpg"))));
        // Leaving the watched tree has no destination inside it and is expected as a delete; the
        // way back in on the next line is expected as a create under the new name z.jpg.
        QVERIFY(QFile::rename(path(QStringLiteral("y.jpg")), outside.filePath(QStringLiteral("y.jpg"))));
        QVERIFY(QFile::rename(outside.filePath(QStringLiteral("y.jpg")), path(QStringLiteral("z.jpg"))));
        QVERIFY(QDir(m_root).rename(QStringLiteral("d"), QStringLiteral("e")));
        // Written after the rename, this file must be reported as e/w.jpg. A watch that still went
        // by the folder's old name would say d/w.jpg.
        m_home->writeFile(QStringLiteral("Pictures/e/w.jpg"), "w");
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("create e/w.jpg")), 20000);
        // Modify events are dropped because their number per written file is not part of what is
        // checked; the order of the remaining seven is.
        events.removeIf([](const QString &event) { return event.startsWith(u"modify "); });
        QCOMPARE(events, (QStringList{QStringLiteral("create d"), QStringLiteral("create d/x.jpg"),
                                      QStringLiteral("move d/x.jpg -> y.jpg"), QStringLiteral("delete y.jpg"),
                                      QStringLiteral("create z.jpg"), QStringLiteral("move d -> e"),
                                      QStringLiteral("create e/w.jpg")}));
        subscription->cancel();
        // Nothing may arrive after cancel(). The wait runs the event loop, so an event still on
        // its way would show up in the list.
        m_home->writeFile(QStringLiteral("Pictures/after.jpg"), "a");
        QTest::qWait(100);
        QVERIFY(!events.contains(QStringLiteral("create after.jpg")));
    }

    // A photo moved out of the tree as the last thing that happens has no second half to
    // end the wait for one: the wait's own timer reports it as gone.
    void aMoveOutAsTheLastEventIsReported()
    {
        QTemporaryDir outside;
        QStringList events;
        FolderWatchHandlers handlers;
        handlers.event = [&](const FolderWatchEvent &event) { events.append(describe(event, m_root)); };
        std::unique_ptr<FolderWatchSubscription> subscription = systemFolderWatcher()->watch(m_root, handlers);
        m_home->writeFile(QStringLiteral("Pictures/x.jpg"), "x");
        // The creation is awaited first, so that the move out is the only change left and no later
        // event can help it along.
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("create x.jpg")), 20000);
        QVERIFY(QFile::rename(path(QStringLiteral("x.jpg")), outside.filePath(QStringLiteral("x.jpg"))));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("delete x.jpg")), 20000);
        subscription->cancel();
    }

    // The walk below the root is handed to the runner, not done by watch(): a held walk
    // leaves the deep folders unwatched, folders made meanwhile are followed at once, and
    // once the walk ran on its own thread the whole tree reports.
    void watchHandsTheWalkToAWorker()
    {
        // Builds 41 nested folders (deep, d0 to d39) and 61 more for wide with w0 to w59, 102
        // below the root, so both a long chain and a broad level have to be covered by the walk.
        QString deep = QStringLiteral("deep");
        for (int level = 0; level < 40; ++level)
            deep += QStringLiteral("/d%1").arg(level);
        QVERIFY(QDir().mkpath(path(deep)));
        for (int i = 0; i < 60; ++i)
            QVERIFY(QDir().mkpath(path(QStringLiteral("wide/w%1").arg(i))));

        QList<std::function<void()>> walks;
        QStringList events;
        int ready = 0;
        FolderWatchHandlers handlers;
        handlers.event = [&](const FolderWatchEvent &event) { events.append(describe(event, m_root)); };
        handlers.ready = [&] { ++ready; };
        // This runner only stores the walk, so the test decides when and on which thread it runs.
        std::unique_ptr<FolderWatchSubscription> subscription = systemFolderWatcher([&](std::function<void()> walk) {
                                                                    walks.append(std::move(walk));
                                                                })->watch(m_root, handlers);
        QCOMPARE(walks.size(), 1);

        QVERIFY(QDir(m_root).mkdir(QStringLiteral("made")));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("create made")), 20000);
        m_home->writeFile(QStringLiteral("Pictures/made/a.jpg"), "a");
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("create made/a.jpg")), 20000);
        // Written while the walk is still held, in a folder that is not watched yet. The check
        // near the end expects no event for it, even after the walk has passed that folder.
        m_home->writeFile(QStringLiteral("Pictures/") + deep + QStringLiteral("/early.jpg"), "e");
        QCOMPARE(walks.size(), 1); // the running walk takes the new folder too
        QCOMPARE(ready, 0);

        // Taking the walk out empties the list, so the final isEmpty() check proves that no second
        // walk was handed over.
        std::thread worker(walks.takeFirst());
        worker.join();
        // The call of ready is awaited through the event loop, as it need not have come by the
        // time the worker thread ends.
        QTRY_COMPARE_WITH_TIMEOUT(ready, 1, 20000);
        m_home->writeFile(QStringLiteral("Pictures/") + deep + QStringLiteral("/late.jpg"), "l");
        m_home->writeFile(QStringLiteral("Pictures/wide/w59/late.jpg"), "l");
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("create wide/w59/late.jpg")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("create ") + deep + QStringLiteral("/late.jpg")),
                                 20000);
        // Checked after the later file in the same folder was reported, so a report of the earlier
        // one would have had its chance to arrive.
        QVERIFY(!events.contains(QStringLiteral("create ") + deep + QStringLiteral("/early.jpg")));
        QVERIFY(walks.isEmpty());
    }

    void stoppingWhileTheWalkRunsIsSafe_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancelled before the walk") << QStringLiteral("cancel");
        QTest::newRow("destroyed before the walk") << QStringLiteral("destroy");
        QTest::newRow("cancelled during the walk") << QStringLiteral("during");
    }

    void stoppingWhileTheWalkRunsIsSafe()
    {
        QFETCH(QString, how);
        // Makes 900 folders, three for each i, so that the walk takes long enough for cancel() to
        // fall into it in the "during" row.
        for (int i = 0; i < 300; ++i)
            QVERIFY(QDir().mkpath(path(QStringLiteral("t%1/a/b").arg(i))));
        std::function<void()> held;
        std::thread worker;
        // In the "during" row the thread starts inside watch(); in the other two the walk is kept
        // in held and starts after the subscription was stopped.
        const auto runner = [&](std::function<void()> walk) {
            if (how == u"during")
                worker = std::thread(std::move(walk));
            else
                held = std::move(walk);
        };
        QStringList events;
        int ready = 0;
        FolderWatchHandlers handlers;
        handlers.event = [&](const FolderWatchEvent &event) { events.append(describe(event, m_root)); };
        handlers.ready = [&] { ++ready; };
        std::unique_ptr<FolderWatchSubscription> subscription = systemFolderWatcher(runner)->watch(m_root, handlers);
        if (how == u"destroy")
            subscription.reset();
        else
            subscription->cancel();
        // Objects left to deleteLater() are destroyed here, so a held walk really starts after
        // they are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (held)
            worker = std::thread(std::move(held));
        // The join is needed in every row: a std::thread destroyed while joinable ends the
        // program. It also makes sure the walk is over before the files below are written.
        worker.join();
        m_home->writeFile(QStringLiteral("Pictures/t7/a/b/x.jpg"), "x");
        m_home->writeFile(QStringLiteral("Pictures/y.jpg"), "y");
        QTest::qWait(100);
        QCOMPARE(events, QStringList());
        QCOMPARE(ready, 0);
    }

    void renameRelinksWithoutScan_data()
    {
        QTest::addColumn<bool>("contentChanged");
        QTest::newRow("same bytes") << false;
        QTest::newRow("content changed") << true;
    }

    void renameRelinksWithoutScan()
    {
        QFETCH(bool, contentChanged);
        const QString a = writePng(QStringLiteral("a.png"), 1);
        scan();
        // Saved under the old path after the scan, this record shows where the metadata goes: it
        // follows the file to b.png when the bytes are the same and stays with a.png when they
        // differ.
        PhotoCatalogMetadata record(a);
        record.people = {QStringLiteral("Ann")};
        db().photoMetadata().savePhotoCatalogMetadata(record);
        const int scansBefore = scans();

        const QString b = path(QStringLiteral("b.png"));
        QVERIFY(QFile::rename(a, b));
        // Overwriting the target with seed 2 leaves a move whose file no longer matches the photo
        // indexed as a.png.
        if (contentChanged)
            writePng(QStringLiteral("b.png"), 2);
        awaitCollecting();
        // Both rows collect the same move; the difference in content counts when the debounce
        // runs.
        QCOMPARE(watch().pendingWatchMoves.value(m_sourceId).value(a), b);
        m_scheduler->advance(PhotoSourceWatching::kDebounceMs);

        QCOMPARE(db().photoMetadata().getPhotoCatalogMetadata(b).people,
                 contentChanged ? QStringList() : QStringList{QStringLiteral("Ann")});
        QCOMPARE(db().photoMetadata().getPhotoCatalogMetadata(a).people,
                 contentChanged ? QStringList{QStringLiteral("Ann")} : QStringList());
        QVERIFY(indexed(b));
        QCOMPARE(m_lines->count(QStringLiteral("verified single-photo rename without source scan")),
                 contentChanged ? 0 : 1);
        // An unchanged photo is relinked with no scan, a changed one costs exactly one scan of the
        // source.
        QCOMPARE(scans() - scansBefore, contentChanged ? 1 : 0);
        if (!contentChanged) {
            QVERIFY(!indexed(a));
            // The catalog in memory must follow as well as the database; the default value is an
            // empty record, so a missing entry fails the comparison.
            QCOMPARE(m_state->catalog.catalogByPath.value(b, PhotoCatalogMetadata(b)).people,
                     QStringList{QStringLiteral("Ann")});
        }
    }

    void deletesAreHiddenUnlessOneComesBack_data()
    {
        QTest::addColumn<bool>("restoreOne");
        QTest::newRow("three deleted") << false;
        QTest::newRow("one restored within the pause") << true;
    }

    void deletesAreHiddenUnlessOneComesBack()
    {
        QFETCH(bool, restoreOne);
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files.append(writePng(QStringLiteral("d%1.png").arg(i), 10 + i));
        scan();
        const int scansBefore = scans();
        for (int i = 0; i < 3; ++i)
            QVERIFY(QFile::remove(files[i]));
        if (restoreOne) {
            // All three deletes must be pending before the file returns, otherwise the restore
            // could overtake its own delete.
            QTRY_VERIFY_WITH_TIMEOUT(watch().pendingWatchDeletes.value(m_sourceId).size() == 3, 20000);
            writePng(QStringLiteral("d0.png"), 10);
        }
        awaitCollecting();
        m_scheduler->advance(PhotoSourceWatching::kDebounceMs);

        // Three plain deletes are settled by hiding, without a scan. One file that came back
        // brings a scan, and the two files still gone end up hidden in both rows.
        QCOMPARE(scans() - scansBefore, restoreOne ? 1 : 0);
        const PhotoPathSet hidden = m_state->library.hiddenMissingPaths;
        QCOMPARE(hidden.contains(files[0]), !restoreOne);
        QVERIFY(hidden.contains(files[1]) && hidden.contains(files[2]) && !hidden.contains(files[3]));
        if (!restoreOne) {
            QCOMPARE(m_lines->count(QStringLiteral("hid 3 deleted photo(s) without full scan")), 1);
            const std::optional<QString> saved = db().getSetting(
                QStringLiteral("photo_gallery_hidden_missing_paths_v1"));
            QVERIFY(saved && saved->contains(files[1]));
            QVERIFY(indexed(files[0])); // hidden, not removed
        }
    }

    void otherFilesAndImageEditsDoNothing()
    {
        const QString a = writePng(QStringLiteral("keep.png"), 3);
        scan();
        m_home->writeFile(QStringLiteral("Pictures/notes.txt"), "text");
        m_home->writeFile(QStringLiteral("Pictures/clip.mp4"), "video");
        QFile edit(a);
        QVERIFY(edit.open(QIODevice::Append));
        edit.write("trailing bytes");
        edit.close();
        // The append is the last change made, and its log line is the sign that events have come
        // through. Without such a sign the empty timers below could just mean that nothing had
        // arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(m_lines->count(QStringLiteral("ignored image modify: ") + a) > 0, 20000);
        QTest::qWait(100);
        QVERIFY(watch().watchDebounceTimers.isEmpty());
        QVERIFY(watch().pendingWatchCreates.isEmpty() && watch().watchFullRescanSources.isEmpty());
        QVERIFY(!watch().sourceRefreshRetryTimer.isActive());
    }

    void eventsDuringAScanWaitForIt()
    {
        scan();
        const int scansBefore = scans();
        // Set by hand, the flag stands for a running scan that does not end until the test clears
        // it.
        m_state->scan.scanning = true; // another scan runs
        writePng(QStringLiteral("late.png"), 4);
        awaitCollecting();
        m_scheduler->advance(PhotoSourceWatching::kDebounceMs);
        // The debounce has run but cannot scan, so the source is queued and the retry timer
        // started. The first retry still finds the flag set and scans nothing; the second, after
        // it is cleared, scans once and empties the queue.
        QCOMPARE(watch().pendingSourceRefreshes, QList<qint64>{m_sourceId});
        QVERIFY(watch().sourceRefreshRetryTimer.isActive());
        m_scheduler->advance(PhotoSourceWatching::kRetryMs);
        QCOMPARE(scans(), scansBefore); // still busy: retried again
        m_state->scan.scanning = false;
        m_scheduler->advance(PhotoSourceWatching::kRetryMs);
        QCOMPARE(scans(), scansBefore + 1);
        QVERIFY(indexed(path(QStringLiteral("late.png"))));
        QVERIFY(watch().pendingSourceRefreshes.isEmpty());
        QVERIFY(!watch().drainingSourceRefreshes);
    }

    // A folder whose name holds a dot is still a folder: moving, renaming or deleting it
    // reconciles the source.
    void dottedFolderNamesReconcile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("renamed") << "rename";
        QTest::newRow("deleted") << "delete";
        QTest::newRow("moved out") << "move out";
    }
    void dottedFolderNamesReconcile()
    {
        QFETCH(QString, change);
        writePng(QStringLiteral("Trip.2019/a.png"), 6);
        scan();
        QTemporaryDir outside;
        if (change == QLatin1String("rename"))
            QVERIFY(QDir(m_root).rename(QStringLiteral("Trip.2019"), QStringLiteral("2019.05 Vacation")));
        else if (change == QLatin1String("delete"))
            QVERIFY(QDir(path(QStringLiteral("Trip.2019"))).removeRecursively());
        else
            QVERIFY(QDir().rename(path(QStringLiteral("Trip.2019")), outside.filePath(QStringLiteral("Trip.2019"))));
        // The clock is not advanced here, so the debounce has not run and the mark for a full
        // rescan is still there to be seen.
        QTRY_VERIFY_WITH_TIMEOUT(watch().watchFullRescanSources.contains(m_sourceId), 20000);
    }

    void foldersCreatedLaterAreWatched()
    {
        // Both levels are made in one go, so the inner folder may exist before the outer one is
        // watched. The photo written later is reported only if the inner folder was picked up too.
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("new/deeper")));
        QTRY_VERIFY_WITH_TIMEOUT(watch().watchFullRescanSources.contains(m_sourceId), 20000);
        const QString photo = writePng(QStringLiteral("new/deeper/n.png"), 5);
        QTRY_VERIFY_WITH_TIMEOUT(watch().pendingWatchCreates.value(m_sourceId).contains(photo), 20000);
    }

    void leavingThePageStopsWatchersAndTimers()
    {
        writePng(QStringLiteral("x.png"), 6);
        // Makes sure a debounce timer is running, so that dispose() has something to stop.
        awaitCollecting();
        m_state->dispose();
        QVERIFY(watch().sourceWatchers.isEmpty());
        QVERIFY(watch().watchDebounceTimers.isEmpty());
        QCOMPARE(m_scheduler->pending(), size_t(0));
        // A watcher that survived dispose() would start a new timer for this file.
        writePng(QStringLiteral("y.png"), 7);
        QTest::qWait(100);
        QCOMPARE(m_scheduler->pending(), size_t(0));
    }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// here, after the class.
QTEST_MAIN(TestPhotoFolderWatching)
#include "tst_photo_folder_watching.moc"
