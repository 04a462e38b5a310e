/*
 * Reads and writes the scan cache and the typed details of videos through the executor the store
 * was given. The cache is disposable and replaced as a whole, while details are saved row by row
 * and follow a file when its path changes. ensureTables has to run before the other methods on a
 * file that lacks the tables, since none of them calls it.
 */
#include "database/video_catalog_store.h"

#include "core/sql/sql_batch.h"
#include "database/on_demand_tables.h"

namespace {

// The raw SQL below spells these table names out again, so a rename must change both places.
const QString kCache = QStringLiteral("video_catalog_cache");
const QString kMetadata = QStringLiteral("video_catalog_metadata");

} // namespace

void VideoCatalogStore::ensureTables()
{
    OnDemandTables::ensureVideoCatalogTables(m_db);
}

void VideoCatalogStore::readCacheRows(const SqlRowReader &reader)
{
    m_db.readRows(QStringLiteral("SELECT * FROM video_catalog_cache"), {}, reader);
}

void VideoCatalogStore::rewriteCache(const QList<CacheEntry> &entries)
{
    // The delete and the inserts go through txn, so they succeed or fail together. An empty list
    // leaves the cache empty.
    m_db.transaction([&](SqlExecutor &txn) {
        txn.deleteRows(kCache);
        SqlBatch batch = txn.batch();
        for (const CacheEntry &entry : entries) {
            const VideoFile &video = entry.video;
            batch.insert(kCache,
                         SqlRow{{QStringLiteral("file_path"), video.path},
                                {QStringLiteral("file_name"), video.name},
                                {QStringLiteral("extension"), video.extension},
                                {QStringLiteral("file_size"), video.size},
                                {QStringLiteral("modified_ms"), video.modifiedMilliseconds()},
                                {QStringLiteral("source_name"), video.sourceName},
                                {QStringLiteral("source_root"), video.sourceRoot},
                                {QStringLiteral("relative_folder"), video.relativeFolder},
                                {QStringLiteral("embedded_date_ms"), SqlValue(entry.embeddedDateMilliseconds)}},
                         ConflictAlgorithm::Replace);
        }
        batch.commitNoResult();
    });
}

QList<VideoMetadata> VideoCatalogStore::allMetadata()
{
    QList<VideoMetadata> list;
    m_db.readRows(QStringLiteral("SELECT * FROM video_catalog_metadata"), {}, [&](const SqlCursor &row) {
        QList<SqlValue> values;
        for (int i = 0; i < row.size(); ++i)
            values << row.value(i);
        list << VideoMetadata::fromMap(SqlRow(row.columns(), values));
    });
    return list;
}

SqlRows VideoCatalogStore::metadataRows(const QString &path)
{
    return m_db.rawQuery(QStringLiteral("SELECT * FROM video_catalog_metadata WHERE file_path = ? LIMIT 1"), {path});
}

bool VideoCatalogStore::hasMetadataRow(const QString &path)
{
    // Selects the constant 1, so a row counts even when its other columns are null.
    return !m_db.scalar(QStringLiteral("SELECT 1 FROM video_catalog_metadata WHERE file_path = ? LIMIT 1"), {path})
                .isNull();
}

qint64 VideoCatalogStore::saveMetadata(const VideoMetadata &metadata)
{
    // On a key conflict SQLite deletes the old row and inserts a new one, so columns absent from
    // toMap fall back to their defaults.
    return m_db.insert(kMetadata, metadata.toMap(), ConflictAlgorithm::Replace);
}

void VideoCatalogStore::rekeyMovedVideo(const QString &oldPath, const QString &newPath)
{
    m_db.transaction([&](SqlExecutor &txn) {
        txn.rawUpdate(QStringLiteral("UPDATE video_catalog_metadata SET file_path = ? WHERE file_path = ?"),
                      {newPath, oldPath});
        // The new path gets no cache row here; it appears with the next rewriteCache that lists
        // it.
        txn.deleteRows(kCache, QStringLiteral("file_path = ?"), {oldPath});
    });
}

#include "database/database_helper.h"

// The store keeps a reference to this helper, so it must not outlive it.
VideoCatalogStore DatabaseHelper::videoCatalog()
{
    return VideoCatalogStore(*this);
}
