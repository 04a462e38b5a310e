#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// The entry point of the large-image decoder module (large_image_decoder.so beside the
// application library): decodes the encoded photo upright into *image (RGB32), or says
// why not in *error and returns false.
extern "C" {
using KvDecodeLargeImage = bool (*)(const QByteArray *encodedImage, QImage *image, QString *error);
}
inline constexpr const char *kDecodeLargeImageSymbol = "kv_decode_large_image";
inline constexpr const char *kLargeImageDecoderModule = "large_image_decoder";
