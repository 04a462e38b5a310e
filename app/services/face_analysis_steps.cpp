/*
 * Binds the face operations to one detector service and one recognition service, held by the
 * lambdas through shared pointers, and takes the operations that need no service object from
 * static functions.
 */
#include "services/face_analysis_steps.h"

#include "services/face_recognition_service.h"
#include "services/sface_recognition_service.h"

FaceAnalysisSteps FaceAnalysisSteps::installed(std::shared_ptr<FaceDetectionSupport> detection)
{
    auto faces = std::make_shared<FaceRecognitionService>(std::move(detection));
    auto recognition = std::make_shared<SFaceRecognitionService>();
    FaceAnalysisSteps steps;
    steps.detectFacesWithMesh = [faces](const QByteArray &bytes) { return faces->detectFacesWithMesh(bytes); };
    steps.closestFaceToRecord = [](const std::vector<PlatformDetectedFace> &detections,
                                   const DetectedFaceRecord &face) {
        const PlatformDetectedFace best = FaceRecognitionService::closestFaceToRecord(detections, face);
        // The service returns a copy of the best face, not its position, so the index is found
        // again by box and score; of two detections equal in both, the first wins. An empty list
        // never gets here, because the call above throws.
        for (std::size_t i = 0; i < detections.size(); ++i)
            if (detections[i].box == best.box && detections[i].score == best.score)
                return int(i);
        return 0;
    };
    steps.embeddingForFaceBytes = [recognition](const QByteArray &bytes, const PlatformDetectedFace &face) {
        return recognition->embeddingForFaceBytes(bytes, face);
    };
    steps.scanPhotosIncrementally = [faces](const QList<CofraPhoto> &photos, const PhotoScanned &onPhoto,
                                            const std::function<bool()> &shouldStop) {
        // Capturing onPhoto by reference works because the scan calls back only before it returns.
        // No undecodable callback is passed, so such photos are only logged.
        faces->scanPhotosIncrementally(
            photos,
            [&onPhoto](const CofraPhoto &photo, const QList<DetectedFaceRecord> &found, const FaceScanProgress &) {
                onPhoto(photo, found);
            },
            shouldStop);
    };
    steps.groupSimilarFaces = &FaceRecognitionService::groupSimilarFaces;
    steps.cosineSimilarity = &FaceRecognitionService::cosineSimilarity;
    steps.releaseEmbeddings = [recognition] { recognition->dispose(); };
    return steps;
}
