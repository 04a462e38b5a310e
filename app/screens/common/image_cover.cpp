#include "screens/common/image_cover.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <algorithm>

void drawImageCover(QPainter &painter, const QRectF &area, const QImage &image)
{
    if (image.isNull() || area.isEmpty())
        return;
    const QSizeF source = image.size();
    const double scale = std::max(area.width() / source.width(), area.height() / source.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    const QRectF sourceRect(QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2),
                            shown);
    painter.drawImage(area, image, sourceRect);
}
