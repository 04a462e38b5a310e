#pragma once

#include "core/sql/sql_executor.h"

#include <QString>
#include <QStringList>

// Whole-file work on SQLite databases that are not the open catalog: checks and copies
// made through a connection of their own, closed again in every case. The backup and the
// restore use these; they never open the catalog through DatabaseHelper for them.
namespace database_file {

// Throws FormatError("<label> in this backup ...") unless path is a non-empty SQLite
// database that passes SQLite's quick check.
void checkDatabaseFile(const QString &path, const QString &label);

// The companion files SQLite keeps beside a database ("-journal", "-wal", "-shm").
QStringList sidecarFiles(const QString &databasePath);

// Leaves no journal or write-ahead log beside databasePath that SQLite could apply to it.
// When the database file exists, it is opened and closed once so that SQLite settles its
// log into it; when it does not, a log there belongs to no file we have and is removed.
void settleSidecars(const QString &databasePath);

// Writes a compact copy of the database behind db to target (VACUUM INTO). The target is
// a bound, absolute path, so no path can change the statement or be read as a URI.
void vacuumInto(SqlExecutor &db, const QString &target);
// The same for a database file, through a read-only connection of its own.
void vacuumFileInto(const QString &source, const QString &target);

} // namespace database_file
