#pragma once

#include "core/json.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

// File operations of the catalog backup and restore: copies that are complete or absent,
// renames that replace their target in one step, and the check that a file is a database.
// Every failure throws a StateError that names the file and says why (a full disk in plain
// words). The checks of database files are in database/database_file.h.
namespace backup_files {

// Copies source to target through a temporary file beside target that is renamed over it
// only when every byte is written: target is the old file or the whole copy, never a part.
// The copy is flushed to disk before the rename. Missing parent folders are not created.
void copyFile(const QString &source, const QString &target);

// Thumbnails go by the bytes of their names, which need not be valid text, and may be
// thousands of small files: they are left to the system's cache. The temporary file has a
// short name of its own, so a name of any length that fits the folder fits the copy too.
using NativePath = std::filesystem::path;
NativePath nativePath(const QString &path);
QString displayPath(const NativePath &path);
// The files directly in folder (links to files count as their files; folders are skipped),
// sorted by name; empty when the folder does not exist.
std::vector<NativePath> filesIn(const NativePath &folder);
void copySmallFile(const NativePath &source, const NativePath &target);
void renameOver(const NativePath &from, const NativePath &to);
void ensureFolder(const NativePath &folder);
void removeTree(const NativePath &folder);

// Renames from over to in one step (an existing file at to is replaced).
void renameOver(const QString &from, const QString &to);

// Removes the file when it exists.
void removeIfExists(const QString &path);

// Whether both files exist and hold the same bytes.
bool sameBytes(const QString &a, const QString &b);

// Writes the JSON value with two-space indentation, flushed to disk.
void writeJsonFile(const QString &path, const OrderedJson &value);

// Reads a whole file; StateError when it cannot be read.
QByteArray readFile(const QString &path);

// The fault hook of KeldmarkBackupService::setFaultHookForTesting.
void setFaultHook(std::function<void(const QString &point)> hook);
void faultPoint(const QString &point);

} // namespace backup_files
