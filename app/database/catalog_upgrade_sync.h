#pragma once

class SqlExecutor;

// The upgrade steps of the sync foundation's tables.
// CatalogUpgrade::runSteps calls them in the order of their versions.
struct CatalogUpgradeSync {
    static void upgradeToVersion36(SqlExecutor &db);
    static void upgradeSyncFoundationToVersion37(SqlExecutor &db);
    static void upgradeSyncFoundationToVersion38(SqlExecutor &db);
};
