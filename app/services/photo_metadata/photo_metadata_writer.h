#pragma once

#include "core/job.h"
#include "models/photo_catalog_metadata.h"
#include "services/photo_metadata/photo_metadata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ExifToolSession;

// How one write of portable metadata ended: the sentence for the user and, once the
// backup copy was made, its path.
struct PhotoMetadataWriteResult {
    bool success = false;
    QString message;
    std::optional<QString> backupPath;

    bool operator==(const PhotoMetadataWriteResult &other) const = default;
};

// Writes the portable part of a catalog record into the photo file through ExifTool: the
// description, the keywords (the tags, then "Person: <name>" for each person), the
// location and, for an exact dashed date, the date taken. The XMP subject list is
// replaced by exactly the catalog's keywords; description, location and date are only
// ever set, never cleared.
//
// Before ExifTool runs, the photo is copied into "Photo Metadata Backups" (in "Keldmark
// Veyra" under Documents) and the copy is checked against the original. The original is
// never left half-written: ExifTool replaces it in one rename, and after any failed
// write the file is compared with the backup and put back from it when it changed.
// write() blocks; call it off the UI thread. Without a session each write finds
// ExifTool and starts its own process; writeBatch() keeps one process for the batch.
class PhotoMetadataWriter {
public:
    static constexpr const char *kBackupFolderName = "Photo Metadata Backups";

    // Throws only when the backup copy cannot be made; the photo is then untouched.
    static PhotoMetadataWriteResult write(const QString &path, const PhotoCatalogMetadata &record,
                                          ExifToolSession *session = nullptr);

    // ".jpg", ".jpeg", ".tif", ".tiff", ".png", ".webp".
    static const QStringList &supportedExtensions();
    // The keywords written for the record, in order; case-insensitive duplicates dropped.
    static QStringList keywords(const PhotoCatalogMetadata &record);
    // ExifTool's arguments for writing the record into the file at path (path last).
    static QStringList exifToolArguments(const QString &path, const PhotoCatalogMetadata &record);
    // The EXIF form "1956:07:04 14:05:00" of a dashed catalog date "1956-07-04 14:05", or
    // nullopt for anything else (approximate dates, decades, years, impossible dates).
    static std::optional<QString> exifDateFromExactCatalogValue(const QString &text);

    // The backup folder, and a verified copy of the photo in it (the path of the copy);
    // throws StateError when the folder or the copy cannot be made.
    static QString backupFolder();
    static QString createBackup(const QString &path);

    // ExifTool's temporary file beside each photo whose write the program did not live to
    // finish (killed mid-write) is removed; a file of that name beside any other photo stays.
    // writeBatch() does this first; start-up calls it too.
    static void removeInterruptedWriteLeftovers();

    // One photo of a batch write.
    struct BatchItem {
        QString path;
        PhotoCatalogMetadata record;
    };
    // What one photo of a batch gave.
    struct BatchItemOutcome {
        PhotoMetadataWriteResult write;
        // The write stopped before ExifTool ran (the backup copy could not be made): the
        // file is untouched and write.message holds the reason.
        bool stoppedBeforeWriting = false;
        // The file was missing when its turn came and the batch skips missing files: the
        // writer was not called.
        bool skipped = false;
        // With verification, after a successful write: the file as read again, and what
        // did not come back as written ("Backup was not confirmed" first when the write
        // named no backup; the reader's error when the file could not be read).
        std::optional<PhotoMetadata> readBack;
        QStringList failures;

        bool verified() const { return write.success && readBack && failures.isEmpty(); }
    };
    struct BatchOptions {
        QList<BatchItem> items;
        // Called after each photo, in order, with what its write gave.
        std::function<void(const QString &path, const PhotoMetadataWriteResult &result)> onWritten;
        // Read each written file again (with the same ExifTool process) and check it.
        bool verify = false;
        // A photo whose file is missing when its turn comes is skipped (counted in the
        // report's skipped) instead of being reported as a failed write.
        bool skipMissingFiles = false;
        // Called after each photo, in order, with its whole outcome (the read-back included).
        std::function<void(const QString &path, const BatchItemOutcome &outcome)> onOutcome;
    };
    // Writes each item in order with one ExifTool process (found once when the batch
    // starts). With verification and more than one photo, the written photos are read back
    // beside the writes by a second ExifTool process, the photos waiting read with one
    // command; a photo listed twice is written again only after its first write was read
    // back. Every callback and each photo's progress still come in photo order. A photo
    // that is not written, or with verification not read back as written, is reported as a
    // failure with its message; done counts the others. Cancelling stops before the next
    // photo; the photos written by then are still read back and reported.
    static job::Report writeBatch(const BatchOptions &options, job::Observer &observer = job::silentObserver());

    // What did not come back as it was written, as field names in this order:
    // "Description", "Tags / keywords", "People", "Location", "Date". People are checked as
    // their "Person: <name>" keywords, tags and people ignoring letter case, description and
    // location exactly, an exact date as the date taken to the second.
    static QStringList verificationFailures(const PhotoCatalogMetadata &written, const PhotoMetadata &readBack);

    // Test seam: called after the backup exists and just before ExifTool runs.
    static void setBeforeExifToolForTesting(std::function<void(const QString &path)> hook);
    // Test seam: called with the backup's copy in progress, before it is checked against
    // the photo.
    static void setAfterBackupCopyForTesting(std::function<void(const QString &partialPath)> hook);
};
