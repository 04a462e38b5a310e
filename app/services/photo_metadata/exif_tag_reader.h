#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The EXIF block of a photo file as a list of printed tags.
//
// Each tag is named by its directory and its tag name ("Image Make", "EXIF
// DateTimeOriginal", "GPS GPSLatitude", "Interoperability InteroperabilityIndex",
// "Thumbnail Compression") and printed the way the rest of the metadata code reads it: a
// rational as numerator/denominator (a whole one as its numerator alone), a value list in
// square brackets separated by ", " ([41, 52, 2103/100]), texts without their trailing
// NULs, a user comment as its text. Maker notes are left out. The tags come in the
// order of the file's directories. Throws std::runtime_error when the bytes are not an
// image the EXIF library knows; a file without EXIF gives an empty list.
namespace exif {

using PrintedTag = QPair<QString, QString>;

QList<PrintedTag> readPrintedTags(const QByteArray &bytes);

} // namespace exif
