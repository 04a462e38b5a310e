/*
 * Saves one edit across many photos in a fixed order: records, then map placement, then journal.
 * The stored records are read once at the start, and that snapshot serves both the record builder
 * and the placement, which needs the locations from before the batch. An exception in one step
 * keeps the later ones from starting, while a failing journal sink costs only the entry of its own
 * photo. The journal step may run after the function has returned, so it carries copies of its
 * data and refers only to the database.
 */
#include "catalog_edits/batch_photo_edits.h"

#include "catalog_edits/photo_record_columns.h"
#include "core/errors.h"
#include "core/pending_jobs.h"
#include "database/catalog_settings.h"
#include "database/photo_metadata_store.h"
#include "services/sync_service.h"

#include <QHash>

#include <algorithm>

namespace catalog_edits {

namespace {

// The labels in the order the columns declare them; ArgumentError for one no column declares.
QStringList declaredLabels(const QStringList &labels)
{
    for (const QString &label : labels) {
        bool declared = false;
        for (const PhotoRecordColumn &column : photoRecordColumns())
            declared = declared || label == QLatin1String(column.journalLabel);
        if (!declared)
            throw ArgumentError(QStringLiteral("journalFields: \"%1\" is not a field of a photo's record").arg(label));
    }
    QStringList ordered;
    // Walking the columns rather than the input gives declaration order and drops repeats: a label
    // passed twice is matched once, at its column.
    for (const PhotoRecordColumn &column : photoRecordColumns())
        if (const QString label = QLatin1String(column.journalLabel); labels.contains(label))
            ordered.append(label);
    return ordered;
}

void place(SqlExecutor &db, const QStringList &paths, const BatchPlacement &placement,
           const QHash<QString, PhotoCatalogMetadata> &storedByPath)
{
    std::optional<MapCoordinates> coordinates;
    if (!placement.label.isEmpty()) {
        // The label is resolved before the transaction opens, so a slow lookup does not hold one
        // open. An unset resolve counts as coordinates not found.
        coordinates = placement.resolve ? placement.resolve(placement.label) : std::nullopt;
        if (!coordinates)
            throw StateError(QStringLiteral("Location text saved, but map coordinates could not be resolved for "
                                            "\"%1\". Check internet access and try again.")
                                 .arg(placement.label));
    }
    // These are the locations from before the batch, though the new records are already saved by
    // now. A photo that had no stored record gets no entry.
    QHash<QString, QString> labelsBefore;
    for (const QString &path : paths)
        if (const auto stored = storedByPath.constFind(path); stored != storedByPath.constEnd())
            labelsBefore.insert(path, stored->location);
    // Assignments and confirmed paths change together, so a photo is not left confirmed without
    // its placement being written. An empty label passes no coordinates and takes the paths out of
    // the confirmed ones.
    db.transaction([&](SqlExecutor &txn) {
        PhotoLocationAssignmentStore(txn).saveBatchLocationMapAssignments(paths, placement.label, coordinates,
                                                                          labelsBefore, placement.now);
        catalog_settings::kConfirmedLocationPaths.update(txn, paths, !placement.label.isEmpty());
    });
}

void journal(SqlExecutor &db, const QStringList &paths, const QStringList &fields,
             const std::function<void(const QStringList &, const QString &)> &sink)
{
    if (sink) {
        for (const QString &path : paths) {
            try {
                // Each call has its own try, so an exception from one photo does not end the loop
                // for those after it.
                sink(fields, path);
            } catch (...) {
            }
        }
        return;
    }
    // A transaction per chunk, each photo in a savepoint of its own: a photo that cannot be
    // journalled leaves the others journalled.
    SyncService(db).queueLocalChanges(fields, paths, PhotoMetadataStore::kBatchChunkSize);
}

} // namespace

QList<PhotoCatalogMetadata> saveBatchPhotoEdits(SqlExecutor &db, const QStringList &paths,
                                                const BatchRecordBuilder &build, const BatchPhotoEditOptions &options)
{
    const QStringList fields = declaredLabels(options.journalFields);
    PhotoMetadataStore store(db);
    QHash<QString, PhotoCatalogMetadata> storedByPath;
    for (PhotoCatalogMetadata &record : store.getAllPhotoCatalogMetadata())
        storedByPath.insert(record.filePath, std::move(record)); // a later row of the same path wins

    QList<PhotoCatalogMetadata> records;
    records.reserve(paths.size());
    for (const QString &path : paths) {
        const auto stored = storedByPath.constFind(path);
        // The builder gets a pointer into storedByPath, valid only while this function runs, so it
        // must not be kept. A path listed twice is built both times from the same stored record,
        // not from the first result.
        records.append(build(path, stored != storedByPath.constEnd() ? &*stored : nullptr));
    }
    store.savePhotoCatalogMetadataBatch(records, options.onProgress);
    if (options.placement)
        place(db, paths, *options.placement, storedByPath);
    if (!fields.isEmpty()) {
        QStringList journalled;
        journalled.reserve(records.size());
        // The journal uses the paths of the built records, whereas the placement uses the paths
        // passed in. A builder therefore has to keep filePath equal to its path for both to mean
        // the same photo.
        for (const PhotoCatalogMetadata &record : std::as_const(records))
            journalled.append(record.filePath);
        // Quitting waits for the journal, wherever the step runs: held from here until the
        // step has run (or is dropped unrun).
        auto step = [&db, journalled, fields, sink = options.journal, hold = PendingJobs::catalogWrites()->hold()] {
            journal(db, journalled, fields, sink);
        };
        if (options.runJournal)
            options.runJournal(std::move(step));
        else
            step();
    }
    return records;
}

} // namespace catalog_edits
