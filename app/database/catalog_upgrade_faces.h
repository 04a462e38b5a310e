#pragma once

class SqlExecutor;

// The upgrade steps of the face tables and the people named by them: detected faces, the
// scan state, the review status, the recognition embedding, person groups, links and
// aliases of photo names, rejected matches.
// CatalogUpgrade::runSteps calls them in the order of their versions.
struct CatalogUpgradeFaces {
    static void upgradeToVersion10(SqlExecutor &db);
    static void upgradeToVersion11(SqlExecutor &db);
    static void upgradeToVersion24(SqlExecutor &db);
    static void upgradeToVersion25(SqlExecutor &db);
    static void upgradeToVersion26(SqlExecutor &db);
    static void upgradeToVersion28(SqlExecutor &db);
    static void upgradePhotoFacesForSFace(SqlExecutor &db); // 30
    static void upgradeToVersion32(SqlExecutor &db);
};
