#pragma once

class SqlExecutor;

// The upgrade steps of the document and newspaper clipping tables.
// CatalogUpgrade::runSteps calls them in the order of their versions.
struct CatalogUpgradeDocuments {
    static void upgradeToVersion40(SqlExecutor &db);
    static void upgradeToVersion41(SqlExecutor &db);
};
