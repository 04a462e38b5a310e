#pragma once

#include "core/sql/sql_executor.h"
#include "models/imported_coin.h"

#include <QString>

// The edits of the coin pages to the imported coin list: a coin's details and a coin's
// status. Each copies the catalog database first and then writes in one transaction; a
// failing copy writes nothing. Storing a read workbook is the coin import's own work
// (services/coins/coin_collection_import.h). Blocks: call these off the UI thread.
namespace catalog_edits {

// The copy "before_coin_edit", then every row whose natural key (category, series, year,
// mint, variety) equals oldCoin's becomes newCoin. CoinImportError "The coin record could
// not be located." when no row has that key.
void saveImportedCoin(SqlExecutor &db, const ImportedCoin &oldCoin, const ImportedCoin &newCoin);
// The copy "before_status_change", then the coin's rows take the status.
void setImportedCoinStatus(SqlExecutor &db, const ImportedCoin &coin, const QString &status);

} // namespace catalog_edits
