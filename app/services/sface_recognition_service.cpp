/*
 * Turns one detected face of an encoded photo into a unit-length vector that can be compared with
 * others. The face's mesh is moved onto the decoded image, five points of it give the transform to
 * an upright crop, and the crop's pixels go through the model. m_session is the state the methods
 * share: initialize() fills it, embeddingForFaceBytes() calls that itself, and after dispose() the
 * next call opens it again.
 */
#include "services/sface_recognition_service.h"

#include "core/errors.h"
#include "platform/plugin_registry.h"
#include "services/face_recognition_service.h"
#include "vision/face_alignment.h"
#include "vision/image_decoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

SFaceRecognitionService::SFaceRecognitionService(std::shared_ptr<InferenceSessions> runtime, QString modelPath)
    : m_runtime(runtime ? std::move(runtime) : nativePlugins::inferenceSessions()),
      m_modelPath(modelPath.isEmpty() ? installedModelPath() : std::move(modelPath))
{}

QString SFaceRecognitionService::installedModelPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("data/assets/models/") + QString::fromLatin1(kModelFileName));
}

bool SFaceRecognitionService::isModelInstalled() const
{
    return QFileInfo(m_modelPath).isFile();
}

void SFaceRecognitionService::initialize()
{
    if (m_session)
        return;
    // Checked before opening, so the error can name the path that is missing.
    if (!isModelInstalled())
        throw StateError(
            QStringLiteral("The face recognition model is not installed: %1 is missing.").arg(m_modelPath));
    m_session = m_runtime->openSession(m_modelPath);
}

void SFaceRecognitionService::dispose()
{
    m_session.reset();
}

double SFaceRecognitionService::cosineSimilarity(const QList<double> &a, const QList<double> &b)
{
    return FaceRecognitionService::cosineSimilarity(a, b);
}

QList<double> SFaceRecognitionService::embeddingForFaceBytes(const QByteArray &encodedImage,
                                                             const PlatformDetectedFace &face)
{
    initialize();
    // Placed after initialize(), so a missing model is reported first, and before decoding, so an
    // unusable face costs no decode. A mesh of 291 points is refused, one of 292 passes.
    if (face.mesh.size() < 292)
        throw StateError(QStringLiteral("Recognition embeddings need a face mesh, which the face detector's standard "
                                        "and full modes provide."));
    // The same pixel grid as the detector's: EXIF orientation applied.
    QSize grid;
    const QImage image = vision::decodeOriented(encodedImage, nullptr, &grid);
    if (image.isNull())
        throw StateError(QStringLiteral("Could not decode source image."));

    // The face's coordinates are in the detector's grid, which can differ in size from the decoded
    // image. They must be mapped before the fit, because the warp samples the image's own pixels.
    const PlatformDetectedFace inImage = mappedFace(face, vision::gridToImage(grid, image.size()));
    const vision::SimilarityTransform toCrop = vision::SimilarityTransform::fit(vision::fiveLandmarksFromMesh(
                                                                                    inImage.mesh),
                                                                                vision::alignmentTemplate112());
    const QImage crop = vision::warpTo112(image, toCrop);

    // Raw 0..255 values, red plane, then green, then blue.
    InferenceTensor input;
    input.shape = {1, 3, 112, 112};
    input.values.resize(3 * 112 * 112);
    // Goes from interleaved bytes to separate planes. For x = 2, y = 1 and green (c = 1), byte 7
    // of the row goes to index 12544 + 112 + 2 = 12658.
    for (int y = 0; y < 112; ++y) {
        const uchar *row = crop.constScanLine(y);
        for (int x = 0; x < 112; ++x)
            for (int c = 0; c < 3; ++c)
                input.values[size_t(c) * 112 * 112 + size_t(y) * 112 + x] = float(row[x * 3 + c]);
    }
    // The names are asked of the model, not fixed here; its first input and first output are the
    // ones used.
    const std::vector<std::string> inputs = m_session->inputNames();
    const std::vector<std::string> outputs = m_session->outputNames();
    if (inputs.empty() || outputs.empty())
        throw StateError(QStringLiteral("SFace returned no output."));
    const std::map<std::string, InferenceTensor> result = m_session->run({{inputs.front(), std::move(input)}});
    const auto output = result.find(outputs.front());
    if (output == result.end())
        throw StateError(QStringLiteral("SFace returned no output."));

    QList<double> embedding;
    embedding.reserve(qsizetype(output->second.values.size()));
    double sum = 0;
    for (float v : output->second.values) {
        embedding.append(double(v));
        sum += double(v) * double(v);
    }
    // Divides by the vector's length: (3, 4) has sum 25 and norm 5 and becomes (0.6, 0.8). A
    // vector of zeros is returned as it is, since dividing would give NaN.
    if (sum > 0) {
        const double norm = std::sqrt(sum);
        for (double &v : embedding)
            v /= norm;
    }
    return embedding;
}
