#pragma once

#include "core/sql/sql_executor.h"
#include "database/sync_store.h"

#include <QString>

// The settings page's catalog changes for cloud folders kept in sync on this computer,
// each one transaction: connecting a folder as a new photo source, connecting a provider
// to a photo source that already covers its folder, and removing a connection. The rows
// come made up by the settings feature (services/synced_cloud_folders.h). Blocks:
// call these off the UI thread.
namespace catalog_edits {

// A folder connected as a new photo source: the connected-source row (replacing one with
// the same id) and the photo source of the folder, whose id comes back (an existing source
// with exactly that root path is kept as it is).
qint64 connectCloudFolderAsNewSource(SqlExecutor &db, const ConnectedSourceFields &connection,
                                     const QString &sourceDisplayName, const QString &folder,
                                     const QString &sourceType);

// A provider connected to a photo source that already covers its folder: only the
// connected-source row. No photo source is added.
void connectCloudFolderToExistingSource(SqlExecutor &db, const ConnectedSourceFields &connection);

// What a removal took away.
struct CloudConnectionRemoval {
    bool photoSourceRemoved = false;
    bool connectionRemoved = false;
    bool removedAnything() const { return photoSourceRemoved || connectionRemoved; }
};

// Removes a connection: the first photo source whose root path matches rootPath (letter
// case and surrounding spaces aside; its links and the index rows no other source holds go
// with it, the files stay), and the connected-source row connectionId when there is one.
// Blank arguments remove nothing of their kind.
CloudConnectionRemoval removeCloudConnection(SqlExecutor &db, const QString &rootPath, const QString &connectionId);

} // namespace catalog_edits
