/*
 * Drives the Visual Search Status dialog: its lists, a test search, indexing in batches and the
 * retry of failed photos. Slow work runs on the work runner, and its callbacks update the fields
 * and then call refresh(). A search and an indexing run exclude each other through isSearching and
 * isIndexing. Opening holds back the page's background work; closing cancels the indexer, waits
 * for a run under way to end, disposes of the indexer and then lets the background work resume.
 * When the page itself goes, pageGone() cuts this short and the remaining callbacks return early.
 */
#include "photo_library/visual_search_status.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_backlogs.h"
#include "photo_library/photo_library_state.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>

namespace {

QString failuresKey()
{
    return QString::fromLatin1(VisualSearchFailures::kSettingKey);
}

// Hands the progress of a run on a worker to the dialog on the UI thread; reports that
// arrive after their run has ended are dropped by the token.
void postProgress(QPointer<VisualSearchStatus> guard, ClipIndexProgress progress,
                  std::function<void(VisualSearchStatus &, const ClipIndexProgress &)> apply)
{
    // The call is queued on the application object, not on the dialog, because the dialog may be
    // destroyed before the event is delivered. The guard is therefore tested inside the queued
    // call, where its answer still holds when apply uses it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, progress, apply = std::move(apply)] {
            if (guard)
                apply(*guard, progress);
        },
        Qt::QueuedConnection);
}

} // namespace

// Totals of one index-all run, shared by the callbacks of its batches. A batch's new photos are
// added as soon as it returns, its failures only after the report has been saved.
struct IndexAllRun {
    int newlyIndexed = 0;
    int failures = 0;
    int batch = 0;
};

VisualSearchStatus::VisualSearchStatus(PhotoLibraryState &state, PhotoAnalysis &analysis)
    : m_state(state), m_analysis(analysis), m_indexer(analysis.engines().newVisualIndexer(*analysis.gate()))
{
    // Checked once, here. runSearch(), startTest() and retryFailures() refuse to start while the
    // flag is set.
    modelMissing = analysis.engines().visualModelMissing();
    if (modelMissing)
        indexStatus = QStringLiteral("Nothing can be indexed until the model is installed.");
}

VisualSearchStatus::~VisualSearchStatus() = default;

// done is called when opening is refused, when the page is left during the wait, or after the
// clean-up that follows closing. After pageGone() it is not called, because m_afterClose is
// dropped there.
void VisualSearchStatus::show(PhotoLibraryState &state, PhotoAnalysis &analysis, Presenter presenter,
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
    const PhotoLibraryState &s = state;
    if (s.library.loading || s.scan.scanning || s.backlog.faceBacklogRunning || s.backlog.metadataBacklogRunning
        || s.embedding.sfaceRunning) {
        analysis.showNotice(
            {QStringLiteral("Wait for photo maintenance to finish before testing Visual Search."), 4000, {}, {}});
        finish();
        return;
    }
    // Cancelled before the wait below, so that the timer does not start another background batch
    // while the dialog waits for the current one to end.
    state.visualIndex.visualIndexTimer.cancel(state.scheduler());

    // Waits for a background batch under way, then opens.
    auto open = std::make_shared<std::function<void()>>();
    PhotoLibraryState *page = &state;
    PhotoAnalysis *owner = &analysis;
    *open = [page, owner, presenter = std::move(presenter), finish, weakOpen = std::weak_ptr(open)] {
        // Tested again on each round, since the page may be left between two polls.
        if (!page->isOpen()) {
            finish();
            return;
        }
        if (page->visualIndex.visualIndexRunning) {
            // The function refers to itself weakly, because a strong reference would form a cycle
            // that is never freed. While a wait is pending, the scheduled callback holds the
            // strong reference that keeps the function alive.
            if (std::shared_ptr<std::function<void()>> again = weakOpen.lock())
                page->scheduler().start(kWaitForBatchMs, [again] { (*again)(); });
            return;
        }
        auto status = std::make_shared<VisualSearchStatus>(*page, *owner);
        owner->trackStatusDialog(status);
        // Remembers whether the embeddings were already held, so that closing lifts only a hold
        // this dialog placed itself.
        const bool alreadyHeld = page->embedding.sfacePausedForDialog;
        page->embedding.sfacePausedForDialog = true;
        page->embedding.sfaceTimer.cancel(page->scheduler());
        // Runs after the indexer has been disposed of. The visual index is armed again unless it
        // is paused or stopped, and the embeddings only if the hold was this dialog's. If the page
        // has been left, both are skipped, but finish() still runs.
        status->m_afterClose = [page, owner, alreadyHeld, finish] {
            if (page->isOpen()) {
                const PhotoVisualIndexFields &v = page->visualIndex;
                if (!v.visualIndexPaused && !v.visualIndexStopped)
                    owner->backlogs().scheduleVisualIndex(kBackgroundDelayAfterClose);
                if (!alreadyHeld) {
                    page->embedding.sfacePausedForDialog = false;
                    owner->backlogs().scheduleBackgroundSFace();
                }
            }
            finish();
        };
        status->loadIndexedPhotos();
        status->loadFailures();
        // The callback owns a reference to the dialog object, so the object lives at least as long
        // as the presenter keeps the callback. The presenter must call it when the window closes:
        // that call starts the clean-up that lets the background work resume.
        presenter(status, [status] { status->closed(); });
    };
    (*open)();
}

// The test for starting work. Result callbacks test m_pageGone by itself instead, because after an
// ordinary close they must still clear their flags and finish the closing.
bool VisualSearchStatus::canWork() const
{
    return !m_pageGone && dialogOpen && m_state.isOpen();
}

void VisualSearchStatus::pageGone()
{
    // These fields also switch off the normal closing: a later closed() returns on m_closing, and
    // finishClose() returns on m_pageGone. Emptying m_afterClose keeps background work from being
    // scheduled for a page that has gone.
    m_pageGone = true;
    m_closing = true;
    dialogOpen = false;
    m_afterClose = {};
    if (std::shared_ptr<PhotoVisualIndexer> indexer = std::exchange(m_indexer, {}))
        indexer->cancel(); // a run under way holds its own reference and ends after its photo
}

void VisualSearchStatus::refresh()
{
    // Silent once the dialog is closed, so callbacks may call it without a check of their own.
    if (dialogOpen && !m_pageGone)
        emit changed();
}

bool VisualSearchStatus::backgroundPaused() const
{
    return m_state.visualIndex.visualIndexPaused;
}

QString VisualSearchStatus::backgroundLine() const
{
    return QStringLiteral("Background preparation: %1. Photos already indexed are searchable immediately. Original "
                          "photos are unchanged.")
        .arg(backgroundPaused() ? QStringLiteral("Paused") : m_state.visualIndex.visualIndexStatus);
}

QString VisualSearchStatus::resultsMessage(int count, double minimum)
{
    // Two decimals are always shown, so a minimum of 0.2 reads "0.20".
    const QString m = QString::number(minimum, 'f', 2);
    if (count == 0)
        return QStringLiteral("No results above %1. Try a different phrase or lower the threshold.").arg(m);
    return QStringLiteral("%1 results above %2, ranked by similarity").arg(count).arg(m);
}

// ------------------------------------------------------------------- the lists

void VisualSearchStatus::loadIndexedPhotos()
{
    reloadIndexedList({});
}

// then runs after a success, a failure and a refusal alike. Index-all and retry reach
// endIndexing() through it, so a path that skipped it would leave isIndexing set and a pending
// close unfinished. Only pageGone() drops it.
void VisualSearchStatus::reloadIndexedList(std::function<void()> then)
{
    if (isLoadingIndexed || !canWork()) {
        if (then)
            then(); // a load under way stands for this one
        return;
    }
    isLoadingIndexed = true;
    refresh();
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    // Serves both outcomes: no paths means that the load failed and error says why. The list shown
    // before is then kept and only the message changes.
    const auto loaded = [this, then](const std::optional<QStringList> &paths, const QString &error) {
        if (m_pageGone)
            return;
        // Cleared even when the dialog has been closed; the fields below are touched only while it
        // is open.
        isLoadingIndexed = false;
        if (dialogOpen) {
            if (paths) {
                indexedPaths = *paths;
                indexedListMessage = paths->isEmpty() ? QStringLiteral("No saved CLIP photos found for this model.")
                                                      : QStringLiteral("Showing %1 saved CLIP photos (first 2000).")
                                                            .arg(paths->size());
            } else {
                indexedListMessage = QStringLiteral("Could not load indexed photos: %1").arg(error);
            }
            refresh();
        }
        if (then)
            then();
    };
    m_state.runner().call<QStringList>(
        this, [gate] { return VisualSearchStore(*gate).currentEmbeddingPaths(kIndexedListLimit); },
        [loaded](QStringList paths) { loaded(paths, {}); },
        [loaded](const QString &error) { loaded(std::nullopt, error); });
}

void VisualSearchStatus::loadFailures()
{
    if (!canWork())
        return;
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    m_state.runner().call<VisualSearchFailures>(
        this, [gate] { return VisualSearchFailures::fromSetting(DatabaseHelper::getSetting(*gate, failuresKey())); },
        [this](VisualSearchFailures report) {
            if (m_pageGone)
                return;
            if (!dialogOpen)
                return;
            failures = std::move(report);
            refresh();
        },
        [this](const QString &error) {
            if (m_pageGone)
                return;
            // A failed load is only logged, and failures keeps what it held.
            PhotoLibraryState::debugLine(QStringLiteral("Visual Search failure report could not load"), error);
            refresh();
        });
}

void VisualSearchStatus::saveFailures(std::function<void(const std::optional<QString> &error)> done)
{
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    // The text is made before the work is handed over, so the worker writes a snapshot and later
    // changes to failures do not reach it. done is called without a test and must not be empty; it
    // receives no value on success.
    const QString json = failures.toJson();
    m_state.runner().run(
        this, [gate, json] { DatabaseHelper::setSetting(*gate, failuresKey(), json); },
        [done](std::exception_ptr error) {
            done(error ? std::optional<QString>(WorkRunner::errorText(error)) : std::nullopt);
        });
}

void VisualSearchStatus::chooseList(const QString &chip)
{
    if (chip == u"indexed") {
        showIndexedList = true;
        showFailures = false;
    } else if (chip == u"failures") {
        // Leaves showIndexedList as it was, so both flags can be set at once. The other two
        // branches set both.
        showFailures = true;
    } else {
        showIndexedList = false;
        showFailures = false;
    }
    refresh();
}

void VisualSearchStatus::setMinimumSimilarity(double value)
{
    // Does not search again; the next runSearch() picks the value up.
    minimumSimilarity = value;
    refresh();
}

// ------------------------------------------------------------------ the search

void VisualSearchStatus::runSearch()
{
    if (isIndexing || isSearching || modelMissing || !canWork())
        return;
    isSearching = true;
    searchMessage = QStringLiteral("Searching indexed photos…");
    searchResults.clear();
    refresh();
    // The indexer, phrase and minimum are copied, so edits made during the search change neither
    // the work nor its message. The copied pointer also keeps the indexer alive if pageGone()
    // empties m_indexer meanwhile.
    std::shared_ptr<PhotoVisualIndexer> indexer = m_indexer;
    const QString text = query;
    const double minimum = minimumSimilarity;
    // closed() does not finish the closing while a search is under way, so the end of the search
    // does it here. The success and the error callback must both come through this step.
    const auto ended = [this] {
        isSearching = false;
        refresh();
        if (m_closing)
            finishClose();
    };
    m_state.runner().call<QList<VisualSearchMatch>>(
        this, [indexer, text, minimum] { return indexer->searchPhotos(text, minimum, kIndexedListLimit); },
        [this, ended, minimum](QList<VisualSearchMatch> results) {
            if (m_pageGone)
                return;
            if (dialogOpen) {
                searchResults = std::move(results);
                showIndexedList = false;
                searchMessage = resultsMessage(int(searchResults.size()), minimum);
            }
            ended();
        },
        [this, ended](const QString &error) {
            if (m_pageGone)
                return;
            if (dialogOpen)
                searchMessage = QStringLiteral("Search failed: %1").arg(error);
            ended();
        });
}

// ------------------------------------------------------------- index all, retry

void VisualSearchStatus::startTest()
{
    if (isIndexing || isSearching || modelMissing || !canWork())
        return;
    isIndexing = true;
    indexProgress.reset();
    finalResult.reset();
    indexStatus = QStringLiteral("Loading CLIP model…");
    refresh();
    indexBatch(std::make_shared<IndexAllRun>());
}

// Runs one batch and, if it made progress, schedules itself for the next with the same totals.
// Batches of 40 indexed and 2 failed, then 5 and 0, then 0 and 0 end with 45 newly indexed and 2
// failures. A batch that indexes nothing, a cancel, a close or an error ends the run.
void VisualSearchStatus::indexBatch(std::shared_ptr<IndexAllRun> run)
{
    // isIndexing stays set until the list has been reloaded, so no other run can start in between.
    // The error path below goes straight to endIndexing() and sets no finalResult.
    const auto afterLoop = [this, run] {
        finalResult = FinalResult{run->newlyIndexed, run->failures};
        refresh();
        reloadIndexedList([this] { endIndexing(); });
    };
    // The dialog may have been closed during the pause between two batches. The run must still
    // pass through afterLoop, because endIndexing() is what completes the waiting close.
    if (!canWork()) {
        afterLoop();
        return;
    }
    const int batch = ++run->batch;
    // Each batch takes a new number, which its progress reports carry. A report whose number is no
    // longer current is ignored when it arrives.
    const int token = ++m_progressToken;
    // Progress is shown on top of this total: with 40 from earlier batches and 3 in the report,
    // the line says 43.
    const int before = run->newlyIndexed;
    std::shared_ptr<PhotoVisualIndexer> indexer = m_indexer;
    QPointer<VisualSearchStatus> guard(this);
    const auto failed = [this](const QString &error) {
        if (m_pageGone)
            return;
        indexStatus = QStringLiteral("Indexing stopped: %1").arg(error);
        endIndexing();
    };
    m_state.runner().call<ClipIndexResult>(
        this,
        [indexer, guard, token, batch, before] {
            return indexer->indexSample(
                kIndexBatchSize,
                [guard, token, batch, before](const ClipIndexProgress &progress) {
                    postProgress(guard, progress,
                                 [token, batch, before](VisualSearchStatus &status, const ClipIndexProgress &p) {
                                     if (status.m_pageGone || status.m_progressToken != token || !status.isIndexing)
                                         return;
                                     status.indexProgress = p;
                                     status.indexStatus = QStringLiteral(
                                                              "Batch %1: %2 of %3 · %4 newly indexed overall")
                                                              .arg(batch)
                                                              .arg(p.done)
                                                              .arg(p.total)
                                                              .arg(before + p.indexed);
                                     status.refresh();
                                 });
                },
                std::nullopt);
        },
        [this, run, afterLoop, failed](ClipIndexResult result) {
            if (m_pageGone)
                return;
            ++m_progressToken; // late progress reports of this batch change nothing
            run->newlyIndexed += result.indexed;
            // Merging adds or replaces entries and removes none; photos leave the report in
            // retryFailures().
            failures.merge(VisualSearchFailures::fromErrorTexts(result.errors));
            // The next batch waits for the save, and a failed save ends the run, so indexing does
            // not run ahead of the stored report.
            saveFailures([this, run, result, afterLoop, failed](const std::optional<QString> &error) {
                if (m_pageGone)
                    return;
                if (error) {
                    failed(*error);
                    return;
                }
                run->failures += result.failed;
                // Tested first, because a batch stopped before its first photo may also count 0
                // indexed and 0 failed, which the next branch would announce as complete.
                if (result.cancelled || !dialogOpen) {
                    indexStatus = QStringLiteral("Stopped. %1 newly indexed; progress saved.").arg(run->newlyIndexed);
                    afterLoop();
                } else if (result.indexed == 0 && result.failed == 0) {
                    indexStatus = QStringLiteral("Indexing complete. %1 newly indexed this session.")
                                      .arg(run->newlyIndexed);
                    afterLoop();
                } else if (result.indexed == 0) {
                    // A batch with failures and no new photo ends the run, so the loop cannot go
                    // on without progress.
                    indexStatus = QStringLiteral("Paused: %1 failures, no new photos indexed in the last batch. "
                                                 "Review Failed Photos before resuming.")
                                      .arg(run->failures);
                    afterLoop();
                } else {
                    indexStatus = QStringLiteral("%1 photos indexed this session · %2 failures")
                                      .arg(run->newlyIndexed)
                                      .arg(run->failures);
                    refresh();
                    // isIndexing remains set during this pause, so searches and retries are still
                    // refused. The guard covers a dialog destroyed before the timer fires.
                    m_state.scheduler().start(kPauseBetweenBatchesMs, [guard = QPointer(this), run] {
                        if (guard)
                            guard->indexBatch(run);
                    });
                }
            });
        },
        [this, failed](const QString &error) {
            if (m_pageGone)
                return;
            ++m_progressToken;
            failed(error);
        });
}

// Works in two stages: the worker first looks up the catalog rows of the failed paths, then the
// indexer is run on just those rows. A path without a row is skipped and its entry stays in the
// report.
void VisualSearchStatus::retryFailures()
{
    if (isIndexing || isSearching || failures.isEmpty() || modelMissing || !canWork())
        return;
    isIndexing = true;
    indexProgress.reset();
    indexStatus = QStringLiteral("Preparing failed photos for retry…");
    refresh();
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    const QStringList paths = failures.paths();
    const auto failed = [this](const QString &error) {
        if (m_pageGone)
            return;
        // Makes queued progress reports out of date, so that they cannot overwrite the error
        // message.
        ++m_progressToken;
        indexStatus = QStringLiteral("Retry failed: %1").arg(error);
        endIndexing();
    };
    m_state.runner().call<SqlRows>(
        this,
        [gate, paths] {
            VisualSearchStore store(*gate);
            // The rows keep the order of the report; the clean-up after the run counts through
            // them in this order.
            SqlRows rows;
            for (const QString &path : paths)
                if (std::optional<SqlRow> row = store.indexedPhotoRow(path))
                    rows.append(*row);
            return rows;
        },
        [this, failed](SqlRows rows) {
            if (m_pageGone)
                return;
            if (rows.isEmpty()) {
                indexStatus = QStringLiteral("No failed photos remain in the indexed photo catalog.");
                endIndexing();
                return;
            }
            struct Retry {
                ClipIndexResult result;
                int done = 0;
            };
            std::shared_ptr<PhotoVisualIndexer> indexer = m_indexer;
            const int token = ++m_progressToken;
            QPointer<VisualSearchStatus> guard(this);
            m_state.runner().call<Retry>(
                this,
                [indexer, rows, guard, token] {
                    // Keeps the last progress count on the worker's side. The queued reports
                    // cannot serve for this, as they may arrive late or be dropped.
                    auto lastDone = std::make_shared<std::atomic_int>(0);
                    Retry retry;
                    retry.result = indexer->indexSample(
                        ClipVisualSearchService::kMaxIndexLimit,
                        [guard, token, lastDone](const ClipIndexProgress &progress) {
                            lastDone->store(progress.done);
                            postProgress(guard, progress,
                                         [token](VisualSearchStatus &status, const ClipIndexProgress &p) {
                                             if (status.m_pageGone || status.m_progressToken != token
                                                 || !status.isIndexing)
                                                 return;
                                             status.indexProgress = p;
                                             status.indexStatus = QStringLiteral("Retrying %1 of %2 failed photos")
                                                                      .arg(p.done)
                                                                      .arg(p.total);
                                             status.refresh();
                                         });
                        },
                        rows);
                    retry.done = lastDone->load();
                    return retry;
                },
                [this, rows, failed](Retry retry) {
                    if (m_pageGone)
                        return;
                    ++m_progressToken;
                    const VisualSearchFailures fresh = VisualSearchFailures::fromErrorTexts(retry.result.errors);
                    // Photos the run processed and that indexed now leave the report; rows
                    // after the last report were not processed and stay.
                    for (qsizetype i = 0; i < qMin<qsizetype>(retry.done, rows.size()); ++i) {
                        // With rows a, b, c, d, a count of 3 and an error for b, the entries a and
                        // c are removed, b gets its new error and d stays. This relies on the
                        // error texts starting with the same path as file_path.
                        const QString path = rows.at(i).text(u"file_path");
                        if (!fresh.contains(path))
                            failures.remove(path);
                    }
                    failures.merge(fresh);
                    saveFailures([this, retry, failed](const std::optional<QString> &error) {
                        if (m_pageGone)
                            return;
                        if (error) {
                            failed(*error);
                            return;
                        }
                        // Handed to the reload as its follow-up, so the outcome is announced only
                        // after the list has been brought up to date.
                        const auto status = [this, retry] {
                            indexStatus = retry.result.cancelled
                                              ? QStringLiteral("Retry paused; remaining failures saved.")
                                              : QStringLiteral("Retry complete: %1 recovered, %2 still failed.")
                                                    .arg(retry.result.indexed)
                                                    .arg(retry.result.failed);
                            endIndexing();
                        };
                        reloadIndexedList(status);
                    });
                },
                failed);
        },
        failed);
}

// The common end of index-all and retry. The flag is cleared first, then a close that was waiting
// for the run is completed.
void VisualSearchStatus::endIndexing()
{
    isIndexing = false;
    refresh();
    if (m_closing)
        finishClose();
}

// Only asks for the stop. isIndexing stays set until the run's own callback ends it, and that
// callback replaces this text.
void VisualSearchStatus::stop()
{
    if (m_indexer)
        m_indexer->cancel();
    indexStatus = QStringLiteral("Stopping after current photo…");
    refresh();
}

void VisualSearchStatus::toggleBackgroundPause()
{
    if (!canWork())
        return;
    QPointer<VisualSearchStatus> guard(this);
    // The change is made through the page's backlogs, because the pause belongs to the page and
    // outlasts the dialog. The guard is needed as the dialog may be gone when the answer comes.
    m_analysis.backlogs().setVisualIndexPaused(!backgroundPaused(), [guard] {
        if (guard)
            guard->refresh();
    });
}

// ------------------------------------------------------------------ closing

void VisualSearchStatus::closed()
{
    // Lets the presenter report the close more than once without a second clean-up.
    if (m_closing)
        return;
    m_closing = true;
    dialogOpen = false;
    if (m_indexer)
        m_indexer->cancel();
    // With a run or search under way, finishClose() is left to endIndexing() or to the end of the
    // search, so the indexer is not disposed of while still in use.
    if (!isIndexing && !isSearching)
        finishClose();
}

void VisualSearchStatus::finishClose()
{
    // Both members are emptied below, so a second call finds nothing to do and returns here.
    if (m_pageGone || (!m_afterClose && !m_indexer))
        return;
    std::shared_ptr<PhotoVisualIndexer> indexer = std::exchange(m_indexer, {});
    std::function<void()> after = std::exchange(m_afterClose, {});
    // The indexer is disposed of on the runner, and after() waits for that, so background work
    // resumes only once the disposal has ended. An error from it is ignored, as the background
    // work must resume all the same.
    m_state.runner().run(
        this,
        [indexer] {
            if (indexer)
                indexer->dispose();
        },
        [this, after](std::exception_ptr) {
            if (m_pageGone)
                return;
            if (after)
                after();
        });
}
