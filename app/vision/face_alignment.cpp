/*
 * Turns a face in an image into a small upright crop by way of five landmark points.
 * fiveLandmarksFromMesh() picks the points, fit() finds the transform that brings them onto
 * alignmentTemplate112(), and warpTo112() samples the image through that transform's inverse. The
 * points must be in the image's pixel coordinates and in the template's order, because fit() pairs
 * them by index.
 */
#include "vision/face_alignment.h"

#include "core/errors.h"

#include <cmath>

namespace vision {

SimilarityTransform SimilarityTransform::fit(const std::vector<QPointF> &source, const std::vector<QPointF> &target)
{
    if (source.empty() || source.size() != target.size())
        throw ArgumentError(QStringLiteral("source: the point lists must be of one non-zero length"));
    const double count = double(source.size());
    double sx = 0, sy = 0, dx = 0, dy = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        sx += source[i].x();
        sy += source[i].y();
        dx += target[i].x();
        dy += target[i].y();
    }
    sx /= count;
    sy /= count;
    dx /= count;
    dy /= count;
    double n = 0, u = 0, v = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        const double px = source[i].x() - sx, py = source[i].y() - sy;
        const double qx = target[i].x() - dx, qy = target[i].y() - dy;
        n += px * px + py * py;
        // With both sets centred on their means, n is the spread of the source, u sums the cross
        // products and v the dot products; u / n and v / n are the least-squares b and a.
        u += qy * px - qx * py;
        v += qx * px + qy * py;
    }
    // Written as a negation so that NaN coordinates are refused too.
    if (!(n > 1e-9))
        throw StateError(QStringLiteral("Degenerate face landmarks."));
    SimilarityTransform t;
    t.a = v / n;
    t.b = u / n;
    // The translation sends the source's mean exactly onto the target's mean.
    t.tx = dx - (t.a * sx - t.b * sy);
    t.ty = dy - (t.b * sx + t.a * sy);
    return t;
}

SimilarityTransform SimilarityTransform::inverse() const
{
    // The square of the scale. For a = 0, b = 2, tx = 4, ty = 0 it is 4, and the inverse has a =
    // 0, b = -0.5, tx = 0, ty = 2: (1, 0) maps to (4, 2) and back.
    const double d = a * a + b * b;
    if (!(d > 1e-12))
        throw StateError(QStringLiteral("Transform is not invertible."));
    SimilarityTransform t;
    t.a = a / d;
    t.b = -b / d;
    t.tx = -(t.a * tx - t.b * ty);
    t.ty = -(t.b * tx + t.a * ty);
    return t;
}

const std::vector<QPointF> &alignmentTemplate112()
{
    static const std::vector<QPointF> points{
        {38.2946, 51.6963}, {73.5318, 51.5014}, {56.0252, 71.7366}, {41.5493, 92.3655}, {70.7299, 92.2041}};
    return points;
}

std::vector<QPointF> fiveLandmarksFromMesh(const std::vector<QPointF> &mesh)
{
    // The highest index read below is 291.
    if (mesh.size() < 292)
        throw ArgumentError(QStringLiteral("mesh: the face mesh must hold at least 292 points"));
    auto mid = [&](size_t i, size_t j) { return (mesh[i] + mesh[j]) / 2.0; };
    return {mid(33, 133), mid(362, 263), mesh[1], mesh[61], mesh[291]};
}

QImage warpTo112(const QImage &source, const SimilarityTransform &imageToCrop)
{
    const bool direct = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
    const QImage image = direct ? source : source.convertToFormat(QImage::Format_RGB32);
    const SimilarityTransform back = imageToCrop.inverse();
    const int w = image.width(), h = image.height();
    QImage out(112, 112, QImage::Format_RGB888);
    for (int y = 0; y < 112; ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < 112; ++x) {
            // Pixel centres lie at half coordinates. Under the identity, output pixel (10, 20)
            // maps to (10.5, 20.5), and taking the half off again samples exactly pixel (10, 20).
            const QPointF p = back.map(QPointF(x + 0.5, y + 0.5));
            const double sx = p.x() - 0.5, sy = p.y() - 0.5;
            uchar *pixel = row + x * 3;
            // Also catches each position of an empty image, before the clamps below would get an
            // upper bound of -1.
            if (sx < 0 || sy < 0 || sx > w - 1 || sy > h - 1) {
                pixel[0] = pixel[1] = pixel[2] = 0;
                continue;
            }
            const int x0 = std::clamp(int(std::floor(sx)), 0, w - 1);
            const int y0 = std::clamp(int(std::floor(sy)), 0, h - 1);
            // In the last column both neighbours are the same pixel, so no read passes the row's
            // end.
            const int x1 = std::min(x0 + 1, w - 1);
            const int y1 = std::min(y0 + 1, h - 1);
            const double fx = sx - x0, fy = sy - y0;
            const QRgb *r0 = reinterpret_cast<const QRgb *>(image.constScanLine(y0));
            const QRgb *r1 = reinterpret_cast<const QRgb *>(image.constScanLine(y1));
            const int shifts[3] = {16, 8, 0}; // red, green, blue of 0xAARRGGBB
            for (int c = 0; c < 3; ++c) {
                auto at = [&](QRgb p) { return double((p >> shifts[c]) & 0xff); };
                // Blends along x in both rows, then between the rows: 100 and 200 with fx 0.25 and
                // fy 0 give 125.
                const double v = (at(r0[x0]) * (1 - fx) + at(r0[x1]) * fx) * (1 - fy)
                                 + (at(r1[x0]) * (1 - fx) + at(r1[x1]) * fx) * fy;
                pixel[c] = uchar(std::clamp(std::round(v), 0.0, 255.0)); // halves away from zero
            }
        }
    }
    return out;
}

} // namespace vision
