/*
 * Wraps the writes of SportsCardStore in transactions, building the store on the transaction's
 * executor so that its statements succeed or fail together.
 */
#include "catalog_edits/card_edits.h"

#include "database/database_copy_store.h"

namespace catalog_edits {

void saveSportsCard(SqlExecutor &db, const SportsCard &card)
{
    db.transaction([&](SqlExecutor &txn) { SportsCardStore(txn).updateSportsCard(card); });
}

int installCardSet(SqlExecutor &db, const SportsCardSetInstall &set)
{
    return db.transaction([&](SqlExecutor &txn) { return SportsCardStore(txn).importSportsCardSet(set); });
}

void removeCardSet(SqlExecutor &db, const QString &sourceKey)
{
    db.transaction([&](SqlExecutor &txn) { SportsCardStore(txn).removeSportsCardSet(sourceKey); });
}

void removeCardSetAfterCopy(SqlExecutor &db, const QString &sourceKey)
{
    // The copy is taken before the removal's transaction opens, so it still holds the set; an
    // exception from it leaves this function before removeCardSet runs.
    DatabaseCopyStore(db).createDatabaseBackup(QStringLiteral("before_remove_sports_card_set"));
    removeCardSet(db, sourceKey);
}

void cleanCardText(SqlExecutor &db)
{
    db.transaction([&](SqlExecutor &txn) { SportsCardStore(txn).cleanStoredText(); });
}

} // namespace catalog_edits
