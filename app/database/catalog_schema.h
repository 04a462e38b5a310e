#pragma once

#include "database/catalog_schema_collections.h"
#include "database/catalog_schema_documents.h"
#include "database/catalog_schema_faces.h"
#include "database/catalog_schema_family.h"
#include "database/catalog_schema_photos.h"
#include "database/catalog_schema_sync.h"

class SqlExecutor;

// The catalog's tables and indexes, one method per create step. A new file runs every
// step through onCreate(); the upgrade ladder calls the steps again at the versions that
// introduced their tables, which is why every statement but the coins table's is written
// with IF NOT EXISTS. Each step runs on the opening connection inside the open's
// transaction.
//
// The steps live in one file pair per topic (catalog_schema_<topic>.*: collections,
// photos, faces, family, sync, documents); this class gathers them, so every step is
// reached as CatalogSchema::createX, and keeps their order and the schema version.
class CatalogSchema : public CatalogSchemaCollections,
                      public CatalogSchemaPhotos,
                      public CatalogSchemaFaces,
                      public CatalogSchemaFamily,
                      public CatalogSchemaSync,
                      public CatalogSchemaDocuments {
public:
    // The schema version a fresh catalog is created at and the ladder's last step reaches.
    // Raising it needs an upgrade step and a frozen dump of the new layout under
    // tests/data/catalog.
    static constexpr int kVersion = 47;

    // The create handler: the 31 steps in order.
    static void onCreate(SqlExecutor &db, int version);
};
