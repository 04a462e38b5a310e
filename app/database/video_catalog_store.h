#pragma once

#include "core/sql/sql_executor.h"
#include "models/video_records.h"

#include <functional>
#include <optional>

// The Videos page's own tables on the catalog connection: video_catalog_cache (what the
// last scan found, so that the page opens at once) and video_catalog_metadata (the
// details typed about each video). Both are created on demand, outside the numbered
// schema. Holds only the executor it runs on.
class VideoCatalogStore {
public:
    explicit VideoCatalogStore(SqlExecutor &db) : m_db(db) {}

    // Creates both tables when missing.
    void ensureTables();

    // Every cache row, in the table's own order, handed to reader one at a time.
    void readCacheRows(const SqlRowReader &reader);
    // One cached video with its embedded recording date (milliseconds), if known.
    struct CacheEntry {
        VideoFile video;
        std::optional<qint64> embeddedDateMilliseconds;
    };
    // Replaces the whole cache in one transaction; a failure leaves the old cache.
    void rewriteCache(const QList<CacheEntry> &entries);

    // Every details row.
    QList<VideoMetadata> allMetadata();
    // The stored row of exactly this path (at most one).
    SqlRows metadataRows(const QString &path);
    bool hasMetadataRow(const QString &path);
    // Insert or replace; the row id the insert gave.
    qint64 saveMetadata(const VideoMetadata &metadata);

    // After a rename or move, in one transaction: the details row follows the file and
    // the old path's cache row goes. Nothing else changes.
    void rekeyMovedVideo(const QString &oldPath, const QString &newPath);

private:
    SqlExecutor &m_db;
};
