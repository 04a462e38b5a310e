#pragma once

#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_analysis_engines.h"
#include "photo_library/photo_metadata_backlog.h"
#include "screens/photos/photos_screen_state.h"
#include "support/fake_photo_scheduler.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>

// Deterministic stand-ins for the analysis engines: metadata per fixture photo, a number
// of faces per photo, recognition batches and visual-index runs given by the test, and
// failures where the test asks for them. Each writes through the executor it is handed
// (the page's gate), as the real engines do, so a closed gate refuses their writes.
class FakePhotoAnalysisEngines final : public PhotoAnalysisEngines {
public:
    // Metadata import.
    QHash<QString, MetadataImportProgress> metadata; // by path; others have none
    QSet<QString> failingImports;                    // reported failed, left unmarked
    QList<QStringList> importBatches;                // the paths of every call
    std::function<void()> duringImport;              // runs inside each call, before the writes

    // Face detection.
    QHash<QString, int> faceCounts; // faces per path (0 when absent)
    QStringList detected;           // photos handed to onPhoto, in order
    QList<int> detectCalls;         // the number of photos of every call
    QSet<QString> undecodable;      // read, but not decodable
    QSet<QString> unreadable;       // passed over without a word, as a file that cannot be read
    std::function<void(const CofraPhoto &)> beforePhoto;
    std::optional<QString> detectorFailure;

    // Recognition batches: one result (or failure) per batch, in order; an empty queue
    // answers a batch without records.
    struct Batch {
        SFaceBackfillResult result;
        qint64 takesMs = 0;
        std::optional<QString> failure;
    };
    std::deque<Batch> batches;
    QList<std::pair<qint64, int>> backfillCalls; // (after id, limit)
    int backfillDisposals = 0;
    std::function<void()> duringBackfill;

    // Visual index runs, in order; an empty queue answers nothing pending.
    struct IndexRun {
        ClipIndexResult result;
        std::optional<QString> failure;
        int progressReports = -1; // -1: one per indexed or failed photo
        bool cancelled = false;   // answers cancelled when cancel() came during the run
    };
    std::deque<IndexRun> indexRuns;
    QList<std::pair<int, std::optional<SqlRows>>> indexCalls; // (limit, retry rows)
    std::function<void(PhotoVisualIndexer &)> duringIndex;
    int indexerDisposals = 0;
    int indexersMade = 0;

    // Test search: the matches every query gets (filtered by the minimum score).
    QList<VisualSearchMatch> matches;
    QList<std::pair<QString, double>> searches;

    // The batch clock, moved on by a batch that "takes" time.
    qint64 clock = 0;

    job::Report importMetadata(SqlExecutor &catalog, const QList<CofraPhoto> &photos,
                               const PhotoMetadataImportService::ProgressCallback &onPhoto,
                               job::Observer &observer) override
    {
        QStringList paths;
        for (const CofraPhoto &photo : photos)
            paths.append(photo.filePath);
        importBatches.append(paths);
        if (duringImport)
            duringImport();
        job::Report report;
        if (observer.cancelled()) {
            report.cancelled = true;
            return report;
        }
        // One transaction for the call, as the import service commits a chunk at a time.
        catalog.transaction([&](SqlExecutor &txn) {
            for (const CofraPhoto &photo : photos) {
                if (observer.cancelled()) {
                    report.cancelled = true;
                    break;
                }
                if (failingImports.contains(photo.filePath)) {
                    job::recordFailure(report, observer, photo.filePath, QStringLiteral("record could not be saved"));
                    if (onPhoto)
                        onPhoto(photo, MetadataImportProgress());
                    continue;
                }
                PhotoMetadataStore(txn).markPhotoMetadataImported(photo);
                ++report.done;
                if (onPhoto)
                    onPhoto(photo, metadata.value(photo.filePath));
            }
        });
        return report;
    }

    void detectFaces(const QList<CofraPhoto> &photos, const PhotoFaces &onPhoto,
                     const std::function<bool()> &shouldStop, const PhotoUndecodable &onUndecodable) override
    {
        if (detectorFailure)
            throw StateError(*detectorFailure);
        detectCalls.append(int(photos.size()));
        for (const CofraPhoto &photo : photos) {
            if (shouldStop())
                return;
            if (beforePhoto)
                beforePhoto(photo);
            if (!QFileInfo(photo.filePath).isFile() || unreadable.contains(photo.filePath))
                continue; // deferred, as the real detector does
            detected.append(photo.filePath);
            if (undecodable.contains(photo.filePath)) {
                onUndecodable(photo, QStringLiteral("The image could not be decoded: broken data"));
                continue;
            }
            QList<DetectedFaceRecord> faces;
            for (int i = 0; i < faceCounts.value(photo.filePath); ++i) {
                DetectedFaceRecord face;
                face.photoFilePath = photo.filePath;
                face.faceIndex = i;
                face.boxLeft = 10 * i;
                face.boxWidth = 8;
                face.boxHeight = 8;
                face.detectionScore = 0.9;
                faces.append(face);
            }
            onPhoto(photo, faces);
        }
    }

    class Backfill final : public PhotoRecognitionBackfill {
    public:
        Backfill(FakePhotoAnalysisEngines &owner) : m_owner(owner) {}
        SFaceBackfillResult backfillMissing(qint64 afterId, int limit, const std::function<bool()> &stop) override
        {
            m_owner.backfillCalls.append({afterId, limit});
            if (m_owner.duringBackfill)
                m_owner.duringBackfill();
            if (m_owner.batches.empty() || stop())
                return SFaceBackfillResult{0, 0, 0, 0, afterId};
            const Batch batch = m_owner.batches.front();
            m_owner.batches.pop_front();
            m_owner.clock += batch.takesMs;
            if (batch.failure)
                throw StateError(*batch.failure);
            return batch.result;
        }
        void dispose() override { ++m_owner.backfillDisposals; }

    private:
        FakePhotoAnalysisEngines &m_owner;
    };

    class Indexer final : public PhotoVisualIndexer {
    public:
        Indexer(FakePhotoAnalysisEngines &owner) : m_owner(owner) {}
        ClipIndexResult indexSample(int limit, const std::function<void(const ClipIndexProgress &)> &onProgress,
                                    const std::optional<SqlRows> &retryRows) override
        {
            m_cancelled = false;
            m_owner.indexCalls.append({limit, retryRows});
            if (m_owner.duringIndex)
                m_owner.duringIndex(*this);
            if (m_owner.indexRuns.empty())
                return {};
            IndexRun run = m_owner.indexRuns.front();
            m_owner.indexRuns.pop_front();
            if (run.failure)
                throw StateError(*run.failure);
            const int total = retryRows ? int(retryRows->size()) : run.result.indexed + run.result.failed;
            const int reports = run.progressReports < 0 ? run.result.indexed + run.result.failed : run.progressReports;
            for (int done = 1; done <= reports && onProgress; ++done)
                onProgress(ClipIndexProgress{done, total, std::min(done, run.result.indexed),
                                             std::max(0, done - run.result.indexed)});
            run.result.cancelled = run.cancelled && m_cancelled;
            return run.result;
        }
        QList<VisualSearchMatch> searchPhotos(const QString &query, double minScore, int) override
        {
            m_owner.searches.append({query, minScore});
            QList<VisualSearchMatch> found;
            if (query.trimmed().isEmpty())
                return found;
            for (const VisualSearchMatch &match : std::as_const(m_owner.matches))
                if (match.score >= minScore)
                    found.append(match);
            return found;
        }
        void cancel() override { m_cancelled = true; }
        void dispose() override { ++m_owner.indexerDisposals; }
        bool cancelled() const { return m_cancelled; }

    private:
        FakePhotoAnalysisEngines &m_owner;
        bool m_cancelled = false;
    };

    std::shared_ptr<PhotoRecognitionBackfill> newRecognitionBackfill(SqlExecutor &) override
    {
        return std::make_shared<Backfill>(*this);
    }
    std::shared_ptr<PhotoVisualIndexer> newVisualIndexer(SqlExecutor &) override
    {
        ++indexersMade;
        return std::make_shared<Indexer>(*this);
    }

    // What the engines say about models that are not installed (nothing: installed).
    std::optional<QString> visualMissing;
    std::optional<QString> recognitionMissing;
    std::optional<QString> visualModelMissing() const override { return visualMissing; }
    std::optional<QString> recognitionModelMissing() const override { return recognitionMissing; }
};

// The page's collaborators for the analysis tests: the fake clock, work run inline and
// the fake engines (the page's own analysis over them).
inline PhotosScreenServices analysisServices(const std::shared_ptr<FakePhotoScheduler> &clock,
                                             const std::shared_ptr<FakePhotoAnalysisEngines> &engines)
{
    PhotosScreenServices services;
    services.scheduler = clock;
    services.runner = std::make_shared<InlineWorkRunner>();
    services.analysisEngines = engines;
    services.metadataBacklog = std::make_shared<PhotoMetadataBacklog>(DatabaseHelper::instance(), clock,
                                                                      services.runner);
    return services;
}

// A page state over them that has loaded an empty library and shows workspace.
inline std::unique_ptr<PhotosScreenState> makeAnalysisState(const std::shared_ptr<FakePhotoScheduler> &clock,
                                                            const std::shared_ptr<FakePhotoAnalysisEngines> &engines,
                                                            const QString &workspace)
{
    auto state = std::make_unique<PhotosScreenState>(analysisServices(clock, engines));
    state->library.loading = false;
    state->view.workspace = workspace;
    return state;
}
