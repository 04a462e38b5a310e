#pragma once

#include <QImage>
#include <QPainter>

// A 12-megapixel photo with three faces: the sample photo's player, his head at three
// sizes on a grey-blue background.
inline QImage twelveMegapixelGroup(const QString &samplePhoto)
{
    const QImage sample = QImage(samplePhoto).convertToFormat(QImage::Format_RGB888);
    const QImage head = sample.copy(180, 0, 160, 160);
    QImage photo(4000, 3000, QImage::Format_RGB888);
    photo.fill(QColor(90, 100, 110));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(200, 900, 1100, 1100), head);
    painter.drawImage(QRect(1500, 1200, 800, 800), head);
    painter.drawImage(QRect(2600, 700, 1300, 1300), head);
    painter.end();
    return photo.convertToFormat(QImage::Format_RGB32); // as a decoded JPEG comes
}
