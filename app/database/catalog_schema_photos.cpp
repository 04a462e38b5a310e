/*
 * Lays out the photo library's part of the catalog database, from settings and indexed files to
 * evidence, fingerprints and sources. The methods hand SQL text to runStatements, which executes
 * it in list order on the caller's executor, so a table comes before its indexes and before the
 * rows copied into it. Rows about one photo meet on file_path, but no foreign key is declared, so
 * SQLite neither checks nor carries over a changed path. createPhotoEvidenceTables reads
 * photo_catalog_metadata, so createPhotoCatalogMetadataTable has to run before it.
 */
#include "database/catalog_schema_photos.h"

#include "database/catalog_schema_statements.h"

// A file that already has these tables keeps their layout and rows. A column added to the text
// below therefore reaches such a file only through an upgrade step of its own.
void CatalogSchemaPhotos::createPhotoLibraryTables(SqlExecutor &db)
{
    // UNIQUE on file_path refuses a second row for the same file and gives SQLite an index for
    // lookups by path. AUTOINCREMENT keeps the id of a deleted photo from being given out again.
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS app_settings (
  setting_key TEXT PRIMARY KEY,
  setting_value TEXT NOT NULL DEFAULT ''
))",
                       R"(CREATE TABLE IF NOT EXISTS indexed_photos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_path TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL DEFAULT '',
  extension TEXT NOT NULL DEFAULT '',
  file_size INTEGER NOT NULL DEFAULT 0,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  relative_folder TEXT NOT NULL DEFAULT ''
))"});
    // Runs after the table is made, as CREATE INDEX fails on a table that does not exist.
    createIndexedPhotosIndexes(db);
}

void CatalogSchemaPhotos::createIndexedPhotosIndexes(SqlExecutor &db)
{
    runStatements(db, {"CREATE INDEX IF NOT EXISTS indexed_photos_file_name_index ON indexed_photos(file_name)",
                       "CREATE INDEX IF NOT EXISTS indexed_photos_relative_folder_index "
                       "ON indexed_photos(relative_folder)"});
}

// Drops by the exact names createIndexedPhotosIndexes uses. IF EXISTS would hide a mismatch: after
// a rename in only one of the two methods, the old index would stay without an error.
void CatalogSchemaPhotos::dropIndexedPhotosIndexes(SqlExecutor &db)
{
    runStatements(db, {"DROP INDEX IF EXISTS indexed_photos_file_name_index",
                       "DROP INDEX IF EXISTS indexed_photos_relative_folder_index"});
}

// Every column but file_path is NOT NULL with a default, so an insert may name the path alone.
// SQLite does not check the shape of the JSON columns.
void CatalogSchemaPhotos::createPhotoCatalogMetadataTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_catalog_metadata (
  file_path TEXT PRIMARY KEY,
  people_json TEXT NOT NULL DEFAULT '[]',
  tags_json TEXT NOT NULL DEFAULT '[]',
  approximate_date TEXT NOT NULL DEFAULT '',
  date_status TEXT NOT NULL DEFAULT '',
  date_confirmed_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  date_source TEXT NOT NULL DEFAULT '',
  date_taken_evidence TEXT NOT NULL DEFAULT '',
  date_created_evidence TEXT NOT NULL DEFAULT '',
  date_modified_evidence TEXT NOT NULL DEFAULT '',
  inferred_date_start TEXT NOT NULL DEFAULT '',
  inferred_date_end TEXT NOT NULL DEFAULT '',
  inferred_date_confidence INTEGER NOT NULL DEFAULT 0,
  inferred_date_evidence_json TEXT NOT NULL DEFAULT '{}',
  inferred_date_updated_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  location TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  back_writing TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
))"});
}

// Creates three tables, then fills two of them from photo_catalog_metadata. A catalog record with
// the location 'Paris' yields a location record with assigned_label 'Paris' and assignment_source
// 'legacy_catalog', its coordinates NULL. Its date record gets updated_at_milliseconds 0, as the
// copy does not name that column.
void CatalogSchemaPhotos::createPhotoEvidenceTables(SqlExecutor &db)
{
    // Coordinates may be NULL, so an unknown position stays distinct from 0, 0. The history may
    // hold many rows for one photo, and its path index serves reading them newest first without a
    // sort.
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_location_records (
  file_path TEXT PRIMARY KEY,
  original_latitude REAL,
  original_longitude REAL,
  original_source TEXT NOT NULL DEFAULT '',
  original_captured_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  assigned_label TEXT NOT NULL DEFAULT '',
  assigned_latitude REAL,
  assigned_longitude REAL,
  assignment_source TEXT NOT NULL DEFAULT '',
  assignment_status TEXT NOT NULL DEFAULT '',
  assignment_updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       R"(CREATE TABLE IF NOT EXISTS photo_date_records (
  file_path TEXT PRIMARY KEY,
  original_date_taken TEXT NOT NULL DEFAULT '',
  original_date_created TEXT NOT NULL DEFAULT '',
  original_date_modified TEXT NOT NULL DEFAULT '',
  assigned_date TEXT NOT NULL DEFAULT '',
  assigned_status TEXT NOT NULL DEFAULT '',
  assigned_source TEXT NOT NULL DEFAULT '',
  inferred_start TEXT NOT NULL DEFAULT '',
  inferred_end TEXT NOT NULL DEFAULT '',
  inferred_confidence INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       R"(CREATE TABLE IF NOT EXISTS photo_evidence_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_path TEXT NOT NULL,
  kind TEXT NOT NULL,
  action TEXT NOT NULL,
  before_json TEXT NOT NULL,
  after_json TEXT NOT NULL,
  batch_id TEXT NOT NULL DEFAULT '',
  changed_at_milliseconds INTEGER NOT NULL
))",
                       "CREATE INDEX IF NOT EXISTS photo_evidence_history_path_idx "
                       "ON photo_evidence_history(file_path, changed_at_milliseconds DESC)",
                       "CREATE INDEX IF NOT EXISTS photo_evidence_history_batch_idx "
                       "ON photo_evidence_history(batch_id)",
                       // Back-fill: every catalog record gets a date record, and one with a location a
                       // location record; existing records are kept as they are.
                       R"(INSERT OR IGNORE INTO photo_date_records (
  file_path, original_date_taken, original_date_created, original_date_modified,
  assigned_date, assigned_status, assigned_source, inferred_start, inferred_end,
  inferred_confidence)
SELECT file_path, date_taken_evidence, date_created_evidence, date_modified_evidence,
  approximate_date, date_status, date_source, inferred_date_start, inferred_date_end,
  inferred_date_confidence
FROM photo_catalog_metadata)",
                       R"(INSERT OR IGNORE INTO photo_location_records (file_path, assigned_label, assignment_source)
SELECT file_path, location, 'legacy_catalog' FROM photo_catalog_metadata WHERE location <> '')"});
}

void CatalogSchemaPhotos::createPhotoMetadataImportStateTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_metadata_import_state (
  file_path TEXT PRIMARY KEY,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  imported_at_milliseconds INTEGER NOT NULL DEFAULT 0
))"});
}

// The file size and modification time are stored beside the hash, under the same column names as
// in indexed_photos, so the two rows of a path can be compared.
void CatalogSchemaPhotos::createPhotoFingerprintTable(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_fingerprints (
  file_path TEXT PRIMARY KEY,
  file_size INTEGER NOT NULL DEFAULT 0,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  hash_hex TEXT NOT NULL DEFAULT '',
  average_r INTEGER NOT NULL DEFAULT 0,
  average_g INTEGER NOT NULL DEFAULT 0,
  average_b INTEGER NOT NULL DEFAULT 0,
  analyzed_at_milliseconds INTEGER NOT NULL DEFAULT 0
))"});
}

// With file_path as the key of photo_source_files, a file belongs to one source at a time.
// photo_count is a stored number that SQLite does not derive, so code that changes a source's file
// rows has to keep it in step.
void CatalogSchemaPhotos::createPhotoSourcesTables(SqlExecutor &db)
{
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS photo_sources (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_type TEXT NOT NULL DEFAULT 'folder',
  display_name TEXT NOT NULL DEFAULT '',
  root_path TEXT NOT NULL UNIQUE,
  last_scan_milliseconds INTEGER NOT NULL DEFAULT 0,
  photo_count INTEGER NOT NULL DEFAULT 0,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       R"(CREATE TABLE IF NOT EXISTS photo_source_files (
  file_path TEXT PRIMARY KEY,
  source_id INTEGER NOT NULL
))",
                       "CREATE INDEX IF NOT EXISTS photo_source_files_source_index ON photo_source_files(source_id)"});
}
