/*
 * Saves video details and hands back what the database then holds, not what the caller sent. The
 * single and the batch save share one helper that writes a row, reads it again by path and reports
 * each step. The helper opens no transaction itself, so its exception ends the one its caller
 * opened.
 */
#include "catalog_edits/video_edits.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/sql/sql_executor.h"
#include "database/photo_index_store.h"
#include "database/video_catalog_store.h"

namespace catalog_edits {

namespace {

const QString &savePrefix()
{
    static const QString prefix = QStringLiteral("VIDEO META SAVE ");
    return prefix;
}

// Inserts or replaces the row and reads it back on txn; throws when nothing comes back.
VideoMetadata saveAndReadBack(SqlExecutor &txn, const VideoMetadata &metadata)
{
    const QString &prefix = savePrefix();
    diagnostics::print(prefix + QStringLiteral("requested"), metadata.path);
    diagnostics::print(prefix + QStringLiteral("description"), metadata.description);
    VideoCatalogStore store(txn);
    // The row id is only reported; the row is looked up by path below.
    const qint64 rowId = store.saveMetadata(metadata);
    diagnostics::print(prefix + QStringLiteral("SQLite rowId"), QString::number(rowId));
    const SqlRows rows = store.metadataRows(metadata.path);
    diagnostics::print(prefix + QStringLiteral("readback rows"), QString::number(rows.size()));
    // Throwing inside the transaction is what undoes the write; returning an empty record would
    // commit it.
    if (rows.isEmpty())
        throw StateError(QStringLiteral("Video details were not saved."));
    const VideoMetadata stored = VideoMetadata::fromMap(rows.first());
    diagnostics::print(prefix + QStringLiteral("readback description"), stored.description);
    return stored;
}

} // namespace

qint64 addVideoSource(SqlExecutor &db, const QString &displayName, const QString &rootPath, const QString &sourceType)
{
    // Stores the source alone, without the sync registration that addPhotoSource in source_edits
    // adds.
    return db.transaction(
        [&](SqlExecutor &txn) { return PhotoIndexStore(txn).addPhotoSource(displayName, rootPath, sourceType); });
}

VideoMetadata saveVideoMetadata(SqlExecutor &db, const VideoMetadata &metadata)
{
    return db.transaction([&](SqlExecutor &txn) { return saveAndReadBack(txn, metadata); });
}

QList<VideoMetadata> saveVideoMetadataBatch(SqlExecutor &db, const QList<VideoMetadata> &records)
{
    return db.transaction([&](SqlExecutor &txn) {
        QList<VideoMetadata> saved;
        saved.reserve(records.size());
        // If the third record fails, the first two are undone with it, because they share this
        // transaction.
        for (const VideoMetadata &record : records)
            saved << saveAndReadBack(txn, record);
        return saved;
    });
}

} // namespace catalog_edits
