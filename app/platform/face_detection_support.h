#pragma once

#include "platform/native_plugin.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <vector>

// One face found by the face detector's platform side.
struct PlatformDetectedFace {
    QRectF box;                  // in the photo's upright pixels: corners top-left, top-right, bottom-left
    double score = 0.0;          // detection confidence 0..1
    std::vector<QPointF> mesh;   // the 468-point face mesh, empty when not computed
    std::vector<QPointF> irises; // iris landmarks, empty when not computed
};

// The face with its box, mesh and irises carried by transform, from one pixel grid of its
// photo to another (a reduced decode's and the whole photo's).
inline PlatformDetectedFace mappedFace(PlatformDetectedFace face, const QTransform &transform)
{
    if (transform.isIdentity())
        return face;
    face.box = transform.mapRect(face.box);
    for (QPointF &point : face.mesh)
        point = transform.map(point);
    for (QPointF &point : face.irises)
        point = transform.map(point);
    return face;
}

// One loaded face detector: its models load when it is created and are released when it
// is destroyed. Its calls block; run them off the UI thread, one at a time.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    // The faces in encoded image bytes, decoded with their EXIF orientation applied, in
    // the detector's order, each with its box, score and face mesh. Throws FormatError for
    // bytes that do not decode.
    virtual std::vector<PlatformDetectedFace> detect(const QByteArray &encodedImage) = 0;
    // The detector's own embedding of one of its faces of the same image bytes.
    virtual std::vector<double> embedding(const PlatformDetectedFace &face, const QByteArray &encodedImage) = 0;
};

// Face-detection support: creates face detectors.
class FaceDetectionSupport : public NativePlugin {
public:
    static constexpr const char *kPluginName = "FaceDetectionSupportPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    // Loads the models. Throws StateError when they are not installed or do not load.
    virtual std::unique_ptr<FaceDetector> createDetector() = 0;

    // One detection with a detector of its own.
    std::vector<PlatformDetectedFace> detectFaces(const QByteArray &encodedImage)
    {
        return createDetector()->detect(encodedImage);
    }
};
