#include "database/catalog_upgrade_family.h"

#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade_columns.h"

#include <QSet>

void CatalogUpgradeFamily::upgradeToVersion15(SqlExecutor &db)
{
    // Version 15: the family tree's persons (family_people).
    CatalogSchema::createFamilyPeopleTable(db);
}

void CatalogUpgradeFamily::upgradeToVersion16(SqlExecutor &db)
{
    // Version 16: family_parent_child and family_spouses with their indexes.
    CatalogSchema::createFamilyRelationshipsTables(db);
}

void CatalogUpgradeFamily::upgradeToVersion17(SqlExecutor &db)
{
    // Version 17: GEDCOM imports (gedcom_imports, gedcom_person_links).
    CatalogSchema::createGedcomImportTables(db);
}

void CatalogUpgradeFamily::upgradeToVersion18(SqlExecutor &db)
{
    // Version 18: person-item links (family_person_links and its two indexes).
    CatalogSchema::createFamilyPersonLinksTable(db);
}

void CatalogUpgradeFamily::upgradeFamilyPersonLinksToRoles(SqlExecutor &db)
{
    // Version 29: family_person_links gains role and a uniqueness that includes it. An
    // older table without role is rebuilt: renamed to family_person_links_legacy, the new
    // table created, every link copied with the role "Associated" (ids assigned anew) and
    // the legacy table dropped.
    const QSet<QString> columns = catalog_upgrade::columnNames(db, QStringLiteral("family_person_links"));
    if (columns.isEmpty()) {
        CatalogSchema::createFamilyPersonLinksTable(db);
        return;
    }
    if (columns.contains(QStringLiteral("role")))
        return;

    db.execute(QStringLiteral("ALTER TABLE family_person_links RENAME TO family_person_links_legacy"));
    CatalogSchema::createFamilyPersonLinksTable(db);
    // The old table may have held the same link twice where it lacked a uniqueness of its
    // own; with one role for all they are one link, so the first one made is kept rather
    // than the upgrade failing on the new constraint.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO family_person_links (person_id, item_type, item_key, role, "
                              "created_at_milliseconds) SELECT person_id, item_type, item_key, 'Associated', "
                              "created_at_milliseconds FROM family_person_links_legacy ORDER BY id"));
    db.execute(QStringLiteral("DROP TABLE family_person_links_legacy"));
    // Indexes of the older table that carried the new indexes' names went with it.
    CatalogSchema::createFamilyPersonLinksTable(db);
}

void CatalogUpgradeFamily::upgradeToVersion33(SqlExecutor &db)
{
    // Version 33: book favourites (veyra_book_favorites and its type index).
    CatalogSchema::createVeyraBookFavoritesTable(db);
}

void CatalogUpgradeFamily::upgradeToVersion46(SqlExecutor &db)
{
    // Version 46: life events of tree persons (family_life_events and its index).
    CatalogSchema::createFamilyLifeEventsTable(db);
}
