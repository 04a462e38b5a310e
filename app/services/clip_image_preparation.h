#pragma once

#include <QImage>
#include <QString>

#include <vector>

// The image side of the visual search's input: a photo file becomes the 3 x 224 x 224
// planes (red, green, blue, each row by row) that the image encoder takes.
//
// The photo is decoded (HEIC and HEIF through the ffmpeg program), cut to its centre
// square, resized to 224 by 224 with nearest-neighbour sampling and normalised with the
// CLIP means and deviations. Reads files and may start a process; runs on the calling
// (worker) thread and touches nothing else.
namespace clipImage {

inline constexpr int kSide = 224;
inline constexpr int kValueCount = 3 * kSide * kSide;
inline constexpr double kMean[3] = {0.48145466, 0.4578275, 0.40821073};
inline constexpr double kStd[3] = {0.26862954, 0.26130258, 0.27577711};

// The prepared values of the file. FormatError "Unsupported or damaged image: <path>" for
// a file that does not decode, "Image has invalid dimensions: <path>" for an empty image;
// the HEIC errors of decodeHeicWithFfmpeg.
std::vector<float> prepareFile(const QString &path);

// The prepared values of a decoded image.
std::vector<float> prepareImage(const QImage &image, const QString &path);

// The middle square of the image: side min(width, height), offsets rounded down.
QImage centreSquare(const QImage &image);

// The first frame of a HEIC or HEIF file as PNG bytes, from "ffmpeg" on the PATH (an
// argument list, never a shell). StateError when the program cannot be started;
// FormatError "HEIC decoding failed with FFmpeg (exit N): <stderr or No image data
// returned> (<path>)" when it fails or returns nothing.
QByteArray decodeHeicWithFfmpeg(const QString &path);

} // namespace clipImage
