#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small photo files made by the tests: an image written by Qt, then tagged by the real
// ExifTool, so the files carry metadata exactly as other programs write it.
namespace photo_fixtures {

// Writes a small image in the format of the path's extension (jpg, png, tif).
QString makeImage(const QString &path, int size = 16);
// Runs ExifTool with "-q -overwrite_original", the arguments and the path; fails hard when
// ExifTool does not succeed.
void tag(const QString &path, const QStringList &arguments);
// Appends raw bytes to a file (XMP packets after the image data).
void append(const QString &path, const QByteArray &bytes);
QByteArray bytes(const QString &path);
// ExifTool's JSON row for the file with the given tags ("-XMP-dc:Subject", ...).
QString exifToolValue(const QString &path, const QString &tagArgument, const char *key);
QStringList exifToolList(const QString &path, const QString &tagArgument, const char *key);

// The arguments that give a photo GPS [41, 52, 2103/100] N, [87, 37, 4021/100] W.
QStringList gpsArguments();

// Points the ExifTool locator at a program that does not exist while alive.
class WithoutExifTool {
public:
    WithoutExifTool();
    ~WithoutExifTool();
};

} // namespace photo_fixtures
