/*
 * Connects cloud folders to photo sources and takes such connections away again. Each function
 * wraps its writes in one transaction, so a photo source and its connection change together or not
 * at all. Removal looks up the two rows separately and reports which of them it found.
 */
#include "catalog_edits/settings_edits.h"

#include "catalog_edits/source_edits.h"
#include "database/photo_index_store.h"

namespace catalog_edits {

qint64 connectCloudFolderAsNewSource(SqlExecutor &db, const ConnectedSourceFields &connection,
                                     const QString &sourceDisplayName, const QString &folder, const QString &sourceType)
{
    return db.transaction([&](SqlExecutor &txn) {
        // If adding the photo source throws, this connection row is rolled back with it.
        SyncStore(txn).upsertConnectedSource(connection);
        return addPhotoSource(txn, sourceDisplayName, folder, sourceType);
    });
}

void connectCloudFolderToExistingSource(SqlExecutor &db, const ConnectedSourceFields &connection)
{
    db.transaction([&](SqlExecutor &txn) { SyncStore(txn).upsertConnectedSource(connection); });
}

CloudConnectionRemoval removeCloudConnection(SqlExecutor &db, const QString &rootPath, const QString &connectionId)
{
    return db.transaction([&](SqlExecutor &txn) {
        CloudConnectionRemoval removal;
        // Case and outer spaces are ignored on both sides, so " C:/Photos" finds "c:/photos". An
        // empty path skips the search and cannot match a source without a root.
        const QString wanted = rootPath.trimmed().toLower();
        if (!wanted.isEmpty()) {
            for (const SqlRow &source : PhotoIndexStore(txn).getPhotoSources()) {
                const qint64 id = source.integer(u"id");
                if (id <= 0 || source.text(u"root_path").trimmed().toLower() != wanted)
                    continue;
                // With its registration for the sync service.
                removePhotoSource(txn, id);
                removal.photoSourceRemoved = true;
                // Only the first matching source is removed.
                break;
            }
        }
        const QString id = connectionId.trimmed();
        if (!id.isEmpty()) {
            SyncStore store(txn);
            for (const SqlRow &row : store.getConnectedSources()) {
                // Only the given id was trimmed; the stored one has to match it exactly, including
                // case.
                if (row.text(u"source_id") != id)
                    continue;
                store.removeConnectedSource(id);
                removal.connectionRemoved = true;
                break;
            }
        }
        return removal;
    });
}

} // namespace catalog_edits
