#pragma once

class QImage;
class QPainter;
class QRectF;

// Paints image so that it covers area: scaled by the larger of the two ratios, centred,
// and cropped, never letterboxed. A null image paints nothing. The painter's clip and
// render hints are the caller's.
void drawImageCover(QPainter &painter, const QRectF &area, const QImage &image);
