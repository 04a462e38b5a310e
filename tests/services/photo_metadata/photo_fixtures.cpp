/*
 * Makes small photo files for the tests and reads their tags back. Qt draws the image, the
 * command-line ExifTool writes the metadata, and the read helpers ask the same tool for JSON.
 * Making or tagging a file stops the whole test program when it fails, while reading back gives an
 * empty value.
 */
#include "photo_fixtures.h"

#include "core/json.h"
#include "services/photo_metadata/exiftool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

namespace photo_fixtures {

QString makeImage(const QString &path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(0, 0, size / 2, size / 2, QColor(200, 180, 60));
    // Painting is ended before the image is saved, so the painter is done with it.
    painter.end();
    if (!image.save(path))
        qFatal("cannot write the image %s", qPrintable(path));
    return path;
}

void tag(const QString &path, const QStringList &arguments)
{
    QProcess process;
    // The path comes last, after the caller's arguments, so a caller can pass several commands
    // separated by "-execute" and leave out only the last file.
    process.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")}
                                                  + arguments + QStringList{path});
    // waitForFinished() also returns false when the program could not be started.
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        qFatal("exiftool failed on %s: %s", qPrintable(path), process.readAllStandardError().constData());
}

void append(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        qFatal("cannot append to %s", qPrintable(path));
    file.write(data);
}

QByteArray bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

namespace {

Json exifToolRow(const QString &path, const QString &tagArgument)
{
    QProcess process;
    process.start(QStringLiteral("exiftool"), {QStringLiteral("-j"), tagArgument, path});
    process.waitForFinished(60'000);
    const QByteArray out = process.readAllStandardOutput();
    // Parsing reports bad output as a value that is not an array instead of throwing, so a failed
    // run looks like a missing tag.
    const Json parsed = Json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    if (!parsed.is_array() || parsed.empty())
        return Json::object();
    return parsed[0];
}

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

QString exifToolValue(const QString &path, const QString &tagArgument, const char *key)
{
    const Json row = exifToolRow(path, tagArgument);
    return row.contains(key) ? text(row[key]) : QString();
}

QStringList exifToolList(const QString &path, const QString &tagArgument, const char *key)
{
    const Json row = exifToolRow(path, tagArgument);
    if (!row.contains(key))
        return {};
    // ExifTool writes a list with a single item as a plain value, not as an array.
    if (!row[key].is_array())
        return {text(row[key])};
    QStringList items;
    for (const Json &item : row[key])
        items.append(text(item));
    return items;
}

QStringList gpsArguments()
{
    return {QStringLiteral("-GPSLatitude=41 52 21.03"), QStringLiteral("-GPSLatitudeRef=N"),
            QStringLiteral("-GPSLongitude=87 37 40.21"), QStringLiteral("-GPSLongitudeRef=W")};
}

WithoutExifTool::WithoutExifTool()
{
    // One candidate is a full path and the other a bare name, so both kinds of lookup come up
    // empty.
    exiftool::setCandidatesForTesting(
        QStringList{QStringLiteral("/nonexistent/kv/exiftool"), QStringLiteral("kv-no-such-exiftool")});
}

WithoutExifTool::~WithoutExifTool()
{
    // This restores the default candidates, not a list set earlier, so it also ends any other
    // override.
    exiftool::setCandidatesForTesting(std::nullopt);
}

} // namespace photo_fixtures
