/*
 * Lets cover_fit::shownPart pick the part of the image that suits the area's size and the focus,
 * then scales that part onto the area.
 */
#include "screens/common/image_cover.h"

#include "vision/cover_fit.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

void drawImageCover(QPainter &painter, const QRectF &area, const QImage &image, std::optional<QPointF> focus)
{
    if (image.isNull() || area.isEmpty())
        return;
    const QRectF sourceRect = cover_fit::shownPart(area.size(), image.size(), focus);
    if (!sourceRect.isEmpty())
        painter.drawImage(area, image, sourceRect);
}
