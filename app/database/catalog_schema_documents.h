#pragma once

class SqlExecutor;

// The tables of cataloged documents and newspaper clippings with the persons they mention.
// The numbers are the create steps' places in CatalogSchema::onCreate.
struct CatalogSchemaDocuments {
    static void createDocumentsTable(SqlExecutor &db);           // 30
    static void createNewspaperClippingsTables(SqlExecutor &db); // 31
};
