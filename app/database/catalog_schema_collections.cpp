/*
 * Creates the tables for owned objects, from coins and postcards to sports cards and collections
 * whose fields the user picks. Most steps hand fixed SQL to runStatements, while valuables and
 * antiques share two text builders and so keep one layout. Child rows carry the parent's number
 * without a foreign key, so these declarations neither check that the parent exists nor remove the
 * children with it. IF NOT EXISTS skips a table that is already there, whatever its columns, so an
 * edit to a layout here does not change existing files.
 */
#include "database/catalog_schema_collections.h"

#include "database/catalog_schema_statements.h"

#include <QString>

namespace {

// Fills the table name into one shared layout, so a column added here appears in both valuables
// and antiques of a new file. The name goes in as an unquoted identifier, which a bound parameter
// cannot supply, so callers must pass a fixed literal. The two REAL columns may be NULL, which
// keeps an unknown amount apart from 0.
QString keepsakeTable(const char *table)
{
    return QStringLiteral(R"(CREATE TABLE IF NOT EXISTS %1 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  acquired_from TEXT NOT NULL DEFAULT '',
  purchase_price REAL,
  estimated_value REAL,
  notes TEXT NOT NULL DEFAULT '',
  condition TEXT NOT NULL DEFAULT '',
  condition_notes TEXT NOT NULL DEFAULT '',
  provenance TEXT NOT NULL DEFAULT '',
  appraisal_source TEXT NOT NULL DEFAULT '',
  valuation_date TEXT NOT NULL DEFAULT ''
))")
        .arg(QLatin1String(table));
}

// Builds the SQL for a list of files under one parent: "valuable_images", "valuable_id" and
// "image_path" give the columns id, valuable_id, image_path and sort_order. One arg() call fills
// the three markers by position, so the order of the arguments matters. Rows left at the default
// sort_order 0 tie, and a reader needs a second key such as id for a stable order.
QString keepsakeChildTable(const char *table, const char *parentColumn, const char *pathColumn)
{
    return QStringLiteral(R"(CREATE TABLE IF NOT EXISTS %1 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  %2 INTEGER NOT NULL,
  %3 TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
))")
        .arg(QLatin1String(table), QLatin1String(parentColumn), QLatin1String(pathColumn));
}

} // namespace

// year and name have no default, so an insert must supply both. A second run on the same file
// fails because the table exists.
void CatalogSchemaCollections::createManualCoinsTable(SqlExecutor &db)
{
    // The one table without IF NOT EXISTS: only a new file runs this step.
    runStatements(db, {R"(CREATE TABLE coins (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  year TEXT NOT NULL,
  name TEXT NOT NULL,
  mint_mark TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT 'Unknown',
  notes TEXT NOT NULL DEFAULT ''
))"});
}

// category and status must be supplied; the other texts default to empty and value to NULL. The
// table stands first in the list because CREATE INDEX needs it: IF NOT EXISTS there excuses an
// index that already exists, not a missing table.
void CatalogSchemaCollections::createImportedCoinsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS imported_coins (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  category TEXT NOT NULL,
  series TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  mint TEXT NOT NULL DEFAULT '',
  variety TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL,
  quantity_owned INTEGER NOT NULL DEFAULT 0,
  storage_location TEXT NOT NULL DEFAULT '',
  grade TEXT NOT NULL DEFAULT '',
  value REAL,
  notes TEXT NOT NULL DEFAULT '',
  image_path TEXT NOT NULL DEFAULT ''
))",
                       "CREATE INDEX IF NOT EXISTS imported_coins_status_index ON imported_coins(status)",
                       "CREATE INDEX IF NOT EXISTS imported_coins_category_index ON imported_coins(category)"});
}

// All columns have defaults, so a location can be stored with only the parts that are known. No
// unique rule stops two equal rows.
void CatalogSchemaCollections::createStorageLocationsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS storage_locations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  brand TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  number TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
))"});
}

// Front and back are columns of the card's own row, unlike the image rows of valuables, so a card
// holds at most one path per side and both go when the row is deleted.
void CatalogSchemaCollections::createPostcardsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS postcards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  acquired_from TEXT NOT NULL DEFAULT '',
  purchase_price REAL,
  estimated_value REAL,
  front_image_path TEXT NOT NULL DEFAULT '',
  back_image_path TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
))"});
}

// The parent's AUTOINCREMENT id is not handed out again after a delete, so image or document rows
// left behind cannot end up under a later valuable.
void CatalogSchemaCollections::createValuablesTables(SqlExecutor &db)
{
    db.execute(keepsakeTable("valuables"));
    db.execute(keepsakeChildTable("valuable_images", "valuable_id", "image_path"));
    createValuableDocumentsTable(db);
}

void CatalogSchemaCollections::createValuableDocumentsTable(SqlExecutor &db)
{
    db.execute(keepsakeChildTable("valuable_documents", "valuable_id", "document_path"));
}

void CatalogSchemaCollections::createAntiquesTables(SqlExecutor &db)
{
    db.execute(keepsakeTable("antiques"));
    db.execute(keepsakeChildTable("antique_images", "antique_id", "image_path"));
    createAntiqueDocumentsTable(db);
}

void CatalogSchemaCollections::createAntiqueDocumentsTable(SqlExecutor &db)
{
    db.execute(keepsakeChildTable("antique_documents", "antique_id", "document_path"));
    // Has to follow the table it covers; it finds the documents of one antique without a scan of
    // all rows.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS antique_documents_antique_index "
                              "ON antique_documents(antique_id)"));
}

// The unique index ignores case, so "Stamps" and "stamps" cannot both exist. SQLite's NOCASE folds
// only ASCII letters, so "Ä" and "ä" still count as different. Creating the index on a table that
// already holds such duplicates fails.
void CatalogSchemaCollections::createCustomCollectionsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS custom_collections (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  icon_key TEXT NOT NULL DEFAULT 'inventory',
  enabled_fields_json TEXT NOT NULL DEFAULT '[]',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE UNIQUE INDEX IF NOT EXISTS custom_collections_name_index "
                       "ON custom_collections(name COLLATE NOCASE)"});
}

// Field values and path lists are JSON text in one row: an object for the values, arrays for the
// paths. The defaults '{}' and '[]' keep an untouched row parseable, which an empty text would not
// be.
void CatalogSchemaCollections::createCustomCollectionItemsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS custom_collection_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  collection_id INTEGER NOT NULL,
  values_json TEXT NOT NULL DEFAULT '{}',
  photo_paths_json TEXT NOT NULL DEFAULT '[]',
  document_paths_json TEXT NOT NULL DEFAULT '[]',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS custom_collection_items_collection_index "
                       "ON custom_collection_items(collection_id)"});
}

// Five columns together identify a card, and attributes is not one of them: two variants that
// differ only there collide. Empty texts compare as equal, so a second row that leaves all five at
// their defaults is refused as well.
void CatalogSchemaCollections::createSportsCardsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS sports_cards (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  sport TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  set_name TEXT NOT NULL DEFAULT '',
  card_number TEXT NOT NULL DEFAULT '',
  player TEXT NOT NULL DEFAULT '',
  team TEXT NOT NULL DEFAULT '',
  attributes TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'Untracked',
  quantity_owned INTEGER NOT NULL DEFAULT 0,
  grade TEXT NOT NULL DEFAULT '',
  storage_location TEXT NOT NULL DEFAULT '',
  value REAL,
  notes TEXT NOT NULL DEFAULT '',
  UNIQUE(sport, year, brand, set_name, card_number)
))"});
}

// Keeps the card lists apart from what the owner records, so a list can be updated without writing
// to the owner's rows. catalog_id is both the primary key and the link to a card, which allows one
// owner's row per card and means the writer must supply it. A card that is deleted and inserted
// again gets a new id, and the owner's row would still carry the old one; updates therefore need
// to keep the id.
void CatalogSchemaCollections::createSportsCardCatalogTables(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS sports_card_sets (
  source_key TEXT PRIMARY KEY,
  source_name TEXT NOT NULL DEFAULT 'CardLists',
  sport TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  set_name TEXT NOT NULL DEFAULT '',
  installed_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  refreshed_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       R"(CREATE TABLE IF NOT EXISTS sports_card_catalog (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_key TEXT NOT NULL,
  sport TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  set_name TEXT NOT NULL DEFAULT '',
  card_number TEXT NOT NULL DEFAULT '',
  player TEXT NOT NULL DEFAULT '',
  team TEXT NOT NULL DEFAULT '',
  attributes TEXT NOT NULL DEFAULT '',
  catalog_notes TEXT NOT NULL DEFAULT '',
  UNIQUE(source_key, card_number)
))",
                       R"(CREATE TABLE IF NOT EXISTS sports_card_collection (
  catalog_id INTEGER PRIMARY KEY,
  status TEXT NOT NULL DEFAULT 'Untracked',
  quantity_owned INTEGER NOT NULL DEFAULT 0,
  grade TEXT NOT NULL DEFAULT '',
  storage_location TEXT NOT NULL DEFAULT '',
  value REAL,
  value_source TEXT NOT NULL DEFAULT '',
  value_updated_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  image_path TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS sports_card_catalog_set_index "
                       "ON sports_card_catalog(source_key, card_number)",
                       "CREATE INDEX IF NOT EXISTS sports_card_collection_status_index "
                       "ON sports_card_collection(status)"});
}
