#include "photo_library/photo_intake.h"

#include "core/errors.h"
#include "core/heap_release.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_analysis.h"
#include "photo_library/photo_library_state.h"
#include "photo_library/photo_metadata_backlog.h"
#include "services/photo_analysis_settings.h"
#include "services/photo_library_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {

using photoAnalysis::Switch;

QString switchKey(Switch id)
{
    return QString::fromLatin1(photoAnalysis::info(id).key);
}

bool switchOn(SqlExecutor &catalog, Switch id)
{
    return PhotoAnalysis::settingBool(DatabaseHelper::getSetting(catalog, switchKey(id)),
                                      photoAnalysis::info(id).defaultOn);
}

QString plural(int count, const char *suffix)
{
    return count == 1 ? QString() : QString::fromLatin1(suffix);
}

// What the intake's import counted, filled on the worker and read after it.
struct ImportCounts {
    int checked = 0;
    int containedMetadata = 0;
    int updated = 0;
    PhotoCatalogByPath catalog;
};

// Ends an import before its next photo once the page has gone (its writes would be
// refused by the gate anyway).
class GateObserver final : public job::Observer {
public:
    explicit GateObserver(std::shared_ptr<SqlWorkGate> gate) : m_gate(std::move(gate)) {}
    bool cancelled() const override { return !m_gate->isOpen(); }

private:
    std::shared_ptr<SqlWorkGate> m_gate;
};

} // namespace

// The photos a face run has to scan: their places in the index it was made over, and how
// far the run's passes have come.
struct PhotoAutomaticIntake::FaceRunPlan {
    int identity = 0;
    const CofraPhoto *index = nullptr;
    qsizetype size = 0;
    QList<qsizetype> pending; // places in the index, in its order
    qsizetype next = 0;       // the first of them no pass has reached
    int setAside = 0;         // could not be decoded at their current size and time
};

namespace {

// What a pass takes from the run's plan (made afresh when the run had none).
struct FacePassPlan {
    std::shared_ptr<PhotoAutomaticIntake::FaceRunPlan> fresh;
    QList<CofraPhoto> taken;  // the next photos pending whose files are there
    QList<qsizetype> takenAt; // their places in the plan
    qsizetype examinedTo = 0; // the place after the last photo looked at
    int passedOver = 0;       // missing, or passed over by the detector in this run
    int pending = 0;          // the photos left to the run, the taken ones among them
    int setAside = 0;
};

struct FacePassResult {
    int saved = 0;
    int handled = 0; // photos the detector finished (saved, refused or undecodable)
    QSet<QString> handledPaths;
    bool yielded = false; // stopped for a scan or the map
};

} // namespace

struct PhotoAutomaticIntake::IntakeRun {
    QList<CofraPhoto> index; // the scan's new index
    QList<CofraPhoto> changed;
    std::function<void(std::exception_ptr)> done;
    bool faces = false;
    bool ocr = false;
    int stepsUnderWay = 0; // the duplicate count and the metadata import
    qint64 startedAt = 0;

    void finish(std::exception_ptr error = nullptr)
    {
        if (auto callback = std::exchange(done, {}))
            callback(error);
    }
};

PhotoAutomaticIntake::PhotoAutomaticIntake(PhotoLibraryState &state, PhotoAnalysis &analysis,
                                           std::shared_ptr<PhotoMetadataBacklog> metadataBacklog)
    : m_state(state), m_analysis(analysis), m_metadataBacklog(std::move(metadataBacklog))
{
    // The page mirrors a run that began before it opened.
    m_state.backlog.metadataBacklogRunning = m_metadataBacklog->isRunning();
    QObject::connect(m_metadataBacklog.get(), &PhotoMetadataBacklog::finished, &m_state,
                     [this](bool imported) { metadataBacklogFinished(imported); });
    QObject::connect(m_metadataBacklog.get(), &PhotoMetadataBacklog::failed, &m_state,
                     [this](const QString &error) { metadataBacklogFailed(error); });
}

QList<CofraPhoto> PhotoAutomaticIntake::changedPhotos(const QList<CofraPhoto> &newIndex,
                                                      const QList<CofraPhoto> &previousIndex)
{
    QHash<QString, const CofraPhoto *> before;
    before.reserve(previousIndex.size());
    for (const CofraPhoto &photo : previousIndex)
        before.insert(photo.filePath, &photo);
    QList<CofraPhoto> changed;
    for (const CofraPhoto &photo : newIndex) {
        const CofraPhoto *earlier = before.value(photo.filePath);
        if (!earlier || earlier->fileSize != photo.fileSize
            || earlier->modifiedMilliseconds != photo.modifiedMilliseconds)
            changed.append(photo);
    }
    return changed;
}

QString PhotoAutomaticIntake::duplicateMessage(int changed, int matches)
{
    return QStringLiteral("%1 new/changed photo%2 analyzed — %3 possible match%4 involving the new/changed photo%2.")
        .arg(changed)
        .arg(plural(changed, "s"))
        .arg(matches)
        .arg(plural(matches, "es"));
}

QString PhotoAutomaticIntake::importSummary(int checked, int containedMetadata, int updated)
{
    return QStringLiteral("Embedded metadata checked for %1 new/changed photo%2 — %3 contained metadata and %4 "
                          "updated Keldmark Veyra.")
        .arg(checked)
        .arg(plural(checked, "s"))
        .arg(containedMetadata)
        .arg(updated);
}

// ------------------------------------------------------------------------- the intake

void PhotoAutomaticIntake::runAutomaticPhotoIntake(const QList<CofraPhoto> &newIndex,
                                                   const QList<CofraPhoto> &previousIndex,
                                                   std::function<void(std::exception_ptr)> done)
{
    auto run = std::make_shared<IntakeRun>();
    run->index = newIndex;
    run->done = std::move(done);
    run->startedAt = m_state.scheduler().nowMilliseconds();
    std::erase_if(m_runs, [](const std::weak_ptr<IntakeRun> &earlier) { return earlier.expired(); });
    m_runs.push_back(run);
    if (!m_state.isOpen()) {
        run->finish();
        return;
    }
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    using Switches = std::pair<bool, bool>;
    m_state.runner().call<Switches>(
        &m_state, [gate] { return Switches(switchOn(*gate, Switch::ManualOnly), switchOn(*gate, Switch::AnalyzeNew)); },
        [this, run, newIndex, previousIndex](Switches switches) {
            if (switches.first || !switches.second || !m_state.isOpen()) {
                run->finish();
                return;
            }
            run->changed = changedPhotos(newIndex, previousIndex);
            if (run->changed.isEmpty()) {
                m_analysis.showNotice(
                    {QStringLiteral("Library is up to date — no new or changed photos to analyze."), 4000, {}, {}});
                run->finish();
                return;
            }
            std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
            struct Steps {
                bool duplicates, faces, metadata, ocr;
            };
            m_state.runner().call<Steps>(
                &m_state,
                [gate] {
                    return Steps{switchOn(*gate, Switch::Duplicates), switchOn(*gate, Switch::Faces),
                                 switchOn(*gate, Switch::Metadata), switchOn(*gate, Switch::Ocr)};
                },
                [this, run](Steps steps) {
                    if (!m_state.isOpen()) {
                        run->finish();
                        return;
                    }
                    run->faces = steps.faces;
                    run->ocr = steps.ocr;
                    // The duplicate count and the metadata import go on side by side; the
                    // count's notice holds neither (a review opened from it finds the dates
                    // the import has read by then), and the face pass follows both.
                    run->stepsUnderWay = 2;
                    if (steps.duplicates)
                        countPossibleDuplicates(run);
                    else
                        intakeStepDone(run);
                    if (steps.metadata)
                        importChangedMetadata(run);
                    else
                        intakeStepDone(run);
                },
                [run](const QString &error) { run->finish(std::make_exception_ptr(StateError(error))); });
        },
        [run](const QString &error) { run->finish(std::make_exception_ptr(StateError(error))); });
}

void PhotoAutomaticIntake::countPossibleDuplicates(std::shared_ptr<IntakeRun> run)
{
    PhotoPathSet paths;
    for (const CofraPhoto &photo : std::as_const(run->changed))
        paths.insert(photo.filePath);
    m_analysis.duplicateFinder().findPossibleDuplicates(false, paths, [this, run](std::optional<int> count) {
        if (count && m_state.isOpen()) {
            PhotoNotice notice{duplicateMessage(int(run->changed.size()), *count), 8000, {}, {}};
            if (*count >= 1) {
                notice.actionLabel = QStringLiteral("Review");
                // The action outlives nothing it names: once the page has gone it does nothing.
                const QPointer<PhotoAnalysis> analysis(&m_analysis);
                notice.action = [analysis] {
                    if (analysis && analysis->state().isOpen())
                        analysis->duplicateFinder().findPossibleDuplicates(true, std::nullopt, {});
                };
            }
            m_analysis.showNotice(notice);
        }
        intakeStepDone(run);
    });
}

void PhotoAutomaticIntake::importChangedMetadata(std::shared_ptr<IntakeRun> run)
{
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    std::shared_ptr<PhotoAnalysisEngines> engines = m_analysis.sharedEngines();
    const QList<CofraPhoto> photos = run->changed;
    const QList<CofraPhoto> index = run->index;
    m_state.runner().call<ImportCounts>(
        &m_state,
        [gate, engines, photos, index] {
            ImportCounts counts;
            GateObserver observer(gate);
            const job::Report report = engines->importMetadata(
                *gate, photos,
                [&counts](const CofraPhoto &, const MetadataImportProgress &progress) {
                    if (progress.hadEmbeddedMetadata)
                        ++counts.containedMetadata;
                    if (progress.tagsAdded > 0 || progress.peopleAdded > 0 || progress.dateSuggested
                        || progress.locationAdded || progress.descriptionAdded)
                        ++counts.updated;
                },
                observer);
            // Only photos whose import was saved were checked.
            counts.checked = int(report.done);
            // Keyed by the index's own path strings, as the page's load reads it.
            counts.catalog = PhotoMetadataStore(*gate).getAllPhotoCatalogMetadataByPath(index);
            return counts;
        },
        [this, run](ImportCounts counts) {
            if (!m_state.isOpen()) {
                run->finish();
                return;
            }
            m_state.model().setCatalog(std::move(counts.catalog));
            // The map replaced, with the rows it was read from, is free now.
            heap::releaseFreedMemorySoon();
            m_state.health.healthCountsKey.reset();
            m_state.rebuild();
            m_analysis.showNotice(
                {importSummary(counts.checked, counts.containedMetadata, counts.updated), 6000, {}, {}});
            intakeStepDone(run);
        },
        [run](const QString &error) { run->finish(std::make_exception_ptr(StateError(error))); });
}

void PhotoAutomaticIntake::intakeStepDone(std::shared_ptr<IntakeRun> run)
{
    if (!run->done || --run->stepsUnderWay > 0)
        return;
    if (!m_state.isOpen()) {
        run->finish();
        return;
    }
    intakeAfterImport(run, run->faces, run->ocr);
}

void PhotoAutomaticIntake::intakeAfterImport(std::shared_ptr<IntakeRun> run, bool faces, bool ocr)
{
    PhotoLibraryState::debugLine(QStringLiteral("PHOTO INTAKE"),
                                 QStringLiteral("%1 new/changed photos analyzed in %2 ms")
                                     .arg(run->changed.size())
                                     .arg(m_state.scheduler().nowMilliseconds() - run->startedAt));
    if (faces && m_state.isOpen())
        runAutomaticFaceBacklog();
    if (ocr && m_state.isOpen())
        m_analysis.showNotice({QStringLiteral("OCR automation is enabled and will be connected next."), 4000, {}, {}});
    // A large intake (the fingerprints and their comparison, the import's reads, the
    // reloaded catalog map) freed far more than the page keeps: its pages go back to the
    // system once the page settles.
    if (run->changed.size() >= kLargeIntake)
        heap::releaseFreedMemorySoon();
    run->changed = {};
    run->finish();
}

void PhotoAutomaticIntake::dispose()
{
    for (const std::weak_ptr<IntakeRun> &weak : std::exchange(m_runs, {}))
        if (std::shared_ptr<IntakeRun> run = weak.lock())
            run->finish();
}

// -------------------------------------------------------------- the metadata backlog

void PhotoAutomaticIntake::runAutomaticMetadataBacklog()
{
    if (!m_state.isOpen() || m_state.library.indexedPhotos.isEmpty())
        return;
    m_metadataBacklog->start(m_state.library.indexedPhotos, m_analysis.sharedEngines(),
                             [](SqlExecutor &catalog) { return switchOn(catalog, Switch::Metadata); });
    m_state.backlog.metadataBacklogRunning = m_metadataBacklog->isRunning();
}

void PhotoAutomaticIntake::metadataBacklogFinished(bool imported)
{
    if (!m_state.isOpen())
        return;
    if (!imported) {
        m_state.backlog.metadataBacklogRunning = false;
        return;
    }
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    const auto shown = [this] {
        m_state.clearFilteredPhotos();
        m_state.health.healthCountsKey.reset();
        m_state.rebuild();
        // The face pass gave way to the backlog; it follows it now rather than at the next
        // scan.
        if (!m_state.backlog.faceBacklogRunning)
            runAutomaticFaceBacklog();
    };
    // Only the records of the photos the run read can have changed with it. Once the page
    // holds its map (which follows the catalog's changes from then on), up to a few
    // thousand are read one by one into it; more, or before the map is there, and the
    // whole map is read again (as the model itself decides for the changes it follows).
    const QList<CofraPhoto> read = m_metadataBacklog->lastRead();
    if (m_state.model().hasCatalog() && read.size() <= PhotoLibraryModel::kMostRecordsReadOneByOne) {
        struct Records {
            QList<PhotoCatalogMetadata> records;
            QStringList removed;
        };
        m_state.runner().call<Records>(
            &m_state,
            [gate, read] {
                Records found;
                PhotoMetadataStore store(*gate);
                for (const CofraPhoto &photo : read) {
                    PhotoCatalogMetadata record = store.getPhotoCatalogMetadata(photo.filePath);
                    if (record == PhotoCatalogMetadata(photo.filePath))
                        found.removed.append(photo.filePath); // no stored record (or an empty one)
                    else
                        found.records.append(std::move(record));
                }
                return found;
            },
            [this, shown](Records found) {
                m_state.backlog.metadataBacklogRunning = false;
                if (!m_state.isOpen())
                    return;
                m_state.model().updateRecords(found.records, found.removed);
                shown();
            },
            [this](const QString &error) { metadataBacklogFailed(error); });
        return;
    }
    const QList<CofraPhoto> index = m_state.library.indexedPhotos;
    m_state.runner().call<PhotoCatalogByPath>(
        &m_state, [gate, index] { return PhotoMetadataStore(*gate).getAllPhotoCatalogMetadataByPath(index); },
        [this, shown](PhotoCatalogByPath catalog) {
            m_state.backlog.metadataBacklogRunning = false;
            if (!m_state.isOpen())
                return;
            m_state.model().setCatalog(std::move(catalog));
            heap::releaseFreedMemorySoon();
            shown();
        },
        [this](const QString &error) { metadataBacklogFailed(error); });
}

void PhotoAutomaticIntake::metadataBacklogFailed(const QString &error)
{
    m_state.backlog.metadataBacklogRunning = false;
    if (m_state.isOpen())
        PhotoLibraryState::debugLine(QStringLiteral("Automatic photo metadata import failed"), error);
}

// ------------------------------------------------------------------- the face pass

bool PhotoAutomaticIntake::facePassMustWait() const
{
    const PhotoLibraryState &s = m_state;
    return s.view.workspace == u"map" || s.scan.scanning || s.library.loading || s.backlog.metadataBacklogRunning
           || s.counts.exactDuplicateScanRunning || s.counts.possibleDuplicateScanRunning;
}

void PhotoAutomaticIntake::runAutomaticFaceBacklog()
{
    const PhotoLibraryState &s = m_state;
    if (s.backlog.faceBacklogRunning || s.library.indexedPhotos.isEmpty() || !s.isOpen() || facePassMustWait())
        return;
    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    m_state.runner().call<bool>(
        &m_state, [gate] { return !switchOn(*gate, Switch::ManualOnly) && switchOn(*gate, Switch::Faces); },
        [this](bool go) { facePassWithSettings(go); },
        [this](const QString &error) {
            endFaceRun();
            PhotoLibraryState::debugLine(QStringLiteral("BUILD230"),
                                         QStringLiteral("face pipeline deferred: %1").arg(error));
        });
}

void PhotoAutomaticIntake::continueFaceBacklog()
{
    PhotoBacklogFields &backlog = m_state.backlog;
    if (!m_state.isOpen() || backlog.faceBacklogRunning)
        return; // a pass under way decides what follows it
    if (backlog.faceBacklogPaused || m_state.library.indexedPhotos.isEmpty()) {
        // Resume (or the next trigger) goes on from here.
        backlog.faceBacklogContinuing = false;
        m_state.rebuild(PhotoRegion::Progress);
        return;
    }
    // Between two passes the run also lets a recognition batch or a visual-index batch that
    // found the gap end first: a long run would otherwise leave them no turn for hours.
    if (facePassMustWait() || m_state.embedding.sfaceRunning || m_state.visualIndex.visualIndexRunning) {
        // The backlog gives way to the page's own work and looks again a little later.
        backlog.faceBacklogTimer.start(m_state.scheduler(), kFacePassBusyWait, [this] { continueFaceBacklog(); });
        return;
    }
    runAutomaticFaceBacklog();
}

void PhotoAutomaticIntake::endFaceRun()
{
    PhotoBacklogFields &backlog = m_state.backlog;
    backlog.faceBacklogTimer.cancel(m_state.scheduler());
    m_faceRunSaved = 0;
    m_faceRunSkipped.clear();
    m_facePlan.reset();
    if (std::exchange(backlog.faceBacklogContinuing, false) && m_state.isOpen())
        m_state.rebuild(PhotoRegion::Progress);
}

void PhotoAutomaticIntake::facePassWithSettings(bool go)
{
    PhotoBacklogFields &backlog = m_state.backlog;
    if (!go) {
        endFaceRun(); // switched off: the backlog waits for the switches to come back on
        return;
    }
    // A second trigger may have started a pass while the switches were read.
    if (!m_state.isOpen() || backlog.faceBacklogRunning)
        return;
    backlog.faceBacklogTimer.cancel(m_state.scheduler());
    backlog.faceBacklogRunning = true;
    backlog.faceBacklogPaused = false;
    m_analysis.refreshStopFlags();

    const auto failed = [this](const QString &error) {
        m_state.backlog.faceBacklogRunning = false;
        if (!m_state.isOpen())
            return;
        // The photos stay pending for the next trigger.
        endFaceRun();
        m_analysis.refreshStopFlags();
        PhotoLibraryState::debugLine(QStringLiteral("BUILD230"),
                                     QStringLiteral("face pipeline deferred: %1").arg(error));
        m_state.rebuild(PhotoRegion::Progress);
    };

    std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
    const QList<CofraPhoto> indexed = m_state.library.indexedPhotos;
    const QSet<QString> skipped = m_faceRunSkipped;
    // The run's plan holds while the index it was made over does.
    if (m_facePlan
        && (m_facePlan->identity != m_state.catalog.indexedPhotosIdentity || m_facePlan->index != indexed.constData()
            || m_facePlan->size != indexed.size()))
        m_facePlan.reset();
    std::shared_ptr<const FaceRunPlan> current = m_facePlan;
    const int identity = m_state.catalog.indexedPhotosIdentity;
    m_state.runner().call<FacePassPlan>(
        &m_state,
        [gate, indexed, skipped, current, identity] {
            FacePassPlan pass;
            std::shared_ptr<const FaceRunPlan> plan = current;
            if (!plan) {
                // The pending photos, from three bulk reads, once per run (and again when
                // the index changes under it); the passes walk it.
                auto fresh = std::make_shared<FaceRunPlan>();
                fresh->identity = identity;
                fresh->index = indexed.constData();
                fresh->size = indexed.size();
                FaceScanStore store(*gate);
                const QHash<QString, qint64> scanned = store.getPhotoFaceScanVersions();
                const QSet<QString> withFaces = store.getPhotoPathsWithFaceRecords();
                const QHash<QString, QString> undecodable = store.getUndecodablePhotos();
                for (qsizetype i = 0; i < indexed.size(); ++i) {
                    const CofraPhoto &photo = indexed[i];
                    if (withFaces.contains(photo.filePath))
                        continue;
                    const auto found = scanned.constFind(photo.filePath);
                    if (found != scanned.constEnd() && *found == photo.modifiedMilliseconds)
                        continue;
                    // Set aside until the file changes: decoding it again would fail again.
                    if (const auto failed = undecodable.constFind(photo.filePath);
                        failed != undecodable.constEnd() && *failed == FaceScanStore::undecodableVersion(photo)) {
                        ++fresh->setAside;
                        continue;
                    }
                    fresh->pending.append(i);
                }
                pass.fresh = fresh;
                plan = fresh;
            }
            // The next photos whose files are there. A missing file is never recorded by a
            // scan (it is pending again once the file is back), and a photo the detector
            // passed over earlier in this run (it could not be read) waits for the next
            // run: both are passed over and leave the run's count.
            qsizetype at = plan->next;
            for (; at < plan->pending.size() && pass.taken.size() < kFacePassSize; ++at) {
                const CofraPhoto &photo = indexed[plan->pending[at]];
                if (skipped.contains(photo.filePath) || !QFileInfo::exists(photo.filePath)) {
                    ++pass.passedOver;
                    continue;
                }
                pass.taken.append(photo);
                pass.takenAt.append(at);
            }
            pass.examinedTo = at;
            pass.pending = int(plan->pending.size() - plan->next) - pass.passedOver;
            pass.setAside = plan->setAside;
            return pass;
        },
        [this, failed](FacePassPlan plan) {
            if (!m_state.isOpen()) {
                m_state.backlog.faceBacklogRunning = false;
                return;
            }
            if (plan.fresh)
                m_facePlan = plan.fresh;
            PhotoBacklogFields &backlog = m_state.backlog;
            // The run's count: what its earlier passes saved and what is pending now.
            backlog.faceBacklogPending = m_faceRunSaved + plan.pending;
            backlog.faceBacklogSaved = m_faceRunSaved;
            backlog.faceBacklogSetAside = plan.setAside;
            const QList<CofraPhoto> taken = plan.taken;
            const int pendingCount = plan.pending;
            const QList<qsizetype> takenAt = plan.takenAt;
            const qsizetype examinedTo = plan.examinedTo;
            const auto finished = [this, taken, pendingCount, takenAt, examinedTo](FacePassResult result) {
                PhotoBacklogFields &backlog = m_state.backlog;
                backlog.faceBacklogRunning = false;
                // The detector's models and the decoded photos went with the pass. The next
                // pass of a run takes the same room again at once, so the free pages go back
                // to the system when the run stops, and now and then while a long run goes on
                // (a release walks the whole heap).
                if (!m_state.isOpen()) {
                    heap::releaseFreedMemorySoon();
                    return;
                }
                backlog.faceBacklogSaved = m_faceRunSaved + result.saved;
                PhotoLibraryState::debugLine(QStringLiteral("BUILD230"),
                                             QStringLiteral("face detection saved %1/%2 photos; %3 photos were "
                                                            "pending.")
                                                 .arg(result.saved)
                                                 .arg(taken.size())
                                                 .arg(pendingCount));
                if (backlog.faceBacklogSetAside > 0)
                    PhotoLibraryState::debugLine(QStringLiteral("BUILD230"),
                                                 QStringLiteral("%1 photos set aside: they could not be decoded")
                                                     .arg(backlog.faceBacklogSetAside));
                m_analysis.refreshStopFlags();
                m_faceRunSaved += result.saved;
                const bool stopped = backlog.faceBacklogPaused || result.yielded;
                // A stopped pass goes on from its first photo not finished; a whole pass
                // moves past all it took, leaving the photos the detector passed over.
                qsizetype next = examinedTo;
                for (qsizetype i = 0; i < taken.size(); ++i) {
                    if (result.handledPaths.contains(taken[i].filePath))
                        continue;
                    if (stopped) {
                        next = takenAt[i];
                        break;
                    }
                    m_faceRunSkipped.insert(taken[i].filePath);
                }
                if (m_facePlan)
                    m_facePlan->next = std::max(m_facePlan->next, next);
                if (taken.isEmpty() || !m_facePlan || m_facePlan->next >= m_facePlan->pending.size()) {
                    endFaceRun(); // every photo the run could take has been scanned
                    heap::releaseFreedMemorySoon();
                } else if (backlog.faceBacklogPaused) {
                    backlog.faceBacklogContinuing = false; // Resume goes on
                    heap::releaseFreedMemorySoon();
                } else {
                    // Photos are left: the next pass follows this one by itself, after a
                    // short breath for the rest of the page.
                    const qint64 now = m_state.scheduler().nowMilliseconds();
                    if (now - m_faceRunReleasedAt >= kFaceRunReleaseInterval) {
                        m_faceRunReleasedAt = now;
                        heap::releaseFreedMemorySoon();
                    }
                    backlog.faceBacklogContinuing = true;
                    backlog.faceBacklogTimer.start(m_state.scheduler(), kFacePassInterval,
                                                   [this] { continueFaceBacklog(); });
                }
                // The pass shows in its progress row only: the gallery stays as it is.
                m_state.rebuild(PhotoRegion::Progress);
            };
            if (taken.isEmpty()) {
                finished({});
                return;
            }
            m_state.rebuild(PhotoRegion::Progress);
            std::shared_ptr<SqlWorkGate> gate = m_analysis.gate();
            std::shared_ptr<PhotoAnalysisEngines> engines = m_analysis.sharedEngines();
            std::shared_ptr<PhotoAnalysis::StopFlags> flags = m_analysis.stopFlags();
            // The progress row counts each photo as it is saved; the worker posts the count,
            // and the page takes it only while this pass runs.
            const QPointer<PhotoLibraryState> state(&m_state);
            QThread *uiThread = QThread::currentThread();
            const int savedBefore = m_faceRunSaved;
            // The row shows a new count at most every kFaceCountInterval: each change of its
            // text lays the page out again, and the end of the pass shows the last count.
            const auto shownAt = std::make_shared<QElapsedTimer>();
            const auto report = [state, uiThread, savedBefore, shownAt](int saved) {
                auto apply = [state, saved, savedBefore, shownAt] {
                    if (!state || !state->isOpen() || !state->backlog.faceBacklogRunning)
                        return;
                    state->backlog.faceBacklogSaved = std::max(state->backlog.faceBacklogSaved, savedBefore + saved);
                    if (shownAt->isValid() && shownAt->elapsed() < kFaceCountInterval)
                        return;
                    shownAt->start();
                    state->rebuild(PhotoRegion::Progress);
                };
                if (QThread::currentThread() == uiThread)
                    apply();
                else
                    QMetaObject::invokeMethod(QCoreApplication::instance(), apply, Qt::QueuedConnection);
            };
            m_state.runner().call<FacePassResult>(
                &m_state,
                [gate, engines, flags, taken, report] {
                    // The pass's models and buffers go back to the system as they are freed.
                    const heap::MappedLargeBlocks mapped;
                    FacePassResult result;
                    engines->detectFaces(
                        taken,
                        [&](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces) {
                            if (flags->facePassPaused.load())
                                return; // finished after a pause: stays pending
                            ++result.handled;
                            result.handledPaths.insert(photo.filePath);
                            gate->runIfOpen([&] {
                                if (FaceScanStore(*gate).saveNewFaceScanIfSafe(faces, photo))
                                    ++result.saved;
                            });
                            report(result.saved);
                        },
                        [gate, flags] {
                            return !gate->isOpen() || flags->facePassPaused.load() || flags->facePassYield.load();
                        },
                        [&](const CofraPhoto &photo, const QString &reason) {
                            ++result.handled;
                            result.handledPaths.insert(photo.filePath);
                            gate->runIfOpen([&] { FaceScanStore(*gate).setPhotoUndecodable(photo, reason); });
                            report(result.saved);
                        });
                    result.yielded = flags->facePassYield.load();
                    return result;
                },
                finished, failed);
        },
        failed);
}
