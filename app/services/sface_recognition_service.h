#pragma once

#include "platform/face_detection_support.h"
#include "platform/inference_sessions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// Recognition embeddings: the SFace model's vector of one detected face, computed on ONNX
// Runtime from a 112 by 112 crop aligned by five points of the face mesh, scaled to unit
// length. The session opens on first use and stays open until dispose(). Blocks; run it
// off the UI thread, one call at a time.
class SFaceRecognitionService {
public:
    static constexpr const char *kModelFileName = "face_recognition_sface_2021dec.onnx";

    // The runtime defaults to the registered inference sessions, the model to the
    // installed one.
    explicit SFaceRecognitionService(std::shared_ptr<InferenceSessions> runtime = {}, QString modelPath = {});

    // "assets/models/face_recognition_sface_2021dec.onnx" in the folder "data" beside the program.
    static QString installedModelPath();
    bool isModelInstalled() const;

    // Opens the session unless one is open. Throws StateError when the model is not
    // installed or does not load.
    void initialize();
    // The unit-length embedding of one face of the photo's encoded bytes; the face needs
    // its mesh. Throws StateError with the reason.
    QList<double> embeddingForFaceBytes(const QByteArray &encodedImage, const PlatformDetectedFace &face);
    // Closes the session if one is open.
    void dispose();

    // -1 when the lists cannot be compared; for unit vectors, their dot product.
    static double cosineSimilarity(const QList<double> &a, const QList<double> &b);

private:
    std::shared_ptr<InferenceSessions> m_runtime;
    QString m_modelPath;
    std::unique_ptr<InferenceSession> m_session;
};
