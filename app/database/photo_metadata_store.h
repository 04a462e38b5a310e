#pragma once

#include "core/sql/sql_executor.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_map.h"
#include "models/photo_catalog_metadata.h"

#include <QHash>

#include <functional>
#include <optional>

// The catalog records of photos (photo_catalog_metadata), the history of their location
// and date changes (photo_evidence_history) and which file versions had their embedded
// metadata imported (photo_metadata_import_state).
//
// The save keeps the stored date evidence and inferred date range that a new record
// leaves empty, writes everything else from the record, and appends a history row for
// every change of the location or the catalog date. Each save is atomic: its history
// rows and its record are written together or not at all.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class PhotoMetadataStore {
public:
    static constexpr int kBatchChunkSize = 250;

    explicit PhotoMetadataStore(SqlExecutor &db) : m_db(db) {}

    // The stored record of the path, or the empty record of that path.
    PhotoCatalogMetadata getPhotoCatalogMetadata(const QString &path);
    // The stored record of the path, or nothing when the photo has no record.
    std::optional<PhotoCatalogMetadata> findPhotoCatalogMetadata(const QString &path);
    // Every stored record, in the table's own order.
    QList<PhotoCatalogMetadata> getAllPhotoCatalogMetadata();
    // The same records by path, built as the rows are decoded (no list of them all first).
    PhotoCatalogMap getAllPhotoCatalogMetadataByPath();
    // The same, each record's path (the key too) sharing the string of the equal path of
    // `photos`, so that the index and the catalog map hold one copy of it.
    PhotoCatalogMap getAllPhotoCatalogMetadataByPath(const QList<CofraPhoto> &photos);
    // The same records with only the path and the people list read (every other field
    // empty): for callers that only look at who is on which photo.
    QList<PhotoCatalogMetadata> getAllPhotoPeopleLists();
    void savePhotoCatalogMetadata(const PhotoCatalogMetadata &record);
    // Replaces only the people list of the path's record (a compact JSON array); a photo
    // without a record gets one holding just its path and the list.
    void setPhotoPeopleList(const QString &path, const QStringList &people);
    // Saves the records in chunks of 250, one transaction per chunk, and reports the
    // number saved so far after each chunk has committed. A failure rolls back its own
    // chunk only: the chunks before it stay saved and no later chunk is attempted.
    void savePhotoCatalogMetadataBatch(const QList<PhotoCatalogMetadata> &records,
                                       const std::function<void(int saved)> &onProgress = {});

    // Records that the photo's embedded metadata was imported at its current version.
    void markPhotoMetadataImported(const CofraPhoto &photo);
    // The modified time each imported photo had when it was imported, by path.
    QHash<QString, qint64> getPhotoMetadataImportVersions();
    // The same for the paths given alone (those never imported are absent).
    QHash<QString, qint64> getPhotoMetadataImportVersions(const QStringList &paths);

private:
    static void saveRecord(SqlExecutor &db, const PhotoCatalogMetadata &record);
    // Appends the history rows of a change of location or date; nothing on a first save.
    static void recordCatalogEvidenceChanges(SqlExecutor &db, const QString &path, const std::optional<SqlRow> &stored,
                                             const SqlRow &row);

    SqlExecutor &m_db;
};
