/*
 * Saves, moves and deletes the items of custom collections through CollectionStore. Family links
 * live in a separate store keyed by item type and id, which is why a deletion has to touch both
 * stores in one transaction.
 */
#include "catalog_edits/collection_edits.h"

#include "core/errors.h"
#include "database/collection_store.h"
#include "database/person_link_store.h"

namespace catalog_edits {

qint64 createCustomCollection(SqlExecutor &db, const CustomCollection &collection)
{
    return db.transaction([&](SqlExecutor &txn) { return CollectionStore(txn).insertCustomCollection(collection); });
}

qint64 saveCustomCollectionItem(SqlExecutor &db, const CustomCollectionItem &item)
{
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        CollectionStore store(txn);
        // The id decides between the two paths: without one the item is new and the insert's id is
        // returned, with one the existing row must be found or the save fails.
        if (!item.id)
            return store.insertCustomCollectionItem(item);
        if (store.updateCustomCollectionItem(item) == 0)
            throw StateError(QStringLiteral("This item no longer exists."));
        return *item.id;
    });
}

void deleteCustomCollectionItem(SqlExecutor &db, qint64 itemId)
{
    db.transaction([&](SqlExecutor &txn) {
        CollectionStore(txn).deleteCustomCollectionItem(itemId);
        // A link left behind would name an item that no longer exists.
        PersonLinkStore(txn).replaceFamilyPeopleForItem(QStringLiteral("custom_collection_item"),
                                                        QString::number(itemId), {});
    });
}

void moveCustomCollectionItem(SqlExecutor &db, qint64 itemId, qint64 toCollectionId)
{
    db.transaction([&](SqlExecutor &txn) { CollectionStore(txn).moveCustomCollectionItem(toCollectionId, itemId); });
}

} // namespace catalog_edits
