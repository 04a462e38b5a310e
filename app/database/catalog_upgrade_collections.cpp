#include "database/catalog_upgrade_collections.h"

#include "core/clock.h"
#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade_columns.h"

#include <QHash>

void CatalogUpgradeCollections::upgradeToVersion2(SqlExecutor &db)
{
    // Version 2: the imported coin collection (imported_coins and its two indexes).
    CatalogSchema::createImportedCoinsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion3(SqlExecutor &db)
{
    // Version 3: imported_coins gains quantity_owned and value; the table storage_locations.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("imported_coins"),
                                       {{"quantity_owned", "INTEGER NOT NULL DEFAULT 0"}, {"value", "REAL"}});
    CatalogSchema::createStorageLocationsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion4(SqlExecutor &db)
{
    // Version 4: the table postcards.
    CatalogSchema::createPostcardsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion5(SqlExecutor &db)
{
    // Version 5: valuables, valuable_images and valuable_documents.
    CatalogSchema::createValuablesTables(db);
}

void CatalogUpgradeCollections::upgradeToVersion6(SqlExecutor &db)
{
    // Version 6: antiques, antique_images, antique_documents and its index.
    CatalogSchema::createAntiquesTables(db);
}

void CatalogUpgradeCollections::upgradeToVersion13(SqlExecutor &db)
{
    // Version 13: user-defined collections (custom_collections and its unique name index).
    CatalogSchema::createCustomCollectionsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion14(SqlExecutor &db)
{
    // Version 14: their items (custom_collection_items and its index).
    CatalogSchema::createCustomCollectionItemsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion19(SqlExecutor &db)
{
    // Version 19: the older single sports card table (sports_cards).
    CatalogSchema::createSportsCardsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion20(SqlExecutor &db)
{
    // Version 20: sports_card_sets, sports_card_catalog and sports_card_collection with
    // their indexes; the cards of sports_cards are copied into them.
    CatalogSchema::createSportsCardCatalogTables(db);
    migrateLegacySportsCards(db);
}

void CatalogUpgradeCollections::migrateLegacySportsCards(SqlExecutor &db)
{
    // Copies every card of sports_cards into a set of its own ("legacy:" + sport, year,
    // brand and set name), a catalog card and the owner's collection row. sports_cards
    // keeps its rows.
    const SqlRows cards = db.rawQuery(QStringLiteral("SELECT * FROM sports_cards"));
    if (cards.isEmpty())
        return;

    db.transaction([&](SqlExecutor &txn) {
        const qint64 now = Clock::milliseconds();
        // Groups in the order of their first card, cards in the order read.
        QStringList order;
        QHash<QString, QList<const SqlRow *>> groups;
        for (const SqlRow &card : cards) {
            const QString key = QStringLiteral("legacy:%1:%2:%3:%4")
                                    .arg(card.text(u"sport"), card.text(u"year"), card.text(u"brand"),
                                         card.text(u"set_name"));
            if (!groups.contains(key))
                order.append(key);
            groups[key].append(&card);
        }

        for (const QString &key : order) {
            const QList<const SqlRow *> &group = groups[key];
            const SqlRow &first = *group.first();
            txn.rawInsert(QStringLiteral("INSERT OR IGNORE INTO sports_card_sets (source_key, source_name, "
                                         "sport, year, brand, set_name, installed_at_milliseconds, "
                                         "refreshed_at_milliseconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {key, QStringLiteral("Migrated"), first.text(u"sport"), first.text(u"year"),
                           first.text(u"brand"), first.text(u"set_name"), now, now});

            for (const SqlRow *card : group) {
                const QString cardNumber = card->text(u"card_number");
                qint64 catalogId = txn.rawInsert(
                    QStringLiteral("INSERT OR IGNORE INTO sports_card_catalog (source_key, sport, year, "
                                   "brand, set_name, card_number, player, team, attributes, catalog_notes) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {key, card->text(u"sport"), card->text(u"year"), card->text(u"brand"), card->text(u"set_name"),
                     cardNumber, card->text(u"player"), card->text(u"team"), card->text(u"attributes"),
                     card->text(u"notes")});
                if (catalogId == 0) {
                    const SqlValue found = txn.scalar(QStringLiteral(
                                                          "SELECT id FROM sports_card_catalog WHERE source_key = ? "
                                                          "AND card_number = ? LIMIT 1"),
                                                      {key, cardNumber});
                    if (found.isNull())
                        continue;
                    catalogId = sqlMapInt(found);
                }
                const SqlValue &status = card->value(u"status");
                txn.rawInsert(QStringLiteral("INSERT OR IGNORE INTO sports_card_collection (catalog_id, status, "
                                             "quantity_owned, grade, storage_location, value, notes, "
                                             "updated_at_milliseconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                              {catalogId, status.isNull() ? QStringLiteral("Untracked") : status.toText(),
                               card->integer(u"quantity_owned"), card->text(u"grade"), card->text(u"storage_location"),
                               card->value(u"value"), card->text(u"notes"), now});
            }
        }
    });
}

void CatalogUpgradeCollections::upgradeToVersion21(SqlExecutor &db)
{
    // Version 21: sports_card_collection gains value_source and value_updated_at_milliseconds.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("sports_card_collection"),
                                       {{"value_source", "TEXT NOT NULL DEFAULT ''"},
                                        {"value_updated_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"}});
}

void CatalogUpgradeCollections::upgradeToVersion22(SqlExecutor &db)
{
    // Version 22: sports_card_collection gains image_path.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("sports_card_collection"),
                                       {{"image_path", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgradeCollections::upgradeAntiquesToVersion34(SqlExecutor &db)
{
    // Version 34: antiques gain condition, condition_notes, provenance, appraisal_source
    // and valuation_date; the table antique_documents and its index.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("antiques"),
                                       {{"condition", "TEXT NOT NULL DEFAULT ''"},
                                        {"condition_notes", "TEXT NOT NULL DEFAULT ''"},
                                        {"provenance", "TEXT NOT NULL DEFAULT ''"},
                                        {"appraisal_source", "TEXT NOT NULL DEFAULT ''"},
                                        {"valuation_date", "TEXT NOT NULL DEFAULT ''"}});
    CatalogSchema::createAntiqueDocumentsTable(db);
}

void CatalogUpgradeCollections::upgradeValuablesToVersion35(SqlExecutor &db)
{
    // Version 35: valuables gain the same five columns; the table valuable_documents.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("valuables"),
                                       {{"condition", "TEXT NOT NULL DEFAULT ''"},
                                        {"condition_notes", "TEXT NOT NULL DEFAULT ''"},
                                        {"provenance", "TEXT NOT NULL DEFAULT ''"},
                                        {"appraisal_source", "TEXT NOT NULL DEFAULT ''"},
                                        {"valuation_date", "TEXT NOT NULL DEFAULT ''"}});
    CatalogSchema::createValuableDocumentsTable(db);
}

void CatalogUpgradeCollections::upgradeToVersion39(SqlExecutor &db)
{
    // Version 39: imported_coins gains image_path.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("imported_coins"),
                                       {{"image_path", "TEXT NOT NULL DEFAULT ''"}});
}
