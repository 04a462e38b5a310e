/*
 * Reads and writes the imported coins and replaces the storage locations, through the
 * DatabaseHelper that hands out the store. Coins travel to the database as a map of column names
 * to values and come back through a cursor read by position, so both must follow the same twelve
 * columns. The two replace methods swap a table's whole content inside one transaction, while
 * updates find their coin by descriptive fields and not by a row id.
 */
#include "database/coin_store.h"

#include "core/errors.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_cursor.h"
#include "database/database_helper.h"

CoinStore DatabaseHelper::coins()
{
    return CoinStore(*this);
}

namespace {

const QString kCoinTable = QStringLiteral("imported_coins");
const QString kStorageTable = QStringLiteral("storage_locations");

// The columns a storage-location row may name; column names come from the caller's map,
// so they are checked against this list before they reach SQL.
const QStringList kStorageColumns = {
    QStringLiteral("id"),    QStringLiteral("brand"), QStringLiteral("color"), QStringLiteral("number"),
    QStringLiteral("title"), QStringLiteral("year"),  QStringLiteral("notes"),
};

} // namespace

// Shared by the bulk insert and the update, so a column added here is written by both;
// getImportedCoins needs the same column in its SELECT list and its reader.
SqlRow CoinStore::importedCoinMap(const ImportedCoin &coin)
{
    return SqlRow{
        {QStringLiteral("category"), coin.category},
        {QStringLiteral("series"), coin.series},
        {QStringLiteral("year"), coin.year},
        {QStringLiteral("mint"), coin.mint},
        {QStringLiteral("variety"), coin.variety},
        {QStringLiteral("status"), coin.status},
        {QStringLiteral("quantity_owned"), coin.quantityOwned},
        {QStringLiteral("storage_location"), coin.storageLocation},
        {QStringLiteral("grade"), coin.grade},
        {QStringLiteral("value"), coin.value},
        {QStringLiteral("notes"), coin.notes},
        {QStringLiteral("image_path"), coin.imagePath},
    };
}

QList<ImportedCoin> CoinStore::getImportedCoins(const ImportedCoinFilter &filter)
{
    QStringList conditions;
    SqlArgs args;
    // An absent or blank filter value adds no condition, so it matches all coins instead of those
    // with an empty column. Conditions and args grow together, which keeps each placeholder in
    // step with its value.
    const auto addEquality = [&](const char *column, const std::optional<QString> &value) {
        if (!value || value->trimmed().isEmpty())
            return;
        conditions.append(QLatin1String(column) + QLatin1String(" = ?"));
        args.append(*value); // compared as passed, surrounding spaces included
    };
    addEquality("status", filter.status);
    addEquality("category", filter.category);
    addEquality("series", filter.series);

    // Unlike the equality filters, the search text is trimmed: " 1921 " becomes the pattern
    // %1921%. It is joined to them with AND, so it narrows their result further.
    const QString search = filter.searchText.trimmed();
    if (!search.isEmpty()) {
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        conditions.append(
            sqlLikeAny({"year", "mint", "variety", "series", "category", "storage_location", "notes"}, pattern, args));
    }

    // Read through a cursor, column by position: lists of tens of thousands of coins are read
    // whole by the coin pages.
    QString sql = QStringLiteral("SELECT category, series, year, mint, variety, status, quantity_owned, "
                                 "storage_location, grade, value, notes, image_path FROM imported_coins");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "));
    sql += QStringLiteral(" ORDER BY category COLLATE NOCASE, year COLLATE NOCASE, mint COLLATE NOCASE, "
                          "variety COLLATE NOCASE");
    QList<ImportedCoin> coins;
    // The indexes follow the SELECT list above, from category at 0 to image_path at 11; reordering
    // either side alone would put values into the wrong fields.
    m_db.readRows(sql, args, [&](const SqlCursor &row) {
        ImportedCoin coin;
        coin.category = row.text(0);
        coin.series = row.text(1);
        coin.year = row.text(2);
        coin.mint = row.text(3);
        coin.variety = row.text(4);
        coin.status = row.text(5);
        coin.quantityOwned = row.integer(6);
        coin.storageLocation = row.text(7);
        coin.grade = row.text(8);
        coin.value = row.real(9);
        coin.notes = row.text(10);
        coin.imagePath = row.text(11);
        coins.append(std::move(coin));
    });
    return coins;
}

// An empty list leaves the table empty. The returned number is the size of the list passed in.
int CoinStore::replaceImportedCoins(const QList<ImportedCoin> &coins)
{
    m_db.transaction([&](SqlExecutor &txn) {
        txn.deleteRows(kCoinTable);
        SqlBatch batch = txn.batch();
        for (const ImportedCoin &coin : coins)
            batch.insert(kCoinTable, importedCoinMap(coin));
        batch.commitNoResult();
    });
    return int(coins.size());
}

int CoinStore::replaceStorageLocations(const QList<SqlRow> &rows)
{
    // All rows are checked before the transaction starts, so an unknown column throws while the
    // stored locations are still untouched.
    for (const SqlRow &row : rows) {
        for (const QString &column : row.columns()) {
            if (!kStorageColumns.contains(column))
                throw ArgumentError(QStringLiteral("storage location: unknown column \"%1\"").arg(column));
        }
    }
    m_db.transaction([&](SqlExecutor &txn) {
        txn.deleteRows(kStorageTable);
        SqlBatch batch = txn.batch();
        for (const SqlRow &row : rows)
            batch.insert(kStorageTable, row);
        batch.commitNoResult();
    });
    return int(rows.size());
}

// The match uses the five values of oldCoin as they were before the edit, so a changed year or
// mint still finds its row. Rows that share all five are all overwritten, and all twelve columns
// are written, so newCoin must be complete.
int CoinStore::updateImportedCoin(const ImportedCoin &oldCoin, const ImportedCoin &newCoin)
{
    return m_db.update(kCoinTable, importedCoinMap(newCoin),
                       QStringLiteral("category = ? AND series = ? AND year = ? AND mint = ? "
                                      "AND variety = ?"),
                       {oldCoin.category, oldCoin.series, oldCoin.year, oldCoin.mint, oldCoin.variety});
}

// Goes through the full update, so the other eleven fields are written back from coin as well; an
// outdated copy would undo newer values.
int CoinStore::updateImportedCoinStatus(const ImportedCoin &coin, const QString &status)
{
    ImportedCoin changed = coin;
    changed.status = status;
    return updateImportedCoin(coin, changed);
}

QStringList CoinStore::getImportedCategories()
{
    SqlQueryOptions options;
    options.distinct = true;
    options.columns = {QStringLiteral("category")};
    // The comparison drops empty categories and also NULL ones, since NULL <> '' is not true in
    // SQL.
    options.where = QStringLiteral("category <> ''");
    options.orderBy = QStringLiteral("category COLLATE NOCASE");
    QStringList categories;
    for (const SqlRow &row : m_db.query(kCoinTable, options))
        categories.append(row.text(u"category"));
    return categories;
}
