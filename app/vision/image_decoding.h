#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vision {

// Decodes encoded image bytes (first frame) with their EXIF orientation applied, as RGB32:
// the pixel grid in which the face detector reports its boxes and mesh. A null image when
// the bytes do not decode, with the decoder's reason in *error when given.
QImage decodeOriented(const QByteArray &encodedImage, QString *error = nullptr);

} // namespace vision
