/*
 * Writes the photo library's location settings and the provenance of its locations. The combined
 * functions open one transaction and pass its executor on, so that a record edit and the setting
 * that belongs to it are committed together.
 */
#include "catalog_edits/photo_location_edits.h"

#include "catalog_edits/photo_edits.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"

namespace catalog_edits {

void saveConfirmedLocations(SqlExecutor &db, const QStringList &paths,
                            const std::function<void(SqlExecutor &txn)> &edit)
{
    db.transaction([&](SqlExecutor &txn) {
        // The callback has to write through the txn it receives, or its changes fall outside this
        // transaction. If it throws, the path list is not written.
        if (edit)
            edit(txn);
        catalog_settings::kConfirmedLocationPaths.write(txn, paths);
    });
}

void saveMapPlacements(SqlExecutor &db, const QString &placements)
{
    DatabaseHelper::setSetting(db, QString::fromLatin1(kMapPlacementsSettingKey), placements);
}

void savePhotoLocationsAndPlacements(SqlExecutor &db, const QList<PhotoCatalogMetadata> &records,
                                     const std::optional<QString> &placements)
{
    db.transaction([&](SqlExecutor &txn) {
        // Throws on a blank path, in which case the placements are not written either.
        savePhotoLocations(txn, records);
        // nullopt leaves the stored placements alone, while an empty string is written over them.
        if (placements)
            saveMapPlacements(txn, *placements);
    });
}

bool captureOriginalGps(SqlExecutor &db, const QString &path, const PhotoLocationProvenanceStore::Position &position,
                        const QString &source, qint64 capturedAtMicroseconds)
{
    return db.transaction([&](SqlExecutor &txn) {
        return PhotoLocationProvenanceStore(txn).captureOriginalGps(path, position, source, capturedAtMicroseconds);
    });
}

void recordLocationHistory(SqlExecutor &db, const PhotoLocationProvenanceStore::HistoryEntry &entry,
                           qint64 changedAtMicroseconds)
{
    db.transaction(
        [&](SqlExecutor &txn) { PhotoLocationProvenanceStore(txn).recordHistory(entry, changedAtMicroseconds); });
}

} // namespace catalog_edits
