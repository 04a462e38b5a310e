/*
 * Adapts the application's metadata, face, recognition and visual-search services to the engine
 * interfaces the page works with, and words the messages for a model that is not installed.
 * InstalledEngines holds no data: metadata import and face detection build their service for one
 * call, while the backfill and the indexer are objects that own a service until the caller
 * disposes them. A missing recognition model is met twice, as a text asked for up front and as an
 * exception when a batch is tried.
 */
#include "photo_library/photo_analysis_engines.h"

#include "core/errors.h"
#include "services/face_analysis_steps.h"
#include "services/face_recognition_service.h"
#include "services/sface_recognition_service.h"

#include <QFileInfo>

namespace {

// The model file is looked for on every call, so a batch tried after the file was added goes
// through without a restart. The StateError leaves before the service is touched; the background
// pass then stores no new cursor and tries again later.
class InstalledBackfill final : public PhotoRecognitionBackfill {
public:
    explicit InstalledBackfill(SqlExecutor &catalog) : m_service(catalog, FaceAnalysisSteps::installed()) {}

    SFaceBackfillResult backfillMissing(qint64 afterId, int limit, const std::function<bool()> &shouldStop) override
    {
        // Without the model every face would count as failed and the cursor would pass
        // them all; refusing the batch keeps them for when the model is installed.
        if (!QFileInfo(SFaceRecognitionService::installedModelPath()).isFile())
            throw StateError(QStringLiteral("Face recognition is not available: the recognition model is not "
                                            "installed."));
        return m_service.backfillMissing(afterId, limit, shouldStop);
    }
    void dispose() override { m_service.dispose(); }

private:
    SFaceBackfillService m_service;
};

// Makes no file check of its own, unlike the backfill above: the model paths are settled at
// construction, and visualModelMissing() is the separate question to ask first. cancel() is passed
// straight on because it may come from another thread while indexSample is running.
class InstalledVisualIndexer final : public PhotoVisualIndexer {
public:
    explicit InstalledVisualIndexer(SqlExecutor &catalog)
        : m_service(catalog, ClipVisualSearchService::ModelFiles::inFolder(
                                 ClipVisualSearchService::ModelFiles::installedFolder()))
    {}

    ClipIndexResult indexSample(int limit, const std::function<void(const ClipIndexProgress &)> &onProgress,
                                const std::optional<SqlRows> &retryRows) override
    {
        return m_service.indexSample(limit, onProgress, retryRows);
    }
    QList<VisualSearchMatch> searchPhotos(const QString &query, double minScore, int limit) override
    {
        return m_service.searchPhotos(query, minScore, limit);
    }
    void cancel() override { m_service.cancel(); }
    void dispose() override { m_service.dispose(); }

private:
    ClipVisualSearchService m_service;
};

class InstalledEngines final : public PhotoAnalysisEngines {
public:
    job::Report importMetadata(SqlExecutor &catalog, const QList<CofraPhoto> &photos,
                               const PhotoMetadataImportService::ProgressCallback &onPhoto,
                               job::Observer &observer) override
    {
        PhotoMetadataImportService service(catalog);
        return service.importPhotos({photos, onPhoto}, observer);
    }

    void detectFaces(const QList<CofraPhoto> &photos, const PhotoFaces &onPhoto,
                     const std::function<bool()> &shouldStop, const PhotoUndecodable &onUndecodable) override
    {
        // The service lives for this call only and the adapter borrows onPhoto by reference, so
        // neither may be used once scanPhotosIncrementally has returned. The adapter drops the
        // scan progress, which the interface does not carry.
        FaceRecognitionService service;
        service.scanPhotosIncrementally(
            photos,
            [&onPhoto](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces, const FaceScanProgress &) {
                onPhoto(photo, faces);
            },
            shouldStop, onUndecodable);
    }

    std::shared_ptr<PhotoRecognitionBackfill> newRecognitionBackfill(SqlExecutor &catalog) override
    {
        return std::make_shared<InstalledBackfill>(catalog);
    }
    std::shared_ptr<PhotoVisualIndexer> newVisualIndexer(SqlExecutor &catalog) override
    {
        return std::make_shared<InstalledVisualIndexer>(catalog);
    }

    std::optional<QString> visualModelMissing() const override
    {
        const auto files = ClipVisualSearchService::ModelFiles::inFolder(
            ClipVisualSearchService::ModelFiles::installedFolder());
        // Visual search needs all three files, so the first one absent settles it: with both
        // models present and only the tokenizer missing, the user still gets the full text. A
        // folder bearing the file's name does not count as installed.
        for (const QString &file : {files.vision, files.text, files.tokenizer})
            if (!QFileInfo(file).isFile())
                return photo_analysis_texts::visualModelMissing();
        return std::nullopt;
    }
    std::optional<QString> recognitionModelMissing() const override
    {
        // The same test on the same path as in InstalledBackfill, so what the dialog says agrees
        // with what a batch would do. Change the two together.
        if (QFileInfo(SFaceRecognitionService::installedModelPath()).isFile())
            return std::nullopt;
        return photo_analysis_texts::recognitionModelMissing();
    }
};

} // namespace

namespace photo_analysis_texts {

QString visualModelMissing()
{
    // The file names are written out here rather than taken from ModelFiles, so a renamed model
    // file needs this text changed as well.
    return QStringLiteral("The visual search model is not installed, so photos cannot be prepared or searched by "
                          "what they show. To add it, put the files vision_model_uint8.onnx, text_model_uint8.onnx "
                          "and tokenizer.json in the folder “data/assets/models” next to the Keldmark Veyra "
                          "program, then open this window again.");
}

QString recognitionModelMissing()
{
    return QStringLiteral("The face recognition model is not installed, so faces cannot be compared with the "
                          "people you named. To add it, put the file face_recognition_sface_2021dec.onnx in the "
                          "folder “data/assets/models” next to the Keldmark Veyra program, then open this window "
                          "again.");
}

} // namespace photo_analysis_texts

std::shared_ptr<PhotoAnalysisEngines> installedPhotoAnalysisEngines()
{
    return std::make_shared<InstalledEngines>();
}
