/*
 * Turns postcards, user-defined collections and their items into column maps and back. Reads run
 * one ordered query and build a model from each row, while inserts and full updates strip the id
 * from the map first, so a row is addressed only through the bound argument of kById. Nothing is
 * kept between calls.
 */
#include "database/collection_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"

// The store is made over the helper itself, not over the open connection, so each statement
// fetches the current connection through sharedDatabase().
CollectionStore DatabaseHelper::collections()
{
    return CollectionStore(*this);
}

namespace {

const QString kPostcards = QStringLiteral("postcards");
const QString kCollections = QStringLiteral("custom_collections");
const QString kItems = QStringLiteral("custom_collection_items");
const QString kById = QStringLiteral("id = ?");

SqlRow withoutId(SqlRow row)
{
    // With the key gone from the map, an update cannot renumber a row and an insert leaves the id
    // for the database to assign.
    row.remove(u"id");
    return row;
}

} // namespace

QList<Postcard> CollectionStore::getPostcards()
{
    SqlQueryOptions options;
    // The CASE gives 0 for a year such as 1923 and 1 for an empty one, which would otherwise sort
    // first as text.
    options.orderBy = QStringLiteral("CASE WHEN year = '' THEN 1 ELSE 0 END, "
                                     "year COLLATE NOCASE, title COLLATE NOCASE");
    QList<Postcard> postcards;
    for (const SqlRow &row : m_db.query(kPostcards, options))
        postcards.append(Postcard::fromMap(row));
    return postcards;
}

qint64 CollectionStore::insertPostcard(const Postcard &postcard)
{
    const qint64 id = m_db.insert(kPostcards, withoutId(postcard.toMap()), ConflictAlgorithm::Replace);
    return id;
}

int CollectionStore::updatePostcard(const Postcard &postcard)
{
    if (!postcard.id)
        throw ArgumentError(QStringLiteral("A postcard ID is required for updates."));
    return m_db.update(kPostcards, withoutId(postcard.toMap()), kById, {*postcard.id});
}

int CollectionStore::deletePostcard(qint64 id)
{
    return m_db.deleteRows(kPostcards, kById, {id});
}

QList<CustomCollection> CollectionStore::getCustomCollections()
{
    SqlQueryOptions options;
    options.orderBy = QStringLiteral("name COLLATE NOCASE");
    QList<CustomCollection> collections;
    for (const SqlRow &row : m_db.query(kCollections, options))
        collections.append(CustomCollection::fromMap(row));
    return collections;
}

qint64 CollectionStore::insertCustomCollection(const CustomCollection &collection)
{
    // Abort makes a clash of names fail; replacing would delete the collection already there and
    // leave its items pointing at a vanished id.
    const qint64 id = m_db.insert(kCollections, withoutId(collection.toMap()), ConflictAlgorithm::Abort);
    return id;
}

QList<CustomCollectionItem> CollectionStore::getCustomCollectionItems(qint64 collectionId)
{
    SqlQueryOptions options;
    options.where = QStringLiteral("collection_id = ?");
    options.whereArgs = {collectionId};
    options.orderBy = QStringLiteral("updated_at_milliseconds DESC, id DESC");
    QList<CustomCollectionItem> items;
    for (const SqlRow &row : m_db.query(kItems, options))
        items.append(CustomCollectionItem::fromMap(row));
    return items;
}

qint64 CollectionStore::insertCustomCollectionItem(const CustomCollectionItem &item)
{
    const qint64 id = m_db.insert(kItems, withoutId(item.toMap()));
    return id;
}

int CollectionStore::updateCustomCollectionItem(const CustomCollectionItem &item)
{
    if (!item.id)
        throw ArgumentError(QStringLiteral("An item ID is required."));
    return m_db.update(kItems, withoutId(item.toMap()), kById, {*item.id});
}

int CollectionStore::deleteCustomCollectionItem(qint64 id)
{
    return m_db.deleteRows(kItems, kById, {id});
}

int CollectionStore::moveCustomCollectionItem(qint64 collectionId, qint64 itemId)
{
    // Only these two columns are set, so the item's other fields survive the move. The fresh time
    // brings it to the front of the target's list, which is sorted by latest update; an unknown
    // itemId gives 0.
    const int changed = m_db.update(kItems,
                                    SqlRow{{QStringLiteral("collection_id"), collectionId},
                                           {QStringLiteral("updated_at_milliseconds"), Clock::milliseconds()}},
                                    kById, {itemId});
    return changed;
}
