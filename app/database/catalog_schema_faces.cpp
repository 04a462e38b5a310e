/*
 * Creates the tables that tie photos to faces, faces to names, and names to groups and family
 * persons. Photos are referred to by path and people mostly by the name as text, so a renamed
 * person or a moved photo has to be updated in several tables. Nothing here cascades, as no
 * foreign keys are declared. The tables also differ in whether names compare with or without case,
 * which matters when rows are matched across them.
 */
#include "database/catalog_schema_faces.h"

#include "database/catalog_schema_statements.h"

// A face is identified within its photo by face_index, so storing a second face 0 for the same
// path is refused. The id is not reused after a delete, so a number kept elsewhere cannot come to
// mean a different face. The defaults describe an unnamed, unconfirmed, pending face with empty
// embedding lists.
void CatalogSchemaFaces::createPhotoFacesTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_faces (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  photo_file_path TEXT NOT NULL,
  face_index INTEGER NOT NULL DEFAULT 0,
  box_left REAL NOT NULL DEFAULT 0,
  box_top REAL NOT NULL DEFAULT 0,
  box_width REAL NOT NULL DEFAULT 0,
  box_height REAL NOT NULL DEFAULT 0,
  detection_score REAL NOT NULL DEFAULT 0,
  embedding_json TEXT NOT NULL DEFAULT '[]',
  sface_embedding_json TEXT NOT NULL DEFAULT '[]',
  sface_embedding_version INTEGER NOT NULL DEFAULT 0,
  sface_embedded_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  thumbnail_path TEXT NOT NULL DEFAULT '',
  person_name TEXT NOT NULL DEFAULT '',
  confirmed INTEGER NOT NULL DEFAULT 0,
  review_status TEXT NOT NULL DEFAULT 'pending',
  UNIQUE(photo_file_path, face_index)
))",
                       "CREATE INDEX IF NOT EXISTS photo_faces_photo_path_index ON photo_faces(photo_file_path)",
                       "CREATE INDEX IF NOT EXISTS photo_faces_person_name_index ON photo_faces(person_name)"});
}

// One row per path, with its own face_count: a photo scanned without a find can be recorded as 0,
// which photo_faces, having no row for it, could not tell from a photo never scanned.
void CatalogSchemaFaces::createPhotoFaceScanStateTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_face_scan_state (
  file_path TEXT PRIMARY KEY,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  scanned_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  face_count INTEGER NOT NULL DEFAULT 0
))"});
}

// Group names, and person names within a group, are unique without regard to case: after "Anna",
// "ANNA" is refused in the same group but accepted in another. The name rule sits in an index
// because a table's UNIQUE clause would also take a collation, but either way the paths in
// person_group_photos compare exactly.
void CatalogSchemaFaces::createPersonGroupsTables(SqlExecutor &db)
{
    runStatements(db,
                  {R"(CREATE TABLE IF NOT EXISTS person_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                   "CREATE UNIQUE INDEX IF NOT EXISTS person_groups_name_index ON person_groups(name COLLATE NOCASE)",
                   R"(CREATE TABLE IF NOT EXISTS person_group_people (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL,
  person_name TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                   "CREATE UNIQUE INDEX IF NOT EXISTS person_group_people_unique_index "
                   "ON person_group_people(group_id, person_name COLLATE NOCASE)",
                   "CREATE INDEX IF NOT EXISTS person_group_people_name_index "
                   "ON person_group_people(person_name COLLATE NOCASE)",
                   R"(CREATE TABLE IF NOT EXISTS person_group_photos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL,
  photo_file_path TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  UNIQUE(group_id, photo_file_path)
))",
                   "CREATE INDEX IF NOT EXISTS person_group_photos_group_index ON person_group_photos(group_id)"});
}

// NOCASE belongs to the column itself, so plain comparisons ignore case too. A name leads to at
// most one family person, while several names may lead to the same one; the index finds them from
// the person's side.
void CatalogSchemaFaces::createPhotoPersonFamilyLinksTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_person_family_links (
  person_name TEXT PRIMARY KEY COLLATE NOCASE,
  family_person_id INTEGER NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS photo_person_family_links_family_index "
                       "ON photo_person_family_links(family_person_id)"});
}

// Same shape as the family links, with the alias as key. The schema does not stop a name from
// standing in both tables, so a reader of both has to decide which one counts.
void CatalogSchemaFaces::createPhotoPersonAliasesTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_person_aliases (
  alias_name TEXT PRIMARY KEY COLLATE NOCASE,
  family_person_id INTEGER NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS photo_person_aliases_family_index "
                       "ON photo_person_aliases(family_person_id)"});
}

// The pair is the key, so rejecting a face for one name leaves it open for others. Names compare
// with case here: "Anna" and "anna" with face 7 make two rows.
void CatalogSchemaFaces::createPersonMatchRejectionsTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS person_match_rejections (
  person_name TEXT NOT NULL,
  face_id INTEGER NOT NULL,
  rejected_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(person_name, face_id)
))"});
}
