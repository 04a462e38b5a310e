#pragma once

class SqlExecutor;

// The photo library's tables: the settings and the indexed photos, the catalog records
// and their date and location evidence, the metadata import state, the fingerprints and
// the photo sources with their files.
// The numbers are the create steps' places in CatalogSchema::onCreate.
struct CatalogSchemaPhotos {
    static void createPhotoLibraryTables(SqlExecutor &db);            // 7
    static void createPhotoCatalogMetadataTable(SqlExecutor &db);     // 8
    static void createPhotoEvidenceTables(SqlExecutor &db);           // 9, with the back-fill
    static void createPhotoMetadataImportStateTable(SqlExecutor &db); // 12
    static void createPhotoFingerprintTable(SqlExecutor &db);         // 13
    static void createPhotoSourcesTables(SqlExecutor &db);            // 26

    // indexed_photos's indexes by file name and by folder, made or dropped on their own: a
    // merge that writes a first scan's rows builds them again after the rows.
    static void createIndexedPhotosIndexes(SqlExecutor &db);
    static void dropIndexedPhotosIndexes(SqlExecutor &db);
};
