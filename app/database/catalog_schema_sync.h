#pragma once

class SqlExecutor;

// The sync foundation's tables: the devices, the connected sources, the sync records, the
// change log and the conflicts.
// The numbers are the create steps' places in CatalogSchema::onCreate.
struct CatalogSchemaSync {
    static void createSyncFoundationTables(SqlExecutor &db); // 29
};
