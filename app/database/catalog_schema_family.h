#pragma once

class SqlExecutor;

// The family tree's tables: its persons, their life events and relationships, the GEDCOM
// imports, the links from persons to catalog items, and the items marked for the book.
// The numbers are the create steps' places in CatalogSchema::onCreate.
struct CatalogSchemaFamily {
    static void createFamilyPeopleTable(SqlExecutor &db);         // 16
    static void createFamilyLifeEventsTable(SqlExecutor &db);     // 17
    static void createFamilyRelationshipsTables(SqlExecutor &db); // 18
    static void createGedcomImportTables(SqlExecutor &db);        // 19
    static void createFamilyPersonLinksTable(SqlExecutor &db);    // 20
    static void createVeyraBookFavoritesTable(SqlExecutor &db);   // 28
};
