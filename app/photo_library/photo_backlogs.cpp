/*
 * Drives two background passes over the catalog, recognition embeddings and the visual index, each
 * as a loop of small batches. A timer fires, the page's activity is checked, a worker runs one
 * batch through the gate, and a handler updates the page's fields and arms the timer again.
 * Workers capture only shared pointers, and the page's fields change outside them. The passes
 * differ on errors: recognition tries again after a pause, while the visual index stops. Flags in
 * the state (running, paused, complete or stopped) decide at each step whether the loop goes on.
 */
#include "photo_library/photo_backlogs.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/visual_search_failures.h"

namespace {

// Keeps a failure to save the error list apart from the batch result, so photos that were indexed
// are still counted when only that save went wrong.
struct VisualOutcome {
    ClipIndexResult result;
    std::optional<QString> persistError;
};

} // namespace

PhotoBackgroundBacklogs::PhotoBackgroundBacklogs(PhotoLibraryState &state, PhotoAnalysis &analysis)
    : m_state(state), m_analysis(analysis)
{}

qint64 PhotoBackgroundBacklogs::cursorFrom(const std::optional<QString> &stored)
{
    // An absent or unreadable cursor means starting from the first face: " 42 " gives 42, while
    // "abc" or a number too large for 64 bits gives 0.
    if (!stored)
        return 0;
    bool ok = false;
    const qint64 value = stored->trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

void PhotoBackgroundBacklogs::dispose()
{
    // Taking the pointer out makes a second call do nothing. Only the indexer needs cancelling
    // here: a recognition batch stops by itself once the gate is closed, which it checks through
    // its shouldStop.
    if (std::shared_ptr<PhotoVisualIndexer> indexer = std::exchange(m_runningIndexer, {}))
        indexer->cancel();
}

// The statuses of both passes show in their status dialogs, which follow changed(), and
// not in the gallery: a batch redraws the progress rows only, never the sorted photos.

// ---------------------------------------------------------------- recognition

void PhotoBackgroundBacklogs::scheduleBackgroundSFace(qint64 delayMs)
{
    PhotoEmbeddingFields &e = m_state.embedding;
    // Cancelled before the checks, so at most one timer is pending and a call made while the pass
    // is held or complete also removes the one already set.
    e.sfaceTimer.cancel(m_state.scheduler());
    if (!m_state.isOpen() || e.sfacePausedForDialog || e.sfaceBacklogComplete)
        return;
    e.sfaceTimer.start(m_state.scheduler(), delayMs, [this] {
        if (m_state.isOpen())
            runBatch();
    });
}

bool PhotoBackgroundBacklogs::recognitionWaits() const
{
    // The visual index is not among these reasons, though visualWaitReason() does wait for
    // recognition. The yielding goes one way: recognition may start while an index batch is
    // running, but not the reverse.
    const PhotoLibraryState &s = m_state;
    return s.library.loading || s.scan.scanning || s.backlog.faceBacklogRunning || s.counts.exactDuplicateScanRunning
           || s.counts.possibleDuplicateScanRunning || s.backlog.metadataBacklogRunning || s.view.workspace == u"map";
}

void PhotoBackgroundBacklogs::runBatch()
{
    PhotoEmbeddingFields &e = m_state.embedding;
    // Returns without a new timer. If a batch is running, its finish step arms the next one; if
    // the pass is held or complete, it is meant to stay still until scheduled again.
    if (!m_state.isOpen() || e.sfaceRunning || e.sfacePausedForDialog || e.sfaceBacklogComplete)
        return;
    if (recognitionWaits()) {
        const QString waiting = QStringLiteral("Waiting for photo maintenance to finish…");
        // The check repeats for as long as the page is busy, so the progress rows are redrawn only
        // when the text really changes.
        if (e.sfaceStatus != waiting) {
            e.sfaceStatus = waiting;
            m_state.rebuild(PhotoRegion::Progress);
        }
        scheduleBackgroundSFace(kBusyRecognitionDelay);
        return;
    }
    e.sfaceRunning = true;
    e.sfaceStatus = QStringLiteral("Generating recognition data…");
    m_state.rebuild(PhotoRegion::Progress);
    const qint64 startedAt = m_analysis.elapsedClock();

    // The worker gets its own shares of the gate and engines and no pointer to this object, so it
    // can run to its end after the page has gone.
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    std::shared_ptr<PhotoAnalysisEngines> engines = m_analysis.sharedEngines();
    // Shared ending of success and failure. The running flag is cleared even on a closed page, and
    // before scheduling, or the next runBatch() would turn back. Both handlers set their status
    // first, because the rebuild here is what shows it. The pause that follows is worked out from
    // how long the batch took.
    const auto finish = [this, startedAt] {
        PhotoEmbeddingFields &e = m_state.embedding;
        e.sfaceRunning = false;
        if (!m_state.isOpen())
            return;
        m_state.rebuild(PhotoRegion::Progress);
        if (!e.sfacePausedForDialog && !e.sfaceBacklogComplete)
            scheduleBackgroundSFace(recognitionPauseAfter(m_analysis.elapsedClock() - startedAt));
    };
    m_state.runner().call<SFaceBackfillResult>(
        &m_state,
        [gate, engines] {
            std::shared_ptr<PhotoRecognitionBackfill> backfill = engines->newRecognitionBackfill(*gate);
            try {
                // The cursor is read afresh for each batch, so progress survives a restart. If a
                // batch reports 188 as its last face id, "188" is stored and the next one asks for
                // ids above 188. An exception anywhere before the save leaves the old cursor, and
                // the same faces are asked for again.
                const qint64 cursor = cursorFrom(DatabaseHelper::getSetting(*gate, QString::fromLatin1(kCursorKey)));
                const SFaceBackfillResult result = backfill->backfillMissing(cursor, kRecognitionBatchSize,
                                                                             [gate] { return !gate->isOpen(); });
                // An empty batch must not write the cursor, since it has no last face to record.
                if (result.records > 0)
                    DatabaseHelper::setSetting(*gate, QString::fromLatin1(kCursorKey),
                                               QString::number(result.lastFaceId));
                backfill->dispose();
                return result;
            } catch (...) {
                // The model is closed on this path too, whether the batch, the reading or the
                // saving of the cursor failed; the exception then reaches the error handler below.
                backfill->dispose();
                throw;
            }
        },
        [this, finish, startedAt](SFaceBackfillResult result) {
            if (m_state.isOpen()) {
                PhotoEmbeddingFields &e = m_state.embedding;
                // No records means no face is left above the cursor. The complete flag keeps
                // finish and later schedule calls from arming the timer. A batch that had records
                // but saved none does not end the pass.
                if (result.records == 0) {
                    e.sfaceBacklogComplete = true;
                    e.sfaceStatus = QStringLiteral("Recognition backlog pass complete");
                } else {
                    // Forgetting the last reason after a good batch means the same error is
                    // printed again if it returns.
                    m_lastRecognitionDeferral.clear();
                    ++e.sfaceBatchesThisSession;
                    e.sfaceSavedThisSession += result.saved;
                    e.sfaceSkippedThisSession += result.skipped;
                    e.sfaceFailedThisSession += result.failed;
                    e.sfaceStatus = QStringLiteral("%1 faces saved this session").arg(e.sfaceSavedThisSession);
                    PhotoLibraryState::debugLine(QStringLiteral("BUILD232"),
                                                 QStringLiteral("batch %1 saved=%2 skipped=%3 failed=%4 elapsed=%5ms")
                                                     .arg(e.sfaceBatchesThisSession)
                                                     .arg(result.saved)
                                                     .arg(result.skipped)
                                                     .arg(result.failed)
                                                     .arg(m_analysis.elapsedClock() - startedAt));
                }
            }
            finish();
        },
        [this, finish](const QString &error) {
            if (m_state.isOpen()) {
                // The complete flag stays unset, so finish schedules another try.
                m_state.embedding.sfaceStatus = QStringLiteral("Recognition deferred; will retry");
                // Retried every few seconds: the line is printed when the reason changes.
                if (error != m_lastRecognitionDeferral)
                    PhotoLibraryState::debugLine(QStringLiteral("BUILD231"),
                                                 QStringLiteral("background SFace deferred: %1").arg(error));
                m_lastRecognitionDeferral = error;
            }
            finish();
        });
}

// ---------------------------------------------------------------- visual index

void PhotoBackgroundBacklogs::scheduleVisualIndex(qint64 delayMs)
{
    PhotoVisualIndexFields &v = m_state.visualIndex;
    // As with recognition, the pending timer goes first, so calling this while paused or stopped
    // also clears it.
    v.visualIndexTimer.cancel(m_state.scheduler());
    if (!m_state.isOpen() || v.visualIndexPaused || v.visualIndexStopped)
        return;
    PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"),
                                 QStringLiteral("next check in %1s").arg(delayMs / 1000));
    v.visualIndexTimer.start(m_state.scheduler(), delayMs, [this] {
        if (m_state.isOpen())
            runCheck();
    });
}

QString PhotoBackgroundBacklogs::visualWaitReason() const
{
    PhotoLibraryState &s = m_state;
    // Read once, so that the busy test and the reason given below rest on the same answer.
    const bool browsing = s.browsingRecently();
    const bool busy = s.library.loading || s.scan.scanning || s.backlog.faceBacklogRunning
                      || s.counts.exactDuplicateScanRunning || s.counts.possibleDuplicateScanRunning
                      || s.backlog.metadataBacklogRunning || s.embedding.sfaceRunning || s.view.workspace == u"map"
                      || browsing;
    // An empty reason tells runCheck() that it may start, so every busy case has to end in some
    // text. When several hold, the first match names it: a scan with the map open reads "photo
    // scanning". Library loading and the duplicate scans have no text of their own and fall to the
    // last line.
    if (!busy)
        return {};
    if (s.embedding.sfaceRunning)
        return QStringLiteral("face recognition");
    if (s.backlog.faceBacklogRunning)
        return QStringLiteral("face detection");
    if (s.scan.scanning)
        return QStringLiteral("photo scanning");
    if (s.backlog.metadataBacklogRunning)
        return QStringLiteral("metadata processing");
    if (s.view.workspace == u"map")
        return QStringLiteral("map activity");
    if (browsing)
        return QStringLiteral("Photos browsing (scrolling priority)");
    return QStringLiteral("other photo maintenance");
}

void PhotoBackgroundBacklogs::runCheck()
{
    PhotoVisualIndexFields &v = m_state.visualIndex;
    // A check that comes during a batch is dropped, since that batch arms the next timer when it
    // finishes.
    if (!m_state.isOpen() || v.visualIndexRunning || v.visualIndexPaused || v.visualIndexStopped)
        return;
    if (const QString reason = visualWaitReason(); !reason.isEmpty()) {
        const QString waiting = QStringLiteral("Waiting for %1 to finish…").arg(reason);
        if (v.visualIndexStatus != waiting) {
            v.visualIndexStatus = waiting;
            m_state.rebuild(PhotoRegion::Progress);
        }
        PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"), waiting);
        scheduleVisualIndex(kBusyVisualDelay);
        return;
    }
    v.visualIndexRunning = true;
    v.visualIndexStatus = QStringLiteral("Indexing a batch of 25 photos…");
    PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"), QStringLiteral("starting CLIP batch"));
    m_state.rebuild(PhotoRegion::Progress);

    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    // Created before the worker starts, unlike the recognition backfill, so that m_runningIndexer
    // is already set and dispose() can cancel the batch from its first moment.
    std::shared_ptr<PhotoVisualIndexer> indexer = m_analysis.engines().newVisualIndexer(*gate);
    m_runningIndexer = indexer;
    // Releases the indexer even when the page is closed, so dispose() has nothing stale to cancel.
    // The stopped flag must be set by the handlers before this runs, as it decides whether another
    // batch follows.
    const auto finish = [this] {
        PhotoVisualIndexFields &v = m_state.visualIndex;
        v.visualIndexRunning = false;
        m_runningIndexer.reset();
        if (!m_state.isOpen())
            return;
        m_state.rebuild(PhotoRegion::Progress);
        if (!v.visualIndexPaused && !v.visualIndexStopped)
            scheduleVisualIndex(kVisualDelayAfterBatch);
    };
    m_state.runner().call<VisualOutcome>(
        &m_state,
        [gate, indexer] {
            VisualOutcome outcome;
            try {
                // With no retry rows, the indexer picks photos that lack a current embedding, up
                // to the batch size.
                outcome.result = indexer->indexSample(kVisualBatchSize, {}, std::nullopt);
            } catch (...) {
                indexer->dispose();
                throw;
            }
            // The models are closed before the failures are saved, as the saving needs only the
            // error texts.
            indexer->dispose();
            if (!outcome.result.errors.isEmpty()) {
                try {
                    const QString key = QString::fromLatin1(VisualSearchFailures::kSettingKey);
                    // The stored report is read, merged and written back, so failures from earlier
                    // batches are kept. An error here is caught and carried in the outcome;
                    // letting it out would send a batch that did its work to the error handler and
                    // stop the index.
                    VisualSearchFailures report = VisualSearchFailures::fromSetting(
                        DatabaseHelper::getSetting(*gate, key));
                    report.merge(VisualSearchFailures::fromErrorTexts(outcome.result.errors));
                    DatabaseHelper::setSetting(*gate, key, report.toJson());
                } catch (const std::exception &error) {
                    outcome.persistError = errorText(error);
                }
            }
            return outcome;
        },
        [this, finish](VisualOutcome outcome) {
            if (m_state.isOpen()) {
                PhotoVisualIndexFields &v = m_state.visualIndex;
                const ClipIndexResult &result = outcome.result;
                // Added before the cases below, because their status text shows the new total.
                v.visualIndexedThisSession += result.indexed;
                PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"),
                                             QStringLiteral("indexed=%1 failed=%2 total_this_session=%3")
                                                 .arg(result.indexed)
                                                 .arg(result.failed)
                                                 .arg(v.visualIndexedThisSession));
                // Three endings: 0 indexed and 0 failed means nothing is left, so the pass stops;
                // 20 indexed and 5 failed counts as progress and goes on; 0 indexed and 25 failed
                // stops, so a batch that gets nowhere is not repeated by the timer.
                if (result.indexed == 0 && result.failed == 0) {
                    v.visualIndexStopped = true;
                    v.visualIndexStatus = QStringLiteral("Visual search is up to date");
                } else if (result.indexed > 0) {
                    v.visualIndexStatus = QStringLiteral("%1 photos prepared this session")
                                              .arg(v.visualIndexedThisSession);
                } else {
                    v.visualIndexStopped = true;
                    v.visualIndexStatus = QStringLiteral("Visual indexing needs attention: %1 failed")
                                              .arg(result.failed);
                }
                if (outcome.persistError)
                    PhotoLibraryState::debugLine(QStringLiteral("Could not persist visual search failures"),
                                                 *outcome.persistError);
            }
            finish();
        },
        [this, finish](const QString &error) {
            if (m_state.isOpen()) {
                PhotoVisualIndexFields &v = m_state.visualIndex;
                v.visualIndexStatus = QStringLiteral("Visual search preparation deferred: %1").arg(error);
                PhotoLibraryState::debugLine(QStringLiteral("Visual search preparation deferred"), error);
                // An error of the whole batch ends the pass instead of retrying; resuming through
                // setVisualIndexPaused(false) clears this flag.
                v.visualIndexStopped = true;
            }
            finish();
        });
}

void PhotoBackgroundBacklogs::setVisualIndexPaused(bool paused, std::function<void()> done)
{
    if (!m_state.isOpen())
        return;
    // Set before the setting is saved, so a timer firing meanwhile already sees it. A batch under
    // way is not cancelled by a pause: it runs to its end and then arms no further timer.
    m_state.visualIndex.visualIndexPaused = paused;
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    // Runs after the save attempt, whether or not it worked: a failed save is only logged, and the
    // choice still holds for this session. If the page has closed by then, done is not called.
    const auto apply = [this, paused, done](const std::optional<QString> &error) {
        if (!m_state.isOpen())
            return;
        if (error)
            PhotoLibraryState::debugLine(QStringLiteral("VISUAL INDEX"),
                                         QStringLiteral("could not save the pause: %1").arg(*error));
        PhotoVisualIndexFields &v = m_state.visualIndex;
        if (paused) {
            v.visualIndexStatus = QStringLiteral("Paused by user");
            v.visualIndexTimer.cancel(m_state.scheduler());
        } else {
            // Cleared before scheduling, which refuses while it is set. Resuming therefore also
            // restarts an index that had stopped because it was up to date or had failed.
            v.visualIndexStopped = false;
            v.visualIndexStatus = QStringLiteral("Resuming visual search preparation…");
            scheduleVisualIndex(kVisualDelayAfterResume);
        }
        m_state.rebuild(PhotoRegion::Progress);
        if (done)
            done();
    };
    m_state.runner().run(
        &m_state,
        [gate, paused] {
            DatabaseHelper::setSetting(*gate, QString::fromLatin1(kPausedKey),
                                       paused ? QStringLiteral("true") : QStringLiteral("false"));
        },
        [apply](std::exception_ptr error) {
            // A null exception pointer means the setting was saved; otherwise its text is handed
            // on for the log line.
            apply(error ? std::optional<QString>(WorkRunner::errorText(error)) : std::nullopt);
        });
}
