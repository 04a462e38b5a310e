#pragma once

#include "core/sql/sql_executor.h"
#include "models/imported_coin.h"

#include <optional>

// The filters of a coin list read. Equality filters are exact and case-sensitive and are
// skipped when absent or blank; the search text is trimmed and looked for with LIKE.
struct ImportedCoinFilter {
    std::optional<QString> category;
    QString searchText;
    std::optional<QString> series;
    std::optional<QString> status;
};

// The imported coin collection (imported_coins) and its storage-location list
// (storage_locations), written by the coin workbook import, the coin list's status buttons
// and the coin editor. It copies nothing: the screens write a database copy first.
// Holds only the executor it runs on; thread-safe as that executor is.
class CoinStore {
public:
    explicit CoinStore(SqlExecutor &db) : m_db(db) {}

    // Ordered by category, year, mint and variety without regard to ASCII letter case.
    QList<ImportedCoin> getImportedCoins(const ImportedCoinFilter &filter = {});
    // Replaces the whole coin table in one transaction; returns coins.size().
    int replaceImportedCoins(const QList<ImportedCoin> &coins);
    // Replaces the whole storage-location table in one transaction; returns rows.size().
    // Each row names columns of storage_locations (brand, color, number, title, year,
    // notes); any other column is refused before anything is written.
    int replaceStorageLocations(const QList<SqlRow> &rows);
    // Rewrites every row whose natural key equals oldCoin's; returns the rows changed.
    int updateImportedCoin(const ImportedCoin &oldCoin, const ImportedCoin &newCoin);
    int updateImportedCoinStatus(const ImportedCoin &coin, const QString &status);
    // The distinct non-empty categories, ordered without regard to ASCII letter case.
    QStringList getImportedCategories();

private:
    static SqlRow importedCoinMap(const ImportedCoin &coin);

    SqlExecutor &m_db;
};
