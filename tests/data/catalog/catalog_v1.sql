-- The catalog as version 1 left it: tables, indexes and a few rows. Frozen: never edit.
PRAGMA user_version = 1;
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
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('coins',2);
COMMIT;
