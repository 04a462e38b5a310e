/*
 * Runs the face recognition health dialog: it pauses the background embedding work, loads the
 * counts, and repairs missing embeddings batch by batch. Database and engine work goes through the
 * page's runner, and the results come back to callbacks that update the dialog's fields. Each
 * finished batch schedules the next, until the backlog ends, the user pauses, the dialog closes or
 * a batch fails. Closing the dialog releases the background work again; when the page itself goes
 * away, that step is dropped.
 */
#include "photo_library/face_recognition_health.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_backlogs.h"
#include "photo_library/photo_library_state.h"

#include <QPointer>

namespace {

struct Opening {
    FaceRecognitionHealthCounts counts;
    int awaitingDetection = 0;
    qint64 cursor = 0;
};

// The counts are filled in just when the batch examined records, so they must not be read for an
// empty one.
struct RepairBatch {
    SFaceBackfillResult result;
    FaceRecognitionHealthCounts counts;
};

} // namespace

FaceRecognitionHealth::FaceRecognitionHealth(PhotoLibraryState &state, PhotoAnalysis &analysis)
    : m_state(state), m_analysis(analysis)
{
    // Checked once at construction. While the flag is set, runRepair refuses to start.
    modelMissing = analysis.engines().recognitionModelMissing();
    if (modelMissing)
        repairStatus = QStringLiteral("No faces can be repaired until the model is installed.");
}

FaceRecognitionHealth::~FaceRecognitionHealth() = default;

void FaceRecognitionHealth::show(PhotoLibraryState &state, PhotoAnalysis &analysis, Presenter presenter,
                                 std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    if (!state.isOpen()) {
        finish();
        return;
    }
    PhotoLibraryState *page = &state;
    PhotoAnalysis *owner = &analysis;
    PhotoEmbeddingFields &e = state.embedding;
    // Must be read before the pause flag is set below. If the work was already paused or its
    // backlog complete, closing this dialog must not start it.
    const bool resumeAfter = !e.sfacePausedForDialog && !e.sfaceBacklogComplete;
    e.sfaceTimer.cancel(state.scheduler());
    e.sfacePausedForDialog = true;
    // Resumes the background work just when this call paused it and the page is still open. The
    // caller's done callback runs in either case.
    const auto release = [page, owner, resumeAfter, finish] {
        if (page->isOpen() && resumeAfter) {
            page->embedding.sfacePausedForDialog = false;
            owner->backlogs().scheduleBackgroundSFace();
        }
        finish();
    };

    // The function holds itself through a weak pointer, because a strong one would form a cycle
    // and never be freed. While it waits, the timer's callback holds the strong reference.
    auto open = std::make_shared<std::function<void()>>();
    *open = [page, owner, presenter = std::move(presenter), release, weakOpen = std::weak_ptr(open)] {
        if (!page->isOpen())
            return;
        // Cancelling the timer does not stop a batch already under way, so this asks again after
        // each wait. The counts are therefore not read in the middle of that batch.
        if (page->embedding.sfaceRunning) {
            if (std::shared_ptr<std::function<void()>> again = weakOpen.lock())
                page->scheduler().start(kWaitForBatchMs, [again] { (*again)(); });
            return;
        }
        std::shared_ptr<SqlWorkGate> gate = owner->gate();
        // The job gets its own copy of the list and a shared gate, so it does not reach into the
        // page's state.
        const QList<CofraPhoto> indexed = page->library.indexedPhotos;
        page->runner().call<Opening>(
            page,
            [gate, indexed] {
                FaceScanStore store(*gate);
                Opening opening;
                opening.counts = store.getFaceRecognitionHealthCounts();
                const QHash<QString, qint64> versions = store.getPhotoFaceScanVersions();
                for (const CofraPhoto &photo : indexed) {
                    // A photo awaits detection if it has no recorded scan or its time differs in
                    // either direction: a scan recorded at 2000 for a file now at 1000 counts too.
                    const auto found = versions.constFind(photo.filePath);
                    if (found == versions.constEnd() || *found != photo.modifiedMilliseconds)
                        ++opening.awaitingDetection;
                }
                // The saved cursor lets a repair continue where an earlier dialog stopped.
                opening.cursor = PhotoBackgroundBacklogs::cursorFrom(
                    DatabaseHelper::getSetting(*gate, QString::fromLatin1(kCursorKey)));
                return opening;
            },
            [page, owner, presenter, release](Opening opening) {
                if (!page->isOpen())
                    return;
                auto health = std::make_shared<FaceRecognitionHealth>(*page, *owner);
                owner->trackStatusDialog(health);
                health->healthCounts = opening.counts;
                health->awaitingDetection = opening.awaitingDetection;
                health->repairCursor = opening.cursor;
                // Set before the presenter runs, so even an immediate close releases the
                // background work. The close callback also holds a shared reference that keeps the
                // dialog object alive.
                health->m_afterClose = release;
                presenter(health, [health] { health->closed(); });
            },
            [page, owner, release](const QString &error) {
                if (!page->isOpen())
                    return;
                owner->showNotice(
                    {QStringLiteral("Could not load face recognition health: %1").arg(error), 4000, {}, {}});
                // No dialog was created, so nothing else would release the pause.
                release();
            });
    };
    (*open)();
}

void FaceRecognitionHealth::refresh()
{
    if (dialogOpen && !m_pageGone)
        emit changed();
}

bool FaceRecognitionHealth::pageOpen() const
{
    // The order matters: once the page is gone, m_state is not touched.
    return !m_pageGone && m_state.isOpen();
}

QString FaceRecognitionHealth::sessionLine() const
{
    return QStringLiteral("This session: %1 examined, %2 saved, %3 skipped, %4 failed.")
        .arg(examinedCount)
        .arg(savedCount)
        .arg(skippedCount)
        .arg(failedCount);
}

void FaceRecognitionHealth::runRepair()
{
    // A second call during a repair does nothing, even after a pause request, until the current
    // batch has ended. The repair then continues from the cursor it reached.
    if (isRepairing || modelMissing || !dialogOpen || !pageOpen())
        return;
    isRepairing = true;
    stopRequested = false;
    repairStatus = QStringLiteral("Processing missing embeddings…");
    refresh();
    repairBatch();
}

void FaceRecognitionHealth::repairBatch()
{
    // Stop requests take effect here, between batches.
    if (!dialogOpen || stopRequested || !pageOpen()) {
        endRepair();
        return;
    }
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    std::shared_ptr<PhotoAnalysisEngines> engines = m_analysis.sharedEngines();
    const qint64 cursor = repairCursor;
    m_state.runner().call<RepairBatch>(
        this,
        [gate, engines, cursor] {
            std::shared_ptr<PhotoRecognitionBackfill> backfill = engines->newRecognitionBackfill(*gate);
            RepairBatch batch;
            try {
                // The callback never asks to stop, so a batch that has started is not cut short by
                // a pause or a close.
                batch.result = backfill->backfillMissing(cursor, kBatchSize, [] { return false; });
                // The cursor is saved within the job, so it is kept even if the dialog closes
                // before the result arrives. An empty batch leaves the saved cursor alone.
                if (batch.result.records > 0) {
                    DatabaseHelper::setSetting(*gate, QString::fromLatin1(kCursorKey),
                                               QString::number(batch.result.lastFaceId));
                    batch.counts = FaceScanStore(*gate).getFaceRecognitionHealthCounts();
                }
            } catch (...) {
                // The backfill is disposed of on both paths, and the rethrow lets the failure
                // reach the error callback below.
                backfill->dispose();
                throw;
            }
            backfill->dispose();
            return batch;
        },
        [this](RepairBatch batch) {
            if (m_pageGone)
                return;
            const SFaceBackfillResult &r = batch.result;
            // No records means that nothing is left after the cursor. The dialog's counts stay as
            // they are.
            if (r.records == 0) {
                repairStatus = QStringLiteral(
                    "Reached end of backlog. Remaining skipped faces can be reviewed or retried later.");
                endRepair();
                return;
            }
            repairCursor = r.lastFaceId;
            // Examined is the sum of the three outcomes: 20 saved, 3 skipped and 2 failed add 25.
            examinedCount += r.saved + r.skipped + r.failed;
            savedCount += r.saved;
            skippedCount += r.skipped;
            failedCount += r.failed;
            healthCounts = batch.counts;
            // The finished batch is counted even if the dialog was closed meanwhile, but no
            // further batch is scheduled.
            if (!dialogOpen || !pageOpen()) {
                endRepair();
                return;
            }
            refresh();
            // The dialog may be destroyed during the pause between batches, so the timer holds a
            // guarded pointer instead of a bare one.
            QPointer<FaceRecognitionHealth> guard(this);
            m_state.scheduler().start(kPauseBetweenBatchesMs, [guard] {
                if (guard && !guard->m_pageGone)
                    guard->repairBatch();
            });
        },
        [this](const QString &error) {
            if (m_pageGone)
                return;
            // repairCursor has not moved, so a new run starts again from the batch that failed.
            repairStatus = QStringLiteral("Repair stopped: %1").arg(error);
            isRepairing = false;
            refresh();
        });
}

void FaceRecognitionHealth::endRepair()
{
    // The other endings keep their own status text. After a close there is no dialog left to show
    // this one.
    if (stopRequested && dialogOpen)
        repairStatus = QStringLiteral("Paused. Progress saved.");
    isRepairing = false;
    if (pageOpen())
        refresh();
}

void FaceRecognitionHealth::pause()
{
    if (!isRepairing)
        return;
    // This is a request only; isRepairing stays true until the batch ends and endRepair replaces
    // the status.
    stopRequested = true;
    repairStatus = QStringLiteral("Pausing after the current 25-face batch…");
    refresh();
}

void FaceRecognitionHealth::closed()
{
    if (!dialogOpen)
        return;
    dialogOpen = false;
    stopRequested = true;
    if (m_pageGone)
        return;
    // The callback is taken out before it is called, so it cannot run twice even if it leads back
    // here.
    if (std::function<void()> after = std::exchange(m_afterClose, {}))
        after();
}

void FaceRecognitionHealth::pageGone()
{
    m_pageGone = true;
    dialogOpen = false;
    stopRequested = true;
    // Dropped without being called, since it would resume work for a page that no longer exists.
    m_afterClose = {};
}
