#pragma once

#include "core/sql/sql_executor.h"
#include "database/photo_location_assignment_store.h"
#include "models/photo_catalog_metadata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A batch edit of many photos' catalog records. Unlike the single edits it is not one
// transaction: the records are saved in chunks of PhotoMetadataStore::kBatchChunkSize, one
// transaction per chunk (each record's evidence history in its chunk), so that a long batch
// shows its progress and a failure keeps the chunks saved before it. After the last chunk
// the map placements and the confirmed locations are written in one transaction of their
// own, and only then is every photo journalled (in chunks of the same size, so that other
// work gets the catalog in between). Blocks: call it off the UI thread.
namespace catalog_edits {

// Where the photos of a batch go on the photo map.
struct BatchPlacement {
    QString label; // the batch's location; empty: the photos lose their placements
    // The coordinates of label, nothing when they cannot be found (the batch stops there,
    // after its records were saved).
    std::function<std::optional<MapCoordinates>(const QString &label)> resolve;
    qint64 now = 0; // the batch's time (placement rows, history, batch id)
};

struct BatchPhotoEditOptions {
    // The fields the batch sets, by the labels the record columns declare for the journal;
    // every photo of the batch is journalled with all of them. A label no column declares
    // is refused before anything is written.
    QStringList journalFields;
    // With a placement, the photos are placed at its label (or lose their placements) and
    // join the confirmed locations (or leave them when the label is empty).
    std::optional<BatchPlacement> placement;
    // After each chunk has committed: the number of records saved so far (calling thread).
    std::function<void(int saved)> onProgress;
    // Takes each photo's journal entry instead of the sync journal of db. Either way a
    // photo whose entry fails is skipped and the others are journalled.
    std::function<void(const QStringList &fields, const QString &path)> journal;
    // Runs the journal step once the catalog steps are done: unset, at once, before the
    // function returns. A screen that must not wait for it hands it to a worker; the step
    // holds copies of what it needs and db itself, which must then outlive it (the catalog,
    // not a transaction). The step holds PendingJobs::catalogWrites() until it has run, so
    // quitting waits for it.
    std::function<void(std::function<void()> step)> runJournal;
};

// The record a photo of the batch gets, built from its stored record (nullptr: none).
using BatchRecordBuilder = std::function<PhotoCatalogMetadata(const QString &path, const PhotoCatalogMetadata *stored)>;

// Reads the stored records once, builds each photo's record, saves them chunk by chunk,
// then the placement, then the journal. Any failure throws and leaves the later steps
// undone: no placement, no confirmed locations and no journal after a failed chunk, no
// journal after a failed placement (StateError when the label cannot be resolved).
// Answers the records built, in the order of paths.
QList<PhotoCatalogMetadata> saveBatchPhotoEdits(SqlExecutor &db, const QStringList &paths,
                                                const BatchRecordBuilder &build,
                                                const BatchPhotoEditOptions &options = {});

} // namespace catalog_edits
