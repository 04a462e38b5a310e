#pragma once

#include "platform/face_detection_support.h"
#include "vision/tflite_interpreter.h"

#include <QImage>
#include <QString>

#include <memory>

namespace vision {

// The model files of the face detector.
struct FaceModelFiles {
    QString detection; // BlazeFace: the full-range (192) or the short-range (128) model
    QString landmarks; // the 468-point face mesh
    QString embedding; // MobileFaceNet, [2,112,112,3] to [2,192]

    // The files under their installed names in a folder.
    static FaceModelFiles inFolder(const QString &folder);
    // "models" in the folder "data" beside the program.
    static QString installedFolder();
};

// The face detector on our TensorFlow Lite interpreter: BlazeFace finds the faces on the
// letterboxed photo, the face-mesh model places 468 points on a crop turned upright by
// the eyes, and MobileFaceNet embeds a 112 by 112 crop aligned by five mesh points.
class TfliteFaceDetector : public FaceDetector {
public:
    // Throws StateError "Face detection is not installed: …" when a model file is
    // missing, or the loader's error when one does not load.
    explicit TfliteFaceDetector(const FaceModelFiles &files);

    std::vector<PlatformDetectedFace> detect(const QByteArray &encodedImage) override;
    std::vector<double> embedding(const PlatformDetectedFace &face, const QByteArray &encodedImage) override;

    // The same on a decoded image (RGB32 is read as it is; other formats are converted).
    std::vector<PlatformDetectedFace> detectImage(const QImage &image, bool withMesh = true);
    std::vector<double> embeddingOfImage(const PlatformDetectedFace &face, const QImage &image);

    // Decodes encoded bytes with their EXIF orientation, as RGB32, and gives the photo's
    // whole upright size in *grid (larger than the image when a very large photo was
    // decoded reduced). Throws FormatError.
    static QImage decode(const QByteArray &encodedImage, QSize *grid = nullptr);

private:
    struct Detection {
        QRectF box;                     // image pixels
        std::vector<QPointF> keypoints; // six: eyes, nose, mouth, ears (subject's right first)
        double score = 0;
    };
    std::vector<QRect> detectionTiles(const QSize &size) const;
    void detectInTile(const QImage &image, const QRect &tile, std::vector<Detection> &candidates);
    std::vector<Detection> runDetection(const QImage &image);
    std::vector<Detection> runDetectionAtReliableScale(const QImage &image);
    std::vector<QPointF> runMesh(const QImage &image, const Detection &detection);

    std::unique_ptr<TfliteInterpreter> m_detection;
    std::unique_ptr<TfliteInterpreter> m_landmarks;
    std::unique_ptr<TfliteInterpreter> m_embedding;
    int m_detectionSize = 0;
    std::vector<QPointF> m_anchors; // anchor centres, 0..1
    double m_minScore = 0.5;
};

// The face-detection plugin: creates TfliteFaceDetectors over the model files.
class TfliteFaceDetectionSupport : public FaceDetectionSupport {
public:
    explicit TfliteFaceDetectionSupport(
        FaceModelFiles files = FaceModelFiles::inFolder(FaceModelFiles::installedFolder()));
    std::unique_ptr<FaceDetector> createDetector() override;

private:
    FaceModelFiles m_files;
};

} // namespace vision
