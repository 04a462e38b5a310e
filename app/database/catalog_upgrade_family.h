#pragma once

class SqlExecutor;

// The upgrade steps of the family tree's tables: persons, relationships, GEDCOM imports,
// person-item links (and their rebuild with roles), book favourites and life events.
// CatalogUpgrade::runSteps calls them in the order of their versions.
struct CatalogUpgradeFamily {
    static void upgradeToVersion15(SqlExecutor &db);
    static void upgradeToVersion16(SqlExecutor &db);
    static void upgradeToVersion17(SqlExecutor &db);
    static void upgradeToVersion18(SqlExecutor &db);
    static void upgradeFamilyPersonLinksToRoles(SqlExecutor &db); // 29
    static void upgradeToVersion33(SqlExecutor &db);
    static void upgradeToVersion46(SqlExecutor &db);
};
