/*
 * Computes where a photo lies when it fills a frame, and from that which part of it shows.
 * placement() does the scaling and shifting, shownPart() turns its result back into photo pixels,
 * and faceFocus() supplies a focal point for either. Nothing is stored between calls.
 */
#include "vision/cover_fit.h"

#include <algorithm>
#include <cmath>

namespace cover_fit {

namespace {

bool usable(const QSizeF &size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

double fraction(double value)
{
    // A coordinate that is not finite falls back to the middle.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
}

// The offset of a drawn length along a frame's length: the focal fraction on the frame's
// centre, no edge of the photo inside the frame.
double offset(double frame, double drawn, double focus)
{
    // With frame 100, drawn 150 and focus 0.8, 50 - 120 gives -70, held at -50. The inner min
    // keeps the bounds in order when rounding leaves drawn just under frame.
    return std::clamp(frame / 2 - focus * drawn, std::min(frame - drawn, 0.0), 0.0);
}

} // namespace

QRectF placement(const QSizeF &frame, const QSizeF &photo, std::optional<QPointF> focus)
{
    if (!usable(frame) || !usable(photo))
        return {};
    const double scale = std::max(frame.width() / photo.width(), frame.height() / photo.height());
    const QSizeF drawn(photo.width() * scale, photo.height() * scale);
    const QPointF point = focus ? QPointF(fraction(focus->x()), fraction(focus->y())) : QPointF(0.5, 0.5);
    return QRectF(QPointF(offset(frame.width(), drawn.width(), point.x()),
                          offset(frame.height(), drawn.height(), point.y())),
                  drawn);
}

QRectF shownPart(const QSizeF &frame, const QSizeF &photo, std::optional<QPointF> focus)
{
    const QRectF placed = placement(frame, photo, focus);
    if (placed.isEmpty())
        return {};
    const double scale = placed.width() / photo.width();
    return QRectF(-placed.left() / scale, -placed.top() / scale, frame.width() / scale, frame.height() / scale);
}

std::optional<QPointF> faceFocus(const QRectF &faceBox)
{
    const QPointF centre = faceBox.center();
    // The negated comparisons also reject NaN.
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()) || !(faceBox.width() > 0) || !(faceBox.height() > 0))
        return std::nullopt;
    return QPointF(fraction(centre.x()), fraction(centre.y()));
}

} // namespace cover_fit
