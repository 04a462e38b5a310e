#pragma once

#include "core/sql/sql_executor.h"
#include "models/custom_collection.h"
#include "models/custom_collection_item.h"
#include "models/postcard.h"

// Postcards (postcards) and the user-defined collections with their items
// (custom_collections, custom_collection_items). Each operation is one statement; person
// links of postcards and items are the callers' business. There is no rename or delete of
// a collection. Holds only the executor it runs on; thread-safe as that executor is.
class CollectionStore {
public:
    explicit CollectionStore(SqlExecutor &db) : m_db(db) {}

    // Dated postcards first by year text, then title (ASCII case ignored); undated last.
    QList<Postcard> getPostcards();
    // INSERT OR REPLACE of the row without its id; returns the new id.
    qint64 insertPostcard(const Postcard &postcard);
    // Throws ArgumentError without an id; returns the rows changed.
    int updatePostcard(const Postcard &postcard);
    int deletePostcard(qint64 id);

    // Ordered by name (ASCII case ignored).
    QList<CustomCollection> getCustomCollections();
    // Fails with a unique-constraint error when the name differs from an existing one only
    // in letter case.
    qint64 insertCustomCollection(const CustomCollection &collection);

    // The collection's items, latest update first, then higher id first.
    QList<CustomCollectionItem> getCustomCollectionItems(qint64 collectionId);
    qint64 insertCustomCollectionItem(const CustomCollectionItem &item);
    // Throws ArgumentError without an id; returns the rows changed.
    int updateCustomCollectionItem(const CustomCollectionItem &item);
    int deleteCustomCollectionItem(qint64 id);
    // Moves an item into another collection and stamps its update time with now. The
    // target collection is not checked.
    int moveCustomCollectionItem(qint64 collectionId, qint64 itemId);

private:
    SqlExecutor &m_db;
};
