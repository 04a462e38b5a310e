/*
 * Drives the visual search and face recognition health dialogs against a fake scheduler and fake
 * engines, so batches, delays and waits are stepped by hand. Each test opens a dialog through
 * PhotoAnalysis, takes the state object that the held presenter captured and calls its methods as
 * a window would. Advancing the clock then moves the work on, and the outcome is read from the
 * dialog state, the calls recorded by the engines and the settings in the database. The captured
 * close callback ends a dialog, which is how the tests see background timers being held and
 * released.
 */
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "photo_library/face_recognition_health.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_backlogs.h"
#include "photo_library/visual_search_status.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_analysis_engines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Keeps the dialog states the page would show, and closes them when the test says.
struct HeldDialogs final : PhotoStatusDialogPresenter {
    // Null until the dialog is really shown, so tests read it to tell an opened dialog from one
    // refused or still waiting. The shared pointer also keeps the state usable after the page is
    // gone.
    std::shared_ptr<VisualSearchStatus> visual;
    std::shared_ptr<FaceRecognitionHealth> health;
    // Shared by both dialogs, so it belongs to the one shown last.
    std::function<void()> close;
    void showVisualSearchStatus(std::shared_ptr<VisualSearchStatus> status, std::function<void()> closed) override
    {
        visual = std::move(status);
        close = std::move(closed);
    }
    void showFaceRecognitionHealth(std::shared_ptr<FaceRecognitionHealth> h, std::function<void()> closed) override
    {
        health = std::move(h);
        close = std::move(closed);
    }
};

// Keeps the text of each notice and dismisses it at once, so code that goes on after the dismissal
// does so within the same call.
struct Notices final : PhotoNoticePresenter {
    QStringList texts;
    void showNotice(const PhotoNotice &notice, std::function<void()> closed) override
    {
        texts.append(notice.text);
        // The callback may be empty, and calling an empty std::function throws.
        if (closed)
            closed();
    }
};

} // namespace

// Lets the data table carry lists of scripted runs through QVariant. It has to stand outside any
// namespace and ahead of the first use in addColumn.
Q_DECLARE_METATYPE(QList<FakePhotoAnalysisEngines::IndexRun>)

class TestPhotoStatusDialogs : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // The clock, engines, dialogs and notices are shared with the state under test; these copies
    // let a test steer them and read what they recorded.
    std::shared_ptr<FakePhotoScheduler> m_clock;
    std::shared_ptr<FakePhotoAnalysisEngines> m_engines;
    std::shared_ptr<HeldDialogs> m_dialogs;
    std::shared_ptr<Notices> m_notices;
    std::unique_ptr<PhotosScreenState> m_state;

    // Dereferences without a check, so it can be used only after init has built m_state.
    PhotoAnalysis &analysis() { return *m_state->analysis(); }
    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Puts a photo in the catalog without a scan. The file name is the part after the last slash,
    // so "/p/a.jpg" is stored as "a.jpg".
    static void indexPhoto(const QString &path)
    {
        db().rawInsert(QStringLiteral("INSERT OR REPLACE INTO indexed_photos (file_path, file_name, file_size, "
                                      "modified_milliseconds) VALUES (?, ?, 10, 100)"),
                       {path, path.section(u'/', -1)});
    }
    // Writes the failure report as raw JSON, an object from photo path to error text. An open
    // dialog sees the change only after loadFailures.
    static void setFailures(const QString &json)
    {
        db().setSetting(QString::fromLatin1(VisualSearchFailures::kSettingKey), json);
    }
    // Reads the report from the setting and not from the dialog, so a check on it shows that the
    // report was saved.
    static VisualSearchFailures storedFailures()
    {
        return VisualSearchFailures::fromSetting(
            db().getSetting(QString::fromLatin1(VisualSearchFailures::kSettingKey)));
    }
    // Scripts the outcome of one batch. Errors have the form "path: reason"; the report splits
    // them, so "/p/b.jpg: still broken" becomes the path "/p/b.jpg" with the error "still broken".
    static FakePhotoAnalysisEngines::IndexRun run(int indexed, int failed, QStringList errors = {})
    {
        FakePhotoAnalysisEngines::IndexRun r;
        r.result = ClipIndexResult{indexed, failed, false, errors};
        return r;
    }
    // Works only when nothing makes the opening wait, because the clock is not advanced here. The
    // reference stays valid as long as m_dialogs holds the state.
    VisualSearchStatus &openVisual()
    {
        analysis().showVisualSearchTest();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // reference; qFatal ends the run instead of dereferencing null.
        if (!m_dialogs->visual)
            qFatal("the dialog did not open");
        return *m_dialogs->visual;
    }
    // Starts both background timers, so a test can tell whether opening a dialog stopped them or
    // left them alone.
    void armBackground()
    {
        analysis().backlogs().scheduleVisualIndex(15000);
        analysis().backlogs().scheduleBackgroundSFace(8000);
    }

private slots:
    // Runs before every test and every data row, so no state carries over. The home is made first
    // and the presenters are set last, since analysis() needs m_state.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_shared<FakePhotoScheduler>();
        m_engines = std::make_shared<FakePhotoAnalysisEngines>();
        m_dialogs = std::make_shared<HeldDialogs>();
        m_notices = std::make_shared<Notices>();
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("albums"));
        analysis().setStatusDialogPresenter(m_dialogs);
        analysis().setNoticePresenter(m_notices);
    }
    void cleanup()
    {
        // The state is destroyed while the dialogs and the home still exist; the home goes last
        // because the state was built inside it.
        m_state.reset();
        m_dialogs.reset();
        m_home.reset();
    }

    void visualRefusedDuringMaintenance_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::newRow("scan") << QStringLiteral("scan");
        QTest::newRow("loading") << QStringLiteral("loading");
        QTest::newRow("face pass") << QStringLiteral("faces");
        QTest::newRow("metadata backlog") << QStringLiteral("metadata");
        QTest::newRow("recognition batch") << QStringLiteral("sface");
    }
    void visualRefusedDuringMaintenance()
    {
        QFETCH(QString, busy);
        armBackground();
        // Exactly one flag is true in each row, which shows that each kind of maintenance is
        // enough by itself to refuse the dialog.
        m_state->scan.scanning = busy == u"scan";
        m_state->library.loading = busy == u"loading";
        m_state->backlog.faceBacklogRunning = busy == u"faces";
        m_state->backlog.metadataBacklogRunning = busy == u"metadata";
        m_state->embedding.sfaceRunning = busy == u"sface";
        analysis().showVisualSearchTest();
        QVERIFY(!m_dialogs->visual);
        QCOMPARE(m_notices->texts,
                 QStringList{QStringLiteral("Wait for photo maintenance to finish before testing Visual Search.")});
        // A refusal must leave the timers running and set no hold: with no dialog open, no close
        // would come to release the background work.
        QVERIFY(m_state->visualIndex.visualIndexTimer.isActive());
        QVERIFY(m_state->embedding.sfaceTimer.isActive());
        QVERIFY(!m_state->embedding.sfacePausedForDialog);
    }

    // Opening waits for a background batch and holds the background work; closing
    // brings the visual check back after 8 s and the recognition batches after 12 s.
    void visualHoldsAndReschedulesTheBackground()
    {
        armBackground();
        // A running visual index batch makes the opening wait, unlike the states in the test
        // above, which refuse it with a notice.
        m_state->visualIndex.visualIndexRunning = true;
        analysis().showVisualSearchTest();
        // The hold starts with the request and not with the dialog, so no new background check can
        // start during the wait.
        QVERIFY(!m_state->visualIndex.visualIndexTimer.isActive());
        m_clock->advance(300);
        QVERIFY(!m_dialogs->visual);
        // Once the batch has ended, the waiting request must notice it within the next 100 ms.
        m_state->visualIndex.visualIndexRunning = false;
        m_clock->advance(100);
        QVERIFY(m_dialogs->visual);
        QVERIFY(m_state->embedding.sfacePausedForDialog);
        QVERIFY(!m_state->embedding.sfaceTimer.isActive());
        QCOMPARE(m_dialogs->visual->indexedListMessage, QStringLiteral("No saved CLIP photos found for this model."));
        QCOMPARE(m_dialogs->visual->indexStatus,
                 QStringLiteral("Ready to index all pending photos. Original files will not be changed."));

        m_dialogs->close();
        // Closing releases the indexer that the dialog used, exactly once.
        QCOMPARE(m_engines->indexerDisposals, 1);
        QVERIFY(!m_state->embedding.sfacePausedForDialog);
        // Both delays count from the close. At 8000 ms only the visual check has run; 4000 ms more
        // makes 12000 ms, when the recognition batch starts.
        m_clock->advance(8000);
        QCOMPARE(m_engines->indexCalls.size(), 1); // the background check
        QVERIFY(m_engines->backfillCalls.isEmpty());
        m_clock->advance(4000);
        QCOMPARE(m_engines->backfillCalls.size(), 1);
    }

    // A hold that was already in place stays, and a stopped index is not rescheduled.
    void visualCloseKeepsAnEarlierHold()
    {
        // Set before the opening, so the dialog finds the hold in place and must not take it for
        // its own when it closes.
        m_state->embedding.sfacePausedForDialog = true;
        m_state->visualIndex.visualIndexStopped = true;
        openVisual();
        m_dialogs->close();
        QVERIFY(m_state->embedding.sfacePausedForDialog);
        // A minute is far beyond both the 8 s and the 12 s delay, so empty call lists mean that
        // nothing was scheduled, not that it is still due.
        m_clock->advance(60000);
        QVERIFY(m_engines->indexCalls.isEmpty());
        QVERIFY(m_engines->backfillCalls.isEmpty());
    }

    void indexAllRuns_data()
    {
        QTest::addColumn<QList<FakePhotoAnalysisEngines::IndexRun>>("runs");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("finalIndexed");
        QTest::addColumn<int>("finalFailed");
        QTest::addColumn<int>("failuresSaved");
        // A batch that neither indexes nor fails anything means that no photo is pending, and the
        // run ends as complete.
        QTest::newRow("nothing left") << QList<FakePhotoAnalysisEngines::IndexRun>{run(0, 0)}
                                      << QStringLiteral("Indexing complete. 0 newly indexed this session.") << 0 << 0
                                      << 0;
        // Failures without a single success pause the run instead of completing it. Both errors
        // still reach the saved report.
        QTest::newRow("every photo failed")
            << QList<FakePhotoAnalysisEngines::IndexRun>{run(0, 2,
                                                             {QStringLiteral("/p/a.jpg: unreadable"),
                                                              QStringLiteral("/p/b.jpg: changed")})}
            << QStringLiteral(
                   "Paused: 2 failures, no new photos indexed in the last batch. Review Failed Photos before "
                   "resuming.")
            << 0 << 2 << 2;
        // A failure next to successes does not pause the run; it goes on until an empty batch. The
        // totals add up over the batches: 100 + 40 + 0 = 140 indexed and 0 + 1 + 0 = 1 failed.
        QTest::newRow("two batches, then done")
            << QList<FakePhotoAnalysisEngines::IndexRun>{run(100, 0), run(40, 1, {QStringLiteral("/p/c.jpg: broken")}),
                                                         run(0, 0)}
            << QStringLiteral("Indexing complete. 140 newly indexed this session.") << 140 << 1 << 1;
    }
    void indexAllRuns()
    {
        QFETCH(QList<FakePhotoAnalysisEngines::IndexRun>, runs);
        QFETCH(QString, status);
        QFETCH(int, finalIndexed);
        QFETCH(int, finalFailed);
        QFETCH(int, failuresSaved);
        VisualSearchStatus &dialog = openVisual();
        m_engines->indexRuns = {runs.begin(), runs.end()};
        dialog.startTest();
        // The first batch runs inside startTest, so a row with one run may be over already. Longer
        // rows must still be indexing, with the next batch waiting on the clock.
        QVERIFY(dialog.isIndexing || runs.size() == 1);
        // One step of 100 ms for each run is enough, since the first batch needs none: three runs
        // leave two gaps and get 300 ms.
        m_clock->advance(100 * runs.size());
        QVERIFY(!dialog.isIndexing);
        QCOMPARE(dialog.indexStatus, status);
        // Checked before it is dereferenced, because the result is there only once a run has
        // ended.
        QVERIFY(dialog.finalResult);
        QCOMPARE(dialog.finalResult->indexed, finalIndexed);
        QCOMPARE(dialog.finalResult->failed, finalFailed);
        QCOMPARE(m_engines->indexCalls.size(), runs.size());
        // An ordinary run asks the indexer for batches of 100 photos; a retry uses a different
        // limit, as its own test shows.
        QCOMPARE(m_engines->indexCalls.first().first, 100);
        // The report must agree in the setting and in the open dialog, so that a reopened dialog
        // shows the same failures.
        QCOMPARE(storedFailures().size(), failuresSaved);
        QCOMPARE(dialog.failures.size(), failuresSaved);
    }

    void stopEndsTheRun()
    {
        VisualSearchStatus &dialog = openVisual();
        FakePhotoAnalysisEngines::IndexRun stopped = run(7, 0);
        stopped.cancelled = true;
        m_engines->indexRuns = {run(100, 0), stopped};
        dialog.startTest();
        // Set after startTest, so the first batch has already passed and the stop arrives in the
        // middle of the second.
        m_engines->duringIndex = [&dialog](PhotoVisualIndexer &) { dialog.stop(); };
        m_clock->advance(100);
        // What the cancelled batch had finished still counts: 100 + 7 = 107.
        QCOMPARE(dialog.indexStatus, QStringLiteral("Stopped. 107 newly indexed; progress saved."));
        QVERIFY(!dialog.isIndexing);
    }

    // A retry stopped part-way drops only the processed photos that indexed now; the
    // unprocessed ones and those no longer indexed stay in the report.
    void retryKeepsWhatItDidNotProcess()
    {
        for (const char *path : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"})
            indexPhoto(QString::fromLatin1(path));
        // The report names four photos but only three were put in the catalog; "/p/gone.jpg" is
        // the one that can no longer be retried.
        setFailures(
            QStringLiteral("{\"/p/gone.jpg\":\"missing\",\"/p/a.jpg\":\"x\",\"/p/b.jpg\":\"y\",\"/p/c.jpg\":\"z\"}"));
        VisualSearchStatus &dialog = openVisual();
        QCOMPARE(dialog.failures.size(), 4);
        FakePhotoAnalysisEngines::IndexRun partial = run(1, 1, {QStringLiteral("/p/b.jpg: still broken")});
        partial.progressReports = 2; // a and b processed, c not
        partial.cancelled = true;
        m_engines->indexRuns = {partial};
        // Set before the retry starts, because retryFailures runs its batch within the call and
        // the clock is never advanced here.
        m_engines->duringIndex = [&dialog](PhotoVisualIndexer &) { dialog.stop(); };
        dialog.retryFailures();
        QCOMPARE(m_engines->indexCalls.size(), 1);
        // A retry hands over the list of paths to try, with a limit of 2000. The list holds 3 of
        // the 4 reported photos, since the one outside the catalog is left out.
        QCOMPARE(m_engines->indexCalls.first().first, 2000);
        QCOMPARE(m_engines->indexCalls.first().second->size(), 3);
        QCOMPARE(dialog.indexStatus, QStringLiteral("Retry paused; remaining failures saved."));
        // Photo a was processed without an error and leaves the report; b was processed and failed
        // again; c was never reached; gone was never tried. The comparison also fixes the order,
        // which is that of the earlier report.
        const QStringList expected{QStringLiteral("/p/gone.jpg"), QStringLiteral("/p/b.jpg"),
                                   QStringLiteral("/p/c.jpg")};
        QCOMPARE(dialog.failures.paths(), expected);
        // The new error replaces the old text "y".
        QCOMPARE(dialog.failures.error(QStringLiteral("/p/b.jpg")), QStringLiteral("still broken"));
        QCOMPARE(storedFailures().paths(), expected);

        // Without a photo of the report still indexed, nothing runs and the report stays.
        setFailures(QStringLiteral("{\"/p/gone.jpg\":\"missing\"}"));
        // Without this reload the dialog would still list b and c, which are in the catalog, and
        // the retry would start a batch.
        dialog.loadFailures();
        dialog.retryFailures();
        // Still the one call from the first retry.
        QCOMPARE(m_engines->indexCalls.size(), 1);
        QCOMPARE(dialog.indexStatus, QStringLiteral("No failed photos remain in the indexed photo catalog."));
        QCOMPARE(dialog.failures.size(), 1);
    }

    void testSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("results");
        // The query is two spaces. It finds nothing although a scripted match of 0.31 lies above
        // the threshold of 0.24.
        QTest::newRow("blank query") << QStringLiteral(
            "  ") << 0.24 << QStringLiteral("No results above 0.24. Try a different phrase or lower the threshold.")
                                     << 0;
        // The scripted similarities are 0.31 and 0.22: a minimum of 0.20 lets both through, while
        // 0.28 in the next row keeps only the first.
        QTest::newRow("broad") << QStringLiteral("softball game") << 0.20
                               << QStringLiteral("2 results above 0.20, ranked by similarity") << 2;
        QTest::newRow("strict") << QStringLiteral("softball game") << 0.28
                                << QStringLiteral("1 results above 0.28, ranked by similarity") << 1;
    }
    void testSearch()
    {
        QFETCH(QString, query);
        QFETCH(double, minimum);
        QFETCH(QString, message);
        QFETCH(int, results);
        m_engines->matches = {{QStringLiteral("/p/a.jpg"), 0.31}, {QStringLiteral("/p/b.jpg"), 0.22}};
        VisualSearchStatus &dialog = openVisual();
        dialog.query = query;
        dialog.setMinimumSimilarity(minimum);
        dialog.runSearch();
        QCOMPARE(dialog.searchMessage, message);
        QCOMPARE(dialog.searchResults.size(), results);
        // A search has to switch the view away from the list of indexed photos, or its results
        // would not be what is shown.
        QVERIFY(!dialog.showIndexedList);
        // The engine must get the threshold set in the dialog, for the blank query too; last()
        // needs at least one recorded search.
        QCOMPARE(m_engines->searches.last().second, minimum);
    }

    // Leaving the page with the dialog open: the dialog's later close changes nothing.
    void visualDialogOutlivesThePage()
    {
        // The reference survives the disposal below because m_dialogs shares ownership of the
        // state.
        VisualSearchStatus &dialog = openVisual();
        m_state->dispose();
        QVERIFY(!dialog.dialogOpen);
        m_dialogs->close();
        dialog.startTest();
        QVERIFY(m_engines->indexCalls.isEmpty());
        // Neither the late close nor startTest may leave a timer behind; a close on a live page
        // would have scheduled background work here.
        QCOMPARE(m_clock->pending(), size_t(0));
    }

    // ---------------------------------------------------------- face recognition health

    void healthCountsAndRepair()
    {
        FaceScanStore store = db().faceScans();
        CofraPhoto scanned;
        scanned.filePath = QStringLiteral("/p/a.jpg");
        scanned.modifiedMilliseconds = 100;
        DetectedFaceRecord face;
        face.photoFilePath = scanned.filePath;
        // The same photo with another face index, so the scan holds two separate faces.
        DetectedFaceRecord second = face;
        second.faceIndex = 1;
        QVERIFY(store.saveNewFaceScanIfSafe({face, second}, scanned));
        CofraPhoto changed = scanned;
        changed.filePath = QStringLiteral("/p/b.jpg");
        // The scan is stored with the modified time 100. Only afterwards does the catalog copy
        // change to 200, and that mismatch makes the photo count as not scanned.
        store.markPhotoFaceScanned(0, changed);
        changed.modifiedMilliseconds = 200; // edited since its scan
        CofraPhoto never = scanned;
        never.filePath = QStringLiteral("/p/c.jpg");
        m_state->library.indexedPhotos = {scanned, changed, never};
        db().setSetting(QString::fromLatin1(FaceRecognitionHealth::kCursorKey), QStringLiteral("12"));

        analysis().showFaceRecognitionHealth();
        QVERIFY(m_dialogs->health);
        FaceRecognitionHealth &health = *m_dialogs->health;
        // Both faces of a.jpg lack an embedding, which gives 2 of 2 missing. Photo b, changed
        // since its scan, and photo c, never scanned, are the 2 that await detection.
        QCOMPARE(health.healthCounts.total, 2);
        QCOMPARE(health.healthCounts.missing, 2);
        QCOMPARE(health.awaitingDetection, 2);
        QCOMPARE(health.repairCursor, 12);

        // The numbers are examined, saved, skipped, failed and the cursor after the batch.
        // Examined is the sum of the three that follow: 25 = 20 + 4 + 1.
        m_engines->batches = {{SFaceBackfillResult{25, 20, 4, 1, 40}, 0, std::nullopt},
                              {SFaceBackfillResult{3, 3, 0, 0, 44}, 0, std::nullopt}};
        health.runRepair();
        QCOMPARE(health.repairStatus, QStringLiteral("Processing missing embeddings…"));
        // The first batch runs within runRepair. It starts from the saved cursor 12 and asks for
        // 25 faces.
        QCOMPARE(m_engines->backfillCalls, (QList<std::pair<qint64, int>>{{12, 25}}));
        QCOMPARE(db().getSetting(QString::fromLatin1(FaceRecognitionHealth::kCursorKey)),
                 std::optional<QString>(QStringLiteral("40")));
        // The repair keeps its own cursor. Moving the background one would make the background
        // backlog pass over faces it has not seen.
        QCOMPARE(db().getSetting(QString::fromLatin1(PhotoBackgroundBacklogs::kCursorKey)), std::nullopt);
        // The pause between batches is exactly 800 ms: nothing at 799, the next batch at 800,
        // starting from the cursor 40 that the first one returned.
        m_clock->advance(799);
        QCOMPARE(m_engines->backfillCalls.size(), 1);
        m_clock->advance(1);
        QCOMPARE(m_engines->backfillCalls.last(), (std::pair<qint64, int>(40, 25)));
        m_clock->advance(800);
        QCOMPARE(health.repairStatus,
                 QStringLiteral("Reached end of backlog. Remaining skipped faces can be reviewed or retried later."));
        // Sums over both batches: 25 + 3 = 28, 20 + 3 = 23, 4 + 0 = 4 and 1 + 0 = 1.
        QCOMPARE(health.sessionLine(), QStringLiteral("This session: 28 examined, 23 saved, 4 skipped, 1 failed."));
        QVERIFY(!health.isRepairing);
        QCOMPARE(m_engines->backfillDisposals, 3);
    }

    // Without a model both windows say so before anything is offered, and run nothing.
    void missingModelsAreSaidUpFront()
    {
        // Set before the dialogs open, since the texts must be there as soon as they do.
        m_engines->visualMissing = photo_analysis_texts::visualModelMissing();
        m_engines->recognitionMissing = photo_analysis_texts::recognitionModelMissing();
        VisualSearchStatus &visual = openVisual();
        QCOMPARE(visual.modelMissing, m_engines->visualMissing);
        QCOMPARE(visual.indexStatus, QStringLiteral("Nothing can be indexed until the model is installed."));
        visual.startTest();
        // A real query, so that the missing model and not a blank phrase is the reason why no
        // search starts.
        visual.query = QStringLiteral("beach");
        visual.runSearch();
        QVERIFY(!visual.isIndexing && !visual.isSearching);
        QVERIFY(m_engines->indexCalls.isEmpty());
        // Ends the first dialog before the second is opened.
        visual.closed();

        analysis().showFaceRecognitionHealth();
        FaceRecognitionHealth &health = *m_dialogs->health;
        QCOMPARE(health.modelMissing, m_engines->recognitionMissing);
        QCOMPARE(health.repairStatus, QStringLiteral("No faces can be repaired until the model is installed."));
        health.runRepair();
        QVERIFY(!health.isRepairing);
        QVERIFY(m_engines->backfillCalls.isEmpty());
        // The messages must tell the user which folder to fill, without the internal model names.
        for (const QString &text : {*m_engines->visualMissing, *m_engines->recognitionMissing}) {
            QVERIFY(text.contains(QStringLiteral("“data/assets/models”")));
            QVERIFY(!text.contains(QStringLiteral("CLIP")) && !text.contains(QStringLiteral("SFace")));
        }
    }

    void healthPauseAndFailure()
    {
        analysis().showFaceRecognitionHealth();
        FaceRecognitionHealth &health = *m_dialogs->health;
        // The second batch is scripted so that a pause that failed would show up as a second call
        // and a cursor of 60.
        m_engines->batches = {{SFaceBackfillResult{25, 25, 0, 0, 30}, 0, std::nullopt},
                              {SFaceBackfillResult{25, 25, 0, 0, 60}, 0, std::nullopt}};
        m_engines->duringBackfill = [&health] { health.pause(); };
        health.runRepair();
        QCOMPARE(health.repairStatus, QStringLiteral("Pausing after the current 25-face batch…"));
        // The pause is asked for inside the batch but takes effect at the next step, 800 ms later;
        // until then the repair counts as running.
        QVERIFY(health.isRepairing);
        m_clock->advance(800);
        QCOMPARE(health.repairStatus, QStringLiteral("Paused. Progress saved."));
        QCOMPARE(m_engines->backfillCalls.size(), 1);
        // The batch that was under way is finished and its cursor kept, so nothing is examined
        // twice after resuming.
        QCOMPARE(db().getSetting(QString::fromLatin1(FaceRecognitionHealth::kCursorKey)),
                 std::optional<QString>(QStringLiteral("30")));

        // Without this the hook would pause the next repair as well and hide the failure message.
        m_engines->duringBackfill = {};
        m_engines->batches = {{{}, 0, QStringLiteral("The recognition model is not installed.")}};
        health.runRepair();
        QCOMPARE(health.repairStatus, QStringLiteral("Repair stopped: The recognition model is not installed."));
        QVERIFY(!health.isRepairing);
        // The repair resumes at the saved cursor 30, not at the beginning.
        QCOMPARE(m_engines->backfillCalls.last().first, 30);
    }

    // Opening waits for a running background batch; closing releases the background
    // backlog after 12 s unless it had completed.
    void healthHoldsTheBackground_data()
    {
        QTest::addColumn<bool>("complete");
        QTest::newRow("backlog pending") << false;
        QTest::newRow("backlog complete") << true;
    }
    void healthHoldsTheBackground()
    {
        QFETCH(bool, complete);
        m_state->embedding.sfaceBacklogComplete = complete;
        analysis().backlogs().scheduleBackgroundSFace(8000);
        // A running recognition batch only delays this dialog, whereas it refuses the visual
        // search one. The hold is set at once, before the dialog appears.
        m_state->embedding.sfaceRunning = true;
        analysis().showFaceRecognitionHealth();
        QVERIFY(m_state->embedding.sfacePausedForDialog);
        QVERIFY(!m_state->embedding.sfaceTimer.isActive());
        m_clock->advance(500);
        QVERIFY(!m_dialogs->health);
        m_state->embedding.sfaceRunning = false;
        m_clock->advance(100);
        QVERIFY(m_dialogs->health);
        m_dialogs->close();
        // With a pending backlog the close lifts the hold; with a completed one the flag stays
        // true and no batch follows.
        QCOMPARE(m_state->embedding.sfacePausedForDialog, complete); // left as it was when complete
        // Pins the delay to exactly 12000 ms: nothing at 11999, and one batch a millisecond later
        // if the backlog is pending.
        m_clock->advance(11999);
        QVERIFY(m_engines->backfillCalls.isEmpty());
        m_clock->advance(1);
        QCOMPARE(m_engines->backfillCalls.size(), complete ? 0 : 1);
    }
};

// Makes a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestPhotoStatusDialogs)
#include "tst_photo_status_dialogs.moc"
