#include "database/catalog_upgrade.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"
#include "database/database_helper.h"

#include <QHash>
#include <QSet>

#include <atomic>

namespace {

std::atomic<int> failAfterStep{0};

QSet<QString> columnNames(SqlExecutor &db, const QString &table)
{
    QSet<QString> names;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(sqlIdentifier(table))))
        names.insert(row.text(u"name"));
    return names;
}

// The key under which a stored Windows path compares: either slash as the separator and
// letters without regard to case.
QString windowsPathKey(const QString &path)
{
    QString key = path;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toLower();
}

// True when path lies inside folder at any depth, by Windows rules; the folder itself
// does not count.
bool liesInsideWindowsFolder(const QString &path, const QString &folder)
{
    QString root = windowsPathKey(folder);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    root += QLatin1Char('/');
    const QString key = windowsPathKey(path);
    return key.size() > root.size() && key.startsWith(root);
}

} // namespace

void CatalogUpgrade::setFailAfterStepForTesting(int step)
{
    failAfterStep = step;
}

void CatalogUpgrade::onUpgrade(SqlExecutor &db, int oldVersion, int /*newVersion*/)
{
    runSteps(db, oldVersion, kLastStep);
}

void CatalogUpgrade::runSteps(SqlExecutor &db, int fromVersion, int toVersion)
{
    static constexpr Step kSteps[] = {
        &upgradeToVersion2,
        &upgradeToVersion3,
        &upgradeToVersion4,
        &upgradeToVersion5,
        &upgradeToVersion6,
        &upgradeToVersion7,
        &upgradeToVersion8,
        &upgradeToVersion9,
        &upgradeToVersion10,
        &upgradeToVersion11,
        &upgradeToVersion12,
        &upgradeToVersion13,
        &upgradeToVersion14,
        &upgradeToVersion15,
        &upgradeToVersion16,
        &upgradeToVersion17,
        &upgradeToVersion18,
        &upgradeToVersion19,
        &upgradeToVersion20,
        &upgradeToVersion21,
        &upgradeToVersion22,
        &upgradeToVersion23,
        &upgradeToVersion24,
        &upgradeToVersion25,
        &upgradeToVersion26,
        &upgradeToVersion27,
        &upgradeToVersion28,
        &upgradeFamilyPersonLinksToRoles,
        &upgradePhotoFacesForSFace,
        &upgradeToVersion31,
        &upgradeToVersion32,
        &upgradeToVersion33,
        &upgradeAntiquesToVersion34,
        &upgradeValuablesToVersion35,
        &upgradeToVersion36,
        &upgradeSyncFoundationToVersion37,
        &upgradeSyncFoundationToVersion38,
        &upgradeToVersion39,
        &upgradeToVersion40,
        &upgradeToVersion41,
        &upgradePhotoCatalogMetadataToVersion42,
        &upgradePhotoCatalogMetadataToVersion43,
        &upgradePhotoCatalogMetadataToVersion44,
        &upgradePhotoCatalogMetadataToVersion45,
        &upgradeToVersion46,
        &upgradeToVersion47,
    };
    static_assert(std::size(kSteps) == kLastStep - kFirstStep + 1);

    for (int version = kFirstStep; version <= kLastStep && version <= toVersion; ++version) {
        if (fromVersion >= version)
            continue;
        kSteps[version - kFirstStep](db);
        if (failAfterStep != 0 && failAfterStep == version)
            throw StateError(QStringLiteral("Upgrade step %1 failed on purpose (test hook).").arg(version));
    }
}

void CatalogUpgrade::addMissingColumns(SqlExecutor &db, const QString &table,
                                       std::initializer_list<std::pair<const char *, const char *>> columns)
{
    const QSet<QString> existing = columnNames(db, table);
    for (const auto &[name, definition] : columns) {
        if (existing.contains(QLatin1String(name)))
            continue;
        db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(table, QLatin1String(name), QLatin1String(definition)));
    }
}

// ---------------------------------------------------------------- collections and photos

void CatalogUpgrade::upgradeToVersion2(SqlExecutor &db)
{
    // Version 2: the imported coin collection (imported_coins and its two indexes).
    CatalogSchema::createImportedCoinsTable(db);
}

void CatalogUpgrade::upgradeToVersion3(SqlExecutor &db)
{
    // Version 3: imported_coins gains quantity_owned and value; the table storage_locations.
    addMissingColumns(db, QStringLiteral("imported_coins"),
                      {{"quantity_owned", "INTEGER NOT NULL DEFAULT 0"}, {"value", "REAL"}});
    CatalogSchema::createStorageLocationsTable(db);
}

void CatalogUpgrade::upgradeToVersion4(SqlExecutor &db)
{
    // Version 4: the table postcards.
    CatalogSchema::createPostcardsTable(db);
}

void CatalogUpgrade::upgradeToVersion5(SqlExecutor &db)
{
    // Version 5: valuables, valuable_images and valuable_documents.
    CatalogSchema::createValuablesTables(db);
}

void CatalogUpgrade::upgradeToVersion6(SqlExecutor &db)
{
    // Version 6: antiques, antique_images, antique_documents and its index.
    CatalogSchema::createAntiquesTables(db);
}

void CatalogUpgrade::upgradeToVersion7(SqlExecutor &db)
{
    // Version 7: the photo library: app_settings, indexed_photos and its two indexes.
    CatalogSchema::createPhotoLibraryTables(db);
}

void CatalogUpgrade::upgradeToVersion8(SqlExecutor &db)
{
    // Version 8: indexed_photos gains relative_folder and its index.
    addMissingColumns(db, QStringLiteral("indexed_photos"), {{"relative_folder", "TEXT NOT NULL DEFAULT ''"}});
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS indexed_photos_relative_folder_index "
                              "ON indexed_photos(relative_folder)"));
}

void CatalogUpgrade::upgradeToVersion9(SqlExecutor &db)
{
    // Version 9: the photo catalog records (photo_catalog_metadata).
    CatalogSchema::createPhotoCatalogMetadataTable(db);
}

void CatalogUpgrade::upgradeToVersion10(SqlExecutor &db)
{
    // Version 10: detected faces (photo_faces and its two indexes).
    CatalogSchema::createPhotoFacesTable(db);
}

void CatalogUpgrade::upgradeToVersion11(SqlExecutor &db)
{
    // Version 11: the face scan state (photo_face_scan_state).
    CatalogSchema::createPhotoFaceScanStateTable(db);
}

void CatalogUpgrade::upgradeToVersion12(SqlExecutor &db)
{
    // Version 12: the metadata import state (photo_metadata_import_state).
    CatalogSchema::createPhotoMetadataImportStateTable(db);
}

void CatalogUpgrade::upgradeToVersion13(SqlExecutor &db)
{
    // Version 13: user-defined collections (custom_collections and its unique name index).
    CatalogSchema::createCustomCollectionsTable(db);
}

void CatalogUpgrade::upgradeToVersion14(SqlExecutor &db)
{
    // Version 14: their items (custom_collection_items and its index).
    CatalogSchema::createCustomCollectionItemsTable(db);
}

// ---------------------------------------------------------------- family tree and cards

void CatalogUpgrade::upgradeToVersion15(SqlExecutor &db)
{
    // Version 15: the family tree's persons (family_people).
    CatalogSchema::createFamilyPeopleTable(db);
}

void CatalogUpgrade::upgradeToVersion16(SqlExecutor &db)
{
    // Version 16: family_parent_child and family_spouses with their indexes.
    CatalogSchema::createFamilyRelationshipsTables(db);
}

void CatalogUpgrade::upgradeToVersion17(SqlExecutor &db)
{
    // Version 17: GEDCOM imports (gedcom_imports, gedcom_person_links).
    CatalogSchema::createGedcomImportTables(db);
}

void CatalogUpgrade::upgradeToVersion18(SqlExecutor &db)
{
    // Version 18: person-item links (family_person_links and its two indexes).
    CatalogSchema::createFamilyPersonLinksTable(db);
}

void CatalogUpgrade::upgradeToVersion19(SqlExecutor &db)
{
    // Version 19: the older single sports card table (sports_cards).
    CatalogSchema::createSportsCardsTable(db);
}

void CatalogUpgrade::upgradeToVersion20(SqlExecutor &db)
{
    // Version 20: sports_card_sets, sports_card_catalog and sports_card_collection with
    // their indexes; the cards of sports_cards are copied into them.
    CatalogSchema::createSportsCardCatalogTables(db);
    migrateLegacySportsCards(db);
}

void CatalogUpgrade::migrateLegacySportsCards(SqlExecutor &db)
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

void CatalogUpgrade::upgradeToVersion21(SqlExecutor &db)
{
    // Version 21: sports_card_collection gains value_source and value_updated_at_milliseconds.
    addMissingColumns(db, QStringLiteral("sports_card_collection"),
                      {{"value_source", "TEXT NOT NULL DEFAULT ''"},
                       {"value_updated_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"}});
}

void CatalogUpgrade::upgradeToVersion22(SqlExecutor &db)
{
    // Version 22: sports_card_collection gains image_path.
    addMissingColumns(db, QStringLiteral("sports_card_collection"), {{"image_path", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgrade::upgradeToVersion23(SqlExecutor &db)
{
    // Version 23: photo fingerprints (photo_fingerprints).
    CatalogSchema::createPhotoFingerprintTable(db);
}

void CatalogUpgrade::upgradeToVersion24(SqlExecutor &db)
{
    // Version 24: photo_faces gains review_status; every confirmed face with a name
    // becomes "identified", all others stay "pending".
    addMissingColumns(db, QStringLiteral("photo_faces"), {{"review_status", "TEXT NOT NULL DEFAULT 'pending'"}});
    db.execute(QStringLiteral("UPDATE photo_faces SET review_status = 'identified' "
                              "WHERE confirmed = 1 AND person_name <> ''"));
}

void CatalogUpgrade::upgradeToVersion25(SqlExecutor &db)
{
    // Version 25: person groups (person_groups, person_group_people, person_group_photos
    // with their indexes).
    CatalogSchema::createPersonGroupsTables(db);
}

void CatalogUpgrade::upgradeToVersion26(SqlExecutor &db)
{
    // Version 26: links from photo names to tree persons (photo_person_family_links).
    CatalogSchema::createPhotoPersonFamilyLinksTable(db);
}

void CatalogUpgrade::upgradeToVersion27(SqlExecutor &db)
{
    // Version 27: photo_catalog_metadata gains back_writing.
    addMissingColumns(db, QStringLiteral("photo_catalog_metadata"), {{"back_writing", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgrade::upgradeToVersion28(SqlExecutor &db)
{
    // Version 28: photo name aliases (photo_person_aliases).
    CatalogSchema::createPhotoPersonAliasesTable(db);
}

void CatalogUpgrade::upgradeFamilyPersonLinksToRoles(SqlExecutor &db)
{
    // Version 29: family_person_links gains role and a uniqueness that includes it. An
    // older table without role is rebuilt: renamed to family_person_links_legacy, the new
    // table created, every link copied with the role "Associated" (ids assigned anew) and
    // the legacy table dropped.
    const QSet<QString> columns = columnNames(db, QStringLiteral("family_person_links"));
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

void CatalogUpgrade::upgradePhotoFacesForSFace(SqlExecutor &db)
{
    // Version 30: photo_faces gains the SFace recognition embedding: sface_embedding_json,
    // sface_embedding_version and sface_embedded_at_milliseconds.
    addMissingColumns(db, QStringLiteral("photo_faces"),
                      {{"sface_embedding_json", "TEXT NOT NULL DEFAULT '[]'"},
                       {"sface_embedding_version", "INTEGER NOT NULL DEFAULT 0"},
                       {"sface_embedded_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"}});
}

void CatalogUpgrade::upgradeToVersion31(SqlExecutor &db)
{
    // Version 31: photo sources (photo_sources, photo_source_files and its index); the
    // older single photo library setting becomes a source.
    CatalogSchema::createPhotoSourcesTables(db);
    migrateLegacyPhotoSource(db);
}

void CatalogUpgrade::migrateLegacyPhotoSource(SqlExecutor &db)
{
    // Turns the settings photo_library_path, photo_source_type, photo_source_name and
    // photo_source_last_scan_milliseconds into a row of photo_sources and links the indexed
    // photos below its root folder to it in photo_source_files. The settings stay.
    QHash<QString, QString> settings;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT setting_key, setting_value FROM app_settings")))
        settings.insert(row.text(u"setting_key"), row.text(u"setting_value"));

    const QString rootPath = settings.value(QStringLiteral("photo_library_path")).trimmed();
    if (rootPath.isEmpty())
        return;
    QString sourceType = settings.value(QStringLiteral("photo_source_type")).trimmed();
    if (sourceType.isEmpty()) {
        sourceType = rootPath.toLower().contains(QLatin1String("onedrive")) ? QStringLiteral("onedrive")
                                                                            : QStringLiteral("folder");
    }
    QString displayName = settings.value(QStringLiteral("photo_source_name")).trimmed();
    if (displayName.isEmpty()) {
        displayName = sourceType == QLatin1String("onedrive") ? QStringLiteral("OneDrive")
                                                              : QStringLiteral("Existing Photo Library");
    }
    const qint64 lastScan = sqlMapInt(settings.value(QStringLiteral("photo_source_last_scan_milliseconds")));

    qint64 sourceId = db.rawInsert(QStringLiteral(
                                       "INSERT OR IGNORE INTO photo_sources (source_type, display_name, root_path, "
                                       "last_scan_milliseconds, photo_count, created_at_milliseconds) "
                                       "VALUES (?, ?, ?, ?, 0, ?)"),
                                   {sourceType, displayName, rootPath, lastScan, Clock::milliseconds()});
    if (sourceId == 0) {
        const SqlValue found = db.scalar(QStringLiteral(
                                             "SELECT id FROM photo_sources WHERE root_path = ? ORDER BY id LIMIT 1"),
                                         {rootPath});
        if (found.isNull())
            return;
        sourceId = sqlMapInt(found);
    }

    SqlBatch batch = db.batch();
    qint64 count = 0;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT file_path FROM indexed_photos"))) {
        const QString path = row.text(u"file_path");
        if (path.isEmpty() || !liesInsideWindowsFolder(path, rootPath))
            continue;
        batch.rawInsert(QStringLiteral("INSERT OR REPLACE INTO photo_source_files (file_path, source_id) "
                                       "VALUES (?, ?)"),
                        {path, sourceId});
        ++count;
    }
    batch.commitNoResult();
    db.rawUpdate(QStringLiteral("UPDATE photo_sources SET photo_count = ? WHERE id = ?"), {count, sourceId});
}

void CatalogUpgrade::upgradeToVersion32(SqlExecutor &db)
{
    // Version 32: rejected face matches (person_match_rejections).
    CatalogSchema::createPersonMatchRejectionsTable(db);
}

void CatalogUpgrade::upgradeToVersion33(SqlExecutor &db)
{
    // Version 33: book favourites (veyra_book_favorites and its type index).
    CatalogSchema::createVeyraBookFavoritesTable(db);
}

void CatalogUpgrade::upgradeAntiquesToVersion34(SqlExecutor &db)
{
    // Version 34: antiques gain condition, condition_notes, provenance, appraisal_source
    // and valuation_date; the table antique_documents and its index.
    addMissingColumns(db, QStringLiteral("antiques"),
                      {{"condition", "TEXT NOT NULL DEFAULT ''"},
                       {"condition_notes", "TEXT NOT NULL DEFAULT ''"},
                       {"provenance", "TEXT NOT NULL DEFAULT ''"},
                       {"appraisal_source", "TEXT NOT NULL DEFAULT ''"},
                       {"valuation_date", "TEXT NOT NULL DEFAULT ''"}});
    CatalogSchema::createAntiqueDocumentsTable(db);
}

void CatalogUpgrade::upgradeValuablesToVersion35(SqlExecutor &db)
{
    // Version 35: valuables gain the same five columns; the table valuable_documents.
    addMissingColumns(db, QStringLiteral("valuables"),
                      {{"condition", "TEXT NOT NULL DEFAULT ''"},
                       {"condition_notes", "TEXT NOT NULL DEFAULT ''"},
                       {"provenance", "TEXT NOT NULL DEFAULT ''"},
                       {"appraisal_source", "TEXT NOT NULL DEFAULT ''"},
                       {"valuation_date", "TEXT NOT NULL DEFAULT ''"}});
    CatalogSchema::createValuableDocumentsTable(db);
}

// ---------------------------------------------------------------- sync, documents, evidence

void CatalogUpgrade::upgradeToVersion36(SqlExecutor &db)
{
    // Version 36: the sync foundation (sync_devices, connected_sources, sync_records,
    // sync_change_log, sync_conflicts with their indexes).
    CatalogSchema::createSyncFoundationTables(db);
}

void CatalogUpgrade::upgradeSyncFoundationToVersion37(SqlExecutor &db)
{
    // Version 37: sync_change_log gains details_json.
    addMissingColumns(db, QStringLiteral("sync_change_log"), {{"details_json", "TEXT NOT NULL DEFAULT '{}'"}});
}

void CatalogUpgrade::upgradeSyncFoundationToVersion38(SqlExecutor &db)
{
    // Version 38: sync_change_log gains reviewed (and details_json where it is still
    // missing); every processed entry becomes reviewed and not processed.
    addMissingColumns(db, QStringLiteral("sync_change_log"),
                      {{"details_json", "TEXT NOT NULL DEFAULT '{}'"}, {"reviewed", "INTEGER NOT NULL DEFAULT 0"}});
    db.execute(QStringLiteral("UPDATE sync_change_log SET processed = 0, reviewed = 1 WHERE processed = 1"));
}

void CatalogUpgrade::upgradeToVersion39(SqlExecutor &db)
{
    // Version 39: imported_coins gains image_path.
    addMissingColumns(db, QStringLiteral("imported_coins"), {{"image_path", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgrade::upgradeToVersion40(SqlExecutor &db)
{
    // Version 40: cataloged documents (documents and its two indexes).
    CatalogSchema::createDocumentsTable(db);
}

void CatalogUpgrade::upgradeToVersion41(SqlExecutor &db)
{
    // Version 41: newspaper_clippings and newspaper_clipping_people with their indexes.
    CatalogSchema::createNewspaperClippingsTables(db);
}

void CatalogUpgrade::upgradePhotoCatalogMetadataToVersion42(SqlExecutor &db)
{
    // Version 42: photo_catalog_metadata gains date_status, date_confirmed_at_milliseconds
    // and date_source.
    addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                      {{"date_status", "TEXT NOT NULL DEFAULT ''"},
                       {"date_confirmed_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"},
                       {"date_source", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgrade::upgradePhotoCatalogMetadataToVersion43(SqlExecutor &db)
{
    // Version 43: photo_catalog_metadata gains the three date evidence texts
    // date_taken_evidence, date_created_evidence and date_modified_evidence.
    const auto addEvidenceColumn = [](const char *name) {
        return std::pair<const char *, const char *>(name, "TEXT NOT NULL DEFAULT ''");
    };
    addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                      {addEvidenceColumn("date_taken_evidence"), addEvidenceColumn("date_created_evidence"),
                       addEvidenceColumn("date_modified_evidence")});
}

void CatalogUpgrade::upgradePhotoCatalogMetadataToVersion44(SqlExecutor &db)
{
    // Version 44: every row of photo_metadata_import_state is deleted, so every photo's
    // embedded metadata counts as not imported yet.
    db.execute(QStringLiteral("DELETE FROM photo_metadata_import_state"));
}

void CatalogUpgrade::upgradePhotoCatalogMetadataToVersion45(SqlExecutor &db)
{
    // Version 45: photo_catalog_metadata gains the inferred date range: inferred_date_start,
    // inferred_date_end, inferred_date_confidence, inferred_date_evidence_json and
    // inferred_date_updated_at_milliseconds.
    addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                      {{"inferred_date_start", "TEXT NOT NULL DEFAULT ''"},
                       {"inferred_date_end", "TEXT NOT NULL DEFAULT ''"},
                       {"inferred_date_confidence", "INTEGER NOT NULL DEFAULT 0"},
                       {"inferred_date_evidence_json", "TEXT NOT NULL DEFAULT '{}'"},
                       {"inferred_date_updated_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"}});
}

void CatalogUpgrade::upgradeToVersion46(SqlExecutor &db)
{
    // Version 46: life events of tree persons (family_life_events and its index).
    CatalogSchema::createFamilyLifeEventsTable(db);
}

void CatalogUpgrade::upgradeToVersion47(SqlExecutor &db)
{
    // Version 47: the photo evidence tables (photo_location_records, photo_date_records,
    // photo_evidence_history with its two indexes), back-filled from photo_catalog_metadata:
    // a date record for every catalog record, a "legacy_catalog" location record for every
    // non-empty location.
    CatalogSchema::createPhotoEvidenceTables(db);
}
