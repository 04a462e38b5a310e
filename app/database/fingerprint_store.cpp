/*
 * Reads and writes three tables through the executor the store was made over, two keyed by file
 * path and one by item type and key. Saves replace an existing row instead of failing on it, and
 * path-keyed reads come back as a hash from path to row. The signature methods create their table
 * before touching it, while the other two tables must already exist. Saving signatures runs in a
 * fixed order: check the columns, create the table, then write the rows and one catalog notice in
 * a single transaction.
 */
#include "database/fingerprint_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_many_rows.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"

#include <QSet>

FingerprintStore DatabaseHelper::fingerprints()
{
    // The store keeps a reference to this helper, so it must not outlive it.
    return FingerprintStore(*this);
}

namespace {

// Serves both as the allowed keys of a row and as the insert's column order. A new column also has
// to go into the CREATE TABLE text and the SELECT of readExactDuplicateSignatures().
const QStringList kSignatureColumns = {
    QStringLiteral("file_path"),
    QStringLiteral("file_size"),
    QStringLiteral("modified_milliseconds"),
    QStringLiteral("signature"),
};

// Does nothing when the table exists, so a column changed here does not reach a database that
// already has it. The primary key on file_path is what lets a Replace insert overwrite a path's
// earlier signature.
void ensureExactDuplicateSignatureTable(SqlExecutor &db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS exact_duplicate_signatures (\n"
                              "  file_path TEXT PRIMARY KEY,\n"
                              "  file_size INTEGER NOT NULL,\n"
                              "  modified_milliseconds INTEGER NOT NULL,\n"
                              "  signature TEXT NOT NULL\n"
                              ")"));
}

// If two rows carried the same path, the later one would win.
QHash<QString, SqlRow> rowsByPath(const SqlRows &rows)
{
    QHash<QString, SqlRow> byPath;
    byPath.reserve(rows.size());
    for (const SqlRow &row : rows)
        byPath.insert(row.text(u"file_path"), row);
    return byPath;
}

} // namespace

void FingerprintStore::savePhotoFingerprint(const QString &path, qint64 fileSize, qint64 modifiedMilliseconds,
                                            const QString &hashHex, qint64 averageR, qint64 averageG, qint64 averageB)
{
    m_db.insert(QStringLiteral("photo_fingerprints"),
                {{QStringLiteral("file_path"), path},
                 {QStringLiteral("file_size"), fileSize},
                 {QStringLiteral("modified_milliseconds"), modifiedMilliseconds},
                 {QStringLiteral("hash_hex"), hashHex},
                 {QStringLiteral("average_r"), averageR},
                 {QStringLiteral("average_g"), averageG},
                 {QStringLiteral("average_b"), averageB},
                 {QStringLiteral("analyzed_at_milliseconds"), Clock::milliseconds()}},
                ConflictAlgorithm::Replace);
}

QHash<QString, SqlRow> FingerprintStore::getPhotoFingerprints()
{
    return rowsByPath(m_db.rawQuery(QStringLiteral("SELECT * FROM photo_fingerprints")));
}

void FingerprintStore::deletePhotoFingerprintsNotIn(const QStringList &libraryPaths)
{
    // Paths are compared as exact strings. With a and b in the library and a, b and c stored, one
    // delete is queued, for c. An empty list drops every fingerprint.
    const QSet<QString> keep(libraryPaths.cbegin(), libraryPaths.cend());
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT file_path FROM photo_fingerprints"));
    SqlBatch batch = m_db.batch();
    for (const SqlRow &row : rows) {
        const QString path = row.text(u"file_path");
        if (!keep.contains(path))
            batch.rawDelete(QStringLiteral("DELETE FROM photo_fingerprints WHERE file_path = ?"), {path});
    }
    batch.commitNoResult();
}

void FingerprintStore::saveExactDuplicateSignatures(const QList<SqlRow> &rows)
{
    // Leaves before the table is created or a notice recorded.
    if (rows.isEmpty())
        return;
    // The columns come from the fixed list, never from the row maps' keys.
    for (const SqlRow &row : rows) {
        // Looks for foreign keys only; a row that lacks one of the four columns passes this loop.
        for (const QString &column : row.columns()) {
            if (!kSignatureColumns.contains(column))
                throw ArgumentError(QStringLiteral("rows: unknown exact-duplicate signature column %1").arg(column));
        }
    }
    // Built on the first call that gets this far and shared by later ones, which works because the
    // table and columns are fixed.
    static const SqlManyRows insert(QStringLiteral("exact_duplicate_signatures"), kSignatureColumns,
                                    ConflictAlgorithm::Replace);
    ensureExactDuplicateSignatureTable(m_db);
    // One transaction, many rows to a statement, and one notice naming the paths instead of
    // one note per row: a first scan saves a row for nearly every photo of the library.
    m_db.transaction([&](SqlExecutor &txn) {
        QStringList paths;
        paths.reserve(rows.size());
        txn.runUnwatched({QByteArrayLiteral("exact_duplicate_signatures")}, [&] {
            // Called with a row's index to supply its values. They must be appended in the order
            // of kSignatureColumns, since they are matched to the columns by position.
            insert.insert(txn, rows.size(), [&](qsizetype i, SqlArgs &args) {
                for (const QString &column : kSignatureColumns)
                    args.append(rows[i].value(column));
            });
        });
        for (const SqlRow &row : rows)
            paths.append(row.value(u"file_path").toText());
        // Recorded on txn, so the notice belongs to the same transaction as the rows it names.
        recordCatalogChange(txn, CatalogEntity::PhotoAnalysis, CatalogChange::Kind::Changed, {}, std::move(paths));
    });
}

QHash<QString, SqlRow> FingerprintStore::getExactDuplicateSignatures()
{
    // A read may come before the first save; creating the table here gives an empty hash then
    // instead of an SQL error.
    ensureExactDuplicateSignatureTable(m_db);
    return rowsByPath(m_db.rawQuery(QStringLiteral("SELECT * FROM exact_duplicate_signatures")));
}

void FingerprintStore::readExactDuplicateSignatures(const std::function<void(const SqlCursor &row)> &row)
{
    ensureExactDuplicateSignatureTable(m_db);
    // The columns are named rather than selected with *, so their positions on the cursor stay
    // fixed for callers that read by index.
    m_db.readRows(QStringLiteral("SELECT file_path, file_size, modified_milliseconds, signature "
                                 "FROM exact_duplicate_signatures"),
                  {}, row);
}

void FingerprintStore::setVeyraBookFavorite(bool favorite, const QString &itemKey, const QString &itemType)
{
    // Normalised before the blank check, so a type of spaces counts as blank. " Photo " becomes
    // "photo", while the key keeps its case.
    const QString type = itemType.trimmed().toLower();
    const QString key = itemKey.trimmed();
    if (type.isEmpty() || key.isEmpty())
        return;
    if (favorite) {
        // Replacing the row gives it a new creation time, which is what getVeyraBookFavoriteKeys()
        // sorts by.
        m_db.insert(QStringLiteral("veyra_book_favorites"),
                    {{QStringLiteral("item_type"), type},
                     {QStringLiteral("item_key"), key},
                     {QStringLiteral("created_at_milliseconds"), Clock::milliseconds()}},
                    ConflictAlgorithm::Replace);
    } else {
        // Matches on the same trimmed and lower-cased values the insert stored, so unmarking works
        // however the caller spelled the type.
        m_db.rawDelete(QStringLiteral("DELETE FROM veyra_book_favorites "
                                      "WHERE item_type = ? AND item_key = ?"),
                       {type, key});
    }
}

QStringList FingerprintStore::getVeyraBookFavoriteKeys(const QString &itemType)
{
    const QString type = itemType.trimmed().toLower();
    // Marks of the same millisecond: the later write (the higher rowid) first.
    const SqlRows rows = type.isEmpty()
                             ? m_db.rawQuery(QStringLiteral("SELECT item_key FROM veyra_book_favorites "
                                                            "ORDER BY created_at_milliseconds DESC, rowid DESC"))
                             : m_db.rawQuery(QStringLiteral("SELECT item_key FROM veyra_book_favorites "
                                                            "WHERE item_type = ? "
                                                            "ORDER BY created_at_milliseconds DESC, rowid DESC"),
                                             {type});
    QStringList keys;
    // One key can be starred under several types, so a read across types may meet it twice.
    // Starred at time 20 under one type and at 10 under another, it is listed once, at the place
    // of 20.
    QSet<QString> seen;
    for (const SqlRow &row : rows) {
        QString key = row.text(u"item_key");
        if (key.isEmpty() || seen.contains(key))
            continue;
        // Must come before the move below, which leaves key without a dependable value.
        seen.insert(key);
        keys.append(std::move(key));
    }
    return keys;
}
