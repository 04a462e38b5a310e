/*
 * Ties each photo source row to a connected source row through an id derived from the row number,
 * so neither table stores a link to the other. Adding writes the photo source first, because its
 * new id names the connected source. Removing rebuilds that name from the same number. Both pairs
 * of writes go through one transaction's executor.
 */
#include "catalog_edits/source_edits.h"

#include "core/json.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"

namespace catalog_edits {

std::optional<SyncProviderType> syncProviderForPhotoSource(const QString &sourceType)
{
    // " OneDrive " becomes "onedrive" and matches; an inner difference such as "one drive" does
    // not.
    const QString type = sourceType.trimmed().toLower();
    if (type == QLatin1String("local_folder"))
        return SyncProviderType::localFolder;
    if (type == QLatin1String("onedrive"))
        return SyncProviderType::oneDrive;
    if (type == QLatin1String("google_drive"))
        return SyncProviderType::googleDrive;
    if (type == QLatin1String("icloud"))
        return SyncProviderType::iCloud;
    return std::nullopt;
}

QString photoSourceSyncCapabilitiesJson()
{
    // The text follows the order of these assignments, so moving a line changes the stored JSON.
    OrderedJson capabilities = OrderedJson::object();
    capabilities["discover"] = true;
    capabilities["index"] = true;
    capabilities["upload"] = false;
    capabilities["move"] = false;
    capabilities["rename"] = false;
    capabilities["delete"] = false;
    capabilities["connection_mode"] = "windows_folder";
    return QString::fromStdString(capabilities.dump());
}

QString photoSourceSyncId(qint64 sourceId)
{
    return QStringLiteral("photo_source_%1").arg(sourceId);
}

bool registerPhotoSourceForSync(SqlExecutor &db, const QString &displayName, const QString &rootPath, qint64 sourceId,
                                const QString &sourceType)
{
    const std::optional<SyncProviderType> provider = syncProviderForPhotoSource(sourceType);
    if (!provider || sourceId <= 0)
        return false;
    const QString id = photoSourceSyncId(sourceId);
    SyncSourceRegistration registration;
    registration.sourceId = id;
    registration.provider = *provider;
    // Only the blank test trims; a name with other text is stored with the spaces it came with.
    registration.displayName = displayName.trimmed().isEmpty() ? QStringLiteral("Photo Source") : displayName;
    registration.rootPath = rootPath;
    registration.rootIdentifier = id;
    registration.connectionStatus = QStringLiteral("indexed");
    registration.capabilitiesJson = photoSourceSyncCapabilitiesJson();
    db.transaction([&](SqlExecutor &txn) { SyncService(txn).registerSource(registration); });
    return true;
}

qint64 addPhotoSource(SqlExecutor &db, const QString &displayName, const QString &rootPath, const QString &sourceType)
{
    return db.transaction([&](SqlExecutor &txn) {
        const qint64 id = PhotoIndexStore(txn).addPhotoSource(displayName, rootPath, sourceType);
        // The result is ignored on purpose: a type without a provider still gets its photo source,
        // just no connected source.
        registerPhotoSourceForSync(txn, displayName, rootPath, id, sourceType);
        return id;
    });
}

void removePhotoSource(SqlExecutor &db, qint64 sourceId)
{
    db.transaction([&](SqlExecutor &txn) {
        PhotoIndexStore(txn).removePhotoSource(sourceId);
        // Source 7 takes "photo_source_7" with it. When the removal above throws, this is not
        // reached.
        SyncStore(txn).removeConnectedSource(photoSourceSyncId(sourceId));
    });
}

} // namespace catalog_edits
