/*
 * Creates the family tree's persons and what hangs on them: life events, parent and spouse pairs,
 * GEDCOM import records and links to catalog items, plus the favourites of the Veyra book. The
 * tables about persons refer to them by number, so a changed name touches only the person's row.
 * No foreign keys are declared, so deleting a person does not by itself clear the rows that carry
 * the number.
 */
#include "database/catalog_schema_family.h"

#include "database/catalog_schema_statements.h"

// Names carry no unique rule, so two persons with the same name can exist and only the id tells
// them apart. Dates are free text, which admits partial ones such as a bare year.
void CatalogSchemaFamily::createFamilyPeopleTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS family_people (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  first_name TEXT NOT NULL DEFAULT '',
  middle_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  birth_name TEXT NOT NULL DEFAULT '',
  sex TEXT NOT NULL DEFAULT '',
  birth_date TEXT NOT NULL DEFAULT '',
  birth_place TEXT NOT NULL DEFAULT '',
  death_date TEXT NOT NULL DEFAULT '',
  death_place TEXT NOT NULL DEFAULT '',
  biography TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  profile_photo_path TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))"});
}

// A new event is shown on the timeline and included in the book unless the insert says otherwise.
// Linked paths are JSON arrays, so comparing the column with a single path does not find an event
// that lists it.
void CatalogSchemaFamily::createFamilyLifeEventsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS family_life_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  family_person_id INTEGER NOT NULL,
  event_type TEXT NOT NULL DEFAULT 'Custom',
  title TEXT NOT NULL DEFAULT '',
  event_date TEXT NOT NULL DEFAULT '',
  place TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  importance TEXT NOT NULL DEFAULT 'normal',
  show_on_timeline INTEGER NOT NULL DEFAULT 1,
  include_in_veyra_book INTEGER NOT NULL DEFAULT 1,
  linked_photo_paths_json TEXT NOT NULL DEFAULT '[]',
  linked_document_paths_json TEXT NOT NULL DEFAULT '[]',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS family_life_events_person_index "
                       "ON family_life_events(family_person_id)"});
}

// Each pair is unique in the order stored: parent 3 with child 8 can occur once, whatever the
// role, and spouses (3, 8) and (8, 3) count as different pairs. A person may stand on either side
// of a spouse row, so a lookup has to check both columns, and each has its index.
void CatalogSchemaFamily::createFamilyRelationshipsTables(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS family_parent_child (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL,
  child_id INTEGER NOT NULL,
  parent_role TEXT NOT NULL DEFAULT 'Parent',
  UNIQUE(parent_id, child_id)
))",
                       "CREATE INDEX IF NOT EXISTS family_parent_child_parent_index ON family_parent_child(parent_id)",
                       "CREATE INDEX IF NOT EXISTS family_parent_child_child_index ON family_parent_child(child_id)",
                       R"(CREATE TABLE IF NOT EXISTS family_spouses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person1_id INTEGER NOT NULL,
  person2_id INTEGER NOT NULL,
  UNIQUE(person1_id, person2_id)
))",
                       "CREATE INDEX IF NOT EXISTS family_spouses_person1_index ON family_spouses(person1_id)",
                       "CREATE INDEX IF NOT EXISTS family_spouses_person2_index ON family_spouses(person2_id)"});
}

// An xref is unique only within its own GEDCOM file, so the import key is part of the link's key:
// "@I1@" from two imports can lead to two persons. person_id is not unique, so several xrefs may
// also lead to one person.
void CatalogSchemaFamily::createGedcomImportTables(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS gedcom_imports (
  import_key TEXT PRIMARY KEY,
  file_name TEXT NOT NULL DEFAULT '',
  file_size INTEGER NOT NULL DEFAULT 0,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  individual_count INTEGER NOT NULL DEFAULT 0,
  family_count INTEGER NOT NULL DEFAULT 0,
  imported_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       R"(CREATE TABLE IF NOT EXISTS gedcom_person_links (
  import_key TEXT NOT NULL,
  gedcom_xref TEXT NOT NULL,
  person_id INTEGER NOT NULL,
  PRIMARY KEY(import_key, gedcom_xref)
))"});
}

// Type and key together name the item, and the key is text so that paths and numbers fit the same
// column. The role is part of the unique rule: a person can be linked to one item under two roles,
// but not twice under the same one.
void CatalogSchemaFamily::createFamilyPersonLinksTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS family_person_links (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person_id INTEGER NOT NULL,
  item_type TEXT NOT NULL,
  item_key TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'Associated',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  UNIQUE(person_id, item_type, item_key, role)
))",
                       "CREATE INDEX IF NOT EXISTS family_person_links_person_index ON family_person_links(person_id)",
                       "CREATE INDEX IF NOT EXISTS family_person_links_item_index "
                       "ON family_person_links(item_type, item_key)"});
}

// The primary key makes an item a favourite at most once, and the same key under another type is a
// separate favourite. The table keeps SQLite's implicit rowid, the default id column of
// TableEntity, which WITHOUT ROWID would take away.
void CatalogSchemaFamily::createVeyraBookFavoritesTable(SqlExecutor &db)
{
    runStatements(db,
                  {R"(CREATE TABLE IF NOT EXISTS veyra_book_favorites (
  item_type TEXT NOT NULL,
  item_key TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(item_type, item_key)
))",
                   "CREATE INDEX IF NOT EXISTS veyra_book_favorites_type_index ON veyra_book_favorites(item_type)"});
}
