/*
 * Records finished cloud imports and connections in the catalog. A local import folder becomes a
 * photo source only if no stored source has that root path, while the connection itself is
 * upserted as a connected source under a fixed id. Lookup and insert share one transaction, so the
 * answer of the lookup still holds when the source is added.
 */
#include "catalog_edits/cloud_import_edits.h"

#include "catalog_edits/source_edits.h"
#include "database/photo_index_store.h"
#include "database/sync_store.h"

namespace catalog_edits {

namespace {

// Compares the paths as plain text apart from case: "D:/Pics" matches "d:/pics" but not
// "D:/Pics/".
bool hasSourceAt(SqlExecutor &db, const QString &folder)
{
    for (const SqlRow &row : PhotoIndexStore(db).getPhotoSources()) {
        if (row.text(u"root_path").compare(folder, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

void recordGoogleDriveDirectConnection(SqlExecutor &db)
{
    db.transaction([&](SqlExecutor &txn) {
        ConnectedSourceFields source;
        // The id is a constant, so connecting again addresses the same connected source.
        source.sourceId = QStringLiteral("googledrive_direct_browser");
        source.providerType = QStringLiteral("googledrive_direct");
        source.displayName = QStringLiteral("Google Drive • Direct (read-only)");
        source.connectionStatus = QStringLiteral("connected");
        source.capabilitiesJson = QStringLiteral(R"({"browse":true,"read_only":true,"delete":false})");
        SyncStore(txn).upsertConnectedSource(source);
    });
}

bool addGoogleDriveImportSource(SqlExecutor &db, const QString &folder)
{
    return db.transaction([&](SqlExecutor &txn) {
        if (hasSourceAt(txn, folder))
            return false;
        addPhotoSource(txn, QStringLiteral("Google Drive • Selected Imports"), folder, QStringLiteral("folder"));
        return true;
    });
}

bool recordGooglePhotosImport(SqlExecutor &db, const QString &folder, int importedThisRun)
{
    return db.transaction([&](SqlExecutor &txn) {
        bool added = false;
        // A run that imported nothing adds no photo source, yet the connected source below is
        // still written, with the folder as its root path.
        if (importedThisRun > 0 && !hasSourceAt(txn, folder)) {
            addPhotoSource(txn, QStringLiteral("Google Photos • Selected Imports"), folder, QStringLiteral("folder"));
            added = true;
        }
        ConnectedSourceFields source;
        source.sourceId = QStringLiteral("googlephotos_picker_import");
        source.providerType = QStringLiteral("googlephotos");
        source.displayName = QStringLiteral("Google Photos • Selected Imports");
        source.connectionStatus = QStringLiteral("connected");
        source.capabilitiesJson = QStringLiteral(R"({"picker":true,"local_import":true,"automatic_sync":false})");
        source.rootPath = folder;
        SyncStore(txn).upsertConnectedSource(source);
        return added;
    });
}

} // namespace catalog_edits
