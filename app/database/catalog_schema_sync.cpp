/*
 * Lays out the tables that record what is known about synchronising the catalog: who takes part,
 * the state of each item per source, the changes made and the conflicts met. A single method sends
 * the whole set through runStatements, each table followed by its own indexes. The tables refer to
 * one another by plain values such as source_id, device_id or the pair entity_type and local_key.
 * No foreign key is declared, so the code that writes them has to keep these references valid.
 */
#include "database/catalog_schema_sync.h"

#include "database/catalog_schema_statements.h"

// Running it again on a file that has the tables changes nothing, because every statement carries
// IF NOT EXISTS. For the same reason an edit to a column here does not alter a table that already
// exists.
void CatalogSchemaSync::createSyncFoundationTables(SqlExecutor &db)
{
    // In sync_records an item has one row per source. source_id is NOT NULL because SQLite treats
    // NULLs as distinct in a UNIQUE constraint, so NULL sources would let the same item in twice.
    // sync_conflicts has no such constraint and can hold several conflicts for one item. A logged
    // change starts with processed at 0, and the pending index groups those rows in order of time.
    runStatements(db, {R"(CREATE TABLE IF NOT EXISTS sync_devices (
  device_id TEXT PRIMARY KEY,
  display_name TEXT NOT NULL DEFAULT '',
  platform TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  last_seen_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  is_current INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS sync_devices_current_index ON sync_devices(is_current)",
                       R"(CREATE TABLE IF NOT EXISTS connected_sources (
  source_id TEXT PRIMARY KEY,
  provider_type TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  account_identifier TEXT NOT NULL DEFAULT '',
  root_identifier TEXT NOT NULL DEFAULT '',
  root_path TEXT NOT NULL DEFAULT '',
  connection_status TEXT NOT NULL DEFAULT 'disconnected',
  capabilities_json TEXT NOT NULL DEFAULT '{}',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS connected_sources_provider_index "
                       "ON connected_sources(provider_type, connection_status)",
                       R"(CREATE TABLE IF NOT EXISTS sync_records (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  record_uuid TEXT NOT NULL UNIQUE,
  entity_type TEXT NOT NULL,
  local_key TEXT NOT NULL,
  source_id TEXT NOT NULL DEFAULT '',
  remote_id TEXT NOT NULL DEFAULT '',
  remote_parent_id TEXT NOT NULL DEFAULT '',
  remote_etag TEXT NOT NULL DEFAULT '',
  local_modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  remote_modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  last_synced_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  sync_state TEXT NOT NULL DEFAULT 'local_only',
  deleted_local INTEGER NOT NULL DEFAULT 0,
  deleted_remote INTEGER NOT NULL DEFAULT 0,
  conflict_details TEXT NOT NULL DEFAULT '',
  UNIQUE(entity_type, local_key, source_id)
))",
                       "CREATE INDEX IF NOT EXISTS sync_records_state_index ON sync_records(sync_state, entity_type)",
                       "CREATE INDEX IF NOT EXISTS sync_records_remote_index ON sync_records(source_id, remote_id)",
                       R"(CREATE TABLE IF NOT EXISTS sync_change_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  change_uuid TEXT NOT NULL UNIQUE,
  device_id TEXT NOT NULL DEFAULT '',
  entity_type TEXT NOT NULL,
  local_key TEXT NOT NULL,
  operation TEXT NOT NULL,
  changed_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  payload_hash TEXT NOT NULL DEFAULT '',
  details_json TEXT NOT NULL DEFAULT '{}',
  reviewed INTEGER NOT NULL DEFAULT 0,
  processed INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS sync_change_log_pending_index "
                       "ON sync_change_log(processed, changed_at_milliseconds)",
                       R"(CREATE TABLE IF NOT EXISTS sync_conflicts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  entity_type TEXT NOT NULL,
  local_key TEXT NOT NULL,
  source_id TEXT NOT NULL DEFAULT '',
  local_modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  remote_modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'open',
  details TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  resolved_at_milliseconds INTEGER NOT NULL DEFAULT 0
))",
                       "CREATE INDEX IF NOT EXISTS sync_conflicts_status_index "
                       "ON sync_conflicts(status, created_at_milliseconds)"});
}
