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

// The edited bytes with the XMP packet, the IPTC block and the colour profile of the
// original (where the original has them and the edited format holds them): what other
// programs wrote into the photo (people, tags, description) survives a re-encoding. The
// edited bytes' own EXIF stays. An original the library cannot read carries nothing;
// throws std::runtime_error when the edited bytes cannot be read or written.
QByteArray carryOverMetadata(const QByteArray &original, const QByteArray &edited);

} // namespace exif
