#pragma once

#include "core/job.h"
#include "models/photo_catalog_metadata.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The one writer of portable metadata after a catalog edit: each record's portable fields
// go into its file through PhotoMetadataWriter::writeBatch (one ExifTool process, a checked
// backup first) and the file is read again and compared with what was written. The catalog
// is never changed here. Blocks: call it off the UI thread, on the job shape.
namespace catalog_edits {

struct WriteBackOptions {
    // A photo whose file is missing when its turn comes is skipped, not written.
    bool skipMissingFiles = false;
    // Called after each photo, in order, with its whole outcome (worker thread).
    std::function<void(const QString &path, const PhotoMetadataWriter::BatchItemOutcome &)> onOutcome;
};

struct WriteBackOutcome {
    int attempted = 0;
    int skipped = 0; // with skipMissingFiles: missing files, not attempted
    int verified = 0;
    int problems = 0; // not written, or not read back as written
    // Each photo's outcome (the write, the read-back and what did not verify).
    QHash<QString, PhotoMetadataWriter::BatchItemOutcome> byPath;
    job::Report report; // failures with their path and message
};

// The record in the form the writer takes: an exact date as the screens store it
// ("1956.07.04") becomes the dashed form the writer writes ("1956-07-04"), and a location
// that is only coordinates stays in the catalog and is left out of the file.
PhotoCatalogMetadata writableRecord(const PhotoCatalogMetadata &record);

// Whether writing record would put anything into the file that writing stored did not: the
// keywords, description and date (the portable fields) compared as the writer writes them;
// a location alone never asks for a write. Without a stored record, what an empty record
// writes is the comparison.
bool portableWriteDiffers(const std::optional<PhotoCatalogMetadata> &stored, const PhotoCatalogMetadata &record);

// Each record goes in as writableRecord() gives it.
WriteBackOutcome writeBackPortable(const QList<PhotoCatalogMetadata> &records,
                                   job::Observer &observer = job::silentObserver(),
                                   const WriteBackOptions &options = {});

} // namespace catalog_edits
