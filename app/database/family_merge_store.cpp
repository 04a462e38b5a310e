/*
 * Folds one family person into another, counts family rows and lists database copies for
 * diagnostics, and writes the GEDCOM import tables and bulk relationship rows. Writes that belong
 * together run inside a transaction and go through the executor it hands over, txn, in place of
 * m_db. The merge copies or repoints the duplicate's rows first and deletes last, because its
 * copies are read from the rows that are to go. The diagnostics count through m_db but take the
 * catalog path from the shared DatabaseHelper instance.
 */
#include "database/family_merge_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/sql/sql_many_rows.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

// The returned store keeps a reference to this helper and must not outlive it.
FamilyMergeStore DatabaseHelper::familyMerge()
{
    return FamilyMergeStore(*this);
}

namespace {

// The columns a relationship row may carry; rows name the columns they fill.
const QStringList kParentChildColumns{QStringLiteral("parent_id"), QStringLiteral("child_id"),
                                      QStringLiteral("parent_role")};
const QStringList kSpouseColumns{QStringLiteral("person1_id"), QStringLiteral("person2_id")};

// Column names become part of the statement text in writeRows, since SQL cannot bind identifiers,
// so this check has to run before any row is written. It refuses foreign names only: a row that
// lacks a column, or has none, passes. The field text tells the caller which argument was at
// fault.
void checkColumns(const SqlRows &rows, const QStringList &allowed, const char *field)
{
    for (const SqlRow &row : rows) {
        for (const QString &column : row.columns()) {
            if (!allowed.contains(column)) {
                throw ArgumentError(QStringLiteral("%1: unknown column \"%2\"").arg(QLatin1String(field), column));
            }
        }
    }
}

// The rows in their order, many to a statement; a row that names other columns than the
// row before it starts a statement text of its own.
void writeRows(SqlExecutor &txn, const SqlRows &rows, const QString &table, ConflictAlgorithm conflict)
{
    // Each pass writes one run of neighbouring rows with equal column lists. Rows with columns A,
    // A, B, A make three runs: 0 to 2, 2 to 3 and 3 to 4, with the end left out. The order of the
    // names counts too, because the values are appended in that order.
    for (qsizetype start = 0; start < rows.size();) {
        const QStringList columns = rows.at(start).columns();
        qsizetype end = start + 1;
        while (end < rows.size() && rows.at(end).columns() == columns)
            ++end;
        // A row without columns offers no column list to build a many-row statement from, so such
        // rows go through the plain insert one at a time.
        if (columns.isEmpty()) {
            for (qsizetype i = start; i < end; ++i)
                txn.insert(table, rows.at(i), conflict);
        } else {
            const SqlManyRows insert(table, columns, conflict);
            // The index i counts from the start of the run, so start + i finds the row in the
            // whole list.
            insert.insert(txn, end - start,
                          [&](qsizetype i, SqlArgs &args) { args.append(rows.at(start + i).values()); });
        }
        start = end;
    }
}

// The table name is joined into the text because it cannot be bound; pass fixed names only.
// COUNT(*) without grouping yields one row even for an empty table, so that case reads as 0.
qint64 countRows(SqlExecutor &db, const char *table)
{
    return sqlMapInt(
        db.rawQuery(QStringLiteral("SELECT COUNT(*) AS total FROM ") + QLatin1String(table)).value(0).value(u"total"));
}

} // namespace

// ---------------------------------------------------------------- merge

void FamilyMergeStore::mergeFamilyPeople(qint64 duplicateId, qint64 keeperId)
{
    // With equal ids the deletes at the end would remove the very person that is to be kept.
    if (duplicateId == keeperId)
        throw ArgumentError(QStringLiteral("Keeper and duplicate must be different people."));
    m_db.transaction([&](SqlExecutor &txn) {
        const QString personSql = QStringLiteral("SELECT id FROM family_people WHERE id = ? LIMIT 1");
        // Both people are looked up before the first write. When neither exists, the error is the
        // one about the keeper.
        if (txn.rawQuery(personSql, {keeperId}).isEmpty())
            throw StateError(QStringLiteral("The Family Tree person to keep no longer exists."));
        if (txn.rawQuery(personSql, {duplicateId}).isEmpty())
            throw StateError(QStringLiteral("The duplicate Family Tree person no longer exists."));
        const qint64 now = Clock::milliseconds();
        // Maps a stored id to the one it has after the merge. With 9 merged into 4, moved(9) is 4
        // and moved(7) stays 7.
        const auto moved = [&](qint64 id) { return id == duplicateId ? keeperId : id; };

        // Item links: a link the keeper already has (same type, key and role) stays the keeper's.
        txn.rawInsert(QStringLiteral("INSERT OR IGNORE INTO family_person_links "
                                     "(person_id, item_type, item_key, role, created_at_milliseconds) "
                                     "SELECT ?, item_type, item_key, role, created_at_milliseconds "
                                     "FROM family_person_links WHERE person_id = ?"),
                      {keeperId, duplicateId});

        // Parent/child relations: an existing relation keeps the keeper's role.
        const SqlRows relations = txn.rawQuery(QStringLiteral(
                                                   "SELECT parent_id, child_id, parent_role FROM family_parent_child "
                                                   "WHERE parent_id = ? OR child_id = ?"),
                                               {duplicateId, duplicateId});
        // With 9 merged into 4, the relation of parent 9 to child 7 is written again as 4 to 7. A
        // relation of parent 4 to child 9 would become 4 to 4 and is skipped. The old rows stay
        // until the deletes below.
        for (const SqlRow &row : relations) {
            const qint64 parent = moved(row.integer(u"parent_id"));
            const qint64 child = moved(row.integer(u"child_id"));
            if (parent == child)
                continue;
            // The role is handed on as the stored value and not as text, so a null role stays
            // null.
            txn.rawInsert(QStringLiteral("INSERT OR IGNORE INTO family_parent_child "
                                         "(parent_id, child_id, parent_role) VALUES (?, ?, ?)"),
                          {parent, child, row.value(u"parent_role")});
        }

        // Spouse pairs, stored with the smaller id first.
        const SqlRows pairs = txn.rawQuery(QStringLiteral("SELECT person1_id, person2_id FROM family_spouses "
                                                          "WHERE person1_id = ? OR person2_id = ?"),
                                           {duplicateId, duplicateId});
        for (const SqlRow &row : pairs) {
            const qint64 a = moved(row.integer(u"person1_id"));
            const qint64 b = moved(row.integer(u"person2_id"));
            if (a == b)
                continue;
            // Replacing an id can turn the order round: with 9 merged into 4, the pair (5, 9)
            // becomes 5 and 4 and is written as (4, 5). Without min and max one couple could be
            // stored twice, once in each order.
            txn.rawInsert(QStringLiteral("INSERT OR IGNORE INTO family_spouses (person1_id, person2_id) "
                                         "VALUES (?, ?)"),
                          {std::min(a, b), std::max(a, b)});
        }

        // Names used on photos.
        for (const char *table : {"photo_person_family_links", "photo_person_aliases"}) {
            // These rows are repointed in place, so their other columns survive, and both tables
            // get the same time stamp.
            txn.rawUpdate(QStringLiteral("UPDATE %1 SET family_person_id = ?, updated_at_milliseconds = ? "
                                         "WHERE family_person_id = ?")
                              .arg(QLatin1String(table)),
                          {keeperId, now, duplicateId});
        }

        // The duplicate's life events and the GEDCOM individuals that became the duplicate
        // now belong to the keeper, so nothing is left pointing at the deleted row.
        txn.rawUpdate(QStringLiteral("UPDATE family_life_events SET family_person_id = ? "
                                     "WHERE family_person_id = ?"),
                      {keeperId, duplicateId});
        // Afterwards two cross-references of one import can lead to the same person, and
        // getGedcomPersonLinks returns both with the keeper's id.
        txn.rawUpdate(QStringLiteral("UPDATE gedcom_person_links SET person_id = ? WHERE person_id = ?"),
                      {keeperId, duplicateId});

        // People named in newspaper clippings: a clipping that names both keeps the keeper's row.
        if (txn.tableExists(QStringLiteral("newspaper_clipping_people"))) {
            // The rows are copied under the keeper's id instead of updated, because an update
            // would collide where the keeper is already named.
            txn.rawInsert(QStringLiteral("INSERT OR IGNORE INTO newspaper_clipping_people "
                                         "(clipping_id, family_person_id, role, created_at_milliseconds) "
                                         "SELECT clipping_id, ?, role, created_at_milliseconds "
                                         "FROM newspaper_clipping_people WHERE family_person_id = ?"),
                          {keeperId, duplicateId});
            // This clears the copied rows as well as those the insert ignored, since both still
            // name the duplicate.
            txn.rawDelete(QStringLiteral("DELETE FROM newspaper_clipping_people WHERE family_person_id = ?"),
                          {duplicateId});
        }

        // From here on the originals go. These deletes must stay below the copies above, which
        // select from the same rows.
        txn.rawDelete(QStringLiteral("DELETE FROM family_person_links WHERE person_id = ?"), {duplicateId});
        txn.rawDelete(QStringLiteral("DELETE FROM family_parent_child WHERE parent_id = ? OR child_id = ?"),
                      {duplicateId, duplicateId});
        txn.rawDelete(QStringLiteral("DELETE FROM family_spouses WHERE person1_id = ? OR person2_id = ?"),
                      {duplicateId, duplicateId});
        // The person goes last, when the tables handled above no longer hold a row that refers to
        // it.
        txn.rawDelete(QStringLiteral("DELETE FROM family_people WHERE id = ?"), {duplicateId});
    });
}

// ---------------------------------------------------------------- diagnostics

QString FamilyMergeStore::backupsFolder()
{
    const std::optional<QString> databasePath = DatabaseHelper::instance().databasePath();
    if (!databasePath || databasePath->isEmpty())
        return {};
    // Only the path is built here; the folder need not exist.
    return paths::join(paths::parentFolder(*databasePath), QStringLiteral("Backups"));
}

QFileInfoList FamilyMergeStore::listDatabaseCopies()
{
    const QString folder = backupsFolder();
    // QDir takes an empty path for the current directory, so without this return the working
    // directory would be listed instead.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    // A missing folder means no copies, but one that exists and cannot be read raises an error, so
    // that it is not mistaken for an empty one.
    if (!QFileInfo(folder).isReadable())
        throw StateError(QStringLiteral("The backup folder %1 cannot be listed.").arg(folder));
    QFileInfoList copies;
    // QDir leaves out hidden and system entries unless asked. The order by name matters later, as
    // it decides between copies of equal age.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // Lowering the path lets "Old.DB" match, while a side file such as "catalog.db-wal" does
        // not, because the ending is compared.
        if (entry.absoluteFilePath().toLower().endsWith(QLatin1String(".db")))
            copies.append(entry);
    }
    // The sort must be stable: copies with the same modification time keep the name order from the
    // listing.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    return copies;
}

// Each count is a statement of its own, so a write between two of them can show in one number and
// not in another unless the caller holds a transaction.
FamilyDiagnostics FamilyMergeStore::getFamilyDiagnostics()
{
    FamilyDiagnostics diagnostics;
    // Counting first opens the catalog, which also fixes its path.
    diagnostics.familyPeople = countRows(m_db, "family_people");
    diagnostics.parentChildLinks = countRows(m_db, "family_parent_child");
    diagnostics.spouseLinks = countRows(m_db, "family_spouses");
    diagnostics.gedcomImports = countRows(m_db, "gedcom_imports");
    diagnostics.gedcomPersonLinks = countRows(m_db, "gedcom_person_links");
    diagnostics.databasePath = DatabaseHelper::instance().databasePath().value_or(QString());
    // An error from an unreadable backup folder passes through, and the caller then gets no counts
    // either.
    for (const QFileInfo &copy : listDatabaseCopies())
        diagnostics.backupPaths.append(copy.absoluteFilePath());
    return diagnostics;
}

// ---------------------------------------------------------------- GEDCOM records

void FamilyMergeStore::saveGedcomImportRecord(const GedcomImportRecord &record)
{
    // REPLACE drops the old row and writes a new one, so no column of the earlier import survives.
    // The import time comes from the clock, not from the record.
    m_db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO gedcom_imports (import_key, file_name, "
                                  "file_size, modified_milliseconds, individual_count, family_count, "
                                  "imported_at_milliseconds) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {record.importKey, record.fileName, record.fileSize, record.modifiedMilliseconds,
                    record.individualCount, record.familyCount, Clock::milliseconds()});
}

void FamilyMergeStore::saveGedcomPersonLinks(const QString &importKey, const QMap<QString, qint64> &links)
{
    if (links.isEmpty())
        return;
    // Built once and shared by later calls, which is possible because it holds only the table, the
    // columns and the conflict rule; the values come with each call.
    static const SqlManyRows rows(QStringLiteral("gedcom_person_links"),
                                  {QStringLiteral("import_key"), QStringLiteral("gedcom_xref"),
                                   QStringLiteral("person_id")},
                                  ConflictAlgorithm::Replace);
    // The row writer asks for values by index, which a QMap iterator cannot reach directly. The
    // iterators stay valid because the map is const and is not changed here.
    std::vector<QMap<QString, qint64>::const_iterator> ordered;
    ordered.reserve(size_t(links.size()));
    for (auto it = links.constBegin(); it != links.constEnd(); ++it)
        ordered.push_back(it);
    m_db.transaction([&](SqlExecutor &txn) {
        // The three values must follow the column order given above: key, cross-reference, person.
        rows.insert(txn, qsizetype(ordered.size()), [&](qsizetype i, SqlArgs &args) {
            args << importKey << ordered[size_t(i)].key() << ordered[size_t(i)].value();
        });
    });
}

// A key without saved links gives an empty map.
QMap<QString, qint64> FamilyMergeStore::getGedcomPersonLinks(const QString &importKey)
{
    QMap<QString, qint64> links;
    for (const SqlRow &row : m_db.rawQuery(QStringLiteral("SELECT gedcom_xref, person_id "
                                                          "FROM gedcom_person_links "
                                                          "WHERE import_key = ?"),
                                           {importKey})) {
        links.insert(row.text(u"gedcom_xref"), row.integer(u"person_id"));
    }
    return links;
}

// Apart from the column names, rows are written as given. Callers must leave out a person tied to
// themself and put the smaller spouse id in person1_id, as removeFamilySpouse looks for pairs in
// that order.
void FamilyMergeStore::importFamilyRelationshipsBatch(const SqlRows &parentChildRows, const SqlRows &spouseRows)
{
    // Both lists are checked before the transaction opens, so a bad spouse row also stops the
    // parent rows.
    checkColumns(parentChildRows, kParentChildColumns, "parentChildRows");
    checkColumns(spouseRows, kSpouseColumns, "spouseRows");
    m_db.transaction([&](SqlExecutor &txn) {
        // Replace lets the later row win within one batch too: the same pair given first as
        // "Father" and then as "Mother" ends as "Mother".
        writeRows(txn, parentChildRows, QStringLiteral("family_parent_child"), ConflictAlgorithm::Replace);
        writeRows(txn, spouseRows, QStringLiteral("family_spouses"), ConflictAlgorithm::Ignore);
        // One change is recorded for the whole batch, through txn so that it belongs to the same
        // transaction as the rows. Two empty lists record nothing.
        if (!parentChildRows.isEmpty() || !spouseRows.isEmpty())
            recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed);
    });
}
