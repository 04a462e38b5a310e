#include "vision/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace vision {

QImage decodeOriented(const QByteArray &encodedImage, QString *error)
{
    QBuffer buffer;
    buffer.setData(encodedImage);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return image.convertToFormat(QImage::Format_RGB32); // JPEG's own format: no copy
}

} // namespace vision
