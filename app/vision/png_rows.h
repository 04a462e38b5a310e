#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

namespace vision {

// Decodes the PNG image in device with libpng, one row at a time, averaging each block of
// source pixels into one pixel of an image of size target (never larger than the stored
// size), so that the decode holds the target image and a few rows rather than every pixel.
// An interlaced file must be read whole first: it takes the whole image as well (the
// caller refuses one that does not fit its budget). The image comes back as RGB32, or as
// premultiplied ARGB32 when the file has transparency; null with the reason in *error.
QImage decodePngRows(QIODevice &device, const QSize &target, QString *error = nullptr);

// Whether the PNG in device is stored interlaced (Adam7), read from its header; the
// device's position is put back.
bool pngIsInterlaced(QIODevice &device);

} // namespace vision
