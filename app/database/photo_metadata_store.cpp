#include "database/photo_metadata_store.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/sql/sql_row_block.h"
#include "database/database_helper.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>

PhotoMetadataStore DatabaseHelper::photoMetadata()
{
    return PhotoMetadataStore(*this);
}

namespace {

const QString kTable = QStringLiteral("photo_catalog_metadata");

const QStringList kEvidenceTexts = {
    QStringLiteral("date_taken_evidence"),
    QStringLiteral("date_created_evidence"),
    QStringLiteral("date_modified_evidence"),
};

// The inferred-date columns with the value a stored null stands for.
const QList<std::pair<QString, SqlValue>> kInferredDate = {
    {QStringLiteral("inferred_date_start"), QString()},
    {QStringLiteral("inferred_date_end"), QString()},
    {QStringLiteral("inferred_date_confidence"), qint64(0)},
    {QStringLiteral("inferred_date_evidence_json"), QStringLiteral("{}")},
    {QStringLiteral("inferred_date_updated_at_milliseconds"), qint64(0)},
};

bool hasDefaultInferredDate(const PhotoCatalogMetadata &record)
{
    return record.inferredDateStart.trimmed().isEmpty() && record.inferredDateEnd.trimmed().isEmpty()
           && record.inferredDateConfidence == 0 && record.inferredDateEvidenceJson.trimmed() == QLatin1String("{}")
           && record.inferredDateUpdatedAtMilliseconds == 0;
}

std::optional<SqlRow> storedEvidence(SqlExecutor &db, const QString &path)
{
    const SqlRows rows = db.rawQuery(QStringLiteral(
                                         "SELECT location, approximate_date, date_taken_evidence, "
                                         "date_created_evidence, date_modified_evidence, inferred_date_start, "
                                         "inferred_date_end, inferred_date_confidence, inferred_date_evidence_json, "
                                         "inferred_date_updated_at_milliseconds FROM photo_catalog_metadata "
                                         "WHERE file_path = ? LIMIT 1"),
                                     {path});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Keeps the stored evidence the record leaves empty: each date-evidence text on its own,
// the inferred range only as a whole.
void mergeStoredEvidence(SqlRow &row, const PhotoCatalogMetadata &record, const SqlRow &stored)
{
    for (const QString &column : kEvidenceTexts) {
        if (row.text(column).trimmed().isEmpty())
            row.insert(column, stored.text(column));
    }
    if (!hasDefaultInferredDate(record))
        return;
    for (const auto &[column, nullValue] : kInferredDate) {
        const SqlValue &value = stored.value(column);
        row.insert(column, value.isNull() ? nullValue : value);
    }
}

} // namespace

PhotoCatalogMetadata PhotoMetadataStore::getPhotoCatalogMetadata(const QString &path)
{
    return findPhotoCatalogMetadata(path).value_or(PhotoCatalogMetadata(path));
}

std::optional<PhotoCatalogMetadata> PhotoMetadataStore::findPhotoCatalogMetadata(const QString &path)
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                           "SELECT * FROM photo_catalog_metadata WHERE file_path = ? LIMIT 1"),
                                       {path});
    if (rows.isEmpty())
        return std::nullopt;
    return PhotoCatalogMetadata::fromMap(rows.first());
}

QList<PhotoCatalogMetadata> PhotoMetadataStore::getAllPhotoCatalogMetadata()
{
    return readDecodedRows<PhotoCatalogMetadata>(m_db, QStringLiteral("SELECT * FROM photo_catalog_metadata"), {},
                                                 [](const SqlCursor &row, TextPool &pool) {
                                                     return PhotoCatalogMetadata::fromMap(row, pool);
                                                 });
}

PhotoCatalogMap PhotoMetadataStore::getAllPhotoCatalogMetadataByPath()
{
    return getAllPhotoCatalogMetadataByPath({});
}

PhotoCatalogMap PhotoMetadataStore::getAllPhotoCatalogMetadataByPath(const QList<CofraPhoto> &photos)
{
    // The map is made on a helper while SQLite reads the rows: a slot for each path of the
    // index, keyed by the index's own string, each holding an empty record whose path is
    // null until a stored record fills it.
    PhotoCatalogMap records;
    std::function<void(qsizetype, qsizetype)> makeSlots = [&records, &photos](qsizetype, qsizetype) {
        records.reserve(photos.size());
        for (const CofraPhoto &photo : photos)
            records.emplace(photo.filePath, PhotoCatalogMetadata(QString()));
    };
    parallel::BackgroundBlocks slotsMade(photos.isEmpty() ? 0 : 1, 1, makeSlots);
    std::once_flag slotsReady;

    // Each part of records goes into its paths' slots as soon as it is decoded, on the
    // decoding threads, and the part is freed: the decoded records of all rows (each with a
    // path string of its own until it takes the key's) never exist beside the map at once.
    // The map is only looked up (never changed as a whole) while parts are placed, and each
    // slot is a path of its own, as the table holds each path once. Records of paths the
    // index does not hold are kept for the end, and so are empty paths and paths with bytes
    // that were not UTF-8 (two such stored paths can read as the same text); they go in in
    // the rows' order.
    std::mutex outsideLock;
    std::vector<std::pair<size_t, QList<PhotoCatalogMetadata>>> outside;
    std::atomic<qsizetype> filled{0};
    readDecodedInto<PhotoCatalogMetadata>(
        m_db, QStringLiteral("SELECT * FROM photo_catalog_metadata"), {},
        [](const SqlCursor &row, TextPool &pool) { return PhotoCatalogMetadata::fromMap(row, pool); },
        [&](QList<PhotoCatalogMetadata> &part, size_t index) {
            std::call_once(slotsReady, [&] { slotsMade.finish(); });
            const PhotoCatalogMap &lookUp = records;
            QList<PhotoCatalogMetadata> left;
            qsizetype placed = 0;
            for (PhotoCatalogMetadata &record : part) {
                const bool ownSlot = !record.filePath.isEmpty()
                                     && !record.filePath.contains(QChar::ReplacementCharacter);
                const auto slot = ownSlot ? lookUp.constFind(record.filePath) : lookUp.constEnd();
                if (slot == lookUp.constEnd()) {
                    left.append(std::move(record));
                    continue;
                }
                auto &into = const_cast<PhotoCatalogMetadata &>(*slot);
                into = std::move(record);
                into.filePath = slot.key();
                ++placed;
            }
            filled += placed;
            if (!left.isEmpty()) {
                const std::lock_guard<std::mutex> hold(outsideLock);
                outside.emplace_back(index, std::move(left));
            }
        });
    std::call_once(slotsReady, [&] { slotsMade.finish(); });

    if (filled.load() < records.size())
        for (auto it = records.begin(); it != records.end();)
            it = it->filePath.isNull() ? records.erase(it) : std::next(it);
    std::sort(outside.begin(), outside.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[index, left] : outside) {
        for (PhotoCatalogMetadata &record : left) {
            const QString path = record.filePath;
            records.insert(path, std::move(record));
        }
        left = {};
    }
    return records;
}

QList<PhotoCatalogMetadata> PhotoMetadataStore::getAllPhotoPeopleLists()
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT file_path, people_json FROM photo_catalog_metadata"));
    QList<PhotoCatalogMetadata> records;
    records.reserve(rows.size());
    for (const SqlRow &row : rows)
        records.append(PhotoCatalogMetadata::fromMap(row));
    return records;
}

void PhotoMetadataStore::setPhotoPeopleList(const QString &path, const QStringList &people)
{
    m_db.execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?) "
                                "ON CONFLICT(file_path) DO UPDATE SET people_json = excluded.people_json"),
                 {path, json::compactList(people)});
}

void PhotoMetadataStore::savePhotoCatalogMetadata(const PhotoCatalogMetadata &record)
{
    m_db.transaction([&](SqlExecutor &txn) { saveRecord(txn, record); });
}

void PhotoMetadataStore::savePhotoCatalogMetadataBatch(const QList<PhotoCatalogMetadata> &records,
                                                       const std::function<void(int)> &onProgress)
{
    if (records.isEmpty())
        return;
    for (qsizetype start = 0; start < records.size(); start += kBatchChunkSize) {
        const qsizetype end = std::min(records.size(), start + kBatchChunkSize);
        m_db.transaction([&](SqlExecutor &txn) {
            for (qsizetype i = start; i < end; ++i)
                saveRecord(txn, records.at(i));
        });
        if (onProgress)
            onProgress(int(end));
        // Between chunks the connection is free: let waiting statements of other threads in.
        QThread::yieldCurrentThread();
    }
}

void PhotoMetadataStore::saveRecord(SqlExecutor &db, const PhotoCatalogMetadata &record)
{
    const std::optional<SqlRow> stored = storedEvidence(db, record.filePath);
    SqlRow row = record.toMap();
    if (stored)
        mergeStoredEvidence(row, record, *stored);
    recordCatalogEvidenceChanges(db, record.filePath, stored, row);
    // An upsert: columns that a newer build added to the row stay as they are.
    db.upsert(kTable, row, {QStringLiteral("file_path")});
}

void PhotoMetadataStore::recordCatalogEvidenceChanges(SqlExecutor &db, const QString &path,
                                                      const std::optional<SqlRow> &stored, const SqlRow &row)
{
    if (!stored)
        return;
    static const std::pair<const char *, const char *> kTracked[] = {
        {"location", "location"},
        {"approximate_date", "date"},
    };
    for (const auto &[column, kind] : kTracked) {
        const QString name = QString::fromLatin1(column);
        const QString before = stored->text(name);
        const QString after = row.text(name);
        if (before == after)
            continue;
        Json beforeJson = Json::object();
        beforeJson[column] = before;
        Json afterJson = Json::object();
        afterJson[column] = after;
        db.insert(QStringLiteral("photo_evidence_history"),
                  {{QStringLiteral("file_path"), path},
                   {QStringLiteral("kind"), QString::fromLatin1(kind)},
                   {QStringLiteral("action"), QStringLiteral("catalog_edit")},
                   {QStringLiteral("before_json"), json::compact(beforeJson)},
                   {QStringLiteral("after_json"), json::compact(afterJson)},
                   {QStringLiteral("batch_id"), QString()},
                   {QStringLiteral("changed_at_milliseconds"), Clock::milliseconds()}});
    }
}

void PhotoMetadataStore::markPhotoMetadataImported(const CofraPhoto &photo)
{
    m_db.insert(QStringLiteral("photo_metadata_import_state"),
                {{QStringLiteral("file_path"), photo.filePath},
                 {QStringLiteral("modified_milliseconds"), photo.modifiedMilliseconds},
                 {QStringLiteral("imported_at_milliseconds"), Clock::milliseconds()}},
                ConflictAlgorithm::Replace);
}

QHash<QString, qint64> PhotoMetadataStore::getPhotoMetadataImportVersions()
{
    // Read in place: every photo of the index has a row, and a copy of them all first
    // would outweigh the hash.
    QHash<QString, qint64> versions;
    m_db.readRows(QStringLiteral("SELECT file_path, modified_milliseconds FROM photo_metadata_import_state"), {},
                  [&versions](const SqlCursor &row) { versions.insert(row.text(0), row.integer(1)); });
    return versions;
}

QHash<QString, qint64> PhotoMetadataStore::getPhotoMetadataImportVersions(const QStringList &paths)
{
    constexpr qsizetype kChunk = 500; // bound values per statement
    QHash<QString, qint64> versions;
    for (qsizetype start = 0; start < paths.size(); start += kChunk) {
        const QStringList chunk = paths.mid(start, kChunk);
        SqlArgs args;
        for (const QString &path : chunk)
            args.append(path);
        m_db.readRows(QStringLiteral("SELECT file_path, modified_milliseconds FROM photo_metadata_import_state "
                                     "WHERE file_path IN (%1)")
                          .arg(sqlPlaceholders(chunk.size())),
                      args, [&versions](const SqlCursor &row) { versions.insert(row.text(0), row.integer(1)); });
    }
    return versions;
}
