#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// The entry point of the large-image decoder module (large_image_decoder.so beside the
// application library): decodes the encoded photo upright into *image (RGB32), or says
// why not in *error and returns false. A reduction of 2, 4 or 8 reads a JPEG at that
// fraction of each side (other kinds are read whole).
extern "C" {
using KvDecodeLargeImage = bool (*)(const QByteArray *encodedImage, int reduction, QImage *image, QString *error);
}
inline constexpr const char *kDecodeLargeImageSymbol = "kv_decode_large_image";
inline constexpr const char *kLargeImageDecoderModule = "large_image_decoder";
