/*
 * Turns a photo file into normalised floats, one colour plane after another, taken from the
 * centred square and sampled to a fixed side. prepareFile drives the work: the bytes come from
 * disk, or as PNG from an FFmpeg child process for HEIC names, then pass a refusal check, an
 * upright decode and prepareImage. Failures are thrown, as StateError when the file cannot be
 * opened or FFmpeg cannot start and as FormatError when the picture cannot be used.
 */
#include "services/clip_image_preparation.h"

#include "core/child_process.h"
#include "core/errors.h"
#include "core/paths.h"
#include "vision/image_decoding.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

namespace clipImage {

namespace {
// A photo decodes in well under a second; a decode still running after this is stuck.
constexpr int kFfmpegTimeLimitMilliseconds = 30000;
} // namespace

// Blocks the calling thread until FFmpeg ends: up to 30 seconds for the decode, and up to 3 more
// after a kill. The PNG is returned in memory, without a temporary file.
QByteArray decodeHeicWithFfmpeg(const QString &path)
{
    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    // A photo file is read as what its name says and from the disk alone: a text file named
    // ".heic" holding a playlist must not make FFmpeg open network connections.
    process.setArguments({QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-nostdin"), QStringLiteral("-protocol_whitelist"),
                          QStringLiteral("file,pipe"), QStringLiteral("-f"), QStringLiteral("mov"),
                          QStringLiteral("-i"), QStringLiteral("file:") + path, QStringLiteral("-frames:v"),
                          QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("image2pipe"),
                          QStringLiteral("-vcodec"), QStringLiteral("png"), QStringLiteral("-")});
    process.setStandardInputFile(QProcess::nullDevice());
    child_process::endWithParent(process);
    process.start();
    if (!process.waitForStarted(-1))
        throw StateError(QStringLiteral("HEIC requires FFmpeg with HEIC support installed on Windows "
                                        "and available on PATH. ")
                         + process.errorString());
    if (!process.waitForFinished(kFfmpegTimeLimitMilliseconds)) {
        process.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        process.waitForFinished(3000);
        throw FormatError(QStringLiteral("HEIC decoding failed with FFmpeg: no answer within %1 seconds (%2)")
                              .arg(kFfmpegTimeLimitMilliseconds / 1000)
                              .arg(path));
    }
    const QByteArray output = process.readAllStandardOutput();
    // The exit code means nothing after a crash, so -1 stands in and leads to the error path.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // A zero exit without output is a failure too, reported with FFmpeg's error text or the
    // fallback below.
    if (code == 0 && !output.isEmpty())
        return output;
    QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (error.isEmpty())
        error = QStringLiteral("No image data returned");
    throw FormatError(QStringLiteral("HEIC decoding failed with FFmpeg (exit %1): %2 (%3)").arg(code).arg(error, path));
}

// For 401 x 300 the side is 300, left is 101 / 2 = 50 and top is 0; the odd column is cut from the
// right.
QImage centreSquare(const QImage &image)
{
    const int side = std::min(image.width(), image.height());
    const int left = (image.width() - side) / 2;
    const int top = (image.height() - side) / 2;
    return image.copy(left, top, side, side);
}

std::vector<float> prepareImage(const QImage &decoded, const QString &path)
{
    if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0)
        throw FormatError(QStringLiteral("Image has invalid dimensions: ") + path);
    // RGB888 fixes three bytes per pixel in red, green, blue order, which the offsets below rely
    // on; any alpha is dropped.
    const QImage square = centreSquare(decoded).convertToFormat(QImage::Format_RGB888);
    const int side = square.width();
    std::vector<float> values(static_cast<std::size_t>(kValueCount));
    const std::size_t plane = std::size_t(kSide) * kSide;
    for (int y = 0; y < kSide; ++y) {
        // Nearest neighbour: the source pixel whose span holds the target's start.
        const int sy = int((qint64(y) * side) / kSide);
        // Fetched by line because QImage may pad rows, so width * 3 is not a dependable stride.
        const uchar *row = square.constScanLine(sy);
        for (int x = 0; x < kSide; ++x) {
            // The 64-bit product cannot overflow, and x below kSide keeps sx below side. If the
            // square is twice kSide wide, x = 5 reads column 10; at half of kSide, x = 4 and 5
            // both read column 2.
            const int sx = int((qint64(x) * side) / kSide);
            const uchar *pixel = row + std::size_t(sx) * 3;
            const std::size_t at = std::size_t(y) * kSide + std::size_t(x);
            // Each channel fills its own plane of kSide * kSide values. A byte of 255 becomes 1.0
            // before the channel's mean is subtracted and the result divided by its deviation.
            for (int c = 0; c < 3; ++c)
                values[std::size_t(c) * plane + at] = float((pixel[c] / 255.0 - kMean[c]) / kStd[c]);
        }
    }
    return values;
}

std::vector<float> prepareFile(const QString &path)
{
    const QString extension = paths::extensionLower(path);
    QByteArray bytes;
    // The name alone decides the route, in any letter case; other extensions are read directly.
    if (extension == QLatin1String(".heic") || extension == QLatin1String(".heif")) {
        bytes = decodeHeicWithFfmpeg(path);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        bytes = file.readAll();
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Asked before the full decode, so a refused picture is not decoded. The buffer reads from
    // bytes itself, so bytes must stay unchanged while it is open.
    if (const std::optional<QString> refusal = vision::decodeRefusal(buffer))
        throw FormatError(*refusal + QStringLiteral(" (") + path + u')');
    // Upright, as the photo is shown; photos above Qt's reader limit decode as well.
    const QImage image = vision::decodeOriented(bytes);
    // Caught here so that a failed decode is reported as a damaged image rather than as invalid
    // dimensions by prepareImage.
    if (image.isNull())
        throw FormatError(QStringLiteral("Unsupported or damaged image: ") + path);
    return prepareImage(image, path);
}

} // namespace clipImage
