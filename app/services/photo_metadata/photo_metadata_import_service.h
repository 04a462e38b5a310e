#pragma once

#include "core/job.h"
#include "core/sql/sql_executor.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "services/photo_metadata/photo_metadata.h"

#include <functional>
#include <optional>

// What the import did to one photo's catalog record.
struct MetadataImportProgress {
    int tagsAdded = 0;
    int peopleAdded = 0;
    bool dateSuggested = false;
    bool locationAdded = false;
    bool descriptionAdded = false;
    bool hadEmbeddedMetadata = false; // keywords, date evidence, GPS text or a description

    bool operator==(const MetadataImportProgress &other) const = default;
};

// Carries what photo files say about themselves into their catalog records without
// overwriting what the user entered: "person: <name>" keywords become people and the
// other keywords tags (added, never removed), the date taken becomes a suggested date
// when the record has none, the GPS text fills an empty location, a usable description an
// empty description, and the three date-evidence texts follow the file. The record is
// saved only when something changed. Each photo handled is marked imported at its
// modified time; a photo whose record could not be loaded or saved is reported as a
// failure, left unmarked (so the next import tries it again) and counts nothing.
class PhotoMetadataImportService {
public:
    using ProgressCallback = std::function<void(const CofraPhoto &photo, const MetadataImportProgress &progress)>;

    struct Options {
        QList<CofraPhoto> photos;
        ProgressCallback onProgress; // after each photo, in order, before the next is read
    };

    // Photos read before their records are written in one transaction (each commit syncs
    // the catalog file and holds its connection, which the intake's other writers wait for).
    static constexpr int kWriteChunk = 100;
    // The ExifTool sessions reading at once, and how far they may read ahead of the writer.
    static constexpr int kMaxExifToolSessions = 4;
    static constexpr qsizetype kReadAhead = 256;
    // A session asks ExifTool about this many consecutive photos in one command (each
    // command costs ExifTool as much as a few more files); the read-ahead holds two
    // commands of each session.
    static constexpr qsizetype kExifToolGroup = 32;
    // How long ExifTool may take over one file of the batch: a file past it (a packet that
    // nests thousands of levels deep) is reported as not readable, left unmarked, and the
    // batch goes on with a new ExifTool process. A command for a group of photos has the
    // same limit; one that runs past it asks again about each photo of the group alone.
    static constexpr int kFileTimeLimitMilliseconds = 20000;
    // Test seam: another limit for the imports that follow (0 restores the constant).
    static void setFileTimeLimitForTesting(int milliseconds);

    // Over the catalog or any executor of it (a transaction, a gate).
    explicit PhotoMetadataImportService(SqlExecutor &db) : m_db(db) {}

    // Imports the photos in order. The files are read ahead over up to four ExifTool
    // sessions at once, a group of consecutive photos a command (ExifTool is found once
    // when the import starts; without it the files are read without it), and their results applied one after another in photo order.
    // Records are written, and onProgress called, for every 100 photos (and at the end), so
    // that a large import does not wait for one commit per photo. A failure to mark a photo
    // imported, or one raised by onProgress, ends the import and propagates; a cancel takes
    // effect before the next photo is applied (what was read ahead of it is dropped).
    job::Report importPhotos(const Options &options, job::Observer &observer = job::silentObserver());

    // The record to save (nullopt when nothing changed) and the counts of one photo.
    struct Merge {
        std::optional<PhotoCatalogMetadata> save;
        MetadataImportProgress progress;
    };
    static Merge merge(const PhotoMetadata &embedded, const PhotoCatalogMetadata &stored);

    // Not blank and not only digit groups joined by "." or "," ("12345", "1,234.5").
    static bool isUsableEmbeddedDescription(const QString &text);

private:
    SqlExecutor &m_db;
};
