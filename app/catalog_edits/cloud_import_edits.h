#pragma once

#include "core/sql/sql_executor.h"

#include <QString>

// The catalog edits of the cloud imports, each one transaction: registering an import
// folder as a photo source and recording the Google connections as connected sources.
// Blocks: call these off the UI thread.
namespace catalog_edits {

// The Drive connection: the connected source "googledrive_direct_browser" (read-only).
void recordGoogleDriveDirectConnection(SqlExecutor &db);

// After a Drive import: the folder becomes the photo source "Google Drive • Selected
// Imports" (type "folder") unless a source's root path already equals it, ignoring case.
// True when a source was added.
bool addGoogleDriveImportSource(SqlExecutor &db, const QString &folder);

// After a Google Photos import: the folder becomes the photo source "Google Photos •
// Selected Imports" when something was imported in this run and no source's root path
// equals it (ignoring case), and the connected source "googlephotos_picker_import" is
// recorded in every case. True when a source was added.
bool recordGooglePhotosImport(SqlExecutor &db, const QString &folder, int importedThisRun);

} // namespace catalog_edits
