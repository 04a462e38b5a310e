/*
 * Builds the book database by two routes that must end in the same tables. A new file gets
 * everything at once from onCreate; an older one goes through onUpgrade, which reuses the create
 * functions for missing tables and adds columns to a pages table that already exists. Both run on
 * the executor they are given and begin no transaction themselves. A changed column therefore
 * belongs both in its create statement and in a ladder step.
 */
#include "database/veyra_book_schema.h"

#include "core/sql/sql_executor.h"

namespace veyra_book_schema {

// The only create statement here without IF NOT EXISTS, so it fails if the table is already there;
// onUpgrade does not call it and relies on older files having the table. AUTOINCREMENT keeps a
// deleted book's id from being given out again, which matters because the other tables hold
// book_id without a foreign key.
void createBooksTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE veyra_books (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  subtitle TEXT,
  scope TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL
))"));
}

void createPeopleTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS veyra_book_people (
  book_id INTEGER NOT NULL,
  person_id INTEGER NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (book_id, person_id)
))"));
}

void createPhotosTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS veyra_book_photos (
  book_id INTEGER NOT NULL,
  photo_file_path TEXT NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (book_id, photo_file_path)
))"));
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS veyra_book_photos_book_index ON veyra_book_photos (book_id)"));
}

void createMaterialsTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS veyra_book_materials (
  book_id INTEGER NOT NULL,
  item_type TEXT NOT NULL,
  item_key TEXT NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (book_id, item_type, item_key)
))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS veyra_book_materials_book_index "
                              "ON veyra_book_materials (book_id, item_type)"));
}

// The key allows one position per photo and book, but sort_order itself is not unique, so two
// photos may share a position.
void createPhotoOrderTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS veyra_book_photo_order (
  book_id INTEGER NOT NULL,
  photo_file_path TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  PRIMARY KEY (book_id, photo_file_path)
))"));
}

void createPagesTable(SqlExecutor &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS veyra_book_pages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  book_id INTEGER NOT NULL,
  page_type TEXT NOT NULL,
  person_id INTEGER,
  related_person_id INTEGER,
  hero_photo_path TEXT NOT NULL DEFAULT '',
  generation_count INTEGER NOT NULL DEFAULT 4,
  collage_photo_paths_json TEXT NOT NULL DEFAULT '[]',
  collage_layout_key TEXT NOT NULL DEFAULT 'balanced',
  collage_title TEXT NOT NULL DEFAULT 'Family Memories',
  collage_subtitle TEXT NOT NULL DEFAULT '',
  collage_photo_layout_json TEXT NOT NULL DEFAULT '{}',
  collage_layout_seed INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
))"));
    // Suits reading one book's pages in order, with id settling ties between equal sort_order
    // values.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS veyra_book_pages_book_index "
                              "ON veyra_book_pages (book_id, sort_order, id)"));
}

void onCreate(SqlExecutor &db, int /*version*/)
{
    createBooksTable(db);
    createPeopleTable(db);
    createPhotosTable(db);
    createMaterialsTable(db);
    createPhotoOrderTable(db);
    createPagesTable(db);
}

namespace {

// The definition is joined into the SQL as text, not bound. SQLite takes a NOT NULL column here
// only with a non-null default, which existing rows then show.
void addPageColumn(SqlExecutor &db, const char *definition)
{
    db.execute(QStringLiteral("ALTER TABLE veyra_book_pages ADD COLUMN ") + QLatin1String(definition));
}

} // namespace

void onUpgrade(SqlExecutor &db, int oldVersion, int /*newVersion*/)
{
    // Each line is tested on its own; a pages table made by the line for versions below 4
    // already has the columns the later lines add, so those lines start at version 4.
    if (oldVersion < 2)
        createPeopleTable(db);
    if (oldVersion < 3)
        createPhotosTable(db);
    if (oldVersion < 4)
        createPagesTable(db);
    // For example, a version 5 file skips this step but gains related_person_id and the six
    // collage columns, then the photo order and materials tables.
    if (oldVersion >= 4 && oldVersion < 5)
        addPageColumn(db, "generation_count INTEGER NOT NULL DEFAULT 4");
    if (oldVersion >= 4 && oldVersion < 6)
        addPageColumn(db, "related_person_id INTEGER");
    if (oldVersion >= 4 && oldVersion < 7) {
        addPageColumn(db, "collage_photo_paths_json TEXT NOT NULL DEFAULT '[]'");
        addPageColumn(db, "collage_layout_key TEXT NOT NULL DEFAULT 'balanced'");
    }
    if (oldVersion >= 4 && oldVersion < 9) {
        addPageColumn(db, "collage_title TEXT NOT NULL DEFAULT 'Family Memories'");
        addPageColumn(db, "collage_subtitle TEXT NOT NULL DEFAULT ''");
        addPageColumn(db, "collage_photo_layout_json TEXT NOT NULL DEFAULT '{}'");
        addPageColumn(db, "collage_layout_seed INTEGER NOT NULL DEFAULT 0");
    }
    // The photo order comes before the materials.
    if (oldVersion < 11)
        createPhotoOrderTable(db);
    if (oldVersion < 10) {
        createMaterialsTable(db);
        // Carries existing book photos over as 'photo' materials with their added_at. OR IGNORE
        // keeps a material already stored under the same key.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO veyra_book_materials (book_id, item_type, item_key, added_at) "
                                  "SELECT book_id, 'photo', photo_file_path, added_at FROM veyra_book_photos"));
    }
}

} // namespace veyra_book_schema
