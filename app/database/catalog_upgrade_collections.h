#pragma once

class SqlExecutor;

// The upgrade steps of the collection tables: the imported coins, storage locations,
// postcards, valuables and antiques, the user-defined collections and the sports cards
// (with the copy of the older single card table into the card catalog).
// CatalogUpgrade::runSteps calls them in the order of their versions.
struct CatalogUpgradeCollections {
    static void upgradeToVersion2(SqlExecutor &db);
    static void upgradeToVersion3(SqlExecutor &db);
    static void upgradeToVersion4(SqlExecutor &db);
    static void upgradeToVersion5(SqlExecutor &db);
    static void upgradeToVersion6(SqlExecutor &db);
    static void upgradeToVersion13(SqlExecutor &db);
    static void upgradeToVersion14(SqlExecutor &db);
    static void upgradeToVersion19(SqlExecutor &db);
    static void upgradeToVersion20(SqlExecutor &db);
    static void migrateLegacySportsCards(SqlExecutor &db);
    static void upgradeToVersion21(SqlExecutor &db);
    static void upgradeToVersion22(SqlExecutor &db);
    static void upgradeAntiquesToVersion34(SqlExecutor &db);
    static void upgradeValuablesToVersion35(SqlExecutor &db);
    static void upgradeToVersion39(SqlExecutor &db);
};
