/*
 * Drives two background photo jobs, face recognition batches and the visual index, with a fake
 * scheduler and fake engines, so that waits of many seconds pass as calls to advance(). A test
 * queues what the engines will return, arms or runs a job, moves the clock, then compares the page
 * state, the stored settings, the recorded engine calls and the printed lines. Each test starts
 * from a fresh home, clock, engines and state. A test that needs a second visit to the page calls
 * makeState() again, which keeps the same settings, clock and engines. One test leaves the jobs
 * aside and checks the SQL work gate directly.
 */
#include "core/sql/sql_work_gate.h"
#include "database/database_helper.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_backlogs.h"
#include "photo_library/visual_search_failures.h"
#include "screens/photos/photos_screen_state.h"
#include "support/diagnostic_lines.h"
#include "support/fake_photo_analysis_engines.h"
#include "support/fake_photo_scheduler.h"
#include "support/test_home.h"

#include <QTest>

class TestPhotoBacklogs : public QObject {
    Q_OBJECT

private:
    // Made first in init() and released last in cleanup(), so the page state lives wholly within
    // it.
    std::unique_ptr<TestHome> m_home;
    // The clock and the engines are shared with the state, and they outlive it when makeState()
    // replaces it.
    std::shared_ptr<FakePhotoScheduler> m_clock;
    std::shared_ptr<FakePhotoAnalysisEngines> m_engines;
    std::unique_ptr<PhotosScreenState> m_state;
    std::unique_ptr<DiagnosticLines> m_lines;

    bool printed(const QString &line) { return m_lines->matching(line).contains(line); }

    void makeState()
    {
        // Dropped before the next one is built. With the assignment alone, the new state would be
        // created while the old one was still alive on the same clock and engines.
        m_state.reset();
        m_state = makeAnalysisState(m_clock, m_engines, QStringLiteral("dashboard"));
        // Batch durations are read from the engines' own clock field, not from m_clock. The lambda
        // can hold a raw pointer because the state that owns it is gone before init() replaces
        // m_engines.
        FakePhotoAnalysisEngines *engines = m_engines.get();
        m_state->analysis()->setElapsedClockForTesting([engines] { return engines->clock; });
    }
    PhotoBackgroundBacklogs &backlogs() { return m_state->analysis()->backlogs(); }
    static std::optional<QString> setting(const char *key)
    {
        return DatabaseHelper::instance().getSetting(QString::fromLatin1(key));
    }
    // batch(5, 60) yields {6, 5, 1, 0, 60}: five saved and one skipped make six, none failed, and
    // 60 becomes the next cursor. The closing nullopt means that the batch brings no failure text.
    static FakePhotoAnalysisEngines::Batch batch(int saved, qint64 lastId, qint64 takesMs = 100)
    {
        return {SFaceBackfillResult{saved + 1, saved, 1, 0, lastId}, takesMs, std::nullopt};
    }
    // The failed count and the error texts are set separately, so a run can report failures
    // without giving any text for them.
    static FakePhotoAnalysisEngines::IndexRun indexRun(int indexed, int failed, QStringList errors = {})
    {
        FakePhotoAnalysisEngines::IndexRun run;
        run.result = ClipIndexResult{indexed, failed, false, errors};
        return run;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_clock = std::make_shared<FakePhotoScheduler>();
        m_engines = std::make_shared<FakePhotoAnalysisEngines>();
        m_lines = std::make_unique<DiagnosticLines>();
        makeState();
    }
    void cleanup()
    {
        // The state goes first, while the home it was built in still exists. The clock and engines
        // stay until the next init() replaces them.
        m_state.reset();
        m_lines.reset();
        m_home.reset();
    }

    // Batches of 8 resume after the stored cursor, keep session totals and pause 3 s or,
    // after a slow batch, 10 s; a batch without faces completes the backlog.
    void recognitionBatches_data()
    {
        QTest::addColumn<qint64>("takesMs");
        QTest::addColumn<qint64>("pause");
        // The two rows sit on either side of the limit: exactly 8,000 ms still earns the short
        // pause, and one millisecond more earns the long one.
        QTest::newRow("8,000 ms") << qint64(8000) << qint64(3000);
        QTest::newRow("8,001 ms") << qint64(8001) << qint64(10000);
    }
    void recognitionBatches()
    {
        QFETCH(qint64, takesMs);
        QFETCH(qint64, pause);
        // With 41 already stored, the first backfill call must be {41, 8}; a fresh start would
        // pass 0.
        DatabaseHelper::instance().setSetting(QString::fromLatin1(PhotoBackgroundBacklogs::kCursorKey),
                                              QStringLiteral("41"));
        // Only two batches are queued, so the third call finds nothing and ends the backlog.
        m_engines->batches = {batch(5, 60, takesMs), batch(2, 70)};
        backlogs().scheduleBackgroundSFace(8000);
        m_clock->advance(8000);
        QCOMPARE(m_engines->backfillCalls, (QList<std::pair<qint64, int>>{{41, 8}}));
        QCOMPARE(setting(PhotoBackgroundBacklogs::kCursorKey), std::optional<QString>(QStringLiteral("60")));
        QCOMPARE(m_state->embedding.sfaceStatus, QStringLiteral("5 faces saved this session"));
        QCOMPARE(m_engines->backfillDisposals, 1);
        QVERIFY(printed(QStringLiteral("BUILD232: batch 1 saved=5 skipped=1 failed=0 elapsed=%1ms").arg(takesMs)));
        // One millisecond short of the pause there is still a single call, and the last
        // millisecond brings the second. This pins the pause exactly instead of just setting an
        // upper limit.
        m_clock->advance(pause - 1);
        QCOMPARE(m_engines->backfillCalls.size(), 1);
        m_clock->advance(1);
        QCOMPARE(m_engines->backfillCalls.last(), (std::pair<qint64, int>(60, 8)));
        // Totals add up over the batches: 5 + 2 = 7 saved, and 1 + 1 = 2 skipped.
        QCOMPARE(m_state->embedding.sfaceStatus, QStringLiteral("7 faces saved this session"));
        QCOMPARE(m_state->embedding.sfaceBatchesThisSession, 2);
        QCOMPARE(m_state->embedding.sfaceSkippedThisSession, 2);
        // The second batch took the default 100 ms, so the short pause applies here in both rows.
        // The empty batch that follows leaves the cursor at 70.
        m_clock->advance(3000); // nothing left
        QVERIFY(m_state->embedding.sfaceBacklogComplete);
        QCOMPARE(m_state->embedding.sfaceStatus, QStringLiteral("Recognition backlog pass complete"));
        QCOMPARE(setting(PhotoBackgroundBacklogs::kCursorKey), std::optional<QString>(QStringLiteral("70")));
        QVERIFY(!m_state->embedding.sfaceTimer.isActive());
        backlogs().scheduleBackgroundSFace(); // complete for this visit
        QVERIFY(!m_state->embedding.sfaceTimer.isActive());
    }

    // Recognition is held back first by a scan and then by the open map, and afterwards the engine
    // itself turns it down. Neither wait reaches the engine, while a deferral does and is tried
    // again.
    void recognitionWaitsAndDefers()
    {
        m_state->scan.scanning = true;
        backlogs().runBatch();
        QCOMPARE(m_state->embedding.sfaceStatus, QStringLiteral("Waiting for photo maintenance to finish…"));
        QVERIFY(m_engines->backfillCalls.isEmpty());
        m_state->scan.scanning = false;
        m_state->view.workspace = QStringLiteral("map");
        m_clock->advance(20000);
        QVERIFY(m_engines->backfillCalls.isEmpty());
        m_state->view.workspace = QStringLiteral("photos");
        const FakePhotoAnalysisEngines::Batch deferred{{}, 0, QStringLiteral("Face recognition is not available.")};
        // Three deferrals are queued because an empty queue would count as a finished backlog, not
        // as another refusal.
        m_engines->batches = {deferred, deferred, deferred};
        m_clock->advance(20000);
        // Exactly one call: the waiting check comes so late in these 20 s that the retry after the
        // deferral is not yet due.
        QCOMPARE(m_engines->backfillCalls.size(), 1);
        QCOMPARE(m_state->embedding.sfaceStatus, QStringLiteral("Recognition deferred; will retry"));
        QVERIFY(printed(QStringLiteral("BUILD231: background SFace deferred: Face recognition is not available.")));
        // A deferral stores no cursor, so the retry starts from 0 again and no photos are passed
        // over.
        QCOMPARE(setting(PhotoBackgroundBacklogs::kCursorKey), std::nullopt);
        QCOMPARE(m_engines->backfillDisposals, 1);
        // The flag must be cleared after a deferral too, since the visual index waits for as long
        // as it is set.
        QVERIFY(!m_state->embedding.sfaceRunning);
        m_clock->advance(3000); // retried, from the same cursor
        QCOMPARE(m_engines->backfillCalls.last(), (std::pair<qint64, int>(0, 8)));
        // Deferred again for the same reason: one line per change of reason, not per retry.
        m_clock->advance(3000);
        QCOMPARE(m_engines->backfillCalls.size(), 3);
        QCOMPARE(m_lines->count(QStringLiteral("BUILD231")), 1);
    }

    // The visual index waits while the user browses the page, the map is open or another
    // activity runs, and names why.
    void visualIndexWaits_data()
    {
        // The busy column is a tag that the test turns into one blocking condition; the status
        // column is the text expected for it.
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("status");
        QTest::newRow("browsing") << QStringLiteral("browsing")
                                  << QStringLiteral("Waiting for Photos browsing (scrolling priority) to finish…");
        QTest::newRow("map") << QStringLiteral("map") << QStringLiteral("Waiting for map activity to finish…");
        QTest::newRow("recognition") << QStringLiteral("sface")
                                     << QStringLiteral("Waiting for face recognition to finish…");
        QTest::newRow("face detection") << QStringLiteral("faces")
                                        << QStringLiteral("Waiting for face detection to finish…");
        QTest::newRow("scan") << QStringLiteral("scan") << QStringLiteral("Waiting for photo scanning to finish…");
        QTest::newRow("metadata") << QStringLiteral("metadata")
                                  << QStringLiteral("Waiting for metadata processing to finish…");
        QTest::newRow("duplicates") << QStringLiteral("duplicates")
                                    << QStringLiteral("Waiting for other photo maintenance to finish…");
    }
    void visualIndexWaits()
    {
        QFETCH(QString, busy);
        QFETCH(QString, status);
        if (busy == u"map")
            m_state->view.workspace = busy;
        if (busy == u"browsing") {
            m_state->view.workspace = QStringLiteral("photos");
            m_state->noteBrowsing();
        }
        // Each flag is set from a comparison with the tag, so at most one of them is true and the
        // status can only name that activity. For the map and browsing rows all five stay false.
        m_state->embedding.sfaceRunning = busy == u"sface";
        m_state->backlog.faceBacklogRunning = busy == u"faces";
        m_state->scan.scanning = busy == u"scan";
        m_state->backlog.metadataBacklogRunning = busy == u"metadata";
        m_state->counts.exactDuplicateScanRunning = busy == u"duplicates";
        // Called directly, so the first check happens at once and the following ones come from the
        // 15 s timer it arms.
        backlogs().runCheck();
        QCOMPARE(m_state->visualIndex.visualIndexStatus, status);
        QVERIFY(printed(QStringLiteral("VISUAL INDEX: ") + status));
        QVERIFY(printed(QStringLiteral("VISUAL INDEX: next check in 15s")));
        QCOMPARE(m_engines->indexersMade, 0);
        // Browsing ends by itself, so this row can follow the wait to its end. Scrolling is noted
        // at 0 s and 14 s. The check at 15 s comes 1 s after the last note and still waits; the
        // one at 30 s comes 16 s after it and starts the indexer.
        if (busy == u"browsing") {
            m_clock->advance(14000);
            m_state->noteBrowsing(); // still scrolling
            m_clock->advance(1000);
            QCOMPARE(m_engines->indexersMade, 0);
            m_clock->advance(15000); // the page was left alone
            QCOMPARE(m_engines->indexersMade, 1);
            return;
        }
        // Nothing clears the condition in the other rows, so the second check has to wait as well.
        m_clock->advance(15000);
        QCOMPARE(m_engines->indexersMade, 0); // still busy
    }

    // Indexing stops when a run prepared nothing, whether no photo was left or every one failed. A
    // run with 3 prepared and 2 failed still goes on.
    void visualIndexOutcomes_data()
    {
        QTest::addColumn<int>("indexed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("up to date") << 0 << 0 << QStringLiteral("Visual search is up to date") << true;
        QTest::newRow("progress") << 25 << 0 << QStringLiteral("25 photos prepared this session") << false;
        QTest::newRow("some failed") << 3 << 2 << QStringLiteral("3 photos prepared this session") << false;
        QTest::newRow("all failed") << 0 << 4 << QStringLiteral("Visual indexing needs attention: 4 failed") << true;
    }
    void visualIndexOutcomes()
    {
        QFETCH(int, indexed);
        QFETCH(int, failed);
        QFETCH(QString, status);
        QFETCH(bool, stopped);
        m_engines->indexRuns = {indexRun(indexed, failed)};
        backlogs().scheduleVisualIndex(15000);
        m_clock->advance(15000);
        QCOMPARE(m_engines->indexCalls.size(), 1);
        QCOMPARE(m_engines->indexCalls.first().first, 25);
        QCOMPARE(m_state->visualIndex.visualIndexStatus, status);
        QCOMPARE(m_state->visualIndex.visualIndexStopped, stopped);
        // The timer and the stopped flag must disagree: a stopped index arms nothing, and a
        // running one has its next check armed.
        QCOMPARE(m_state->visualIndex.visualIndexTimer.isActive(), !stopped);
        QCOMPARE(m_engines->indexerDisposals, 1);
        // The marker %1 appears twice and one arg() fills both places. That fits because this is
        // the first run, so the session total equals its own count.
        QVERIFY(printed(
            QStringLiteral("VISUAL INDEX: indexed=%1 failed=%2 total_this_session=%1").arg(indexed).arg(failed)));
        // The next run comes 8 s later and adds to the session total: 25 + 2 = 27, or 3 + 2 = 5.
        if (!stopped) {
            m_engines->indexRuns = {indexRun(2, 0)};
            m_clock->advance(8000);
            QCOMPARE(m_state->visualIndex.visualIndexStatus,
                     QStringLiteral("%1 photos prepared this session").arg(indexed + 2));
        }
    }

    // Failed photos go into the report; an error text is split after its path, not at a
    // drive letter, and one without a separator is left out.
    void visualIndexRecordsFailures()
    {
        // An earlier failure for /old.jpg is stored first, to show that new failures are merged
        // into the report and do not replace it.
        DatabaseHelper::instance().setSetting(QString::fromLatin1(VisualSearchFailures::kSettingKey),
                                              QStringLiteral("{\"/old.jpg\":\"earlier\"}"));
        // The first text has a colon after the drive letter, before the one that ends the path.
        // The third has its first colon and space at index 2 and still does not reach the report.
        m_engines->indexRuns = {
            indexRun(1, 3,
                     {QStringLiteral("C:\\Photos\\a.jpg: The file changed since it was indexed."),
                      QStringLiteral("/old.jpg: Unreadable image"), QStringLiteral("ab: no path at all")})};
        backlogs().scheduleVisualIndex(1000);
        m_clock->advance(1000);
        const VisualSearchFailures report = VisualSearchFailures::fromSetting(
            setting(VisualSearchFailures::kSettingKey));
        // The path that was already known is listed once, with its new text in place of "earlier".
        QCOMPARE(report.paths(), (QStringList{QStringLiteral("/old.jpg"), QStringLiteral("C:\\Photos\\a.jpg")}));
        QCOMPARE(report.error(QStringLiteral("C:\\Photos\\a.jpg")),
                 QStringLiteral("The file changed since it was indexed."));
        QCOMPARE(report.error(QStringLiteral("/old.jpg")), QStringLiteral("Unreadable image"));

        // An unreadable report is not overwritten.
        DatabaseHelper::instance().setSetting(QString::fromLatin1(VisualSearchFailures::kSettingKey),
                                              QStringLiteral("not json"));
        // The first run prepared a photo, so the timer is armed and this run follows after 8 s.
        // Its failure cannot be merged into the stored text, which must stay as it is.
        m_engines->indexRuns = {indexRun(1, 1, {QStringLiteral("/b.jpg: broken")})};
        m_clock->advance(8000);
        QCOMPARE(setting(VisualSearchFailures::kSettingKey), std::optional<QString>(QStringLiteral("not json")));
        QCOMPARE(m_lines->count(QStringLiteral("Could not persist visual search failures: ")), 1);
    }

    // A run that fails as a whole differs from one that counts failed photos: its reason goes into
    // the status, and indexing stops. The running flag is still cleared and the indexer still
    // disposed of.
    void visualIndexFailureStops()
    {
        FakePhotoAnalysisEngines::IndexRun run;
        run.failure = QStringLiteral("The visual search model is not installed.");
        m_engines->indexRuns = {run};
        backlogs().scheduleVisualIndex(1000);
        m_clock->advance(1000);
        QCOMPARE(m_state->visualIndex.visualIndexStatus,
                 QStringLiteral("Visual search preparation deferred: The visual search model is not installed."));
        QVERIFY(m_state->visualIndex.visualIndexStopped);
        QVERIFY(!m_state->visualIndex.visualIndexRunning);
        QVERIFY(!m_state->visualIndex.visualIndexTimer.isActive());
        QCOMPARE(m_engines->indexerDisposals, 1);
    }

    // The user's pause: a batch under way finishes and arms nothing; the pause is stored
    // and read back by the next visit; resuming checks again after 1 s.
    void visualIndexPausePersists()
    {
        // The hook pauses while the indexer is at work, so the five photos of that run are still
        // counted and shown, and the pause takes effect when the next check would be armed.
        m_engines->duringIndex = [this](PhotoVisualIndexer &) { backlogs().setVisualIndexPaused(true); };
        m_engines->indexRuns = {indexRun(5, 0)};
        backlogs().scheduleVisualIndex(1000);
        m_clock->advance(1000);
        QVERIFY(m_state->visualIndex.visualIndexPaused);
        QCOMPARE(m_state->visualIndex.visualIndexStatus, QStringLiteral("5 photos prepared this session"));
        QVERIFY(!m_state->visualIndex.visualIndexTimer.isActive());
        QCOMPARE(setting(PhotoBackgroundBacklogs::kPausedKey), std::optional<QString>(QStringLiteral("true")));

        // A new visit starts paused.
        m_engines->duringIndex = {};
        // The new state can know of the pause only through the stored setting. Opening the page
        // and letting 60 s pass makes no second indexer, so the count stays at 1.
        makeState();
        m_state->load();
        m_state->frameShown();
        m_clock->advance(60000);
        QVERIFY(m_state->visualIndex.visualIndexPaused);
        QCOMPARE(m_state->visualIndex.visualIndexStatus, QStringLiteral("Paused by user"));
        QCOMPARE(m_engines->indexersMade, 1);

        m_state->view.workspace = QStringLiteral("albums");
        // Set by hand to show that resuming also lifts an earlier stop; otherwise the check after
        // 1 s would make no indexer.
        m_state->visualIndex.visualIndexStopped = true;
        backlogs().setVisualIndexPaused(false);
        QCOMPARE(m_state->visualIndex.visualIndexStatus, QStringLiteral("Resuming visual search preparation…"));
        QCOMPARE(setting(PhotoBackgroundBacklogs::kPausedKey), std::optional<QString>(QStringLiteral("false")));
        m_clock->advance(1000);
        // No run is queued for this second indexer, so it prepares nothing and the status ends as
        // up to date.
        QCOMPARE(m_engines->indexersMade, 2);
        QCOMPARE(m_state->visualIndex.visualIndexStatus, QStringLiteral("Visual search is up to date"));
    }

    // Once closed, the gate refuses every statement and transaction; open, it passes them.
    void gateRefusesWorkAfterClose()
    {
        // The gate stands in for the database wherever an executor is expected. The setting()
        // helper goes around it, so the stored value can still be read once the gate is closed.
        SqlWorkGate gate(DatabaseHelper::instance());
        DatabaseHelper::setSetting(gate, QStringLiteral("gate_probe"), QStringLiteral("1"));
        gate.transaction([](SqlExecutor &txn) {
            DatabaseHelper::setSetting(txn, QStringLiteral("gate_probe"), QStringLiteral("2"));
        });
        QCOMPARE(setting("gate_probe"), std::optional<QString>(QStringLiteral("2")));
        gate.close();
        // runIfOpen() reports a closed gate by returning false without running the callback,
        // whereas the statements below throw StateError. Reads are refused just like writes.
        QVERIFY(!gate.runIfOpen([] { QFAIL("ran after close"); }));
        QVERIFY_THROWS_EXCEPTION(StateError,
                                 DatabaseHelper::setSetting(gate, QStringLiteral("gate_probe"), QStringLiteral("3")));
        QVERIFY_THROWS_EXCEPTION(StateError, gate.transaction([](SqlExecutor &) {}));
        QVERIFY_THROWS_EXCEPTION(StateError, DatabaseHelper::getSetting(gate, QStringLiteral("gate_probe")));
        // Still 2, so the refused write of 3 left no trace.
        QCOMPARE(setting("gate_probe"), std::optional<QString>(QStringLiteral("2")));
    }

    // Leaving the page during a batch: the batch ends without changing the state, writes
    // nothing and arms nothing.
    void leavingThePageDuringBatches()
    {
        m_engines->batches = {batch(3, 90)};
        // The page is disposed of in the middle of the backfill call, so the batch returns its 3
        // faces and last id 90 to a state that has already been left.
        m_engines->duringBackfill = [this] { m_state->dispose(); };
        backlogs().scheduleBackgroundSFace(1000);
        m_clock->advance(1000);
        QCOMPARE(setting(PhotoBackgroundBacklogs::kCursorKey), std::nullopt);
        // This is the text from the start of the batch; the result did not replace it.
        QCOMPARE(m_state->embedding.sfaceStatus, QStringLiteral("Generating recognition data…"));
        QCOMPARE(m_engines->backfillDisposals, 1);

        // The first state has been disposed of, so the visual index half needs a new one. Both use
        // the same clock, which lets the last check cover timers from either.
        makeState();
        m_state->view.workspace = QStringLiteral("albums");
        m_engines->indexRuns = {indexRun(2, 1, {QStringLiteral("/x.jpg: broken")})};
        bool cancelled = false;
        m_engines->duringIndex = [&](PhotoVisualIndexer &indexer) {
            m_state->dispose();
            // Read inside the hook, right after dispose() and while the indexer still exists,
            // which shows that leaving the page cancels the run at once. The cast holds because
            // the indexer comes from the fake engines.
            cancelled = static_cast<FakePhotoAnalysisEngines::Indexer &>(indexer).cancelled();
        };
        backlogs().scheduleVisualIndex(1000);
        m_clock->advance(1000);
        QVERIFY(cancelled);
        // The two prepared photos are not counted, and the error for /x.jpg is not stored.
        QCOMPARE(m_state->visualIndex.visualIndexedThisSession, 0);
        QCOMPARE(setting(VisualSearchFailures::kSettingKey), std::nullopt);
        QCOMPARE(m_clock->pending(), size_t(0));
    }
};

// Runs the tests with a QCoreApplication, without a GUI. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPhotoBacklogs)
#include "tst_photo_backlogs.moc"
