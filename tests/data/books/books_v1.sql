-- The book database as version 1 left it: tables, indexes and a few rows. Frozen: never edit.
PRAGMA user_version = 1;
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
COMMIT;
