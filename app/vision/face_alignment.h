#pragma once

#include <QImage>
#include <QPointF>

#include <array>
#include <vector>

namespace vision {

// A rotation with uniform scale followed by a translation (no reflection): it maps (x, y)
// to (a x - b y + tx, b x + a y + ty).
struct SimilarityTransform {
    double a = 1, b = 0, tx = 0, ty = 0;

    QPointF map(QPointF p) const { return {a * p.x() - b * p.y() + tx, b * p.x() + a * p.y() + ty}; }

    // The least-squares fit of source onto target (same length, at least one pair).
    // Throws StateError "Degenerate face landmarks." when the source points coincide.
    static SimilarityTransform fit(const std::vector<QPointF> &source, const std::vector<QPointF> &target);
    // Throws StateError "Transform is not invertible." for a transform of (near) zero scale.
    SimilarityTransform inverse() const;
};

// The five-point alignment template of 112 by 112 face-recognition crops: the eyes, the
// nose tip and the mouth corners, image left before image right.
const std::vector<QPointF> &alignmentTemplate112();

// The five landmarks in the template's order from a 468-point face mesh: the midpoints of
// points 33/133 and 362/263 (the eyes), point 1 (nose tip), points 61 and 291 (mouth
// corners). The mesh must hold at least 292 points.
std::vector<QPointF> fiveLandmarksFromMesh(const std::vector<QPointF> &mesh);

// The 112 by 112 RGB crop of an image through the transform from the image to the crop:
// each output pixel centre is mapped back through the inverse, sampled bilinearly, each
// channel rounded half away from zero; positions outside the image are black.
QImage warpTo112(const QImage &image, const SimilarityTransform &imageToCrop);

} // namespace vision
