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

} // namespace catalog_edits
