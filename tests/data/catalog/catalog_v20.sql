-- The catalog as version 20 left it: tables, indexes and a few rows. Frozen: never edit.
PRAGMA user_version = 20;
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
  notes TEXT NOT NULL DEFAULT '');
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
  notes TEXT NOT NULL DEFAULT '');
CREATE TABLE valuable_images (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  valuable_id INTEGER NOT NULL,
  image_path TEXT NOT NULL,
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
  notes TEXT NOT NULL DEFAULT '');
CREATE TABLE antique_images (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  antique_id INTEGER NOT NULL,
  image_path TEXT NOT NULL,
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
  thumbnail_path TEXT NOT NULL DEFAULT '',
  person_name TEXT NOT NULL DEFAULT '',
  confirmed INTEGER NOT NULL DEFAULT 0,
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
  notes TEXT NOT NULL DEFAULT '',
  updated_at_milliseconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE family_person_links (id INTEGER PRIMARY KEY AUTOINCREMENT, person_id INTEGER NOT NULL, item_type TEXT NOT NULL, item_key TEXT NOT NULL, created_at_milliseconds INTEGER NOT NULL DEFAULT 0, UNIQUE(person_id, item_type, item_key));
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('coins',2);
INSERT INTO sqlite_sequence VALUES('indexed_photos',1);
INSERT INTO sqlite_sequence VALUES('family_people',1);
INSERT INTO sqlite_sequence VALUES('custom_collections',1);
CREATE INDEX imported_coins_status_index ON imported_coins(status);
CREATE INDEX imported_coins_category_index ON imported_coins(category);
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
CREATE INDEX sports_card_catalog_set_index ON sports_card_catalog(source_key, card_number);
CREATE INDEX sports_card_collection_status_index ON sports_card_collection(status);
CREATE INDEX family_person_links_person_index ON family_person_links(person_id);
CREATE INDEX family_person_links_item_index ON family_person_links(item_type, item_key);
COMMIT;
