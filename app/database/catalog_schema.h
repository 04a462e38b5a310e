#pragma once

class SqlExecutor;

// The catalog's tables and indexes, one method per create step. A new file runs every
// step through onCreate(); the upgrade ladder calls the steps again at the versions that
// introduced their tables, which is why every statement but the coins table's is written
// with IF NOT EXISTS. Each step runs on the opening connection inside the open's
// transaction.
class CatalogSchema {
public:
    // The schema version a fresh catalog is created at and the ladder's last step reaches.
    // Raising it needs an upgrade step and a frozen dump of the new layout under
    // tests/data/catalog.
    static constexpr int kVersion = 47;

    // The create handler: the 31 steps in order.
    static void onCreate(SqlExecutor &db, int version);

    static void createManualCoinsTable(SqlExecutor &db);              // 1
    static void createImportedCoinsTable(SqlExecutor &db);            // 2
    static void createStorageLocationsTable(SqlExecutor &db);         // 3
    static void createPostcardsTable(SqlExecutor &db);                // 4
    static void createValuablesTables(SqlExecutor &db);               // 5
    static void createAntiquesTables(SqlExecutor &db);                // 6
    static void createPhotoLibraryTables(SqlExecutor &db);            // 7
    static void createPhotoCatalogMetadataTable(SqlExecutor &db);     // 8
    static void createPhotoEvidenceTables(SqlExecutor &db);           // 9, with the back-fill
    static void createPhotoFacesTable(SqlExecutor &db);               // 10
    static void createPhotoFaceScanStateTable(SqlExecutor &db);       // 11
    static void createPhotoMetadataImportStateTable(SqlExecutor &db); // 12
    static void createPhotoFingerprintTable(SqlExecutor &db);         // 13
    static void createCustomCollectionsTable(SqlExecutor &db);        // 14
    static void createCustomCollectionItemsTable(SqlExecutor &db);    // 15
    static void createFamilyPeopleTable(SqlExecutor &db);             // 16
    static void createFamilyLifeEventsTable(SqlExecutor &db);         // 17
    static void createFamilyRelationshipsTables(SqlExecutor &db);     // 18
    static void createGedcomImportTables(SqlExecutor &db);            // 19
    static void createFamilyPersonLinksTable(SqlExecutor &db);        // 20
    static void createSportsCardsTable(SqlExecutor &db);              // 21
    static void createSportsCardCatalogTables(SqlExecutor &db);       // 22
    static void createPersonGroupsTables(SqlExecutor &db);            // 23
    static void createPhotoPersonFamilyLinksTable(SqlExecutor &db);   // 24
    static void createPhotoPersonAliasesTable(SqlExecutor &db);       // 25
    static void createPhotoSourcesTables(SqlExecutor &db);            // 26
    static void createPersonMatchRejectionsTable(SqlExecutor &db);    // 27
    static void createVeyraBookFavoritesTable(SqlExecutor &db);       // 28
    static void createSyncFoundationTables(SqlExecutor &db);          // 29
    static void createDocumentsTable(SqlExecutor &db);                // 30
    static void createNewspaperClippingsTables(SqlExecutor &db);      // 31

    // The antique supporting-documents table and its index, shared by step 6 and the
    // ladder step that introduced them.
    static void createAntiqueDocumentsTable(SqlExecutor &db);
    // The valuable supporting-documents table (no index), shared by step 5 and the ladder
    // step that introduced it.
    static void createValuableDocumentsTable(SqlExecutor &db);
};
