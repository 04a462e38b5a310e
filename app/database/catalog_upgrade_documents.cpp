#include "database/catalog_upgrade_documents.h"

#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"

void CatalogUpgradeDocuments::upgradeToVersion40(SqlExecutor &db)
{
    // Version 40: cataloged documents (documents and its two indexes).
    CatalogSchema::createDocumentsTable(db);
}

void CatalogUpgradeDocuments::upgradeToVersion41(SqlExecutor &db)
{
    // Version 41: newspaper_clippings and newspaper_clipping_people with their indexes.
    CatalogSchema::createNewspaperClippingsTables(db);
}
