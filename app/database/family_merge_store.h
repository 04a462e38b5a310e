#pragma once

#include "core/sql/sql_executor.h"

#include <QFileInfo>
#include <QMap>

// Row counts of the family tables and the database copies beside the catalog.
struct FamilyDiagnostics {
    QString databasePath;         // the catalog file; "" while the catalog has no path
    qint64 familyPeople = 0;      // rows of family_people
    qint64 parentChildLinks = 0;  // rows of family_parent_child
    qint64 spouseLinks = 0;       // rows of family_spouses
    qint64 gedcomImports = 0;     // rows of gedcom_imports
    qint64 gedcomPersonLinks = 0; // rows of gedcom_person_links
    QStringList backupPaths;      // full paths of the copies in "Backups", newest first
};

// The record of one imported GEDCOM file, keyed by the import key (base name, size and
// modification time joined by "|").
struct GedcomImportRecord {
    QString importKey;
    QString fileName;
    qint64 fileSize = 0;
    qint64 modifiedMilliseconds = 0;
    qint64 individualCount = 0;
    qint64 familyCount = 0;
};

// Operations on the family tree as a whole: merging two records of the same person, the
// family diagnostics, and the records that let a second import of the same GEDCOM file
// repair instead of duplicate. Holds only the executor reference; thread-safe as the
// executor is. The merge, the person links and the relationship batch each run in one
// transaction (joining the caller's when there is one).
class FamilyMergeStore {
public:
    explicit FamilyMergeStore(SqlExecutor &db) : m_db(db) {}

    // Moves everything that refers to the duplicate (item links, parent/child relations,
    // spouse pairs, photo names and aliases, life events, GEDCOM person links) to the
    // keeper and deletes the duplicate, all in one transaction. The keeper's own fields
    // stay. A relation or pair that would tie the keeper to themself is dropped.
    // ArgumentError for equal ids; StateError when either person does not exist.
    void mergeFamilyPeople(qint64 duplicateId, qint64 keeperId);

    FamilyDiagnostics getFamilyDiagnostics();

    // Writes the record with the current import time; a second import of the key replaces it.
    void saveGedcomImportRecord(const GedcomImportRecord &record);
    // Saves (replacing) the person of each GEDCOM cross-reference of the import, in one
    // transaction; an empty map does nothing.
    void saveGedcomPersonLinks(const QString &importKey, const QMap<QString, qint64> &links);
    QMap<QString, qint64> getGedcomPersonLinks(const QString &importKey);
    // Writes parent/child rows (parent_id, child_id, parent_role; an existing pair takes the
    // new role) and spouse rows (person1_id, person2_id; an existing pair stays), many rows
    // to a statement, all in one transaction. A row with any other key raises ArgumentError
    // before anything is written.
    void importFamilyRelationshipsBatch(const SqlRows &parentChildRows, const SqlRows &spouseRows);

    // The folder "Backups" beside the catalog file, or "" while the catalog has no path.
    static QString backupsFolder();
    // The files of the backups folder (not its sub-folders) whose name ends with ".db" in
    // any letter case, newest modification first. Empty when there is no folder.
    static QFileInfoList listDatabaseCopies();

private:
    SqlExecutor &m_db;
};
