#include "database/collection_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"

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
    row.remove(u"id");
    return row;
}

using Kind = CatalogChange::Kind;

// Records the change when the statement touched a row; returns what the statement returned.
template <typename Count>
Count noted(SqlExecutor &db, CatalogEntity entity, Kind kind, Count count, qint64 id)
{
    if (count > 0)
        recordCatalogChange(db, entity, kind, {id});
    return count;
}

} // namespace

QList<Postcard> CollectionStore::getPostcards()
{
    SqlQueryOptions options;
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
    return noted(m_db, CatalogEntity::Postcard, Kind::Added, id, id);
}

int CollectionStore::updatePostcard(const Postcard &postcard)
{
    if (!postcard.id)
        throw ArgumentError(QStringLiteral("A postcard ID is required for updates."));
    return noted(m_db, CatalogEntity::Postcard, Kind::Changed,
                 m_db.update(kPostcards, withoutId(postcard.toMap()), kById, {*postcard.id}), *postcard.id);
}

int CollectionStore::deletePostcard(qint64 id)
{
    return noted(m_db, CatalogEntity::Postcard, Kind::Removed, m_db.deleteRows(kPostcards, kById, {id}), id);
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
    const qint64 id = m_db.insert(kCollections, withoutId(collection.toMap()), ConflictAlgorithm::Abort);
    return noted(m_db, CatalogEntity::Collection, Kind::Added, id, id);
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
    return noted(m_db, CatalogEntity::CollectionItem, Kind::Added, id, id);
}

int CollectionStore::updateCustomCollectionItem(const CustomCollectionItem &item)
{
    if (!item.id)
        throw ArgumentError(QStringLiteral("An item ID is required."));
    return noted(m_db, CatalogEntity::CollectionItem, Kind::Changed,
                 m_db.update(kItems, withoutId(item.toMap()), kById, {*item.id}), *item.id);
}

int CollectionStore::deleteCustomCollectionItem(qint64 id)
{
    return noted(m_db, CatalogEntity::CollectionItem, Kind::Removed, m_db.deleteRows(kItems, kById, {id}), id);
}

int CollectionStore::moveCustomCollectionItem(qint64 collectionId, qint64 itemId)
{
    const int changed = m_db.update(kItems,
                                    SqlRow{{QStringLiteral("collection_id"), collectionId},
                                           {QStringLiteral("updated_at_milliseconds"), Clock::milliseconds()}},
                                    kById, {itemId});
    return noted(m_db, CatalogEntity::CollectionItem, Kind::Changed, changed, itemId);
}
