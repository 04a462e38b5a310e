#pragma once

class SqlExecutor;

// The tables of the faces found in photos and the people named by them: the detected faces
// and the scan state, rejected matches, person groups, and the links and aliases from the
// names used in photos to persons of the family tree.
// The numbers are the create steps' places in CatalogSchema::onCreate.
struct CatalogSchemaFaces {
    static void createPhotoFacesTable(SqlExecutor &db);             // 10
    static void createPhotoFaceScanStateTable(SqlExecutor &db);     // 11
    static void createPersonGroupsTables(SqlExecutor &db);          // 23
    static void createPhotoPersonFamilyLinksTable(SqlExecutor &db); // 24
    static void createPhotoPersonAliasesTable(SqlExecutor &db);     // 25
    static void createPersonMatchRejectionsTable(SqlExecutor &db);  // 27
};
