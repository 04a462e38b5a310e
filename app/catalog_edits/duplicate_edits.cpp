/*
 * Stores the rejected duplicate pairs as one setting; a save replaces the whole list, so callers
 * pass the earlier pairs along with the new ones.
 */
#include "catalog_edits/duplicate_edits.h"

#include "core/json.h"
#include "database/database_helper.h"

namespace catalog_edits {

void saveDuplicateNotMatches(SqlExecutor &db, const QStringList &pairKeys)
{
    db.transaction([&](SqlExecutor &txn) {
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kDuplicateNotMatchesKey), json::compactList(pairKeys));
    });
}

} // namespace catalog_edits
