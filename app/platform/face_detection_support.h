#pragma once

#include "platform/native_plugin.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <vector>

// One face found by the face detector's platform side.
struct PlatformDetectedFace {
    QRectF box;                  // in the image's pixels
    double score = 0.0;          // detection confidence 0..1
    std::vector<QPointF> mesh;   // the 468-point face mesh, empty when not computed
    std::vector<QPointF> irises; // iris landmarks, empty when not computed
};

// Face-detection support: detects faces in encoded image bytes. Blocks; call it off the
// UI thread.
class FaceDetectionSupport : public NativePlugin {
public:
    static constexpr const char *kPluginName = "FaceDetectionSupportPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual std::vector<PlatformDetectedFace> detectFaces(const QByteArray &encodedImage) = 0;
};
