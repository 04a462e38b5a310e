/*
 * Writes the coins of a read workbook into the catalog, either merged with the stored list or in
 * its place. Both ways make the backup first, then hand the store one complete list. The merge
 * rule itself is in planMerge, which touches no database and works on the two lists alone.
 */
#include "services/coins/coin_collection_import.h"

#include "database/coin_store.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"

#include <QHash>

namespace coin_collection_import {

QString coinKey(const ImportedCoin &coin)
{
    // An empty part keeps its place between the bars: category "Dime", year "1964" and nothing
    // else gives "dime||1964||".
    return QStringList{coin.category.trimmed().toLower(), coin.series.trimmed().toLower(),
                       coin.year.trimmed().toLower(), coin.mint.trimmed().toLower(), coin.variety.trimmed().toLower()}
        .join(QLatin1Char('|'));
}

MergePlan planMerge(const QList<ImportedCoin> &workbook, const QList<ImportedCoin> &existing)
{
    MergePlan plan;
    QHash<QString, qsizetype> places;
    places.reserve(workbook.size() + existing.size());
    // Returns true when the key already had a place; the coin there is then overwritten and the
    // list does not grow.
    const auto put = [&](const ImportedCoin &coin, const QString &key) {
        const auto it = places.constFind(key);
        if (it != places.constEnd()) {
            plan.coins[it.value()] = coin;
            return true;
        }
        places.insert(key, plan.coins.size());
        plan.coins.append(coin);
        return false;
    };
    for (const ImportedCoin &coin : workbook)
        put(coin, coinKey(coin));
    // Taken before the existing coins go in, so a place below this number belongs to a workbook
    // key.
    const qsizetype workbookKeys = plan.coins.size();
    QList<bool> workbookKeyStored(workbookKeys, false);
    for (const ImportedCoin &coin : existing) {
        const QString key = coinKey(coin);
        const auto it = places.constFind(key);
        if (it != places.constEnd() && it.value() < workbookKeys)
            workbookKeyStored[it.value()] = true;
        if (put(coin, key))
            ++plan.preserved;
    }
    // Workbook keys A and B against existing B and C: only B is marked, so added is 1 and
    // preserved is 1. The list becomes A, the existing B, C.
    plan.added = int(workbookKeyStored.count(false));
    return plan;
}

Outcome merge(const QList<ImportedCoin> &workbook)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    db.copies().createDatabaseBackup(QStringLiteral("before_spreadsheet_merge"));
    const MergePlan plan = planMerge(workbook, db.coins().getImportedCoins());
    Outcome outcome;
    outcome.saved = db.coins().replaceImportedCoins(plan.coins);
    outcome.added = plan.added;
    outcome.preserved = plan.preserved;
    return outcome;
}

Outcome replace(const CoinImportResult &result)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    db.copies().createDatabaseBackup(QStringLiteral("before_spreadsheet_replace"));
    Outcome outcome;
    // The entries go in as read: planMerge is not involved, so coins with equal keys are not
    // folded into one here.
    outcome.saved = db.coins().replaceImportedCoins(result.coins);
    QList<SqlRow> rows;
    rows.reserve(result.storageLocations.size());
    for (const StorageLocationImport &location : result.storageLocations) {
        rows.append(SqlRow{
            {QStringLiteral("brand"), location.brand},
            {QStringLiteral("color"), location.color},
            {QStringLiteral("number"), location.number},
            {QStringLiteral("title"), location.title},
            {QStringLiteral("year"), location.year},
            {QStringLiteral("notes"), location.notes},
        });
    }
    outcome.storageRows = db.coins().replaceStorageLocations(rows);
    return outcome;
}

} // namespace coin_collection_import
