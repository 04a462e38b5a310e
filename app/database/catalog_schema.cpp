/*
 * Builds a new catalog file at its current layout by running the create steps of all topics one
 * after another on the same executor; a step that is missing from this list leaves its tables out
 * of new files even if the upgrade ladder creates them in older ones.
 */
#include "database/catalog_schema.h"

// The version goes unread because the steps describe only the current layout. A changed column
// therefore needs an edit in its step and an upgrade for files that already hold the table.
void CatalogSchema::onCreate(SqlExecutor &db, int /*version*/)
{
    createManualCoinsTable(db);
    createImportedCoinsTable(db);
    createStorageLocationsTable(db);
    createPostcardsTable(db);
    createValuablesTables(db);
    createAntiquesTables(db);
    createPhotoLibraryTables(db);
    createPhotoCatalogMetadataTable(db);
    createPhotoEvidenceTables(db);
    createPhotoFacesTable(db);
    createPhotoFaceScanStateTable(db);
    createPhotoMetadataImportStateTable(db);
    createPhotoFingerprintTable(db);
    createCustomCollectionsTable(db);
    createCustomCollectionItemsTable(db);
    createFamilyPeopleTable(db);
    createFamilyLifeEventsTable(db);
    createFamilyRelationshipsTables(db);
    createGedcomImportTables(db);
    createFamilyPersonLinksTable(db);
    createSportsCardsTable(db);
    createSportsCardCatalogTables(db);
    createPersonGroupsTables(db);
    createPhotoPersonFamilyLinksTable(db);
    createPhotoPersonAliasesTable(db);
    createPhotoSourcesTables(db);
    createPersonMatchRejectionsTable(db);
    createVeyraBookFavoritesTable(db);
    createSyncFoundationTables(db);
    createDocumentsTable(db);
    createNewspaperClippingsTables(db);
}
