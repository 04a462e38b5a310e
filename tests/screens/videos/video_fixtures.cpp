/*
 * Produces the video files the tests work on, by running the ffmpeg program found on the PATH or,
 * for an unreadable file, by writing a fixed byte pattern. Both functions create the parent
 * folders first and report failure through their return value, so callers should check it before
 * using the file.
 */
#include "video_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace video_fixtures {

bool makeClip(const QString &path, int seconds, int rotation, const QString &creationTime, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList arguments = {
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-nostdin"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc=duration=%1:size=%2x%3:rate=5").arg(seconds).arg(width).arg(height),
        QStringLiteral("-c:v"),
        QStringLiteral("mpeg4"),
        QStringLiteral("-q:v"),
        QStringLiteral("10")};
    if (!creationTime.isEmpty())
        arguments << QStringLiteral("-metadata") << QStringLiteral("creation_time=%1").arg(creationTime);
    // With rotation 90, lake.mov is first encoded as lake.mov.plain.mov. The suffix is repeated
    // because ffmpeg picks the container from it.
    const QString target = QFileInfo(path).absoluteFilePath();
    // The rotation tag survives only a copy of the stream: encode first, then remux.
    const QString encoded = rotation == 0 ? target : target + QStringLiteral(".plain.") + QFileInfo(path).suffix();
    arguments << QStringLiteral("file:") + encoded;
    const auto ffmpeg = [](const QStringList &args) {
        QProcess process;
        process.start(QStringLiteral("ffmpeg"), args);
        // waitForFinished is also false when ffmpeg could not be started or ran longer than 30
        // seconds.
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    if (!ffmpeg(arguments))
        return false;
    if (rotation != 0) {
        const bool remuxed = ffmpeg({QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                     QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y"),
                                     QStringLiteral("-i"), QStringLiteral("file:") + encoded, QStringLiteral("-c"),
                                     QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"),
                                     QStringLiteral("rotate=%1").arg(rotation), QStringLiteral("file:") + target});
        // The intermediate file goes whether or not the remux worked; left behind, it would be
        // scanned as one more video.
        QFile::remove(encoded);
        if (!remuxed)
            return false;
    }
    return QFileInfo(path).size() > 0;
}

bool makeDamaged(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray noise(4096, '\0');
    // The same bytes on every run: 7, 138, then 269 % 251 = 18.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 251);
    return file.write(noise) == noise.size();
}

} // namespace video_fixtures
