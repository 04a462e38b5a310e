#pragma once

#include "models/imported_coin.h"
#include "services/coins/coin_import_service.h"

#include <QList>
#include <QString>

// Storing a read workbook in the catalog: merge into, or replace, the imported coin list,
// always after a copy of the catalog database. Blocking: run it off the UI thread.
namespace coin_collection_import {

// The identity of a coin entry: category, series, year, mint and variety, each trimmed
// and lower-cased, joined with "|".
QString coinKey(const ImportedCoin &coin);

struct MergePlan {
    QList<ImportedCoin> coins; // what the list becomes, in key order
    int added = 0;             // distinct workbook keys no existing coin has
    int preserved = 0;         // existing coins whose key was already collected
};

// Workbook entries first (a later duplicate replaces the value, the key keeps its place),
// then the existing coins, which win over the workbook's line for the same key.
MergePlan planMerge(const QList<ImportedCoin> &workbook, const QList<ImportedCoin> &existing);

struct Outcome {
    int saved = 0;       // what the coin list write returned
    int added = 0;       // merge only
    int preserved = 0;   // merge only
    int storageRows = 0; // replace only
};

// Copy "before_spreadsheet_merge", read every stored coin, write the merged list; the
// storage locations are left alone. A failing copy writes nothing.
Outcome merge(const QList<ImportedCoin> &workbook);
// Copy "before_spreadsheet_replace", replace the coin list with the entries as read, then
// the storage locations (two writes of one transaction each). A failing copy writes nothing.
Outcome replace(const CoinImportResult &result);

} // namespace coin_collection_import
