#include "vision/image_decoding.h"

#include <QBuffer>
#include <QImageReader>

#include <cstring>

namespace vision {

namespace {

quint32 bigEndian32(const char *bytes)
{
    return (quint32(uchar(bytes[0])) << 24) | (quint32(uchar(bytes[1])) << 16) | (quint32(uchar(bytes[2])) << 8)
           | quint32(uchar(bytes[3]));
}

// Walks the chunk headers of a PNG file: no chunk may claim more bytes than the file has.
std::optional<QString> pngChunkRefusal(QIODevice &device)
{
    const qint64 size = device.size();
    qint64 at = 8; // after the signature
    while (at + 8 <= size) {
        if (!device.seek(at))
            return std::nullopt;
        char header[8];
        if (device.read(header, 8) != 8)
            return std::nullopt;
        const qint64 length = bigEndian32(header);
        // A file cut short (an interrupted copy) still decodes as far as it goes; a length
        // beyond the whole file is no image.
        if (length > size)
            return QStringLiteral("The PNG file is damaged: a part of it claims %1 bytes that the file does not hold.")
                .arg(length);
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> decodeRefusal(QIODevice &device)
{
    const qint64 start = device.pos();
    std::optional<QString> refusal;
    const QByteArray signature = device.peek(8);
    if (signature == QByteArray("\x89PNG\r\n\x1a\n", 8))
        refusal = pngChunkRefusal(device);
    device.seek(start);
    if (!refusal) {
        QImageReader reader(&device);
        const QSize size = reader.size();
        if (size.isValid() && qint64(size.width()) * size.height() > kMaximumDecodePixels)
            refusal = QStringLiteral("The image has %1 x %2 pixels, more than this program decodes.")
                          .arg(size.width())
                          .arg(size.height());
        device.seek(start);
    }
    return refusal;
}

QImage decodeOriented(const QByteArray &encodedImage, QString *error)
{
    QBuffer buffer;
    buffer.setData(encodedImage);
    buffer.open(QIODevice::ReadOnly);
    if (const std::optional<QString> refusal = decodeRefusal(buffer)) {
        if (error)
            *error = *refusal;
        return {};
    }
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
