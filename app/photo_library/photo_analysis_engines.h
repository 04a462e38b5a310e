#pragma once

#include "core/job.h"
#include "core/sql/sql_executor.h"
#include "database/visual_search_store.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "services/clip_visual_search_service.h"
#include "services/photo_metadata/photo_metadata_import_service.h"
#include "services/sface_backfill_service.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

// The engines behind the photo library's automatic analysis: the embedded-metadata
// import, face detection, recognition embeddings and the visual-search index. The page's
// intake, backlogs and status dialogs drive them only through these interfaces; the
// installed ones wrap the application's services, tests give small deterministic ones.
//
// Every member runs on a worker thread over the catalog executor it is given (the page's
// gate), except cancel(), which any thread may call.

// Recognition embeddings of stored faces; one object per batch, disposed after it.
class PhotoRecognitionBackfill {
public:
    virtual ~PhotoRecognitionBackfill() = default;
    // Faces without a recognition embedding whose id is above afterId, at most limit,
    // by id; shouldStop is asked before each photo and each face.
    virtual SFaceBackfillResult backfillMissing(qint64 afterId, int limit, const std::function<bool()> &shouldStop) = 0;
    // Closes the recognition model.
    virtual void dispose() = 0;
};

// The visual-search index; one object per background batch or per status dialog.
class PhotoVisualIndexer {
public:
    virtual ~PhotoVisualIndexer() = default;
    // Indexes retryRows (all of them) or else at most limit photos lacking a current
    // embedding; per-photo failures are counted and listed as "<path>: <error>".
    virtual ClipIndexResult indexSample(int limit, const std::function<void(const ClipIndexProgress &)> &onProgress,
                                        const std::optional<SqlRows> &retryRows) = 0;
    // Matches of a text query, best first, each scoring at least minScore.
    virtual QList<VisualSearchMatch> searchPhotos(const QString &query, double minScore, int limit) = 0;
    // The run in progress stops before its next photo (any thread).
    virtual void cancel() = 0;
    // Closes the models.
    virtual void dispose() = 0;
};

class PhotoAnalysisEngines {
public:
    using PhotoFaces = std::function<void(const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces)>;

    virtual ~PhotoAnalysisEngines() = default;

    // Imports the embedded metadata of the photos into their catalog records; onPhoto
    // after each photo (an empty progress for one that failed, which the report lists).
    virtual job::Report importMetadata(SqlExecutor &catalog, const QList<CofraPhoto> &photos,
                                       const PhotoMetadataImportService::ProgressCallback &onPhoto,
                                       job::Observer &observer) = 0;
    using PhotoUndecodable = std::function<void(const CofraPhoto &photo, const QString &reason)>;
    // Detects the faces of the photos in order, asking shouldStop before each; a photo
    // that cannot be read is deferred without a call, one read but not decodable goes to
    // onUndecodable. Failures of the detector propagate.
    virtual void detectFaces(const QList<CofraPhoto> &photos, const PhotoFaces &onPhoto,
                             const std::function<bool()> &shouldStop, const PhotoUndecodable &onUndecodable) = 0;
    virtual std::shared_ptr<PhotoRecognitionBackfill> newRecognitionBackfill(SqlExecutor &catalog) = 0;
    virtual std::shared_ptr<PhotoVisualIndexer> newVisualIndexer(SqlExecutor &catalog) = 0;

    // Why the visual search or the face recognition cannot run on this machine, in words
    // for the user (the model is not installed, and where its files go); nothing when it
    // can.
    virtual std::optional<QString> visualModelMissing() const { return std::nullopt; }
    virtual std::optional<QString> recognitionModelMissing() const { return std::nullopt; }
};

// The application's engines: the metadata import service, the face recognition service
// with the registered detector, the SFace backfill with the installed recognition model,
// and the CLIP visual search with its installed model files. Where a model is not
// installed its work fails with a sentence saying so, and the page reports it.
std::shared_ptr<PhotoAnalysisEngines> installedPhotoAnalysisEngines();

// What the status windows say up front when a model is not installed.
namespace photo_analysis_texts {
QString visualModelMissing();
QString recognitionModelMissing();
} // namespace photo_analysis_texts
