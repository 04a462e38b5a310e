#pragma once

#include "core/json.h"

#include <QString>

#include <functional>

// File operations of the catalog backup and restore: copies that are complete or absent,
// renames that replace their target in one step, and the check that a file is a database.
// Every failure throws (StateError for the file system, FormatError for a file that is not
// a usable database).
namespace backup_files {

// Copies source to target through a temporary file beside target that is renamed over it
// only when every byte is written: target is the old file or the whole copy, never a part.
// Databases are flushed to disk before the rename; small files (thumbnails, of which there
// may be thousands) are left to the system's cache. Missing parent folders are not created.
enum class Flush { ToDisk, Cached };
void copyFile(const QString &source, const QString &target, Flush flush = Flush::ToDisk);

// Renames from over to in one step (an existing file at to is replaced).
void renameOver(const QString &from, const QString &to);

// Removes the file when it exists.
void removeIfExists(const QString &path);

// Whether both files exist and hold the same bytes.
bool sameBytes(const QString &a, const QString &b);

// Throws FormatError("<label> ... ") unless path is a non-empty SQLite database that passes
// SQLite's quick check. The file is opened through its own connection, closed again.
void checkDatabaseFile(const QString &path, const QString &label);

// The companion files SQLite keeps beside a database ("-journal", "-wal", "-shm").
QStringList sidecarFiles(const QString &databasePath);
// When a rollback journal or write-ahead log lies beside the database (an earlier run
// ended mid-write), opens and closes the database once so SQLite settles it into the file.
void settleSidecars(const QString &databasePath);

// Writes the JSON value with two-space indentation, flushed to disk.
void writeJsonFile(const QString &path, const OrderedJson &value);

// Reads a whole file; StateError when it cannot be read.
QByteArray readFile(const QString &path);

// The fault hook of KeldmarkBackupService::setFaultHookForTesting.
void setFaultHook(std::function<void(const QString &point)> hook);
void faultPoint(const QString &point);

} // namespace backup_files
