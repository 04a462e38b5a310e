#pragma once

#include "core/sql/sql_executor.h"
#include "models/custom_collection.h"
#include "models/custom_collection_item.h"

// The edits of the user's own collections: a new collection, and its items saved, removed
// and moved to another collection. Each is one transaction. Blocks: call these off the UI
// thread.
namespace catalog_edits {

// Stores a new collection (its id ignored) and returns the new id.
qint64 createCustomCollection(SqlExecutor &db, const CustomCollection &collection);

// Inserts the item (its id unset) or updates it; returns its id. StateError "This item no
// longer exists." when an update finds no row.
qint64 saveCustomCollectionItem(SqlExecutor &db, const CustomCollectionItem &item);
// The item and its family connections, in one transaction.
void deleteCustomCollectionItem(SqlExecutor &db, qint64 itemId);
// The item moves to the collection, its update time set to now.
void moveCustomCollectionItem(SqlExecutor &db, qint64 itemId, qint64 toCollectionId);

} // namespace catalog_edits
