-- The catalog as version 7 left it: tables, indexes and a few rows. Frozen: never edit.
PRAGMA user_version = 7;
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
  modified_milliseconds INTEGER NOT NULL DEFAULT 0);
INSERT INTO indexed_photos VALUES(1,'/photos/family/wedding.jpg','wedding.jpg','.jpg',2048,0);
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('coins',2);
INSERT INTO sqlite_sequence VALUES('indexed_photos',1);
CREATE INDEX imported_coins_status_index ON imported_coins(status);
CREATE INDEX imported_coins_category_index ON imported_coins(category);
CREATE INDEX indexed_photos_file_name_index ON indexed_photos(file_name);
COMMIT;
