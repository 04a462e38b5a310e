#include "platform/qt/ffmpeg_video_thumbnails.h"

#include "core/child_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>

namespace {

// ffmpeg on the PATH, looked up once.
QString program()
{
    static const QString found = [] {
        const QString path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        return path.isEmpty() ? QStringLiteral("ffmpeg") : path;
    }();
    return found;
}

// The scale filter: no wider than maxWidth and no taller than maxHeight, never enlarged,
// even sizes so that every encoder takes the frame.
QString scaleFilter(int maxWidth, int maxHeight)
{
    if (maxWidth > 0 && maxHeight > 0)
        return QStringLiteral("scale=w='min(iw,%1)':h='min(ih,%2)':force_original_aspect_ratio=decrease")
            .arg(maxWidth)
            .arg(maxHeight);
    if (maxWidth > 0)
        return QStringLiteral("scale=w='min(iw,%1)':h=-2").arg(maxWidth);
    if (maxHeight > 0)
        return QStringLiteral("scale=w=-2:h='min(ih,%1)'").arg(maxHeight);
    return QStringLiteral("null");
}

// An input or output named as a local file, so that a name like "concat:..." or
// "-x.mp4" is never taken for a protocol or an option.
QString asFile(const QString &path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

bool runOnce(const QStringList &arguments, QDeadlineTimer deadline)
{
    QProcess process;
    process.setProgram(program());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    child_process::endWithParent(process);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    if (!process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
        process.kill();
        process.waitForFinished(3000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QString FfmpegVideoThumbnails::containerFormat(const QByteArray &head)
{
    const auto at = [&](qsizetype offset, const char *bytes, qsizetype length) {
        return head.size() >= offset + length && std::memcmp(head.constData() + offset, bytes, size_t(length)) == 0;
    };
    const auto byteAt = [&](qsizetype offset) { return offset < head.size() ? quint8(head.at(offset)) : -1; };
    // MP4, MOV, M4V, 3GP: a box list, usually opening with its file type; older QuickTime
    // files open with their movie, data or padding box.
    for (const char *box : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"})
        if (at(4, box, 4))
            return QStringLiteral("mov");
    if (at(0, "\x1A\x45\xDF\xA3", 4)) // Matroska and WebM
        return QStringLiteral("matroska");
    if (at(0, "RIFF", 4) && at(8, "AVI ", 4))
        return QStringLiteral("avi");
    if (at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16)) // WMV, ASF
        return QStringLiteral("asf");
    if (at(0, "\x00\x00\x01\xBA", 4)) // MPEG program stream (.mpg, .mpeg, .vob)
        return QStringLiteral("mpeg");
    if (at(0, "\x00\x00\x01\xB3", 4)) // an MPEG-1/2 video stream on its own
        return QStringLiteral("mpegvideo");
    // MPEG transport stream: a sync byte every 188 bytes, or every 192 with a 4-byte time
    // stamp before each packet (.mts, .m2ts).
    for (const int start : {0, 4}) {
        const int packet = start == 0 ? 188 : 192;
        if (byteAt(start) == 0x47 && byteAt(start + packet) == 0x47
            && (head.size() <= start + 2 * packet || byteAt(start + 2 * packet) == 0x47))
            return QStringLiteral("mpegts");
    }
    if (at(0, "FLV\x01", 4))
        return QStringLiteral("flv");
    if (at(0, "OggS", 4))
        return QStringLiteral("ogg");
    if (at(0, "\x06\x0E\x2B\x34\x02\x05\x01\x01", 8)) // MXF
        return QStringLiteral("mxf");
    return {};
}

QString FfmpegVideoThumbnails::containerFormatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return containerFormat(file.read(1024));
}

QStringList FfmpegVideoThumbnails::arguments(const VideoThumbnailRequest &request, qint64 milliseconds,
                                             const QString &inputFormat)
{
    const bool jpeg = request.imageFormat.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0;
    QStringList list = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-noautorotate"),
                        // A video is read from the disk alone: a playlist named like a video
                        // opens no network connection and no other protocol.
                        QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-ss"),
                        QString::number(double(milliseconds) / 1000.0, 'f', 3)};
    // The container is named rather than guessed: a guess would take a playlist for one and
    // follow the paths it lists.
    if (!inputFormat.isEmpty())
        list << QStringLiteral("-f") << inputFormat;
    list << QStringLiteral("-i") << asFile(request.videoPath)
         << QStringList{QStringLiteral("-frames:v"),
                        QStringLiteral("1"),
                        QStringLiteral("-an"),
                        QStringLiteral("-vf"),
                        scaleFilter(request.maxWidth, request.maxHeight),
                        QStringLiteral("-f"),
                        QStringLiteral("image2"),
                        QStringLiteral("-update"),
                        QStringLiteral("1"),
                        QStringLiteral("-c:v")};
    if (jpeg) {
        // ffmpeg's JPEG scale runs from 2 (best) to 31.
        const int q = qBound(2, 31 - (qBound(0, request.quality, 100) * 29) / 100, 31);
        list << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QString::number(q);
    } else {
        list << QStringLiteral("png");
    }
    list << asFile(request.outputPath);
    return list;
}

QString FfmpegVideoThumbnails::thumbnailFile(const VideoThumbnailRequest &request)
{
    if (!QFileInfo(request.videoPath).isFile() || request.outputPath.isEmpty())
        return {};
    const QString format = containerFormatOf(request.videoPath);
    if (format.isEmpty())
        return {}; // not a video container ffmpeg may open on its own (a playlist, a text, damage)
    QDeadlineTimer deadline(qMax(1, request.timeoutMilliseconds));
    const auto written = [&] {
        const QFileInfo output(request.outputPath);
        return output.isFile() && output.size() > 0;
    };
    QFile::remove(request.outputPath);
    // A video shorter than the asked time has no frame there: take its first frame.
    for (const qint64 at : {request.timeMilliseconds, qint64(0)}) {
        if (deadline.hasExpired())
            break;
        if (runOnce(arguments(request, at, format), deadline) && written())
            return request.outputPath;
        if (at == 0)
            break;
    }
    QFile::remove(request.outputPath);
    return {};
}
