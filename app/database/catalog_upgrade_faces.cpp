#include "database/catalog_upgrade_faces.h"

#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade_columns.h"

void CatalogUpgradeFaces::upgradeToVersion10(SqlExecutor &db)
{
    // Version 10: detected faces (photo_faces and its two indexes).
    CatalogSchema::createPhotoFacesTable(db);
}

void CatalogUpgradeFaces::upgradeToVersion11(SqlExecutor &db)
{
    // Version 11: the face scan state (photo_face_scan_state).
    CatalogSchema::createPhotoFaceScanStateTable(db);
}

void CatalogUpgradeFaces::upgradeToVersion24(SqlExecutor &db)
{
    // Version 24: photo_faces gains review_status; every confirmed face with a name
    // becomes "identified", all others stay "pending".
    catalog_upgrade::addMissingColumns(db, QStringLiteral("photo_faces"),
                                       {{"review_status", "TEXT NOT NULL DEFAULT 'pending'"}});
    db.execute(QStringLiteral("UPDATE photo_faces SET review_status = 'identified' "
                              "WHERE confirmed = 1 AND person_name <> ''"));
}

void CatalogUpgradeFaces::upgradeToVersion25(SqlExecutor &db)
{
    // Version 25: person groups (person_groups, person_group_people, person_group_photos
    // with their indexes).
    CatalogSchema::createPersonGroupsTables(db);
}

void CatalogUpgradeFaces::upgradeToVersion26(SqlExecutor &db)
{
    // Version 26: links from photo names to tree persons (photo_person_family_links).
    CatalogSchema::createPhotoPersonFamilyLinksTable(db);
}

void CatalogUpgradeFaces::upgradeToVersion28(SqlExecutor &db)
{
    // Version 28: photo name aliases (photo_person_aliases).
    CatalogSchema::createPhotoPersonAliasesTable(db);
}

void CatalogUpgradeFaces::upgradePhotoFacesForSFace(SqlExecutor &db)
{
    // Version 30: photo_faces gains the SFace recognition embedding: sface_embedding_json,
    // sface_embedding_version and sface_embedded_at_milliseconds.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("photo_faces"),
                                       {{"sface_embedding_json", "TEXT NOT NULL DEFAULT '[]'"},
                                        {"sface_embedding_version", "INTEGER NOT NULL DEFAULT 0"},
                                        {"sface_embedded_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"}});
}

void CatalogUpgradeFaces::upgradeToVersion32(SqlExecutor &db)
{
    // Version 32: rejected face matches (person_match_rejections).
    CatalogSchema::createPersonMatchRejectionsTable(db);
}
