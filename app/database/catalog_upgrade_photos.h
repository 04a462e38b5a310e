#pragma once

class SqlExecutor;

// The upgrade steps of the photo library's tables: the library itself, the catalog
// records and their added columns, the metadata import state, the fingerprints, the photo
// sources (with the move of the older single library setting into them) and the evidence
// tables.
// CatalogUpgrade::runSteps calls them in the order of their versions.
struct CatalogUpgradePhotos {
    static void upgradeToVersion7(SqlExecutor &db);
    static void upgradeToVersion8(SqlExecutor &db);
    static void upgradeToVersion9(SqlExecutor &db);
    static void upgradeToVersion12(SqlExecutor &db);
    static void upgradeToVersion23(SqlExecutor &db);
    static void upgradeToVersion27(SqlExecutor &db);
    static void upgradeToVersion31(SqlExecutor &db);
    static void migrateLegacyPhotoSource(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion42(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion43(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion44(SqlExecutor &db);
    static void upgradePhotoCatalogMetadataToVersion45(SqlExecutor &db);
    static void upgradeToVersion47(SqlExecutor &db);
};
