#pragma once

#include <QString>

// Where the book database lives: "veyra_books.db" in the SQL layer's databases folder.
namespace book_database_file {

constexpr const char *kFileName = "veyra_books.db";

// The file's path in the installed SQL layer's databases folder; StateError without one.
QString path();

// Moves a book database that earlier builds left in legacyFolder (below the working
// directory) to folder, once: only when folder has none yet (an existing file is never
// written over), after SQLite has settled any journal beside the old file, by a verified
// move. When the move cannot be made the old file stays where it was and a diagnostic
// line says why; nothing is thrown. True when a file was moved.
bool adoptLegacyFile(const QString &legacyFolder, const QString &folder);

// adoptLegacyFile from the working directory's old folder to the installed SQL layer's.
bool adoptLegacyFile();

} // namespace book_database_file
