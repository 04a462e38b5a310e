-- The book database as version 8 left it: tables, indexes and a few rows. Frozen: never edit.
PRAGMA user_version = 8;
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE veyra_books (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  subtitle TEXT,
  scope TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL
);
INSERT INTO veyra_books VALUES(1,'The Harlow Family','1890 to today','people','Planning','2023-04-01T10:15:30.123456');
INSERT INTO veyra_books VALUES(3,'Grandma''s Branch',NULL,'branch','Drafting','2023-05-02T08:00:00.000001');
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('veyra_books',3);
CREATE TABLE veyra_book_people (
  book_id INTEGER NOT NULL,
  person_id INTEGER NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (book_id, person_id)
);
INSERT INTO veyra_book_people VALUES(1,12,'2023-04-01T10:16:00.000000');
INSERT INTO veyra_book_people VALUES(1,14,'2023-04-01T10:16:00.000000');
CREATE TABLE veyra_book_photos (
  book_id INTEGER NOT NULL,
  photo_file_path TEXT NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (book_id, photo_file_path)
);
INSERT INTO veyra_book_photos VALUES(1,'/home/ada/Pictures/porch.jpg','2023-04-02T09:00:00.250000');
INSERT INTO veyra_book_photos VALUES(1,'/home/ada/Pictures/wedding 1952.jpg','2023-04-03T11:30:00.000000');
INSERT INTO veyra_book_photos VALUES(3,'/home/ada/Pictures/porch.jpg','2023-05-02T08:05:00.000000');
CREATE INDEX veyra_book_photos_book_index ON veyra_book_photos (book_id);
CREATE TABLE veyra_book_pages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  book_id INTEGER NOT NULL,
  page_type TEXT NOT NULL,
  person_id INTEGER,
  hero_photo_path TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
, generation_count INTEGER NOT NULL DEFAULT 4, related_person_id INTEGER, collage_photo_paths_json TEXT NOT NULL DEFAULT '[]', collage_layout_key TEXT NOT NULL DEFAULT 'balanced');
INSERT INTO veyra_book_pages VALUES(1,1,'person_profile',12,'/home/ada/Pictures/porch.jpg',0,'2023-04-04T12:00:00.000000','2023-04-04T12:00:00.000000',4,NULL,'["/home/ada/Pictures/porch.jpg"]','balanced');
INSERT INTO veyra_book_pages VALUES(2,1,'collage',NULL,'',1,'2023-04-04T12:01:00.500000','2023-04-05T07:00:00.000000',4,NULL,'["/home/ada/Pictures/porch.jpg"]','balanced');
INSERT INTO veyra_book_pages VALUES(4,3,'family_group_sheet',14,'',0,'2023-05-02T09:00:00.000000','2023-05-02T09:00:00.000000',4,NULL,'["/home/ada/Pictures/porch.jpg"]','balanced');
INSERT INTO sqlite_sequence VALUES('veyra_book_pages',4);
CREATE INDEX veyra_book_pages_book_index ON veyra_book_pages (book_id, sort_order, id);
COMMIT;
