#include "database/catalog_upgrade_sync.h"

#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade_columns.h"

void CatalogUpgradeSync::upgradeToVersion36(SqlExecutor &db)
{
    // Version 36: the sync foundation (sync_devices, connected_sources, sync_records,
    // sync_change_log, sync_conflicts with their indexes).
    CatalogSchema::createSyncFoundationTables(db);
}

void CatalogUpgradeSync::upgradeSyncFoundationToVersion37(SqlExecutor &db)
{
    // Version 37: sync_change_log gains details_json.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("sync_change_log"),
                                       {{"details_json", "TEXT NOT NULL DEFAULT '{}'"}});
}

void CatalogUpgradeSync::upgradeSyncFoundationToVersion38(SqlExecutor &db)
{
    // Version 38: sync_change_log gains reviewed (and details_json where it is still
    // missing); every processed entry becomes reviewed and not processed.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("sync_change_log"),
                                       {{"details_json", "TEXT NOT NULL DEFAULT '{}'"},
                                        {"reviewed", "INTEGER NOT NULL DEFAULT 0"}});
    db.execute(QStringLiteral("UPDATE sync_change_log SET processed = 0, reviewed = 1 WHERE processed = 1"));
}
