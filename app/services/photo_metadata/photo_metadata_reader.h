#pragma once

#include "core/json.h"
#include "services/photo_metadata/photo_metadata.h"

#include <QByteArray>
#include <QList>

class ExifToolSession;

// Reads the metadata a photo file carries into one PhotoMetadata: the EXIF block (through
// libexiv2), the XMP packets found in the file's bytes, then ExifTool's JSON answer for a
// fixed list of tags, each later source filling or overriding the earlier ones field by
// field. read() never throws; what fails inside is left empty. It blocks (file reading,
// ExifTool), so call it off the UI thread.
class PhotoMetadataReader {
public:
    // Finds ExifTool for this read and runs it in a process of its own.
    static PhotoMetadata read(const QString &path);
    // Runs ExifTool in the batch's session; a null session (a batch that found no
    // ExifTool when it started) reads without it.
    static PhotoMetadata read(const QString &path, ExifToolSession *session);
    // As read(path, session), ExifTool given at most timeLimit milliseconds for the file (0:
    // its default). When it takes longer it is stopped (the session starts a new process for
    // its next command), unreadable says why, and what the file's own bytes say is returned.
    static PhotoMetadata read(const QString &path, ExifToolSession *session, int timeLimit, QString *unreadable);
    // The files in order, each read as read(path, session) reads it, with one ExifTool
    // command for all of them (each file in a command of its own when that one does not
    // answer for every file).
    static QList<PhotoMetadata> read(const QStringList &paths, ExifToolSession *session);
    // The files in order, each read as read(path, session, timeLimit, unreadable) reads it,
    // with one ExifTool command for all of them that may take timeLimit: when that command
    // fails, runs past the limit or does not answer for every file, each file is asked about
    // in a command of its own with its own limit, so a file ExifTool cannot read is the one
    // reported. unreadable gets one entry a file (empty when it was read).
    static QList<PhotoMetadata> read(const QStringList &paths, ExifToolSession *session, int timeLimit,
                                     QStringList *unreadable);

    // The ExifTool arguments of a read: "-j", "-fast", the fixed tag list, "-n", ..., the path.
    static QStringList exifToolArguments(const QString &path);
};

// The reader's parsing steps, exposed for their tests.
namespace photo_metadata_detail {

// The "<x:xmpmeta ... </x:xmpmeta>" packets of the bytes, in file order; an unclosed
// packet ends the search.
QList<QByteArray> extractXmpPackets(const QByteArray &bytes);

// A printed EXIF GPS list ("[41, 52, 2103/100]") and its reference letter to signed
// decimal degrees; nullopt when the degrees cannot be read.
std::optional<double> gpsToDecimal(const QString &printed, const QString &reference);

// The first text that is not blank, trimmed; empty when none.
QString firstNonEmpty(const QStringList &values);

// ExifTool's answer to "-j": its array of rows; nullopt when it is not a JSON array or nests
// deeper than outside text may.
std::optional<Json> exifToolAnswer(const QByteArray &standardOutput);
// What one row of ExifTool's answer sets on its own.
PhotoMetadata fromExifToolRow(const Json &row);
// What a file's own bytes say (its EXIF block and XMP packets); may throw on damaged EXIF.
PhotoMetadata fromEmbedded(const QByteArray &bytes);

} // namespace photo_metadata_detail
