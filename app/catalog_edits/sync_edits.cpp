/*
 * Keeps connected sources, photo sources and the sync journal in step for the sync screens. The
 * rows of a photo source and its connected source are matched by the "photo_source_<n>" id, built
 * in source_edits and taken apart again here. Functions that take user input trim it before they
 * open a transaction. The refresh hands its own executor to the registration and mapping
 * functions, so their writes belong to its transaction.
 */
#include "catalog_edits/sync_edits.h"

#include "catalog_edits/source_edits.h"
#include "core/errors.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"
#include "services/sync_service.h"

#include <QRegularExpression>

namespace catalog_edits {

LocalFolderExportResult exportPendingAntiquePackages(SqlExecutor &db, const QString &syncFolder)
{
    // The callback captures db rather than a transaction, so each change is marked on its own and
    // a later failure does not undo earlier marks.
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
        // Only the sources the mapping changed are written back; the others are not touched.
        for (const ConnectedSourceFields &source : mapping.relabelled)
            store.upsertConnectedSource(source);
        return mapping.result;
    });
}

SyncFoundationRefresh refreshSyncFoundation(SqlExecutor &db, const QStringList &oneDriveRoots)
{
    return db.transaction([&](SqlExecutor &txn) {
        SyncService sync(txn);
        SyncFoundationRefresh refresh;
        refresh.device = sync.initializeDevice();
        for (const SqlRow &source : PhotoIndexStore(txn).getPhotoSources()) {
            const qint64 id = source.integer(u"id");
            // Ids start at 1; a row without a usable id could not be named as a connected source.
            if (id < 1)
                continue;
            QString type = source.text(u"source_type").trimmed();
            // Needed because syncProviderForPhotoSource knows no blank type and the source would
            // be skipped.
            if (type.isEmpty())
                type = QStringLiteral("local_folder");
            registerPhotoSourceForSync(txn, source.text(u"display_name").trimmed(), source.text(u"root_path").trimmed(),
                                       id, type);
        }
        // Has to follow the loop: the mapping reads the connected sources from the table, so
        // sources registered a moment ago are covered too.
        refresh.mapping = mapOneDriveSources(txn, oneDriveRoots);
        sync.registerExistingPhotoRecords();
        return refresh;
    });
}

void connectSyncFolder(SqlExecutor &db, const QString &folder)
{
    const QString path = folder.trimmed();
    if (path.isEmpty())
        throw ArgumentError(QStringLiteral("A sync folder path is required."));
    SyncSourceRegistration registration;
    // The key uses the lower-cased path while rootPath keeps the given case: "D:\Sync" and
    // "d:\sync" share one id, and the row shows the spelling chosen last.
    registration.sourceId = QStringLiteral("sync_folder_") + SyncService::safeKey(path.toLower());
    registration.rootIdentifier = registration.sourceId;
    registration.displayName = QStringLiteral("Keldmark Veyra Sync Folder");
    registration.provider = SyncProviderType::localFolder;
    registration.rootPath = path;
    registration.connectionStatus = QStringLiteral("connected");
    registration.capabilitiesJson = SyncService::syncFolderCapabilitiesJson();
    db.transaction([&](SqlExecutor &txn) { SyncService(txn).registerSource(registration); });
}

void removeConnectedSource(SqlExecutor &db, const QString &sourceId)
{
    const QString id = sourceId.trimmed();
    if (id.isEmpty())
        return;
    db.transaction([&](SqlExecutor &txn) { SyncStore(txn).removeConnectedSource(id); });
}

bool addFileLocation(SqlExecutor &db, const QString &providerKey, const QString &folder)
{
    const QString path = folder.trimmed();
    if (path.isEmpty())
        throw ArgumentError(QStringLiteral("A folder is required."));
    const QString key = providerKey.trimmed();
    // The key must match exactly after trimming; anything else gets the local name. The key itself
    // is stored as the source type below.
    const QString name = key == QLatin1String("onedrive")       ? QStringLiteral("OneDrive")
                         : key == QLatin1String("icloud")       ? QStringLiteral("iCloud")
                         : key == QLatin1String("google_drive") ? QStringLiteral("Google Drive")
                                                                : QStringLiteral("Local / External Folder");
    return db.transaction([&](SqlExecutor &txn) {
        // Checked in the same transaction as the insert, so the answer still holds when the row is
        // added. With "C:\Photos" stored, "c:\photos" returns false.
        for (const SqlRow &source : PhotoIndexStore(txn).getPhotoSources())
            if (source.text(u"root_path").trimmed().compare(path, Qt::CaseInsensitive) == 0)
                return false;
        // Adds only the photo source; refreshSyncFoundation is what registers it as a connected
        // source.
        PhotoIndexStore(txn).addPhotoSource(name, path, key);
        return true;
    });
}

void removeFileLocation(SqlExecutor &db, const QString &sourceId, const QString &rootPath)
{
    static const QRegularExpression photoSourceId(QStringLiteral("^photo_source_(\\d+)$"));
    const QString id = sourceId.trimmed();
    const QString root = rootPath.trimmed();
    db.transaction([&](SqlExecutor &txn) {
        const QRegularExpressionMatch match = photoSourceId.match(id);
        // "photo_source_12" gives 12. Another kind of id gives 0, and so does a number too large
        // for 64 bits, since toLongLong returns 0 on overflow; both fall back to the root path.
        const qint64 number = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (number > 0)
            PhotoIndexStore(txn).removePhotoSource(number);
        else if (!root.isEmpty())
            PhotoIndexStore(txn).removePhotoSourceByRootPath(root);
        // Runs whichever branch was taken, so an id that names no photo source still loses its
        // connected source.
        if (!id.isEmpty())
            SyncStore(txn).removeConnectedSource(id);
    });
}

} // namespace catalog_edits
