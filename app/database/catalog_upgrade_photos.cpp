#include "database/catalog_upgrade_photos.h"

#include "core/clock.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_executor.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade_columns.h"

#include <QHash>

namespace {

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

void CatalogUpgradePhotos::upgradeToVersion7(SqlExecutor &db)
{
    // Version 7: the photo library: app_settings, indexed_photos and its two indexes.
    CatalogSchema::createPhotoLibraryTables(db);
}

void CatalogUpgradePhotos::upgradeToVersion8(SqlExecutor &db)
{
    // Version 8: indexed_photos gains relative_folder and its index.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("indexed_photos"),
                                       {{"relative_folder", "TEXT NOT NULL DEFAULT ''"}});
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS indexed_photos_relative_folder_index "
                              "ON indexed_photos(relative_folder)"));
}

void CatalogUpgradePhotos::upgradeToVersion9(SqlExecutor &db)
{
    // Version 9: the photo catalog records (photo_catalog_metadata).
    CatalogSchema::createPhotoCatalogMetadataTable(db);
}

void CatalogUpgradePhotos::upgradeToVersion12(SqlExecutor &db)
{
    // Version 12: the metadata import state (photo_metadata_import_state).
    CatalogSchema::createPhotoMetadataImportStateTable(db);
}

void CatalogUpgradePhotos::upgradeToVersion23(SqlExecutor &db)
{
    // Version 23: photo fingerprints (photo_fingerprints).
    CatalogSchema::createPhotoFingerprintTable(db);
}

void CatalogUpgradePhotos::upgradeToVersion27(SqlExecutor &db)
{
    // Version 27: photo_catalog_metadata gains back_writing.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                                       {{"back_writing", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgradePhotos::upgradeToVersion31(SqlExecutor &db)
{
    // Version 31: photo sources (photo_sources, photo_source_files and its index); the
    // older single photo library setting becomes a source.
    CatalogSchema::createPhotoSourcesTables(db);
    migrateLegacyPhotoSource(db);
}

void CatalogUpgradePhotos::migrateLegacyPhotoSource(SqlExecutor &db)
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

void CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion42(SqlExecutor &db)
{
    // Version 42: photo_catalog_metadata gains date_status, date_confirmed_at_milliseconds
    // and date_source.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                                       {{"date_status", "TEXT NOT NULL DEFAULT ''"},
                                        {"date_confirmed_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"},
                                        {"date_source", "TEXT NOT NULL DEFAULT ''"}});
}

void CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion43(SqlExecutor &db)
{
    // Version 43: photo_catalog_metadata gains the three date evidence texts
    // date_taken_evidence, date_created_evidence and date_modified_evidence.
    const auto addEvidenceColumn = [](const char *name) {
        return std::pair<const char *, const char *>(name, "TEXT NOT NULL DEFAULT ''");
    };
    catalog_upgrade::addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                                       {addEvidenceColumn("date_taken_evidence"),
                                        addEvidenceColumn("date_created_evidence"),
                                        addEvidenceColumn("date_modified_evidence")});
}

void CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion44(SqlExecutor &db)
{
    // Version 44: every row of photo_metadata_import_state is deleted, so every photo's
    // embedded metadata counts as not imported yet.
    db.execute(QStringLiteral("DELETE FROM photo_metadata_import_state"));
}

void CatalogUpgradePhotos::upgradePhotoCatalogMetadataToVersion45(SqlExecutor &db)
{
    // Version 45: photo_catalog_metadata gains the inferred date range: inferred_date_start,
    // inferred_date_end, inferred_date_confidence, inferred_date_evidence_json and
    // inferred_date_updated_at_milliseconds.
    catalog_upgrade::addMissingColumns(db, QStringLiteral("photo_catalog_metadata"),
                                       {{"inferred_date_start", "TEXT NOT NULL DEFAULT ''"},
                                        {"inferred_date_end", "TEXT NOT NULL DEFAULT ''"},
                                        {"inferred_date_confidence", "INTEGER NOT NULL DEFAULT 0"},
                                        {"inferred_date_evidence_json", "TEXT NOT NULL DEFAULT '{}'"},
                                        {"inferred_date_updated_at_milliseconds", "INTEGER NOT NULL DEFAULT 0"}});
}

void CatalogUpgradePhotos::upgradeToVersion47(SqlExecutor &db)
{
    // Version 47: the photo evidence tables (photo_location_records, photo_date_records,
    // photo_evidence_history with its two indexes), back-filled from photo_catalog_metadata:
    // a date record for every catalog record, a "legacy_catalog" location record for every
    // non-empty location.
    CatalogSchema::createPhotoEvidenceTables(db);
}
