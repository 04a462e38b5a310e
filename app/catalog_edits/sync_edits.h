#pragma once

#include "core/sql/sql_executor.h"
#include "services/onedrive_source_mapping.h"
#include "services/sync_outbox.h"

#include <QString>
#include <QStringList>

// The catalog edits of the sync foundation: the export of pending antique creations into the
// sync folder's outbox and the OneDrive mapping of connected sources. Block: call these off
// the UI thread.
namespace catalog_edits {

// Writes the outbox packages of the pending antique creations (sync_outbox) and marks each
// change whose package is complete as exported: processed, in a transaction of its own
// right after its package took its final name, so it leaves the pending journal and is not
// exported again. A change whose package failed stays pending with nothing in the outbox;
// one whose marking failed keeps its whole package, and the next export finds it there and
// marks it then.
LocalFolderExportResult exportPendingAntiquePackages(SqlExecutor &db, const QString &syncFolder);

// Marks the journal entry of an exported change processed.
void markSyncChangeExported(SqlExecutor &db, const QString &changeUuid);

// Relabels the connected sources inside the OneDrive roots as provider "onedrive", status
// "mapped_local", keeping their other values (onedrive_mapping::map), in one transaction: a
// failure leaves every source as it was. The roots are the OneDrive folders of this computer
// (onedrive_mapping::environmentRoots() on Windows, the detected folders elsewhere).
OneDriveMappingResult mapOneDriveSources(SqlExecutor &db, const QStringList &oneDriveRoots);

// What the Sync & Storage page's load writes before it reads.
struct SyncFoundationRefresh {
    SqlRow device;                 // the current device row, its last-seen time refreshed
    OneDriveMappingResult mapping; // of the OneDrive mapping that followed the registrations
};

// The writing steps of the Sync & Storage page's load, in this order and in one transaction:
// the current device; every photo source of a known provider registered as the connected
// source "photo_source_<id>" (status "indexed"; a blank source type counts as
// "local_folder", other types are skipped); the OneDrive mapping over oneDriveRoots; a
// "local_only" sync record for every indexed photo that has none.
SyncFoundationRefresh refreshSyncFoundation(SqlExecutor &db, const QStringList &oneDriveRoots);

// Connects the folder (trimmed; blank raises ArgumentError) as a sync folder: the connected
// source "sync_folder_" + safe key of its lower-cased path, named "Keldmark Veyra Sync
// Folder", status "connected", with the sync folder's capabilities. Choosing the same folder
// again in any letter case replaces its row. Nothing on disk is touched.
void connectSyncFolder(SqlExecutor &db, const QString &folder);

// Forgets a connected source by its trimmed id (none: nothing happens). No file is touched.
void removeConnectedSource(SqlExecutor &db, const QString &sourceId);

// Records the folder (trimmed) as a photo source of the provider key, named "OneDrive",
// "iCloud", "Google Drive" or "Local / External Folder", unless a photo source already has
// that root path (trimmed, letters without case). True when one was added.
bool addFileLocation(SqlExecutor &db, const QString &providerKey, const QString &folder);

// Forgets a file location in one transaction: the photo source named by a source id
// "photo_source_<n>" (n above 0), else the first photo source whose root path matches
// rootPath (letters without case), then the connected source itself. Files stay.
void removeFileLocation(SqlExecutor &db, const QString &sourceId, const QString &rootPath);

} // namespace catalog_edits
