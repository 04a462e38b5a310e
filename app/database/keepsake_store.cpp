/*
 * Stores antiques and valuables with one set of helpers, steered by a small description of each
 * type's tables. A record's row sits in one table and its image and document paths in two child
 * tables that point back to it by an owner column. Each public method picks its type's description
 * and passes it to the shared helper. Writes cover the record and its child rows in one
 * transaction, and an update replaces the child rows as a whole.
 */
#include "database/keepsake_store.h"

#include "core/errors.h"
#include "database/database_helper.h"

KeepsakeStore DatabaseHelper::keepsakes()
{
    return KeepsakeStore(*this);
}

namespace {

// The tables of one keepsake type.
struct KeepsakeTables {
    QString records;
    QString images;
    QString documents;
    // Both child tables use this same column name. It is joined into SQL text, so it has to stay a
    // fixed name and never come from input.
    QString ownerColumn;
    QString missingIdMessage;
};

// Built once and kept until the program ends, so the returned reference can be held.
const KeepsakeTables &antiqueTables()
{
    static const KeepsakeTables tables{QStringLiteral("antiques"), QStringLiteral("antique_images"),
                                       QStringLiteral("antique_documents"), QStringLiteral("antique_id"),
                                       QStringLiteral("An antique ID is required for updates.")};
    return tables;
}

const KeepsakeTables &valuableTables()
{
    static const KeepsakeTables tables{QStringLiteral("valuables"), QStringLiteral("valuable_images"),
                                       QStringLiteral("valuable_documents"), QStringLiteral("valuable_id"),
                                       QStringLiteral("A valuable ID is required for updates.")};
    return tables;
}

// The non-empty paths of one owner's child rows, by sort_order and then insertion order.
QStringList childPaths(SqlExecutor &db, const QString &table, const QString &ownerColumn, const QString &pathColumn,
                       qint64 ownerId)
{
    SqlQueryOptions options;
    options.columns = {pathColumn};
    // The column name cannot be a bound value and is joined in; the owner id is bound.
    options.where = ownerColumn + QLatin1String(" = ?");
    options.whereArgs = {ownerId};
    options.orderBy = QStringLiteral("sort_order ASC, id ASC");
    QStringList paths;
    for (const SqlRow &row : db.query(table, options)) {
        QString path = row.text(pathColumn);
        if (!path.isEmpty())
            paths.append(std::move(path));
    }
    return paths;
}

// Runs two further queries for each record that has an id, so 10 records take 21 queries. Record
// must offer a static fromMap() taking the row, the images and the documents.
template <typename Record>
QList<Record> readAll(SqlExecutor &db, const KeepsakeTables &tables)
{
    SqlQueryOptions options;
    // The CASE puts records with an empty year last, since 1 sorts after 0. Years held as text
    // compare character by character, so "1890" comes before "900".
    options.orderBy = QStringLiteral("CASE WHEN year = '' THEN 1 ELSE 0 END, "
                                     "year COLLATE NOCASE, title COLLATE NOCASE");
    QList<Record> records;
    for (const SqlRow &row : db.query(tables.records, options)) {
        QStringList images;
        QStringList documents;
        if (!row.value(u"id").isNull()) {
            const qint64 id = row.integer(u"id");
            images = childPaths(db, tables.images, tables.ownerColumn, QStringLiteral("image_path"), id);
            documents = childPaths(db, tables.documents, tables.ownerColumn, QStringLiteral("document_path"), id);
        }
        records.append(Record::fromMap(row, std::move(images), std::move(documents)));
    }
    return records;
}

// The child rows of one owner, sort_order numbered from 0 in list order.
void insertChildren(SqlExecutor &txn, const KeepsakeTables &tables, qint64 ownerId, const KeepsakeRecord &record)
{
    // An empty path is written and uses up a number, but childPaths() skips it: "a", "", "b" are
    // stored as 0, 1, 2 and read back as "a", "b".
    for (qsizetype i = 0; i < record.imagePaths.size(); ++i) {
        txn.insert(tables.images, SqlRow{{tables.ownerColumn, ownerId},
                                         {QStringLiteral("image_path"), record.imagePaths.at(i)},
                                         {QStringLiteral("sort_order"), qint64(i)}});
    }
    for (qsizetype i = 0; i < record.documentPaths.size(); ++i) {
        txn.insert(tables.documents, SqlRow{{tables.ownerColumn, ownerId},
                                            {QStringLiteral("document_path"), record.documentPaths.at(i)},
                                            {QStringLiteral("sort_order"), qint64(i)}});
    }
}

// Without the id an insert lets the database assign one, and an update cannot overwrite the key of
// the row it matched.
SqlRow rowWithoutId(const KeepsakeRecord &record)
{
    SqlRow row = record.toMap();
    row.remove(u"id");
    return row;
}

// The record goes in first because its child rows need the new id.
qint64 insertRecord(SqlExecutor &db, const KeepsakeTables &tables, const KeepsakeRecord &record)
{
    return db.transaction([&](SqlExecutor &txn) {
        const qint64 id = txn.insert(tables.records, rowWithoutId(record));
        insertChildren(txn, tables, id, record);
        return id;
    });
}

int updateRecord(SqlExecutor &db, const KeepsakeTables &tables, const KeepsakeRecord &record)
{
    // Checked before the transaction opens, so a record without an id writes nothing.
    if (!record.id)
        throw ArgumentError(tables.missingIdMessage);
    const qint64 id = *record.id;
    return db.transaction([&](SqlExecutor &txn) {
        // SQLite counts the rows matched, even when the values stay the same, so 0 means that no
        // record has this id.
        const int changed = txn.update(tables.records, rowWithoutId(record), QStringLiteral("id = ?"), {id});
        // The record is gone (deleted meanwhile): its images and documents would belong to
        // nothing. The caller sees 0 and tells the user.
        if (changed == 0)
            return 0;
        const QString owner = tables.ownerColumn + QLatin1String(" = ?");
        // Clearing all child rows first lets the list be numbered afresh. With a, b, c stored and
        // c, a saved, the result is c at 0 and a at 1, with b gone.
        txn.deleteRows(tables.images, owner, {id});
        txn.deleteRows(tables.documents, owner, {id});
        insertChildren(txn, tables, id, record);
        return changed;
    });
}

// Child rows go before the record they point to. The result counts the record alone: 1 for an
// antique with five images, 0 for an unknown id.
int deleteRecord(SqlExecutor &db, const KeepsakeTables &tables, qint64 id)
{
    return db.transaction([&](SqlExecutor &txn) {
        const QString owner = tables.ownerColumn + QLatin1String(" = ?");
        txn.deleteRows(tables.images, owner, {id});
        txn.deleteRows(tables.documents, owner, {id});
        return txn.deleteRows(tables.records, QStringLiteral("id = ?"), {id});
    });
}

} // namespace

QList<Antique> KeepsakeStore::getAntiques()
{
    return readAll<Antique>(m_db, antiqueTables());
}

qint64 KeepsakeStore::insertAntique(const Antique &antique)
{
    return insertRecord(m_db, antiqueTables(), antique);
}

int KeepsakeStore::updateAntique(const Antique &antique)
{
    return updateRecord(m_db, antiqueTables(), antique);
}

int KeepsakeStore::deleteAntique(qint64 id)
{
    return deleteRecord(m_db, antiqueTables(), id);
}

QList<Valuable> KeepsakeStore::getValuables()
{
    return readAll<Valuable>(m_db, valuableTables());
}

qint64 KeepsakeStore::insertValuable(const Valuable &valuable)
{
    // The helper takes any KeepsakeRecord, so the compiler would not notice the other type's
    // tables being passed here.
    return insertRecord(m_db, valuableTables(), valuable);
}

int KeepsakeStore::updateValuable(const Valuable &valuable)
{
    return updateRecord(m_db, valuableTables(), valuable);
}

int KeepsakeStore::deleteValuable(qint64 id)
{
    // Ids count within their own type: antique 3 and valuable 3 are different records.
    return deleteRecord(m_db, valuableTables(), id);
}
