#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "platform/face_detection_support.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// The face operations that the embedding backfill, the whole-library scan and the face
// review are built on: detection, box matching, recognition embeddings, the incremental
// scan, grouping and similarity. The face recognition services provide them; tests give
// small deterministic stand-ins. Each member must be set before the user of the steps
// needs it. The blocking ones (detection, embedding, scan) run on a worker thread.
struct FaceAnalysisSteps {
    // Called once per photo of a scan, on the scan's thread, before the next photo starts.
    using PhotoScanned = std::function<void(const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces)>;

    // The faces of encoded image bytes, with their meshes; throws when the bytes do not
    // decode.
    std::function<std::vector<PlatformDetectedFace>(const QByteArray &imageBytes)> detectFacesWithMesh;
    // The index of the detection whose box best matches the stored face's box (a
    // non-empty list).
    std::function<int(const std::vector<PlatformDetectedFace> &detections, const DetectedFaceRecord &face)>
        closestFaceToRecord;
    // The unit-length recognition embedding of one detection of the image.
    std::function<QList<double>(const QByteArray &imageBytes, const PlatformDetectedFace &face)> embeddingForFaceBytes;
    // Scans the photos in order, asking shouldStop before each; photos that cannot be
    // read are left out without a call.
    std::function<void(const QList<CofraPhoto> &photos, const PhotoScanned &onPhoto,
                       const std::function<bool()> &shouldStop)>
        scanPhotosIncrementally;
    // Groups of similar faces, largest first.
    std::function<QList<QList<DetectedFaceRecord>>(const QList<DetectedFaceRecord> &faces)> groupSimilarFaces;
    // The cosine similarity of two detector embeddings, -1 when they cannot be compared.
    std::function<double(const QList<double> &a, const QList<double> &b)> cosineSimilarity;
    // Releases what the recognition embeddings hold open (the model session).
    std::function<void()> releaseEmbeddings;

    // The operations of the face recognition services: the detector plugin (the registered
    // one unless given) and the recognition model at its installed place. The services
    // are shared by the copies of the steps and released with the last one.
    static FaceAnalysisSteps installed(std::shared_ptr<FaceDetectionSupport> detection = {});

    // The detection of a stored record's box, as the box matching takes it.
    static PlatformDetectedFace boxOf(const DetectedFaceRecord &face)
    {
        PlatformDetectedFace detection;
        detection.box = QRectF(face.boxLeft, face.boxTop, face.boxWidth, face.boxHeight);
        detection.score = face.detectionScore;
        return detection;
    }
};
