#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The cover fit of a photo into a frame: scaled by the larger of the two ratios so that it
// covers the frame, never letterboxed, the overflow cut off. Without a focal point the
// photo is centred; with one (a point of the photo as fractions of its width and height,
// 0..1) that point is brought to the frame's centre as far as the photo's edges allow, so a
// face kept as the focal point stays in the frame.
namespace cover_fit {

// Where the whole photo lies, in the frame's coordinates (its top-left corner at 0, 0): at
// least as large as the frame. An empty rectangle when either size is empty or not finite.
QRectF placement(const QSizeF &frame, const QSizeF &photo, std::optional<QPointF> focus = {});
// The part of the photo, in its own pixels, that shows in the frame.
QRectF shownPart(const QSizeF &frame, const QSizeF &photo, std::optional<QPointF> focus = {});

// The focal point that keeps a face in view: the centre of its box (fractions of the photo),
// held inside the photo. nullopt for a box that is empty or not finite.
std::optional<QPointF> faceFocus(const QRectF &faceBox);

} // namespace cover_fit
