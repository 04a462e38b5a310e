/*
 * Edits imported coins through CoinStore, each time after a named backup made outside the
 * transaction, so the backup remains even when the edit is rolled back.
 */
#include "catalog_edits/coin_edits.h"

#include "database/coin_store.h"
#include "database/database_copy_store.h"
#include "services/coins/coin_import_service.h"

namespace catalog_edits {

void saveImportedCoin(SqlExecutor &db, const ImportedCoin &oldCoin, const ImportedCoin &newCoin)
{
    DatabaseCopyStore(db).createDatabaseBackup(QStringLiteral("before_coin_edit"));
    db.transaction([&](SqlExecutor &txn) {
        // Zero updated rows means no stored coin matched oldCoin; throwing inside the transaction
        // turns that into an error the caller sees instead of a silent success.
        if (CoinStore(txn).updateImportedCoin(oldCoin, newCoin) == 0)
            throw CoinImportError(QStringLiteral("The coin record could not be located."));
    });
}

void setImportedCoinStatus(SqlExecutor &db, const ImportedCoin &coin, const QString &status)
{
    DatabaseCopyStore(db).createDatabaseBackup(QStringLiteral("before_status_change"));
    db.transaction([&](SqlExecutor &txn) { CoinStore(txn).updateImportedCoinStatus(coin, status); });
}

} // namespace catalog_edits
