#pragma once

#include "core/sql/sql_executor.h"

#include <optional>

// Row counts of the family tables of one database file (0 for a table the file lacks).
struct DatabaseInspection {
    QString databasePath;         // the inspected file
    qint64 familyPeople = 0;      // family_people
    qint64 parentChildLinks = 0;  // family_parent_child
    qint64 spouseLinks = 0;       // family_spouses
    qint64 gedcomImports = 0;     // gedcom_imports
    qint64 gedcomPersonLinks = 0; // gedcom_person_links
};

// The result of createVerifiedFamilyBackup.
struct VerifiedFamilyBackup {
    QString path;              // the copy
    bool verified = false;     // the copy's counts equal the live ones
    DatabaseInspection backup; // the copy's counts
};

// One copy of the backups folder as inspectDatabaseBackups lists it.
struct DatabaseBackupEntry {
    QString name;
    QString path;
    qint64 modified = 0; // milliseconds since the epoch
    qint64 people = 0;
    qint64 parentChild = 0;
    qint64 spouses = 0;
    qint64 gedcomImports = 0;
    qint64 gedcomLinks = 0;
    QString error; // "", or why the copy could not be inspected (the counts are then 0)
};

// Complete copies of the catalog written with VACUUM INTO into the folder "Backups" beside
// the catalog file, named "quenmoor_cofra_" + yyyyMMdd_HHmmss + "_" + reason + ".db" (with
// "_2", "_3" ... before ".db" when that name is taken), and read-only inspection of copies.
// Copies run on the executor the store was made over, which must not be inside a
// transaction; inspections open files of their own and never write to them. Thread-safe.
class DatabaseCopyStore {
public:
    explicit DatabaseCopyStore(SqlExecutor &db) : m_db(db) {}

    // Writes a copy for the reason (characters other than ASCII letters, digits, "_" and
    // "-" become "_") and returns its path; none when the catalog has no path. A copy
    // that fails half-way is removed and the error propagates.
    std::optional<QString> createDatabaseBackup(const QString &reason);
    // Checkpoints the log, writes an "after_gedcom_import" copy and compares its family
    // counts with the live ones. StateError "Database path is not available.".
    VerifiedFamilyBackup createVerifiedFamilyBackup();
    // Opens the file read-only on a connection of its own, counts and closes.
    static DatabaseInspection inspectDatabaseFile(const QString &path);
    // Every copy of the backups folder, newest first; a copy that cannot be inspected is
    // listed with its error and the listing goes on.
    QList<DatabaseBackupEntry> inspectDatabaseBackups();

private:
    QString writeCopy(const QString &folder, const QString &cleanedReason);

    SqlExecutor &m_db;
};
