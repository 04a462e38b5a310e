#pragma once

class SqlExecutor;

// The upgrade ladder: brings a catalog file of an older schema version to the current one,
// one step per version, inside the open's exclusive transaction.
class CatalogUpgrade {
public:
    static void onUpgrade(SqlExecutor &db, int oldVersion, int newVersion);
};
