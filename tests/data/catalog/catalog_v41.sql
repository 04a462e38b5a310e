-- The catalog as version 41 left it: tables, indexes and a few rows. Frozen: never edit.
PRAGMA user_version = 41;
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE coins (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  year TEXT NOT NULL,
  name TEXT NOT NULL,
  mint_mark TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT 'Unknown',
  notes TEXT NOT NULL DEFAULT ''
);
INSERT INTO coins VALUES(1,'1921','Morgan Dollar','','USA','');
INSERT INTO coins VALUES(2,'1799','Half Cent','','USA','');
CREATE TABLE imported_coins (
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
);
CREATE TABLE storage_locations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  brand TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT '',
  number TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
);
CREATE TABLE postcards (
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
);
CREATE TABLE valuables (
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
);
CREATE TABLE valuable_images (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  valuable_id INTEGER NOT NULL,
  image_path TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE valuable_documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  valuable_id INTEGER NOT NULL,
  document_path TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE antiques (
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
);
CREATE TABLE antique_images (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  antique_id INTEGER NOT NULL,
  image_path TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE antique_documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  antique_id INTEGER NOT NULL,
  document_path TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE app_settings (
  setting_key TEXT PRIMARY KEY,
  setting_value TEXT NOT NULL DEFAULT ''
);
INSERT INTO app_settings VALUES('photo_library_path','/photos/family');
CREATE TABLE indexed_photos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  file_path TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL DEFAULT '',
  extension TEXT NOT NULL DEFAULT '',
  file_size INTEGER NOT NULL DEFAULT 0,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  relative_folder TEXT NOT NULL DEFAULT ''
);
INSERT INTO indexed_photos VALUES(1,'/photos/family/wedding.jpg','wedding.jpg','.jpg',2048,0,'');
CREATE TABLE photo_catalog_metadata (
  file_path TEXT PRIMARY KEY,
  people_json TEXT NOT NULL DEFAULT '[]',
  tags_json TEXT NOT NULL DEFAULT '[]',
  approximate_date TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  back_writing TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT ''
);
CREATE TABLE photo_faces (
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
);
CREATE TABLE photo_face_scan_state (
  file_path TEXT PRIMARY KEY,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  scanned_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  face_count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE photo_metadata_import_state (
  file_path TEXT PRIMARY KEY,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  imported_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE custom_collections (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  icon_key TEXT NOT NULL DEFAULT 'inventory',
  enabled_fields_json TEXT NOT NULL DEFAULT '[]',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
INSERT INTO custom_collections VALUES(1,'Stamps','inventory','[]',0);
CREATE TABLE custom_collection_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  collection_id INTEGER NOT NULL,
  values_json TEXT NOT NULL DEFAULT '{}',
  photo_paths_json TEXT NOT NULL DEFAULT '[]',
  document_paths_json TEXT NOT NULL DEFAULT '[]',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE family_people (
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
);
INSERT INTO family_people VALUES(1,'Anna','','Berg','','','','','','','','','',0,0);
CREATE TABLE family_parent_child (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent_id INTEGER NOT NULL,
  child_id INTEGER NOT NULL,
  parent_role TEXT NOT NULL DEFAULT 'Parent',
  UNIQUE(parent_id, child_id)
);
CREATE TABLE family_spouses (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person1_id INTEGER NOT NULL,
  person2_id INTEGER NOT NULL,
  UNIQUE(person1_id, person2_id)
);
CREATE TABLE gedcom_imports (
  import_key TEXT PRIMARY KEY,
  file_name TEXT NOT NULL DEFAULT '',
  file_size INTEGER NOT NULL DEFAULT 0,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  individual_count INTEGER NOT NULL DEFAULT 0,
  family_count INTEGER NOT NULL DEFAULT 0,
  imported_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE gedcom_person_links (
  import_key TEXT NOT NULL,
  gedcom_xref TEXT NOT NULL,
  person_id INTEGER NOT NULL,
  PRIMARY KEY(import_key, gedcom_xref)
);
CREATE TABLE family_person_links (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  person_id INTEGER NOT NULL,
  item_type TEXT NOT NULL,
  item_key TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'Associated',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  UNIQUE(person_id, item_type, item_key, role)
);
CREATE TABLE sports_cards (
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
);
CREATE TABLE sports_card_sets (
  source_key TEXT PRIMARY KEY,
  source_name TEXT NOT NULL DEFAULT 'CardLists',
  sport TEXT NOT NULL DEFAULT '',
  year TEXT NOT NULL DEFAULT '',
  brand TEXT NOT NULL DEFAULT '',
  set_name TEXT NOT NULL DEFAULT '',
  installed_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  refreshed_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sports_card_catalog (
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
);
CREATE TABLE sports_card_collection (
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
);
CREATE TABLE photo_fingerprints (
  file_path TEXT PRIMARY KEY,
  file_size INTEGER NOT NULL DEFAULT 0,
  modified_milliseconds INTEGER NOT NULL DEFAULT 0,
  hash_hex TEXT NOT NULL DEFAULT '',
  average_r INTEGER NOT NULL DEFAULT 0,
  average_g INTEGER NOT NULL DEFAULT 0,
  average_b INTEGER NOT NULL DEFAULT 0,
  analyzed_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE person_groups (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE person_group_people (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL,
  person_name TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE person_group_photos (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  group_id INTEGER NOT NULL,
  photo_file_path TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  UNIQUE(group_id, photo_file_path)
);
CREATE TABLE photo_person_family_links (
  person_name TEXT PRIMARY KEY COLLATE NOCASE,
  family_person_id INTEGER NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE photo_person_aliases (
  alias_name TEXT PRIMARY KEY COLLATE NOCASE,
  family_person_id INTEGER NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE photo_sources (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_type TEXT NOT NULL DEFAULT 'folder',
  display_name TEXT NOT NULL DEFAULT '',
  root_path TEXT NOT NULL UNIQUE,
  last_scan_milliseconds INTEGER NOT NULL DEFAULT 0,
  photo_count INTEGER NOT NULL DEFAULT 0,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE photo_source_files (
  file_path TEXT PRIMARY KEY,
  source_id INTEGER NOT NULL
);
CREATE TABLE person_match_rejections (
  person_name TEXT NOT NULL,
  face_id INTEGER NOT NULL,
  rejected_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(person_name, face_id)
);
CREATE TABLE veyra_book_favorites (
  item_type TEXT NOT NULL,
  item_key TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(item_type, item_key)
);
CREATE TABLE sync_devices (
  device_id TEXT PRIMARY KEY,
  display_name TEXT NOT NULL DEFAULT '',
  platform TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  last_seen_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  is_current INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE connected_sources (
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
);
CREATE TABLE sync_records (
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
);
CREATE TABLE sync_change_log (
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
);
CREATE TABLE sync_conflicts (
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
);
CREATE TABLE documents (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  document_date TEXT NOT NULL DEFAULT '',
  document_type TEXT NOT NULL DEFAULT '',
  people TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL,
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE newspaper_clippings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL DEFAULT '',
  newspaper_name TEXT NOT NULL DEFAULT '',
  publication_date TEXT NOT NULL DEFAULT '',
  page_number TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  article_type TEXT NOT NULL DEFAULT '',
  headline TEXT NOT NULL DEFAULT '',
  transcription TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  source TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL DEFAULT '',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE newspaper_clipping_people (
  clipping_id INTEGER NOT NULL,
  family_person_id INTEGER NOT NULL,
  role TEXT NOT NULL DEFAULT 'Mentioned',
  created_at_milliseconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(clipping_id, family_person_id)
);
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('coins',2);
INSERT INTO sqlite_sequence VALUES('indexed_photos',1);
INSERT INTO sqlite_sequence VALUES('family_people',1);
INSERT INTO sqlite_sequence VALUES('custom_collections',1);
CREATE INDEX imported_coins_status_index ON imported_coins(status);
CREATE INDEX imported_coins_category_index ON imported_coins(category);
CREATE INDEX antique_documents_antique_index ON antique_documents(antique_id);
CREATE INDEX indexed_photos_file_name_index ON indexed_photos(file_name);
CREATE INDEX indexed_photos_relative_folder_index ON indexed_photos(relative_folder);
CREATE INDEX photo_faces_photo_path_index ON photo_faces(photo_file_path);
CREATE INDEX photo_faces_person_name_index ON photo_faces(person_name);
CREATE UNIQUE INDEX custom_collections_name_index ON custom_collections(name COLLATE NOCASE);
CREATE INDEX custom_collection_items_collection_index ON custom_collection_items(collection_id);
CREATE INDEX family_parent_child_parent_index ON family_parent_child(parent_id);
CREATE INDEX family_parent_child_child_index ON family_parent_child(child_id);
CREATE INDEX family_spouses_person1_index ON family_spouses(person1_id);
CREATE INDEX family_spouses_person2_index ON family_spouses(person2_id);
CREATE INDEX family_person_links_person_index ON family_person_links(person_id);
CREATE INDEX family_person_links_item_index ON family_person_links(item_type, item_key);
CREATE INDEX sports_card_catalog_set_index ON sports_card_catalog(source_key, card_number);
CREATE INDEX sports_card_collection_status_index ON sports_card_collection(status);
CREATE UNIQUE INDEX person_groups_name_index ON person_groups(name COLLATE NOCASE);
CREATE UNIQUE INDEX person_group_people_unique_index ON person_group_people(group_id, person_name COLLATE NOCASE);
CREATE INDEX person_group_people_name_index ON person_group_people(person_name COLLATE NOCASE);
CREATE INDEX person_group_photos_group_index ON person_group_photos(group_id);
CREATE INDEX photo_person_family_links_family_index ON photo_person_family_links(family_person_id);
CREATE INDEX photo_person_aliases_family_index ON photo_person_aliases(family_person_id);
CREATE INDEX photo_source_files_source_index ON photo_source_files(source_id);
CREATE INDEX veyra_book_favorites_type_index ON veyra_book_favorites(item_type);
CREATE INDEX sync_devices_current_index ON sync_devices(is_current);
CREATE INDEX connected_sources_provider_index ON connected_sources(provider_type, connection_status);
CREATE INDEX sync_records_state_index ON sync_records(sync_state, entity_type);
CREATE INDEX sync_records_remote_index ON sync_records(source_id, remote_id);
CREATE INDEX sync_change_log_pending_index ON sync_change_log(processed, changed_at_milliseconds);
CREATE INDEX sync_conflicts_status_index ON sync_conflicts(status, created_at_milliseconds);
CREATE INDEX documents_title_index ON documents(title COLLATE NOCASE);
CREATE INDEX documents_type_index ON documents(document_type COLLATE NOCASE);
CREATE INDEX newspaper_clippings_title_index ON newspaper_clippings(title COLLATE NOCASE);
CREATE INDEX newspaper_clippings_newspaper_index ON newspaper_clippings(newspaper_name COLLATE NOCASE);
CREATE INDEX newspaper_clippings_date_index ON newspaper_clippings(publication_date);
CREATE INDEX newspaper_clipping_people_person_index ON newspaper_clipping_people(family_person_id, clipping_id);
COMMIT;
