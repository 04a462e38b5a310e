#pragma once

#include "core/sql/sql_database.h"
#include "core/sql/sql_executor.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QStringList>

// What a catalog change touched. One value per kind of record that screens and caches
// follow. Every table of the catalog belongs to one of them (catalog::tableEntities() in
// catalog_declarations.h); a new kind of record adds its value here.
enum class CatalogEntity {
    Photo,           // indexed_photos, photo_source_files: the library's photos; keys: paths
    PhotoSource,     // photo_sources (ids), connected_sources (keys: source ids)
    Person,          // family_people, their relations and events; ids: person ids
    PersonLink,      // family_person_links: ids: person ids, keys: item keys (photo paths...)
    Face,            // photo_faces and match rejections; ids: face ids, keys: photo paths
    Collection,      // custom_collections
    CollectionItem,  // custom_collection_items
    Postcard,        // postcards
    Document,        // documents
    SyncJournal,     // the sync journal, its records, devices and conflicts
    PhotoMetadata,   // the photo's catalog record, date and location records, evidence; keys: paths
    PhotoAnalysis,   // what the background work derives from a file (scan states, fingerprints,
                     // embeddings, identities); keys: paths
    PersonName,      // photo person names: aliases and their tree links; keys: names,
                     // ids: tree person ids
    PersonGroup,     // photo people groups, their people and photos; ids: group ids
    Setting,         // app_settings (albums, covers, confirmed locations...); keys: setting keys
    Favorite,        // veyra_book_favorites; keys: item keys (photo paths for photos)
    GedcomImport,    // GEDCOM imports and their person links; ids: tree person ids
    Keepsake,        // antiques with their images and documents; ids: antique ids
    Valuable,        // valuables with their images and documents; ids: valuable ids
    Coin,            // coins
    ImportedCoin,    // imported_coins
    SportsCard,      // sports cards, their catalog, sets and collection
    StorageLocation, // storage_locations
    Clipping,        // newspaper clippings and their people; ids: clipping ids
};

// One change of the catalog: which records of an entity were added, changed or removed.
//
// The shape of a notice: `ids` names rows by number (a row's id, or the id the table's
// declaration names: the tree person of a relation, the face of a rejection), `keys` names
// them by text: for photo tables the photo path exactly as stored in file_path (or
// photo_file_path, item_key), for settings the setting key, for photo person names the name.
// A change may carry both (a face: its id and its photo's path). `bulk` means the writer did
// not name the rows (an explicit recordCatalogChange without ids): treat every record of the
// entity as changed. A row whose key changed (a photo moved to a new path) is Removed under
// the old key and Added under the new one; a key both removed and added in one transaction
// (a REPLACE) is reported as Changed.
struct CatalogChange {
    enum class Kind { Added, Changed, Removed };

    CatalogEntity entity = CatalogEntity::Photo;
    Kind kind = Kind::Changed;
    QList<qint64> ids;
    QStringList keys;
    bool bulk = false;

    bool operator==(const CatalogChange &) const = default;
};
Q_DECLARE_METATYPE(CatalogChange)

// The changes one committed transaction made, merged per entity and kind.
using CatalogChanges = QList<CatalogChange>;

// Whether any of the changes touched the entity.
bool touches(const CatalogChanges &changes, CatalogEntity entity);
// The keys (photo paths, setting keys...) of the entity the changes name, of any kind.
QSet<QString> touchedKeys(const CatalogChanges &changes, CatalogEntity entity);
// Whether the changes touched the entity's record under key (a bulk change touches all).
bool touchesKey(const CatalogChanges &changes, CatalogEntity entity, const QString &key);

// The notes the row watch of the catalog connection makes of the rows one statement wrote:
// each table's writes under its entity (catalog::tableEntities()).
QVariantList catalogNotesOfWrites(const QList<SqlRowWrite> &writes);
// The watch that makes them, for SqlDatabase::setRowWatch.
SqlRowWatch catalogRowWatch();

// Records a change made through db that the row watch does not see (a write through another
// connection or an attached file, a change that lives outside the tables): it is announced after the outermost commit of the
// transaction db runs in (at once outside a transaction) and forgotten when that
// transaction or the savepoint it was made in rolls back. Stores call this right after
// their statement, inside the same transaction.
// Without ids and keys the change is a bulk one.
void recordCatalogChange(SqlExecutor &db, CatalogEntity entity, CatalogChange::Kind kind, QList<qint64> ids = {},
                         QStringList keys = {});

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
