#pragma once

class SqlExecutor;

// The collection tables of the catalog: the coins (the hand-kept list and the imported
// collection), the storage locations, postcards, valuables and antiques with their images
// and documents, the user-defined collections and their items, and the sports cards (the
// older single table, the installed card sets, their catalog and the owner's rows).
// The numbers are the create steps' places in CatalogSchema::onCreate.
struct CatalogSchemaCollections {
    static void createManualCoinsTable(SqlExecutor &db);      // 1
    static void createImportedCoinsTable(SqlExecutor &db);    // 2
    static void createStorageLocationsTable(SqlExecutor &db); // 3
    static void createPostcardsTable(SqlExecutor &db);        // 4
    static void createValuablesTables(SqlExecutor &db);       // 5
    // The valuable supporting-documents table (no index), shared by step 5 and the ladder
    // step that introduced it.
    static void createValuableDocumentsTable(SqlExecutor &db);
    static void createAntiquesTables(SqlExecutor &db); // 6
    // The antique supporting-documents table and its index, shared by step 6 and the
    // ladder step that introduced them.
    static void createAntiqueDocumentsTable(SqlExecutor &db);
    static void createCustomCollectionsTable(SqlExecutor &db);     // 14
    static void createCustomCollectionItemsTable(SqlExecutor &db); // 15
    static void createSportsCardsTable(SqlExecutor &db);           // 21
    static void createSportsCardCatalogTables(SqlExecutor &db);    // 22
};
