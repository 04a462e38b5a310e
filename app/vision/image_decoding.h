#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>

#include <optional>

namespace vision {

// Decodes encoded image bytes (first frame) with their EXIF orientation applied, as RGB32:
// the pixel grid in which the face detector reports its boxes and mesh. A null image when
// the bytes do not decode, with the decoder's reason in *error when given.
QImage decodeOriented(const QByteArray &encodedImage, QString *error = nullptr);

// No photo of a family archive has more pixels than this; a file that says it has is
// refused before decoding (a decode of every row would hold a worker for a minute).
inline constexpr qint64 kMaximumDecodePixels = qint64(400) * 1000 * 1000;

// Why the image in device must not be decoded, or nothing when it may be: more pixels
// than the ceiling, or a PNG chunk that claims more bytes than the whole file (the PNG
// library would allocate that much first). Reads only headers; the device's position is
// put back.
std::optional<QString> decodeRefusal(QIODevice &device);

} // namespace vision
