/*
 * Turns photos into face records and compares faces by box or by embedding. A scan reads each file
 * once, detects its faces, takes an embedding and a PNG crop of each, and hands over the photo's
 * records only when all of them succeeded. The comparison helpers are static and need no detector;
 * the cosine similarity underlies both the consensus score and the grouping. An object holds only
 * the detection plugin, and detectors are created per call.
 */
#include "services/face_recognition_service.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "platform/plugin_registry.h"
#include "vision/image_decoding.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

qint64 nowMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void deferLine(const QString &line)
{
    qWarning().noquote() << line;
}

} // namespace

FaceRecognitionService::FaceRecognitionService(std::shared_ptr<FaceDetectionSupport> detection)
    : m_detection(detection ? std::move(detection) : nativePlugins::faceDetectionSupport())
{}

QString FaceRecognitionService::thumbnailsFolder()
{
    return paths::join(StandardFolders::documents(), QStringLiteral("Quenmoor Cofra"), QStringLiteral("Faces"),
                       QStringLiteral("Thumbnails"));
}

QString FaceRecognitionService::thumbnailFileName(const QString &photoFileName, qint64 microseconds, int faceIndex)
{
    // A dot at position 0 does not count as the start of an extension. "IMG 01.v2.jpg" with 1700
    // and 3 gives "IMG_01_v2_1700_face_3.png".
    const int dot = photoFileName.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? photoFileName.left(dot) : photoFileName;
    for (QChar &c : base) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
                          || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    // The base is cleaned before it is inserted, so it holds no "%" that a later arg() could take
    // for a placeholder.
    return QStringLiteral("%1_%2_face_%3.png").arg(base).arg(microseconds).arg(faceIndex);
}

QString FaceRecognitionService::writeFaceThumbnail(int faceIndex, const QImage &image, const CofraPhoto &photo,
                                                   double left, double top, double width, double height)
{
    // Widens the box by 35% of its width on each side and 45% of its height above and below, cut
    // off at the image edges. A 200 by 200 box at (100, 100) in a 1000 by 800 image becomes 30 to
    // 370 across and 10 to 390 down.
    const double cropLeft = std::max(0.0, left - 0.35 * width);
    const double cropTop = std::max(0.0, top - 0.45 * height);
    const double cropRight = std::min(double(image.width()), left + width + 0.35 * width);
    const double cropBottom = std::min(double(image.height()), top + height + 0.45 * height);
    QImage crop(256, 256, QImage::Format_RGBA8888);
    crop.fill(Qt::transparent);
    {
        // The block ends the painter before the crop is saved below.
        QPainter painter(&crop); // default paint: no smoothing, the crop stretched to the square
        painter.drawImage(QRectF(0, 0, 256, 256), image,
                          QRectF(QPointF(cropLeft, cropTop), QPointF(cropRight, cropBottom)));
    }
    const QString folder = thumbnailsFolder();
    if (!QDir().mkpath(folder))
        throw StateError(QStringLiteral("The face thumbnails folder %1 could not be created.").arg(folder));
    const QString path = paths::join(folder,
                                     thumbnailFileName(photo.fileName.isEmpty() ? paths::fileName(photo.filePath)
                                                                                : photo.fileName,
                                                       nowMicroseconds(), faceIndex));
    // QSaveFile puts the file under its final name only on commit, so a failed write leaves no
    // partial PNG there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !crop.save(&file, "PNG") || !file.commit())
        throw StateError(
            QStringLiteral("The face thumbnail %1 could not be written: %2").arg(path, file.errorString()));
    return path;
}

void FaceRecognitionService::scanPhotosIncrementally(const QList<CofraPhoto> &photos, const PhotoFacesCallback &onPhoto,
                                                     const StopCallback &shouldStop,
                                                     const UndecodableCallback &onUndecodable)
{
    const std::unique_ptr<FaceDetector> detector = m_detection->createDetector(); // released on every way out
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (shouldStop && shouldStop())
            return;
        const CofraPhoto photo = photos[i];
        if (!QFileInfo(photo.filePath).isFile()) {
            deferLine(QStringLiteral("Face detection deferred; missing: ") + photo.filePath);
            continue;
        }
        // Declared outside the try block because the callback that receives it is called after the
        // block.
        QList<DetectedFaceRecord> faces;
        try {
            QFile file(photo.filePath);
            if (!file.open(QIODevice::ReadOnly))
                throw StateError(QStringLiteral("The file could not be read: %1").arg(file.errorString()));
            const QByteArray bytes = file.readAll();
            // The detector, each face's embedding and the thumbnails share one decode.
            vision::DecodeReuseScope reuse;
            const std::vector<PlatformDetectedFace> detected = detector->detect(bytes);
            QImage image; // decoded once, for every crop of the photo
            QSize grid;   // the photo's whole size, in which the boxes are given
            for (size_t j = 0; j < detected.size(); ++j) {
                const PlatformDetectedFace &face = detected[j];
                const std::vector<double> embedding = detector->embedding(face, bytes);
                // The size is taken from corner differences, exactly as closestFaceToRecord does
                // it, so a record and the same detection differ in size by zero.
                const double left = face.box.topLeft().x();
                const double top = face.box.topLeft().y();
                const double width = face.box.topRight().x() - left;
                const double height = face.box.bottomLeft().y() - top;
                // Decoding waits for the first face, so a photo without faces skips it here. The
                // same call fills grid, which the later faces use too.
                if (image.isNull()) {
                    QString error;
                    image = vision::decodeOriented(bytes, &error, &grid);
                    if (image.isNull())
                        throw FormatError(QStringLiteral("The image could not be decoded: %1").arg(error));
                }
                // The record keeps the box in grid units, while the crop is mapped to the decoded
                // image, whose width and height writeFaceThumbnail uses as limits.
                const QRectF crop = vision::gridToImage(grid, image.size()).mapRect(QRectF(left, top, width, height));
                DetectedFaceRecord record;
                record.photoFilePath = photo.filePath;
                // The index is also part of the thumbnail name, which keeps two crops of one photo
                // apart even within the same microsecond.
                record.faceIndex = int(j);
                record.boxLeft = left;
                record.boxTop = top;
                record.boxWidth = width;
                record.boxHeight = height;
                record.detectionScore = face.score;
                record.embedding = QList<double>(embedding.begin(), embedding.end());
                record.thumbnailPath = writeFaceThumbnail(int(j), image, photo, crop.left(), crop.top(), crop.width(),
                                                          crop.height());
                faces.append(record);
            }
        } catch (const FormatError &error) {
            // This handler has to stand before the general one, or format errors would never reach
            // onUndecodable. An exception thrown by onUndecodable is not caught by the handler
            // below and leaves the scan. Faces already collected for the photo are dropped.
            deferLine(QStringLiteral("Face detection deferred for %1: %2").arg(photo.filePath, errorText(error)));
            if (onUndecodable)
                onUndecodable(photo, QString::fromUtf8(error.what()));
            continue;
        } catch (const std::exception &error) {
            deferLine(QStringLiteral("Face detection deferred for %1: %2").arg(photo.filePath, errorText(error)));
            continue;
        }
        // Kept outside the try block so that a failing callback ends the scan instead of being
        // logged as a bad photo. A photo without faces arrives here with an empty list, which
        // tells the caller that it was scanned.
        onPhoto(photo, faces, FaceScanProgress{});
    }
}

std::vector<PlatformDetectedFace> FaceRecognitionService::detectFacesWithMesh(const QByteArray &encodedImage)
{
    // Unlike in a scan, a detection failure passes straight to the caller.
    const std::unique_ptr<FaceDetector> detector = m_detection->createDetector();
    return detector->detect(encodedImage);
}

PlatformDetectedFace FaceRecognitionService::closestFaceToRecord(const std::vector<PlatformDetectedFace> &detectedFaces,
                                                                 const DetectedFaceRecord &record)
{
    if (detectedFaces.empty())
        throw ArgumentError(QStringLiteral("detectedFaces cannot be empty"));
    // Lower is better. Against a record of 50 by 50, a box of equal size shifted by 3 and 4 scores
    // 5, while one with the same corner but 60 wide scores 5 + 0.25 * 10 = 7.5.
    const double recordX = record.boxLeft + record.boxWidth / 2;
    const double recordY = record.boxTop + record.boxHeight / 2;
    size_t best = 0;
    // NaN means that no candidate has been accepted yet. Candidates whose own distance is NaN are
    // skipped, and if all are, the first face is returned. The strict comparison below lets the
    // earlier face win a tie.
    double bestDistance = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < detectedFaces.size(); ++i) {
        const QRectF &box = detectedFaces[i].box;
        const double left = box.topLeft().x(), top = box.topLeft().y();
        const double width = box.topRight().x() - left, height = box.bottomLeft().y() - top;
        const double distance = std::hypot(left + width / 2 - recordX, top + height / 2 - recordY)
                                + 0.25 * (std::fabs(width - record.boxWidth) + std::fabs(height - record.boxHeight));
        if (std::isnan(distance))
            continue;
        if (std::isnan(bestDistance) || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return detectedFaces[best];
}

double FaceRecognitionService::cosineSimilarity(const QList<double> &a, const QList<double> &b)
{
    if (a.isEmpty() || a.size() != b.size())
        return -1;
    double dot = 0, aa = 0, bb = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    // A zero vector has no direction and would divide by zero. The -1 falls below the limits of
    // both callers here, so they treat it as no match.
    if (aa == 0 || bb == 0)
        return -1;
    return dot / (std::sqrt(aa) * std::sqrt(bb));
}

double FaceRecognitionService::consensusSimilarity(const QList<double> &probe,
                                                   const QList<DetectedFaceRecord> &references)
{
    std::vector<double> values;
    for (const DetectedFaceRecord &reference : references) {
        const double similarity = cosineSimilarity(probe, reference.embedding);
        // The test also drops NaN, which would break the ordering that the sort relies on.
        if (similarity >= 0)
            values.push_back(similarity);
    }
    std::sort(values.begin(), values.end(), std::greater<>());
    switch (values.size()) {
    case 0:
        return -1;
    case 1:
        return values[0];
    case 2:
        return 0.55 * values[0] + 0.45 * values[1];
    default:
        // The last term lowers the score when the best three lie apart: 0.9, 0.8 and 0.7 give
        // 0.815 - 0.03 = 0.785. Multiplied out, the weights are 0.25, 0.35 and 0.40, so the third
        // value counts most; three equal values give that value. Further values are ignored.
        return 0.40 * values[0] + 0.35 * values[1] + 0.25 * values[2] - 0.15 * (values[0] - values[2]);
    }
}

// One greedy pass, so the result depends on the input order. If A and B are 0.7 similar, B and C
// 0.7, but A and C only 0.5, then C starts its own group, because only A, the first face, is
// compared.
QList<QList<DetectedFaceRecord>> FaceRecognitionService::groupSimilarFaces(const QList<DetectedFaceRecord> &faces)
{
    QList<QList<DetectedFaceRecord>> groups;
    for (const DetectedFaceRecord &face : faces) {
        qsizetype bestGroup = -1;
        double bestSimilarity = 0;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            const double similarity = cosineSimilarity(groups[g].first().embedding, face.embedding);
            // The most similar group wins, and the earlier one on a tie. A face without a usable
            // embedding scores -1 everywhere and ends up alone.
            if (similarity >= 0.6 && (bestGroup < 0 || similarity > bestSimilarity)) {
                bestGroup = g;
                bestSimilarity = similarity;
            }
        }
        if (bestGroup >= 0)
            groups[bestGroup].append(face);
        else
            groups.append(QList<DetectedFaceRecord>{face});
    }
    // The stable sort keeps groups of equal size in the order in which they were started.
    std::stable_sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    return groups;
}
