/*
 * Applies a batch of recovered photo locations or undoes one, following the same path for both:
 * the photo rows are written in list order, then the settings, all on one transaction's executor.
 * The placements and undo stack therefore cannot get ahead of the rows they describe.
 */
#include "catalog_edits/location_recovery_edits.h"

#include "database/database_helper.h"

namespace catalog_edits {

namespace {

// Each text replaces the whole setting, so the caller must pass complete values, including entries
// for photos outside the batch.
void writeSettings(SqlExecutor &txn, const LocationRecoverySettings &settings)
{
    DatabaseHelper::setSetting(txn, QStringLiteral("photo_assigned_map_locations"), settings.placements);
    DatabaseHelper::setSetting(txn, QStringLiteral("photo_confirmed_location_paths"), settings.confirmedPaths);
    DatabaseHelper::setSetting(txn, QString::fromLatin1(kRecoveryUndoStackKey), settings.undoStack);
    DatabaseHelper::setSetting(txn, QString::fromLatin1(kOlderRecoverySnapshotKey), QString());
}

} // namespace

void applyLocationRecovery(SqlExecutor &db, const QList<PhotoLocationRecoveryStore::Recovered> &photos,
                           const QString &batchId, qint64 now, const LocationRecoverySettings &settings)
{
    db.transaction([&](SqlExecutor &txn) {
        PhotoLocationRecoveryStore store(txn);
        for (const PhotoLocationRecoveryStore::Recovered &photo : photos)
            store.writeRecovered(photo, batchId, now);
        writeSettings(txn, settings);
    });
}

void undoLocationRecovery(SqlExecutor &db, const QList<PhotoLocationRecoveryStore::Restored> &photos,
                          const QString &undoId, qint64 now, const LocationRecoverySettings &settings)
{
    db.transaction([&](SqlExecutor &txn) {
        PhotoLocationRecoveryStore store(txn);
        for (const PhotoLocationRecoveryStore::Restored &photo : photos)
            store.writeRestored(photo, undoId, now);
        writeSettings(txn, settings);
    });
}

} // namespace catalog_edits
