#include "vision/tflite_face_detector.h"

#include "core/errors.h"
#include "vision/face_alignment.h"
#include "vision/image_decoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vision {

FaceModelFiles FaceModelFiles::inFolder(const QString &folder)
{
    const QDir dir(folder);
    return {dir.filePath(QStringLiteral("face_detection_full_range.tflite")),
            dir.filePath(QStringLiteral("face_landmark.tflite")), dir.filePath(QStringLiteral("MobileFaceNet.tflite"))};
}

QString FaceModelFiles::installedFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/models"));
}

namespace {

constexpr int kMeshSize = 192;
constexpr int kEmbeddingSize = 112;

std::unique_ptr<TfliteInterpreter> loadModel(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw StateError(QStringLiteral("Face detection is not installed: the model file %1 is missing.").arg(path));
    return TfliteInterpreter::fromFile(path);
}

// BlazeFace's anchors: per stride, a grid of cells with `perCell` anchors at each centre.
std::vector<QPointF> anchorsFor(int inputSize)
{
    std::vector<std::pair<int, int>> layers; // stride, anchors per cell
    if (inputSize == 128)
        layers = {{8, 2}, {16, 6}};
    else
        layers = {{4, 1}};
    std::vector<QPointF> anchors;
    for (const auto &[stride, perCell] : layers) {
        const int cells = inputSize / stride;
        for (int y = 0; y < cells; ++y)
            for (int x = 0; x < cells; ++x)
                for (int k = 0; k < perCell; ++k)
                    anchors.emplace_back((x + 0.5) / cells, (y + 0.5) / cells);
    }
    return anchors;
}

double sigmoid(double v)
{
    return 1.0 / (1.0 + std::exp(-std::clamp(v, -100.0, 100.0)));
}

double overlap(const QRectF &a, const QRectF &b)
{
    const QRectF i = a.intersected(b);
    const double inter = i.isValid() ? i.width() * i.height() : 0.0;
    const double uni = a.width() * a.height() + b.width() * b.height() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

// Samples a square of the image, turned by `angle` about its centre, into an
// outSize x outSize float RGB tensor scaled to lo..hi. A large square is first reduced
// smoothly so that the sampling does not skip pixels.
void sampleSquare(const QImage &image, QPointF centre, double side, double angle, int outSize, float lo, float hi,
                  float *dst)
{
    QImage source = image;
    double scale = 1.0;
    QPointF origin(0, 0);
    if (side > outSize * 2.0) {
        const double reach = side * 0.75; // half the diagonal, and a margin
        const QRect region = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach)
                                 .toAlignedRect()
                                 .intersected(image.rect());
        if (!region.isEmpty()) {
            scale = double(outSize) / side;
            source = image.copy(region).scaled(std::max(1, int(std::lround(region.width() * scale))),
                                               std::max(1, int(std::lround(region.height() * scale))),
                                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            origin = region.topLeft();
            scale = double(source.width()) / region.width();
        }
    }
    if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32)
        source = source.convertToFormat(QImage::Format_RGB32);
    const double c = std::cos(angle), s = std::sin(angle);
    const int w = source.width(), h = source.height();
    const float range = (hi - lo) / 255.0f;
    for (int v = 0; v < outSize; ++v) {
        for (int u = 0; u < outSize; ++u) {
            const double rx = ((u + 0.5) / outSize - 0.5) * side;
            const double ry = ((v + 0.5) / outSize - 0.5) * side;
            const double ix = centre.x() + rx * c - ry * s;
            const double iy = centre.y() + rx * s + ry * c;
            const double sx = (ix - origin.x()) * scale - 0.5;
            const double sy = (iy - origin.y()) * scale - 0.5;
            float *out = dst + (size_t(v) * outSize + u) * 3;
            if (sx < -0.5 || sy < -0.5 || sx > w - 0.5 || sy > h - 0.5) {
                out[0] = out[1] = out[2] = lo;
                continue;
            }
            const int x0 = std::clamp(int(std::floor(sx)), 0, w - 1), y0 = std::clamp(int(std::floor(sy)), 0, h - 1);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double fx = std::clamp(sx - x0, 0.0, 1.0), fy = std::clamp(sy - y0, 0.0, 1.0);
            const QRgb *r0 = reinterpret_cast<const QRgb *>(source.constScanLine(y0));
            const QRgb *r1 = reinterpret_cast<const QRgb *>(source.constScanLine(y1));
            const int shifts[3] = {16, 8, 0}; // red, green, blue of 0xAARRGGBB
            for (int k = 0; k < 3; ++k) {
                auto channel = [&](QRgb p) { return double((p >> shifts[k]) & 0xff); };
                const double value = (channel(r0[x0]) * (1 - fx) + channel(r0[x1]) * fx) * (1 - fy)
                                     + (channel(r1[x0]) * (1 - fx) + channel(r1[x1]) * fx) * fy;
                out[k] = lo + float(value) * range;
            }
        }
    }
}

} // namespace

TfliteFaceDetector::TfliteFaceDetector(const FaceModelFiles &files)
    : m_detection(loadModel(files.detection)), m_landmarks(loadModel(files.landmarks)),
      m_embedding(loadModel(files.embedding))
{
    const std::vector<int> shape = m_detection->inputShape(0);
    if (shape.size() != 4 || shape[1] != shape[2] || (shape[1] != 128 && shape[1] != 192) || shape[3] != 3
        || m_detection->outputCount() < 2)
        throw StateError(
            QStringLiteral("The face detection model %1 is not a BlazeFace detector.").arg(files.detection));
    m_detectionSize = shape[1];
    m_anchors = anchorsFor(m_detectionSize);
    m_minScore = m_detectionSize == 128 ? 0.5 : 0.6;
    if (m_detection->outputSize(0) != m_anchors.size() * 16 || m_detection->outputSize(1) != m_anchors.size())
        throw StateError(
            QStringLiteral("The face detection model %1 has outputs of another layout.").arg(files.detection));
    if (m_landmarks->inputShape(0) != std::vector<int>{1, kMeshSize, kMeshSize, 3}
        || m_landmarks->outputSize(0) != 468 * 3)
        throw StateError(QStringLiteral("The face mesh model %1 is not the 468-point mesh.").arg(files.landmarks));
    if (m_embedding->inputShape(0) != std::vector<int>{2, kEmbeddingSize, kEmbeddingSize, 3})
        throw StateError(QStringLiteral("The face embedding model %1 has another input.").arg(files.embedding));
}

QImage TfliteFaceDetector::decode(const QByteArray &encodedImage, QSize *grid)
{
    QString error;
    QImage image = decodeOriented(encodedImage, &error, grid);
    if (image.isNull())
        throw FormatError(QStringLiteral("The image could not be decoded: %1").arg(error));
    return image;
}

// The squares the detector looks at. The whole photo first: it finds every face larger
// than about a twelfth of the photo's longer side. Where the photo holds more than twice
// the model's input across its shorter side, one grid of overlapping squares follows for
// the smaller faces, neighbours overlapping by that twelfth, so that each face the whole
// photo leaves to them lies whole in one square. Two rows of squares where each still
// holds twice the model's input and the overlap is at most a third of it, one row of
// squares of the shorter side otherwise; as few columns as cover the photo. (Each square
// costs a run of the model: a 12-megapixel photo of 4:3 takes the whole and six squares.)
std::vector<QRect> TfliteFaceDetector::detectionTiles(const QSize &size) const
{
    std::vector<QRect> tiles{QRect(QPoint(0, 0), size)};
    const bool wide = size.width() >= size.height();
    const int longer = wide ? size.width() : size.height();
    const int shorter = wide ? size.height() : size.width();
    if (shorter < m_detectionSize * 2)
        return tiles;
    const int leftOver = (longer + 11) / 12;
    const int halves = (shorter + leftOver + 1) / 2;
    const bool twoRows = halves >= m_detectionSize * 2 && leftOver * 3 <= halves;
    const int side = twoRows ? halves : shorter;
    if (!twoRows && side >= longer)
        return tiles; // the one square would be the whole photo again
    // A long panorama leaves larger faces to its squares than they can share: a quarter.
    const int overlap = twoRows ? leftOver : std::min(leftOver, side / 4);
    const int columns = (longer - overlap + side - overlap - 1) / (side - overlap);
    const int rows = twoRows ? 2 : 1;
    // Starts spread evenly from the first edge to the last.
    auto start = [&](int index, int count, int length) {
        return count > 1 ? int(int64_t(length - side) * index / (count - 1)) : 0;
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int along = start(c, columns, longer), across = start(r, rows, shorter);
            tiles.push_back(wide ? QRect(along, across, side, side) : QRect(across, along, side, side));
        }
    return tiles;
}

void TfliteFaceDetector::detectInTile(const QImage &image, const QRect &tile, std::vector<Detection> &candidates)
{
    const int size = m_detectionSize;
    // Letterbox: the tile scaled into the square, centred, the rest black.
    const double scale = std::min(double(size) / tile.width(), double(size) / tile.height());
    const int sw = std::clamp(int(std::lround(tile.width() * scale)), 1, size);
    const int sh = std::clamp(int(std::lround(tile.height() * scale)), 1, size);
    const int ox = (size - sw) / 2, oy = (size - sh) / 2;
    const QImage region = tile == image.rect() ? image : image.copy(tile);
    const QImage scaled = region.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    float *input = m_detection->input(0);
    std::fill(input, input + size_t(size) * size * 3, -1.0f);
    for (int y = 0; y < sh; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
        float *dst = input + (size_t(y + oy) * size + ox) * 3;
        for (int x = 0; x < sw; ++x) {
            dst[x * 3] = qRed(row[x]) / 127.5f - 1.0f;
            dst[x * 3 + 1] = qGreen(row[x]) / 127.5f - 1.0f;
            dst[x * 3 + 2] = qBlue(row[x]) / 127.5f - 1.0f;
        }
    }
    m_detection->invoke();
    const float *boxes = m_detection->output(0);
    const float *scores = m_detection->output(1);

    // Square tensor coordinates back to image pixels.
    auto toImage = [&](double tx, double ty) {
        return QPointF(tile.x() + (tx * size - ox) / scale, tile.y() + (ty * size - oy) / scale);
    };
    // A face cut by a tile's inner edge is left to the tile that holds it whole.
    const double margin = 2.0 / scale;
    const QRectF inner = QRectF(tile).adjusted(tile.left() > 0 ? margin : -1e9, tile.top() > 0 ? margin : -1e9,
                                               tile.right() + 1 < image.width() ? -margin : 1e9,
                                               tile.bottom() + 1 < image.height() ? -margin : 1e9);
    for (size_t i = 0; i < m_anchors.size(); ++i) {
        const double score = sigmoid(scores[i]);
        if (score < m_minScore)
            continue;
        const float *r = boxes + i * 16;
        const QPointF anchor = m_anchors[i];
        const double cx = r[0] / size + anchor.x(), cy = r[1] / size + anchor.y();
        const double w = r[2] / size, h = r[3] / size;
        if (!(w > 0 && h > 0))
            continue;
        Detection d;
        d.score = score;
        d.box = QRectF(toImage(cx - w / 2, cy - h / 2), toImage(cx + w / 2, cy + h / 2));
        if (!inner.contains(d.box))
            continue;
        for (int k = 0; k < 6; ++k)
            d.keypoints.push_back(toImage(r[4 + 2 * k] / size + anchor.x(), r[5 + 2 * k] / size + anchor.y()));
        candidates.push_back(std::move(d));
    }
}

std::vector<TfliteFaceDetector::Detection> TfliteFaceDetector::runDetection(const QImage &image)
{
    // The squares are cut from one reduced copy of the photo, whose smallest squares
    // still hold twice the model's input, so a large photo is reduced only once.
    const std::vector<QRect> tiles = detectionTiles(image.size());
    int smallest = std::max(image.width(), image.height());
    for (const QRect &tile : tiles)
        smallest = std::min(smallest, tile.width());
    const double reduction = std::min(1.0, 2.0 * m_detectionSize / smallest);
    const QImage reduced = reduction < 1.0 ? image.scaled(std::max(1, int(std::lround(image.width() * reduction))),
                                                          std::max(1, int(std::lround(image.height() * reduction))),
                                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                           : image;
    const double fx = double(reduced.width()) / image.width(), fy = double(reduced.height()) / image.height();
    std::vector<Detection> candidates;
    for (const QRect &tile : tiles) {
        const QRect scaledTile = QRect(int(std::lround(tile.x() * fx)), int(std::lround(tile.y() * fy)),
                                       std::max(1, int(std::lround(tile.width() * fx))),
                                       std::max(1, int(std::lround(tile.height() * fy))))
                                     .intersected(reduced.rect());
        const size_t first = candidates.size();
        detectInTile(reduced, scaledTile, candidates);
        for (size_t i = first; i < candidates.size(); ++i) {
            Detection &d = candidates[i];
            d.box = QRectF(d.box.left() / fx, d.box.top() / fy, d.box.width() / fx, d.box.height() / fy);
            for (QPointF &p : d.keypoints)
                p = QPointF(p.x() / fx, p.y() / fy);
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Detection &a, const Detection &b) { return a.score > b.score; });

    // Weighted non-maximum suppression: each kept face averages the boxes and key points
    // of the candidates that overlap it, weighted by their scores.
    std::vector<Detection> faces;
    std::vector<bool> used(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (used[i])
            continue;
        Detection merged = candidates[i];
        double total = 0, left = 0, top = 0, right = 0, bottom = 0;
        std::vector<QPointF> points(6, QPointF(0, 0));
        for (size_t j = i; j < candidates.size(); ++j) {
            if (used[j] || overlap(candidates[i].box, candidates[j].box) <= 0.3)
                continue;
            used[j] = true;
            const double weight = candidates[j].score;
            total += weight;
            left += candidates[j].box.left() * weight;
            top += candidates[j].box.top() * weight;
            right += candidates[j].box.right() * weight;
            bottom += candidates[j].box.bottom() * weight;
            for (int k = 0; k < 6; ++k)
                points[size_t(k)] += candidates[j].keypoints[size_t(k)] * weight;
        }
        merged.box = QRectF(QPointF(left / total, top / total), QPointF(right / total, bottom / total));
        for (QPointF &p : points)
            p /= total;
        merged.keypoints = points;
        faces.push_back(std::move(merged));
    }
    return faces;
}

std::vector<QPointF> TfliteFaceDetector::runMesh(const QImage &image, const Detection &detection)
{
    // The crop: 1.5 times the longer side of the box, about its centre, turned so that
    // the eyes lie level.
    const QPointF rightEye = detection.keypoints[0], leftEye = detection.keypoints[1];
    const double angle = std::atan2(leftEye.y() - rightEye.y(), leftEye.x() - rightEye.x());
    const QPointF centre = detection.box.center();
    const double side = std::max(detection.box.width(), detection.box.height()) * 1.5;
    sampleSquare(image, centre, side, angle, kMeshSize, 0.0f, 1.0f, m_landmarks->input(0));
    m_landmarks->invoke();
    if (m_landmarks->outputCount() > 1 && m_landmarks->outputSize(1) == 1 && sigmoid(m_landmarks->output(1)[0]) < 0.5)
        return {}; // the mesh model sees no face there
    const float *points = m_landmarks->output(0);
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<QPointF> mesh;
    mesh.reserve(468);
    for (int i = 0; i < 468; ++i) {
        const double rx = (points[i * 3] / kMeshSize - 0.5) * side;
        const double ry = (points[i * 3 + 1] / kMeshSize - 0.5) * side;
        mesh.emplace_back(centre.x() + rx * c - ry * s, centre.y() + rx * s + ry * c);
    }
    return mesh;
}

// The squares find faces down to about a twelfth of their side, and a photo whose shorter
// side holds less than twice the model's input gets no squares at all: the faces of a
// small group photo would go unseen. Such a photo is looked at enlarged until its shorter
// side holds that much, and what is found there is mapped back to the
// photo's own pixels; the mesh is then read from the photo itself.
std::vector<TfliteFaceDetector::Detection> TfliteFaceDetector::runDetectionAtReliableScale(const QImage &image)
{
    const int shorter = std::min(image.width(), image.height());
    const int wanted = m_detectionSize * 2;
    if (shorter <= 0 || shorter >= wanted)
        return runDetection(image);
    const double factor = double(wanted) / shorter;
    const QImage enlarged = image.scaled(int(std::lround(image.width() * factor)),
                                         int(std::lround(image.height() * factor)), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    std::vector<Detection> detections = runDetection(enlarged);
    const double scaleX = double(image.width()) / enlarged.width();
    const double scaleY = double(image.height()) / enlarged.height();
    for (Detection &detection : detections) {
        detection.box = QRectF(detection.box.x() * scaleX, detection.box.y() * scaleY, detection.box.width() * scaleX,
                               detection.box.height() * scaleY);
        for (QPointF &point : detection.keypoints)
            point = QPointF(point.x() * scaleX, point.y() * scaleY);
    }
    return detections;
}

std::vector<PlatformDetectedFace> TfliteFaceDetector::detectImage(const QImage &source, bool withMesh)
{
    const bool direct = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
    const QImage image = direct ? source : source.convertToFormat(QImage::Format_RGB32);
    std::vector<PlatformDetectedFace> faces;
    for (const Detection &detection : runDetectionAtReliableScale(image)) {
        PlatformDetectedFace face;
        face.box = detection.box;
        face.score = detection.score;
        if (withMesh) {
            face.mesh = runMesh(image, detection);
            if (face.mesh.empty())
                continue;
        }
        faces.push_back(std::move(face));
    }
    return faces;
}

std::vector<PlatformDetectedFace> TfliteFaceDetector::detect(const QByteArray &encodedImage)
{
    // Found in the decoded image, reported in the photo's whole grid.
    QSize grid;
    const QImage image = decode(encodedImage, &grid);
    std::vector<PlatformDetectedFace> faces = detectImage(image);
    const QTransform toGrid = gridToImage(grid, image.size()).inverted();
    for (PlatformDetectedFace &face : faces)
        face = mappedFace(std::move(face), toGrid);
    return faces;
}

std::vector<double> TfliteFaceDetector::embeddingOfImage(const PlatformDetectedFace &face, const QImage &image)
{
    if (face.mesh.size() < 292)
        throw StateError(QStringLiteral("The face has no face mesh to align its embedding by."));
    const SimilarityTransform toCrop = SimilarityTransform::fit(fiveLandmarksFromMesh(face.mesh),
                                                                alignmentTemplate112());
    const QImage crop = warpTo112(image, toCrop);
    // The crop and its mirror image fill the model's two slots; the embedding is their sum.
    float *input = m_embedding->input(0);
    const size_t plane = size_t(kEmbeddingSize) * kEmbeddingSize * 3;
    for (int y = 0; y < kEmbeddingSize; ++y) {
        const uchar *row = crop.constScanLine(y);
        for (int x = 0; x < kEmbeddingSize; ++x)
            for (int k = 0; k < 3; ++k) {
                const float v = (row[x * 3 + k] - 127.5f) / 128.0f;
                input[(size_t(y) * kEmbeddingSize + x) * 3 + k] = v;
                input[plane + (size_t(y) * kEmbeddingSize + (kEmbeddingSize - 1 - x)) * 3 + k] = v;
            }
    }
    m_embedding->invoke();
    const float *out = m_embedding->output(0);
    const size_t length = m_embedding->outputSize(0) / 2;
    std::vector<double> embedding(length);
    double sum = 0;
    for (size_t i = 0; i < length; ++i) {
        embedding[i] = double(out[i]) + double(out[length + i]);
        sum += embedding[i] * embedding[i];
    }
    if (sum > 0)
        for (double &v : embedding)
            v /= std::sqrt(sum);
    return embedding;
}

std::vector<double> TfliteFaceDetector::embedding(const PlatformDetectedFace &face, const QByteArray &encodedImage)
{
    QSize grid;
    const QImage image = decode(encodedImage, &grid);
    return embeddingOfImage(mappedFace(face, gridToImage(grid, image.size())), image);
}

TfliteFaceDetectionSupport::TfliteFaceDetectionSupport(FaceModelFiles files) : m_files(std::move(files)) {}

std::unique_ptr<FaceDetector> TfliteFaceDetectionSupport::createDetector()
{
    return std::make_unique<TfliteFaceDetector>(m_files);
}

} // namespace vision
