/*
 * Runs scans of photo source folders one at a time, from a queued request to a redrawn page. Each
 * request becomes a shared Run that the callbacks pass along until it ends and frees the slot for
 * the next. The page's work runner lists the folder while a second thread reads the stored index,
 * then matches identities and merges into the database. What the page needs comes back in a
 * ScanOutcome, is put into PhotoLibraryState and drawn by one rebuild before the follow-up work. A
 * library scan is a chain of single scans, each asked for by the callback of the one before.
 */
#include "photo_library/photo_library_scanning.h"

#include "photo_library/photo_identity_check.h"

#include "core/json.h"
#include "database/database_helper.h"
#include "database/metadata_recovery_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_startup_enrichment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Relays a running scan's progress to the page on the UI thread, and its cancel flag to
// the scan. Progress that arrives after the scan ended (or from an earlier scan) is
// dropped by the generation check.
class ScanObserver final : public job::Observer {
public:
    ScanObserver(PhotoLibraryState *state, int generation, std::shared_ptr<job::CancelFlag> cancel,
                 std::shared_ptr<std::atomic_int> currentGeneration)
        : m_state(state), m_uiThread(state->thread()), m_generation(generation), m_cancel(std::move(cancel)),
          m_current(std::move(currentGeneration))
    {}

    bool cancelled() const override { return m_cancel->isSet(); }

    void progress(const job::Progress &progress) override
    {
        {
            // The lock ends with this block, so building the text and a direct call of apply(),
            // which redraws the page, happen without holding it.
            const std::lock_guard lock(m_throttleMutex);
            if (!m_throttle.due(progress))
                return; // a few a second reach the page
        }
        QString status;
        std::optional<double> fraction;
        // The total is not known while files are being discovered, so the fraction stays unset and
        // the progress bar indeterminate. In the other phases 96 done of 480 gives "96 / 480" and
        // 0.2; a total of 0 also leaves the fraction unset, which avoids dividing by zero.
        if (progress.phase == u"Discovering") {
            status = QStringLiteral("Discovering: %1 images found").arg(progress.done);
        } else {
            status = QStringLiteral("%1: %2 / %3").arg(progress.phase).arg(progress.done).arg(progress.total);
            if (progress.total > 0)
                fraction = double(progress.done) / double(progress.total);
        }
        // The lambda takes copies and not this, because a queued update may run after the observer
        // has been destroyed.
        QPointer<PhotoLibraryState> state = m_state;
        const int generation = m_generation;
        std::shared_ptr<std::atomic_int> current = m_current;
        auto apply = [state, generation, current, status, fraction] {
            // The scanning flag alone would not be enough: once the next queued scan has begun it
            // is set again, and a late update of the earlier scan would then overwrite the new
            // status. The generation tells the two apart.
            if (!state || !state->isOpen() || !state->scan.scanning || current->load() != generation)
                return;
            state->scan.scanStatus = status;
            state->scan.scanProgress = fraction;
            state->rebuild(PhotoRegion::Progress);
        };
        // The scan may outlive the page, so the worker never touches the state itself:
        // the update is posted to the UI thread, which checks the guard first.
        if (QThread::currentThread() == m_uiThread)
            apply();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
    }

private:
    QPointer<PhotoLibraryState> m_state;
    // Read from the state in the constructor, on the UI thread, so that progress() can compare
    // threads on the worker without touching the state.
    QThread *m_uiThread;
    int m_generation;
    std::shared_ptr<job::CancelFlag> m_cancel;
    std::shared_ptr<std::atomic_int> m_current;
    std::mutex m_throttleMutex;
    job::ProgressThrottle m_throttle;
};

// What the worker part of a scan hands back to the UI thread.
struct ScanOutcome {
    PhotoSourceScanResult files;
    // Also set when the source was removed during its scan; complete() treats both alike and
    // publishes nothing.
    bool cancelled = false;
    // Shares its list with start.photos and outlives it: start is emptied after the merge, while
    // this is still needed to find the added paths and for the automatic intake.
    QList<CofraPhoto> previousIndex;
    PhotoIndexSnapshot start; // the index and links as read at the start
    QList<CofraPhoto> newIndex;
    SqlRows sources;
    // Unset after an incomplete scan, in which case complete() leaves the page's own set as it is.
    std::optional<PhotoPathSet> hiddenMissingPaths;
    QStringList newlyAddedPaths;
    // The catalog and the confirmed paths are filled when photos were reconnected and the re-read
    // worked; left unset, they keep the page's present values.
    std::optional<PhotoCatalogByPath> catalog;
    std::optional<PhotoPathSet> confirmedLocationPaths;
};

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

// One request, from the queue to the end of its follow-up work. The callbacks hold it by shared
// pointer, so the outcome stays alive until the last of them has gone.
struct PhotoLibraryScanning::Run {
    QString displayName;
    QString rootPath;
    qint64 sourceId = 0;
    PhotoScanFlags flags;
    Finished finished;
    int generation = 0;
    // Each run has its own flag, so a cancel reaches the running scan and not those still waiting.
    std::shared_ptr<job::CancelFlag> cancel = std::make_shared<job::CancelFlag>();
    ScanOutcome outcome;
};

namespace {
// Starts at 1 so that no run gets the 0 that the current-generation counter in begin() holds
// before the first scan.
std::atomic_int g_nextGeneration{1};
}

PhotoLibraryScanning::PhotoLibraryScanning(PhotoLibraryState &state) : m_state(state) {}

PhotoLibraryScanning::~PhotoLibraryScanning() = default;

// Only queues the request. The folder and the page are checked when its turn comes, in
// startNext(), since both may change during the wait. With nothing running that happens at once,
// so finished may be called before this function returns, for example when the folder is missing.
void PhotoLibraryScanning::scanPhotoSource(const QString &displayName, const QString &rootPath, qint64 sourceId,
                                           PhotoScanFlags flags, Finished finished)
{
    auto run = std::make_shared<Run>();
    run->displayName = displayName;
    run->rootPath = rootPath;
    run->sourceId = sourceId;
    run->flags = flags;
    run->finished = std::move(finished);
    m_waiting.push_back(std::move(run));
    if (!m_running)
        startNext();
}

// Cancelling is cooperative: the flag is polled by the worker through ScanObserver::cancelled(),
// and the run still ends through complete() and end(). Requests that are waiting start afterwards
// as usual.
void PhotoLibraryScanning::requestCancel()
{
    m_state.scan.scanCancelRequested = true;
    if (m_running)
        m_running->cancel->cancel();
}

void PhotoLibraryScanning::startNext()
{
    // A request that cannot start gets its callback and the loop tries the next one. That callback
    // may itself ask for a scan and re-enter this function, so the request is popped before the
    // call and m_running is tested again on each pass.
    while (!m_running && !m_waiting.empty()) {
        std::shared_ptr<Run> run = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!m_state.isOpen()) {
            if (run->finished)
                run->finished(std::nullopt);
            continue;
        }
        if (!QFileInfo(run->rootPath).isDir()) {
            m_state.library.libraryError = QStringLiteral("%1 folder could not be found.").arg(run->displayName);
            m_state.rebuild();
            if (run->finished)
                run->finished(m_state.library.libraryError);
            continue;
        }
        // Set before begin(), so that a scan asked for while begin() rebuilds the page is queued
        // instead of started beside this one.
        m_running = run;
        begin(run);
    }
}

// A run that has begun must come here on each of its paths, also when the page was closed;
// otherwise m_running would stay set and the queue would stop.
void PhotoLibraryScanning::end(const std::shared_ptr<Run> &run, const std::optional<QString> &error)
{
    // Freed before finished is called, so a scan asked for by that callback can start at once. The
    // startNext() below then finds m_running set and does nothing.
    if (m_running == run)
        m_running.reset();
    if (run->finished)
        run->finished(error);
    startNext();
}

void PhotoLibraryScanning::begin(std::shared_ptr<Run> run)
{
    // Held by shared pointer because queued progress updates read it after the worker, and perhaps
    // the page, have gone.
    static std::shared_ptr<std::atomic_int> current = std::make_shared<std::atomic_int>(0);
    run->generation = g_nextGeneration.fetch_add(1);
    current->store(run->generation);

    m_state.scan.scanCancelRequested = false;
    // While this is set, PhotoLibraryState drops catalog change notices and reload requests, so
    // the scan's own writes do not set off a second read of the index. It stays set until
    // complete() has put the new index into the model.
    m_state.scan.scanning = true;
    m_state.scan.scanStatus = QStringLiteral("Discovering image files…");
    m_state.scan.scanProgress.reset();
    m_state.library.libraryError.reset();
    m_state.rebuild();

    // What the worker needs is gathered here on the UI thread. Its lambda captures neither this
    // nor the run, so it does not depend on the page staying open.
    DatabaseHelper *db = &m_state.db();
    auto observer = std::make_shared<ScanObserver>(&m_state, run->generation, run->cancel, current);
    std::shared_ptr<PhotoIdentityCheck> identityCheck = m_state.services().identityCheck;
    const PhotoPathSet hiddenBefore = m_state.library.hiddenMissingPaths;
    const QString root = run->rootPath;
    const qint64 sourceId = run->sourceId;
    m_state.runner().call<ScanOutcome>(
        &m_state,
        [db, observer, identityCheck, hiddenBefore, root, sourceId] {
            ScanOutcome outcome;
            QElapsedTimer phase;
            phase.start();
            QStringList timings;
            // Each lap counts from the one before. A listing of 900 ms beside an index read of
            // 1200 ms gives "files=900ms index=300ms": the second figure is the remaining wait,
            // not the length of the read.
            auto lap = [&](const char *name) {
                timings.append(QStringLiteral("%1=%2ms").arg(QLatin1String(name)).arg(phase.restart()));
            };
            // The index is read while the folder is listed: one waits on the catalog, the
            // other on the file system. The listing stays on this thread, where its progress
            // and cancel checks run.
            std::exception_ptr indexError;
            std::shared_ptr<PhotoIdentityPreparation> identities;
            // This thread fills start, previousIndex and identities while the worker fills
            // outcome.files. These are separate objects, so no lock is needed, but none of the
            // three may be read before the join.
            std::thread indexReader([&outcome, &indexError, &identities, db, identityCheck] {
                try {
                    // The identities first: making sure their table exists counts as a change of
                    // the schema, which would leave the merge unable to trust the index's read.
                    identities = identityCheck->prepare();
                    outcome.start = db->photoIndex().readIndexSnapshot();
                    outcome.previousIndex = outcome.start.photos;
                    identityCheck->notePreviousIndex(identities, outcome.previousIndex);
                } catch (...) {
                    // An exception that left a thread's function would end the program, so it is
                    // carried over and thrown again on the worker after the join.
                    indexError = std::current_exception();
                }
            });
            PhotoSourceScanOptions options;
            options.rootPath = root;
            try {
                outcome.files = photo_scan::scanPhotoSourceFiles(options, *observer);
            } catch (...) {
                // Destroying a std::thread that has not been joined ends the program, and the
                // reader still writes to locals of this function. When both fail, the listing's
                // error is the one reported.
                indexReader.join();
                throw;
            }
            lap("files");
            indexReader.join();
            if (indexError)
                std::rethrow_exception(indexError);
            lap("index");
            // The flag is tested as well as the report, because a cancel may arrive after the
            // listing ended, during the wait for the index.
            if (outcome.files.report.cancelled || observer->cancelled()) {
                outcome.cancelled = true;
                return outcome;
            }
            const PhotoSourceScanResult &files = outcome.files;
            PhotoLibraryState::debugLine(QStringLiteral("PHOTO SCAN"),
                                         QStringLiteral("root=%1 entries=%2 files=%3 images=%4 indexed=%5")
                                             .arg(quoted(root))
                                             .arg(files.entriesSeen)
                                             .arg(files.filesSeen)
                                             .arg(files.supportedImagesSeen)
                                             .arg(files.imagesIndexed()));
            for (const QString &error : files.errors)
                PhotoLibraryState::debugLine(QStringLiteral("PHOTO SCAN ERROR"), error);
            for (const QString &name : files.undecodableNames)
                PhotoLibraryState::debugLine(QStringLiteral("PHOTO SCAN ERROR"), name);

            // The index's order of the scanned photos is worked out while the identity check reads,
            // hashes and saves, for the index after the merge.
            std::future<std::vector<qsizetype>> scanOrder = std::async(std::launch::async, [&files] {
                return PhotoIndexStore::indexOrder(files.photos);
            });
            const std::optional<int> reconnected = identityCheck->runPrepared(identities, files.photos,
                                                                              outcome.previousIndex, sourceId,
                                                                              *observer);
            const std::vector<qsizetype> order = scanOrder.get();
            // No value means the check stopped before its end, which is not the same as 0 photos
            // reconnected. The run ends here, ahead of the merge.
            if (!reconnected) {
                outcome.cancelled = true;
                return outcome;
            }

            lap("identity");
            // A scan that finds more photos than the index held is likely to add many: the list
            // of the paths it adds, and its text for the setting, are worked out while the merge
            // writes, as the merge's index will order them when nothing else wrote it (checked
            // against the real list once the merge is done).
            std::future<std::pair<QStringList, QString>> expectedAdded;
            // The count is compared with the whole index, not with this source's share. With 1,000
            // photos indexed, a scan of 1,200 starts the task; a scan of 300 does not, even if all
            // 300 are new, and the list's text is then made after the merge.
            if (files.photos.size() > outcome.previousIndex.size())
                expectedAdded = std::async(std::launch::async, [photos = files.photos, previous = outcome.previousIndex,
                                                                order] {
                    PhotoPathSet previousPaths;
                    previousPaths.reserve(previous.size());
                    for (const CofraPhoto &photo : previous)
                        previousPaths.insert(photo.filePath);
                    QStringList added;
                    added.reserve(photos.size());
                    // The order holds positions in photos. Comparing with the last added path
                    // drops repeats that stand side by side: a, b, b gives a, b.
                    for (const qsizetype at : order) {
                        const QString &path = photos[at].filePath;
                        if (!previousPaths.contains(path) && (added.isEmpty() || added.last() != path))
                            added.append(path);
                    }
                    QString text = json::compactList(added);
                    return std::pair{std::move(added), std::move(text)};
                });
            // The merge reads the index and links again only when something wrote them since the
            // start (a relink of this check, another page, another program).
            PhotoIndexMergeResult merge = db->photoIndex().replaceIndexedPhotosForSource(files.photos, sourceId,
                                                                                         &outcome.start, &order, false);
            outcome.start = {};
            lap("merge");
            if (merge.sourceMissing) {
                PhotoLibraryState::debugLine(
                    QStringLiteral("PHOTO SCAN"),
                    QStringLiteral("source %1 was removed during its scan; nothing indexed").arg(sourceId));
                outcome.cancelled = true;
                return outcome;
            }

            // After an incomplete scan a file that was merely not read would look missing, so the
            // hidden set is left alone.
            if (files.complete()) {
                // The new set is the old one, less the paths seen, plus those the merge found
                // missing. With a and b hidden before, a and c seen, and d missing, the result is
                // b and d.
                PhotoPathSet hidden = hiddenBefore;
                if (!hidden.isEmpty())
                    for (const CofraPhoto &photo : files.photos)
                        hidden.remove(photo.filePath);
                // The photos below the source (an inner source's too) and its links that the
                // scan did not see, read inside the merge's transaction.
                hidden.unite(merge.missingBelowRoot);
                QStringList list(hidden.begin(), hidden.end());
                // A QSet has no fixed order; sorting gives the same stored text for the same set.
                // PhotoLibraryState::load() reads this setting back at the next start.
                list.sort();
                db->setSetting(QStringLiteral("photo_gallery_hidden_missing_paths_v1"), json::compactList(list));
                PhotoLibraryState::debugLine(QStringLiteral("PHOTO GALLERY"),
                                             QStringLiteral("hidden missing paths=%1").arg(hidden.size()));
                outcome.hiddenMissingPaths = std::move(hidden);
            }

            lap("hidden");
            const int recovered = db->metadataRecovery().recoverVerifiedMovedPhotoPeople();
            lap("recovery");
            if (recovered > 0)
                PhotoLibraryState::debugLine(
                    QStringLiteral("PHOTO SCAN"),
                    QStringLiteral("recovered manual people for %1 verified moved photos").arg(recovered));
            PhotoLibraryState::debugLine(QStringLiteral("PHOTO SCAN"),
                                         QStringLiteral("cross-source pruning deferred for safety"));

            // A scan that wrote no row, linked no path and relinked nothing leaves the index
            // as it was read at the start; only then is the read spared.
            const bool indexChanged = merge.changedIndex() || *reconnected > 0;
            if (!indexChanged)
                outcome.newIndex = outcome.previousIndex;
            else if (merge.indexAfter) // the merge trusted the start: nothing else wrote the index
                outcome.newIndex = std::move(*merge.indexAfter);
            else
                outcome.newIndex = db->photoIndex().getIndexedPhotos();
            outcome.sources = db->photoIndex().getPhotoSources();
            lap("reread");

            if (indexChanged) {
                // New means that the path was not in the index before; a known path whose details
                // changed is not listed.
                PhotoPathSet previousPaths;
                previousPaths.reserve(outcome.previousIndex.size());
                for (const CofraPhoto &photo : outcome.previousIndex)
                    previousPaths.insert(photo.filePath);
                for (const CofraPhoto &photo : outcome.newIndex)
                    if (!previousPaths.contains(photo.filePath))
                        outcome.newlyAddedPaths.append(photo.filePath);
            }
            if (!outcome.newlyAddedPaths.isEmpty()) {
                QString text;
                // The future is invalid when the task was never started. The comparison includes
                // the order, so the prepared text is used only if it says exactly what would be
                // written now.
                if (expectedAdded.valid()) {
                    auto [expected, expectedText] = expectedAdded.get();
                    if (expected == outcome.newlyAddedPaths)
                        text = std::move(expectedText);
                }
                if (text.isEmpty())
                    text = json::compactList(outcome.newlyAddedPaths);
                // Not reached when nothing was added, so the list of the last scan that added
                // photos stays, here and on the page.
                db->setSetting(QStringLiteral("photo_recently_added_paths"), text);
            }

            lap("recent");
            PhotoLibraryState::debugLine(QStringLiteral("PHOTO SCAN TIMING"), timings.join(u' '));
            if (*reconnected > 0) {
                // The merge is already stored at this point, so a failure to refresh these extras
                // is logged and the scan still counts as done.
                try {
                    outcome.catalog = photo_enrichment::catalogByPath(db->photoMetadata().getAllPhotoCatalogMetadata());
                    const std::optional<QString> text = db->getSetting(
                        QStringLiteral("photo_confirmed_location_paths"));
                    if (text) {
                        if (std::optional<PhotoPathSet> confirmed = photo_identity::pathListSetting(*text))
                            outcome.confirmedLocationPaths = std::move(*confirmed);
                    }
                } catch (const std::exception &error) {
                    PhotoLibraryState::debugLine(QStringLiteral("PHOTO RELOCATION"),
                                                 QStringLiteral("location confirmation refresh deferred: %1")
                                                     .arg(QString::fromUtf8(error.what())));
                }
            }
            return outcome;
        },
        [this, run](ScanOutcome outcome) {
            run->outcome = std::move(outcome);
            complete(run);
        },
        [this, run](const QString &error) {
            // Failures of the worker come here and skip complete(), so lastSummary() keeps its
            // earlier value. end() is called for a closed page too.
            if (m_state.isOpen()) {
                m_state.library.libraryError = error;
                m_state.scan.scanning = false;
                m_state.rebuild();
            }
            end(run, error);
        });
}

void PhotoLibraryScanning::complete(std::shared_ptr<Run> run)
{
    ScanOutcome &outcome = run->outcome;
    PhotoScanSummary summary;
    summary.rootPath = run->rootPath;
    summary.entriesSeen = outcome.files.entriesSeen;
    summary.filesSeen = outcome.files.filesSeen;
    summary.supportedImagesSeen = outcome.files.supportedImagesSeen;
    summary.imagesIndexed = outcome.files.imagesIndexed();
    // Names that could not be decoded are listed with the errors, while summary.complete depends
    // on files.complete() and the cancel alone.
    summary.errors = outcome.files.errors + outcome.files.undecodableNames;
    summary.cancelled = outcome.cancelled;
    summary.complete = !outcome.cancelled && outcome.files.complete();
    summary.report = photo_scan::diagnosticReport(run->rootPath, outcome.files);
    // Stored before the checks below, so a cancelled scan leaves a summary too.
    m_lastSummary = summary;

    if (outcome.cancelled) {
        if (m_state.isOpen()) {
            m_state.scan.scanning = false;
            m_state.scan.scanStatus = QStringLiteral("Scan cancelled");
            m_state.scan.scanProgress.reset();
            m_state.rebuild();
        }
        // A cancel is not passed on as an error, so a library scan does not list it among its
        // problems.
        end(run, std::nullopt);
        return;
    }

    // The page closed while the worker ran. The database already holds the result, so there is
    // nothing left but to end the run.
    if (!m_state.isOpen()) {
        end(run, std::nullopt);
        return;
    }
    m_state.services().folderWatching->watchPhotoSources(outcome.sources);

    PhotoLibraryState &s = m_state;
    if (outcome.catalog) {
        s.model().setCatalog(std::move(*outcome.catalog));
        s.health.healthCountsKey.reset();
    }
    if (outcome.confirmedLocationPaths) {
        s.locations.confirmedLocationPaths = std::move(*outcome.confirmedLocationPaths);
        // This counter is part of photoDataCacheKey(). The size in that key is not enough: one
        // path exchanged for another leaves the size as it was, and old lists would be taken for
        // current ones.
        ++s.catalog.confirmedLocationsIdentity;
    }
    // When the model announces its replacement, followModel() queues a redraw of its own; the
    // rebuild() below cancels it, so the page is drawn once with all the new values in place.
    s.model().setPhotos(outcome.newIndex);
    s.library.photoSources = outcome.sources;
    if (outcome.hiddenMissingPaths) {
        s.library.hiddenMissingPaths = *outcome.hiddenMissingPaths;
        ++s.catalog.hiddenMissingIdentity;
    }
    if (!s.library.libraryRootPath)
        s.library.libraryRootPath = run->rootPath;
    if (!outcome.newlyAddedPaths.isEmpty()) {
        s.catalog.recentlyAddedPaths = PhotoPathSet(outcome.newlyAddedPaths.begin(), outcome.newlyAddedPaths.end());
        ++s.catalog.recentlyAddedIdentity;
    }
    s.scan.scanning = false;
    s.scan.scanStatus = QStringLiteral("Scan complete: %1 images").arg(outcome.files.imagesIndexed());
    s.scan.scanProgress.reset();
    if (!run->flags.preserveNavigation)
        s.view.currentFolder.clear();
    // Must come before rebuild(), so that what redraws on its signals does not find lists made
    // from the old index.
    s.clearFilteredPhotos();
    s.health.healthCountsKey.reset();
    s.rebuild();

    // An incomplete scan, or names that could not be read, are reported.
    if (!outcome.files.complete() || !outcome.files.undecodableNames.isEmpty()) {
        // The run stays the running one until the dialog calls back, so waiting scans do not start
        // before then.
        s.services().diagnostics->showScanDiagnostic(summary.report, [this, run] { afterRebuild(run); });
        return;
    }
    afterRebuild(run);
}

void PhotoLibraryScanning::afterRebuild(std::shared_ptr<Run> run)
{
    // The common last step, called by the intake with its error or directly with a null one. It
    // holds the run, which keeps alive the index lists handed to the intake. An error here is
    // reported through finished although the scan's index is already on the page.
    auto finish = [this, run](std::exception_ptr error) {
        if (error) {
            const QString text = WorkRunner::errorText(error);
            if (m_state.isOpen()) {
                m_state.library.libraryError = text;
                m_state.scan.scanning = false;
                m_state.rebuild();
            }
            end(run, text);
            return;
        }
        if (m_state.isOpen()) {
            if (!m_state.backlog.faceBacklogRunning)
                m_state.services().intake->runAutomaticFaceBacklog();
            // Refreshes put aside in pendingSourceRefreshes are scheduled again here, once the
            // scan has published its index.
            if (!m_state.watch.pendingSourceRefreshes.isEmpty())
                m_state.services().folderWatching->scheduleWatchedSourceRefresh();
        }
        end(run, std::nullopt);
    };
    if (run->flags.runAutomaticIntake && m_state.isOpen()) {
        m_state.services().intake->runAutomaticPhotoIntake(run->outcome.newIndex, run->outcome.previousIndex,
                                                           std::move(finish));
        return;
    }
    finish(nullptr);
}

// The sources are read once, at the start, so one registered during the library scan is not part
// of it. If that read fails, finished is still called, and the error shows on the page.
void PhotoLibraryScanning::scanLibrary(bool runAutomaticIntake, std::function<void()> finished)
{
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<SqlRows>(
        &m_state, [db] { return db->photoIndex().getPhotoSources(); },
        [this, runAutomaticIntake, finished](SqlRows rows) {
            scanLibraryFrom(std::make_shared<QList<SqlRow>>(std::move(rows)), 0, runAutomaticIntake,
                            std::make_shared<QStringList>(), finished);
        },
        [this, finished](const QString &error) {
            if (m_state.isOpen()) {
                m_state.library.libraryError = error;
                m_state.rebuild();
            }
            if (finished)
                finished();
        });
}

// Goes through the rows by way of callbacks: each scan's finished calls this again with the next
// index, sharing rows and problems. For ids 0, 4 and 7 it skips the first, scans 4, then 7, and at
// index 3 reports and finishes. On a closed page each remaining scan ends at once in startNext(),
// so the chain still reaches finished.
void PhotoLibraryScanning::scanLibraryFrom(std::shared_ptr<QList<SqlRow>> rows, qsizetype index,
                                           bool runAutomaticIntake, std::shared_ptr<QStringList> problems,
                                           std::function<void()> finished)
{
    while (index < rows->size()) {
        const SqlRow &row = rows->at(index);
        const qint64 id = row.integer(u"id");
        const QString root = row.text(u"root_path");
        if (id > 0 && !root.isEmpty())
            break;
        ++index;
    }
    if (index >= rows->size()) {
        // Each scan clears the page's error when it starts, so a source that could not be
        // scanned would be forgotten by the next one; the library scan reports them all.
        if (!problems->isEmpty() && m_state.isOpen()) {
            m_state.library.libraryError = problems->join(u'\n');
            m_state.rebuild();
        }
        if (finished)
            finished();
        return;
    }
    const SqlRow &row = rows->at(index);
    QString name = row.text(u"display_name");
    if (name.isEmpty())
        name = QStringLiteral("Photo Source");
    PhotoScanFlags flags;
    flags.runAutomaticIntake = runAutomaticIntake;
    // The next source joins the back of the queue, so a scan asked for in the meantime runs before
    // it.
    scanPhotoSource(name, row.text(u"root_path"), row.integer(u"id"), flags,
                    [this, rows, index, runAutomaticIntake, problems, finished](const std::optional<QString> &error) {
                        if (error)
                            problems->append(*error);
                        scanLibraryFrom(rows, index + 1, runAutomaticIntake, problems, finished);
                    });
}
