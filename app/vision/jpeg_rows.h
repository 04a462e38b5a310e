#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace vision {

// Decodes a colour or grey JPEG whole with libjpeg straight into the image handed back: a
// colour photo as RGB32 (libjpeg writes the four bytes of each pixel itself, so no row is
// expanded from three bytes afterwards), a grey one as Grayscale8. The pixels are those
// Qt's reader gives for the same file; the image is as stored, before any EXIF orientation.
// Nothing when this decoder does not take the file (another kind of JPEG, such as CMYK, or
// an error the decoder cannot go past): the caller then reads it with Qt's reader, which
// gives the reason.
//
// With Rgb888 every photo, grey ones included, comes back as RGB888: the three bytes of each
// pixel as libjpeg writes them, for users that hash or feed those bytes.
enum class JpegPixels { AsQtReads, Rgb888 };
std::optional<QImage> decodeJpegDirect(const QByteArray &encodedImage, JpegPixels pixels = JpegPixels::AsQtReads);

} // namespace vision
