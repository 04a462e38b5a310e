#include "catalog_edits/sync_edits.h"

#include "database/sync_store.h"

namespace catalog_edits {

LocalFolderExportResult exportPendingAntiquePackages(SqlExecutor &db, const QString &syncFolder)
{
    return sync_outbox::exportPendingAntiquePackages(db, syncFolder, [&db](const QString &changeUuid) {
        markSyncChangeExported(db, changeUuid);
    });
}

void markSyncChangeExported(SqlExecutor &db, const QString &changeUuid)
{
    db.transaction([&](SqlExecutor &txn) { SyncStore(txn).markSyncChangeProcessed(changeUuid); });
}

OneDriveMappingResult mapOneDriveSources(SqlExecutor &db, const QStringList &oneDriveRoots)
{
    return db.transaction([&](SqlExecutor &txn) {
        SyncStore store(txn);
        onedrive_mapping::Mapping mapping = onedrive_mapping::map(oneDriveRoots, store.getConnectedSources());
        for (const ConnectedSourceFields &source : mapping.relabelled)
            store.upsertConnectedSource(source);
        return mapping.result;
    });
}

} // namespace catalog_edits
