#pragma once

// Shared set-up of the photo metadata benchmarks: small JPEG files tagged by one ExifTool
// run, and one ExifTool run over many files as the baseline.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <chrono>

namespace bench_photos {

inline double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// count JPEGs of 32 x 32 pixels named IMG_0000.jpg ... in folder (made anew).
inline QStringList makeJpegs(const QString &folder, int count)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QImage image(32, 32, QImage::Format_RGB32);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        image.fill(QColor(i % 256, 90, 160));
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        image.save(path, "JPEG");
        paths.append(path);
    }
    return paths;
}

// One ExifTool process with the arguments; its standard output. Aborts when it fails.
inline QByteArray runExifTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), arguments);
    if (!process.waitForFinished(600'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("exiftool failed: %s", process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

} // namespace bench_photos
