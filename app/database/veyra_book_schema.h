#pragma once

class SqlExecutor;

// The book database's tables: the create step of a new file and the upgrade ladder of
// older ones (version 11, kept in the SQLite user version).
namespace veyra_book_schema {

constexpr int kVersion = 11;

// A new file: books, people, photos, materials, photo order and pages, with their indexes.
void onCreate(SqlExecutor &db, int version);
// An older file: each line of the ladder whose version the stored one is below, in order.
void onUpgrade(SqlExecutor &db, int oldVersion, int newVersion);

void createBooksTable(SqlExecutor &db);
void createPeopleTable(SqlExecutor &db);
void createPhotosTable(SqlExecutor &db);
void createMaterialsTable(SqlExecutor &db);
void createPhotoOrderTable(SqlExecutor &db);
void createPagesTable(SqlExecutor &db);

} // namespace veyra_book_schema
