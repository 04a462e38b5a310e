#include "platform/qt/ffmpeg_video_thumbnails.h"

#include "core/child_process.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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

QStringList FfmpegVideoThumbnails::arguments(const VideoThumbnailRequest &request, qint64 milliseconds)
{
    const bool jpeg = request.imageFormat.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0;
    QStringList list = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-noautorotate"),
                        // A video is read from the disk alone: a playlist named like a video
                        // opens no network connection and no other protocol.
                        QStringLiteral("-protocol_whitelist"), QStringLiteral("file"), QStringLiteral("-ss"),
                        QString::number(double(milliseconds) / 1000.0, 'f', 3), QStringLiteral("-i"),
                        asFile(request.videoPath), QStringLiteral("-frames:v"), QStringLiteral("1"),
                        QStringLiteral("-an"), QStringLiteral("-vf"), scaleFilter(request.maxWidth, request.maxHeight),
                        QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-update"), QStringLiteral("1"),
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
        if (runOnce(arguments(request, at), deadline) && written())
            return request.outputPath;
        if (at == 0)
            break;
    }
    QFile::remove(request.outputPath);
    return {};
}
