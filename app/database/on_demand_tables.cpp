/*
 * Creates tables and indexes on the executor it is given and keeps no state. The ensure functions
 * can be called again at any time: a table that exists is left as it is, so a column added to a
 * CREATE text here does not reach existing catalogs without its own ALTER step. No transaction is
 * opened; the statements belong to whatever transaction the caller has running.
 */
#include "database/on_demand_tables.h"

#include "core/sql/sql_executor.h"

// The order matters: table, then the missing column, then the index on that column, which could
// not be made without it.
void OnDemandTables::ensurePhotoRelocationIdentityTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS photo_relocation_identity (
  file_path TEXT PRIMARY KEY,
  file_size INTEGER NOT NULL,
  sha256_hex TEXT NOT NULL,
  pixel_sha256 TEXT
))"));
    // SQLite has no IF NOT EXISTS for adding a column, so the columns are asked for first. The new
    // column allows null because rows already stored have no value for it.
    if (!db.tableColumns(QStringLiteral("photo_relocation_identity")).contains(QStringLiteral("pixel_sha256")))
        db.execute(QStringLiteral("ALTER TABLE photo_relocation_identity ADD COLUMN pixel_sha256 TEXT"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS photo_relocation_pixel_idx "
                              "ON photo_relocation_identity(pixel_sha256)"));
    createPhotoRelocationHashIndex(db);
}

// Serves lookups by equal size and hash, such as the join in recoverVerifiedMovedPhotoPeople();
// with file_size leading, it also suits a search by size range.
void OnDemandTables::createPhotoRelocationHashIndex(SqlExecutor &db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS photo_relocation_hash_idx "
                              "ON photo_relocation_identity(file_size, sha256_hex)"));
}

// Does nothing when the index is absent. The next ensurePhotoRelocationIdentityTable() makes it
// again.
void OnDemandTables::dropPhotoRelocationHashIndex(SqlExecutor &db)
{
    db.execute(QStringLiteral("DROP INDEX IF EXISTS photo_relocation_hash_idx"));
}

// The path alone is the key, so a photo has one embedding whatever its model_id; one from another
// model has to replace it.
void OnDemandTables::ensureVisualEmbeddingsTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS photo_visual_embeddings (
  file_path TEXT PRIMARY KEY,
  file_size INTEGER NOT NULL,
  modified_milliseconds INTEGER NOT NULL,
  model_id TEXT NOT NULL,
  embedding_json TEXT NOT NULL,
  indexed_at_milliseconds INTEGER NOT NULL
))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS photo_visual_embeddings_model_idx "
                              "ON photo_visual_embeddings(model_id)"));
}

// The path is the key of the GPS table, giving one position per photo, while the history has its
// own id and takes many rows per photo. Its previous and new columns allow null, so a first
// assignment or a removal can leave one side blank.
void OnDemandTables::ensureLocationProvenanceTables(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS photo_original_gps_v235 (
  file_path TEXT PRIMARY KEY,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL,
  source TEXT NOT NULL,
  captured_at TEXT NOT NULL
))"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS photo_location_history_v235 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_path TEXT NOT NULL,
  changed_at TEXT NOT NULL,
  action TEXT NOT NULL,
  previous_label TEXT,
  previous_latitude REAL,
  previous_longitude REAL,
  new_label TEXT,
  new_latitude REAL,
  new_longitude REAL
))"));
}

// UNIQUE(story_id, path) keeps a file from being attached twice to one story but lets other
// stories use it. No foreign key ties attachments to their story, and the table does not limit
// covers to one; both are up to the code that writes.
void OnDemandTables::ensureStoryTables(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS quenmoor_stories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  story_text TEXT NOT NULL DEFAULT '',
  date_text TEXT NOT NULL DEFAULT '',
  place TEXT NOT NULL DEFAULT '',
  author_source TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  attachment_path TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS quenmoor_story_attachments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  story_id INTEGER NOT NULL,
  path TEXT NOT NULL,
  is_cover INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  UNIQUE(story_id, path)
))"));
}

// The metadata columns have defaults, so a row can start with its path alone; the cache demands
// nearly all its values, leaving only the embedded date nullable.
void OnDemandTables::ensureVideoCatalogTables(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS video_catalog_metadata (
  file_path TEXT PRIMARY KEY,
  people_json TEXT NOT NULL DEFAULT '[]',
  tags_json TEXT NOT NULL DEFAULT '[]',
  approximate_date TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
))"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS video_catalog_cache (
  file_path TEXT PRIMARY KEY,
  file_name TEXT NOT NULL,
  extension TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  modified_ms INTEGER NOT NULL,
  source_name TEXT NOT NULL,
  source_root TEXT NOT NULL,
  relative_folder TEXT NOT NULL DEFAULT '',
  embedded_date_ms INTEGER
))"));
}
