#pragma once

#include "core/sql/sql_executor.h"
#include "services/sync_service.h"

#include <QString>

#include <optional>

// The edits of the photo sources (the folders whose photos are indexed), each one
// transaction: adding a folder source with its registration as a connected source of the
// sync service, and removing a source with its connected source. A photo source is
// registered as the connected source "photo_source_<id>". Blocks: call these off the UI
// thread.
namespace catalog_edits {

// The sync provider of a source type: the trimmed, lower-cased "local_folder", "onedrive",
// "google_drive" or "icloud"; none for any other type (including "folder").
std::optional<SyncProviderType> syncProviderForPhotoSource(const QString &sourceType);
// The capabilities a photo source is registered with, in their fixed member order.
QString photoSourceSyncCapabilitiesJson();
// The connected source id of a photo source: "photo_source_<id>".
QString photoSourceSyncId(qint64 sourceId);

// Registers the source as a connected source (status "indexed"; a blank display name
// becomes "Photo Source"), or refreshes it when it is registered already. A type without a
// provider or an id of 0 or less registers nothing (false).
bool registerPhotoSourceForSync(SqlExecutor &db, const QString &displayName, const QString &rootPath, qint64 sourceId,
                                const QString &sourceType);

// Stores a folder source and registers it with the sync service. A source whose trimmed
// root path is exactly the same is kept as it is (its id comes back, registered again).
qint64 addPhotoSource(SqlExecutor &db, const QString &displayName, const QString &rootPath, const QString &sourceType);

// Removes the source (its links and the index rows no other source holds; catalog records,
// faces and files stay) and its connected source. An id of 0 or less raises an
// ArgumentError and changes nothing.
void removePhotoSource(SqlExecutor &db, qint64 sourceId);

} // namespace catalog_edits
