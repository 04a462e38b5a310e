#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QMetaType>
#include <QObject>

// What a catalog change touched. One value per kind of record that screens and caches
// follow; a store that writes a new kind of record adds its value here.
enum class CatalogEntity {
    Photo,          // photo_index rows and what hangs off them (metadata, paths)
    PhotoSource,    // photo_sources
    Person,         // family_people and their relations
    PersonLink,     // person_item_links
    Face,           // faces and face clusters
    Collection,     // custom_collections
    CollectionItem, // custom_collection_items
    Postcard,       // postcards
    Document,       // documents
    SyncJournal,    // the sync journal
};

// One change of the catalog: which records of an entity were added, changed or removed.
// Ids are the rows' ids; an empty list means "some of them" (a bulk statement).
struct CatalogChange {
    enum class Kind { Added, Changed, Removed };

    CatalogEntity entity = CatalogEntity::Photo;
    Kind kind = Kind::Changed;
    QList<qint64> ids;

    bool operator==(const CatalogChange &) const = default;
};
Q_DECLARE_METATYPE(CatalogChange)

// The changes one committed transaction made, merged per entity and kind.
using CatalogChanges = QList<CatalogChange>;

// Whether any of the changes touched the entity.
bool touches(const CatalogChanges &changes, CatalogEntity entity);

// Records a change made through db: it is announced after the outermost commit of the
// transaction db runs in (at once outside a transaction) and forgotten when that
// transaction or the savepoint it was made in rolls back. Stores call this right after
// their statement, inside the same transaction.
void recordCatalogChange(SqlExecutor &db, CatalogEntity entity, CatalogChange::Kind kind, QList<qint64> ids = {});

// Announces what each committed transaction of the catalog changed: one changed() per
// transaction, delivered on the UI (main) thread by a queued call, whichever thread
// committed. Nothing is announced for a rolled-back transaction or savepoint. Reached as
// DatabaseHelper::instance().changes(); screens and caches connect to changed() instead of
// keeping refresh counters of their own.
class CatalogChangeNotifier : public QObject {
    Q_OBJECT
public:
    CatalogChangeNotifier();

    // The connection's commit listener: merges the notes of one transaction and posts
    // them to the UI thread. Safe from any thread.
    void committed(const QVariantList &notes);

signals:
    void changed(const CatalogChanges &changes);
};
