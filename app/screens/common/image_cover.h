#pragma once

#include <QPointF>

#include <optional>

class QImage;
class QPainter;
class QRectF;

// Paints image so that it covers area: scaled by the larger of the two ratios and cropped,
// never letterboxed; centred, or with the focal point (fractions of the image, such as a
// confirmed face's centre) brought to the middle as far as the image's edges allow. A null
// image paints nothing. The painter's clip and render hints are the caller's.
void drawImageCover(QPainter &painter, const QRectF &area, const QImage &image,
                    std::optional<QPointF> focus = std::nullopt);
