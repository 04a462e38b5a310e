// The sync journal's hot paths on a catalog of 20,000 photos.
//
// Journalling photo edits (SyncService::queueLocalChange: ensure the current device, record
// the pending change or merge it into the one already pending for the photo, mark the
// photo's sync record) is paired with the same statements on a raw sqlite3 connection,
// each in the same transactions; both sides journal the same 50 edits (25 photos, each
// edited twice with different fields, so half the calls merge), must leave the same pending
// changes and records, and the row prints the ratio. Every edit commits on its own, so both
// sides spend most of their time in the disk's syncs. A variant that reads every photo
// record to find the one to mark shows what the single-record look-up saves. Registering
// the records of existing photos runs in one transaction; it is paired with the same work
// on raw sqlite3 statements (one read of the known keys and of the photos, the new records
// inserted in one transaction), both must leave the same records, and its row prints the
// ratio. The one-by-one row writes each record on its own through the store, for reference.
//
// Journalling a batch edit (SyncService::queueLocalChanges: a transaction per 250 photos, a
// savepoint per photo) of KV_BENCH_JOURNAL_PHOTOS photos (default 5,000) into a journal
// already holding that many pending edits of other photos and one of every second photo of
// the batch (so half the batch merges) is paired with the same statements on raw sqlite3:
// per chunk the device refreshed and the chunk's pending entries read in one statement,
// then per photo a savepoint with the insert or the merge and the record's mark. Both must
// leave the same journal; the row prints the ratio. The one-edit-at-a-time row journals the
// same batch through queueLocalChange per photo in the same transactions and savepoints
// (what a batch did before it read the pending entries per chunk), against the same baseline.
//
// An edit of many photos that is one transaction journals them inside it
// (SyncService::queueLocalChangesInTransaction): KV_BENCH_JOURNAL_EDIT_PHOTOS photos (default
// 2,000) into the same kind of long journal, paired with raw sqlite3 doing it in one
// transaction (the device refreshed once, the pending entries read 500 keys a statement, per
// photo the insert or merge in a savepoint and the record's mark); the photo-by-photo row is
// what those edits did before (queueLocalChange per photo in the one transaction).

#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <set>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_report.h"

#include <chrono>

namespace {

constexpr int kPhotos = 20000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString photoPath(int i)
{
    return QStringLiteral("/photos/2024/summer/IMG_%1.jpg").arg(i);
}

void seedPhotos()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int i = 0; i < kPhotos; ++i)
        batch.insert(QStringLiteral("indexed_photos"),
                     {{QStringLiteral("file_path"), photoPath(i)},
                      {QStringLiteral("file_name"), QStringLiteral("IMG_%1.jpg").arg(i)},
                      {QStringLiteral("modified_milliseconds"), 1'700'000'000'000 + i}});
    batch.commitNoResult();
}

void clearRecords()
{
    DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM sync_records"));
}

void BM_QueueLocalChangeReadingAllRecords(benchmark::State &state)
{
    SyncService service;
    service.registerExistingPhotoRecords();
    SyncStore store = DatabaseHelper::instance().sync();
    int i = 0;
    for (auto _ : state) {
        const QString key = photoPath(i++ % kPhotos);
        const QString device = store.ensureCurrentSyncDevice().text(u"device_id");
        store.recordOrMergePendingSyncChange({.changeUuid = device + key,
                                              .changedAtMilliseconds = i,
                                              .detailsJson = QStringLiteral(R"({"changed_fields":["Date"]})"),
                                              .deviceId = device,
                                              .entityType = QStringLiteral("photo"),
                                              .localKey = key,
                                              .operation = QStringLiteral("update")});
        bool found = false;
        for (const SqlRow &record : store.getSyncRecords(QStringLiteral("photo")))
            found = found || record.text(u"local_key") == key;
        if (found)
            store.markSyncRecordLocalChanged(QStringLiteral("photo"), key, i);
    }
}

// The records of the sync journal, summed up.
QString recordsDigest()
{
    const SqlRows rows = DatabaseHelper::instance().rawQuery(
        QStringLiteral("SELECT COUNT(*) AS n, SUM(length(record_uuid)) AS u, SUM(local_modified_milliseconds) AS m, "
                       "SUM(sync_state = 'local_only') AS s, MAX(local_key) AS k FROM sync_records"));
    const SqlRow &row = rows.first();
    return QStringList{row.text(u"n"), row.text(u"u"), row.text(u"m"), row.text(u"s"), row.text(u"k")}.join(
        QLatin1Char('|'));
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int kEditedPhotos = 25;
constexpr int kEdits = 2 * kEditedPhotos;

// The edit number i of one run: the photo and the field it changes.
QString editedPath(int i)
{
    return photoPath(i % kEditedPhotos);
}

QString editedField(int i)
{
    return i < kEditedPhotos ? QStringLiteral("Date") : QStringLiteral("Location");
}

// Back to the state before a run: no pending change, every record unchanged.
void resetJournal()
{
    DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM sync_change_log"));
    DatabaseHelper::instance().execute(QStringLiteral("UPDATE sync_records SET sync_state = 'local_only'"));
}

// The pending changes and the changed records, without their times and ids.
QString journalDigest()
{
    const SqlRows changes = DatabaseHelper::instance().rawQuery(QStringLiteral(
        "SELECT COUNT(*) AS n, group_concat(entry, ';') AS entries FROM (SELECT local_key || '=' || operation || "
        "'=' || details_json || '=' || device_id AS entry FROM sync_change_log WHERE processed = 0 "
        "ORDER BY local_key)"));
    const SqlRows records = DatabaseHelper::instance().rawQuery(
        QStringLiteral("SELECT COUNT(*) AS n, MAX(local_key) AS k FROM sync_records WHERE sync_state = 'local_changed' "
                       "AND local_modified_milliseconds > 0"));
    return QStringList{changes.first().text(u"n"), changes.first().text(u"entries"), records.first().text(u"n"),
                       records.first().text(u"k")}
        .join(QLatin1Char('|'));
}

// The journal's edits on a raw sqlite3 connection: prepared statements, the same
// statements and transactions as the service's, the details merged with Qt's JSON.
class RawJournal {
public:
    explicit RawJournal(const QString &path)
    {
        sqlite3_open(path.toUtf8().constData(), &m_db);
        sqlite3_busy_timeout(m_db, 5000);
        m_currentDevice = prepare("SELECT device_id FROM sync_devices WHERE is_current = 1 LIMIT 1");
        m_touchDevice = prepare("UPDATE sync_devices SET last_seen_at_milliseconds = ? WHERE device_id = ?");
        m_insertDevice = prepare("INSERT INTO sync_devices (device_id, display_name, platform, "
                                 "created_at_milliseconds, last_seen_at_milliseconds, is_current) "
                                 "VALUES (?, 'device', 'windows', ?, ?, 1)");
        m_readDevice = prepare("SELECT * FROM sync_devices WHERE device_id = ? LIMIT 1");
        m_pending = prepare("SELECT id, details_json FROM sync_change_log WHERE processed = 0 AND entity_type = ? "
                            "AND local_key = ? AND operation = ? ORDER BY changed_at_milliseconds ASC, id ASC");
        m_insertChange = prepare("INSERT OR IGNORE INTO sync_change_log (change_uuid, device_id, entity_type, "
                                 "local_key, operation, changed_at_milliseconds, payload_hash, details_json, "
                                 "reviewed, processed) VALUES (?, ?, 'photo', ?, 'update', ?, '', ?, 0, 0)");
        m_mergeChange = prepare("UPDATE sync_change_log SET device_id = ?, changed_at_milliseconds = ?, "
                                "payload_hash = '', details_json = ?, reviewed = 0, processed = 0 WHERE id = ?");
        m_deleteChange = prepare("DELETE FROM sync_change_log WHERE id = ?");
        m_hasRecord = prepare("SELECT 1 FROM sync_records WHERE entity_type = ? AND local_key = ? LIMIT 1");
        m_markRecord = prepare("UPDATE sync_records SET sync_state = 'local_changed', local_modified_milliseconds = ? "
                               "WHERE entity_type = ? AND local_key = ?");
        m_insertRecord = prepare("INSERT OR REPLACE INTO sync_records (record_uuid, entity_type, local_key, "
                                 "source_id, remote_id, remote_parent_id, remote_etag, local_modified_milliseconds, "
                                 "remote_modified_milliseconds, last_synced_at_milliseconds, sync_state, "
                                 "deleted_local, deleted_remote, conflict_details) VALUES (?, 'photo', ?, '', '', "
                                 "'', '', ?, 0, 0, 'local_changed', 0, 0, '')");
    }
    ~RawJournal()
    {
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    RawJournal(const RawJournal &) = delete;
    RawJournal &operator=(const RawJournal &) = delete;

    void queueLocalChange(const QStringList &changedFields, const QString &localKey)
    {
        const QByteArray device = ensureDevice();
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const qint64 now = micros / 1000;
        const QString key = localKey.trimmed();
        std::set<QString> names = fieldNames(changedFields);
        const QByteArray keyUtf8 = key.toUtf8();

        exec("BEGIN IMMEDIATE");
        bindText(m_pending, 1, "photo");
        bindText(m_pending, 2, keyUtf8);
        bindText(m_pending, 3, "update");
        QList<qint64> pendingIds;
        std::set<QString> merged = names;
        while (sqlite3_step(m_pending) == SQLITE_ROW) {
            pendingIds.append(sqlite3_column_int64(m_pending, 0));
            const QJsonDocument details = QJsonDocument::fromJson(
                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_pending, 1)),
                           sqlite3_column_bytes(m_pending, 1)));
            for (const QJsonValue &field : details.object().value(QLatin1String("changed_fields")).toArray())
                if (!field.toString().trimmed().isEmpty())
                    merged.insert(field.toString().trimmed());
        }
        sqlite3_reset(m_pending);
        if (pendingIds.isEmpty()) {
            const QByteArray uuid = device + "_photo_" + safeKey(key) + '_' + QByteArray::number(micros);
            bindText(m_insertChange, 1, uuid);
            bindText(m_insertChange, 2, device);
            bindText(m_insertChange, 3, keyUtf8);
            sqlite3_bind_int64(m_insertChange, 4, now);
            bindText(m_insertChange, 5, detailsJson(names));
            stepAndReset(m_insertChange);
        } else {
            bindText(m_mergeChange, 1, device);
            sqlite3_bind_int64(m_mergeChange, 2, now);
            bindText(m_mergeChange, 3, detailsJson(merged));
            sqlite3_bind_int64(m_mergeChange, 4, pendingIds.first());
            stepAndReset(m_mergeChange);
            for (qsizetype i = 1; i < pendingIds.size(); ++i) {
                sqlite3_bind_int64(m_deleteChange, 1, pendingIds.at(i));
                stepAndReset(m_deleteChange);
            }
        }
        exec("COMMIT");

        markRecord(key, keyUtf8, now);
    }

    // The batch: per chunk one transaction with the chunk's journal in it.
    void queueLocalChanges(const QStringList &changedFields, const QStringList &keys, int chunkSize)
    {
        const std::set<QString> names = fieldNames(changedFields);
        const QByteArray details = detailsJson(names);
        for (qsizetype start = 0; start < keys.size(); start += chunkSize) {
            exec("BEGIN IMMEDIATE");
            journalInTransaction(names, details, keys.mid(start, chunkSize));
            exec("COMMIT");
        }
    }

    // An edit's journal inside the edit's one transaction.
    void queueLocalChangesInOneTransaction(const QStringList &changedFields, const QStringList &keys)
    {
        const std::set<QString> names = fieldNames(changedFields);
        exec("BEGIN IMMEDIATE");
        journalInTransaction(names, detailsJson(names), keys);
        exec("COMMIT");
    }

private:
    struct Entry {
        qint64 id;
        QByteArray details;
    };
    static std::set<QString> fieldNames(const QStringList &changedFields)
    {
        std::set<QString> names;
        for (const QString &field : changedFields)
            if (!field.trimmed().isEmpty())
                names.insert(field.trimmed());
        return names;
    }
    // Inside an open transaction: the device refreshed once, the pending entries of all the
    // photos read 500 keys a statement, then per photo the insert or the merge in a savepoint
    // and the record's mark.
    void journalInTransaction(const std::set<QString> &names, const QByteArray &details, const QStringList &keys)
    {
        const QByteArray device = currentDevice();
        QList<QByteArray> utf8Keys;
        for (const QString &key : keys)
            utf8Keys.append(key.trimmed().toUtf8());
        QHash<QString, QList<Entry>> pending;
        for (qsizetype start = 0; start < utf8Keys.size(); start += 500) {
            const int n = int(std::min<qsizetype>(500, utf8Keys.size() - start));
            sqlite3_stmt *read = pendingOf(n);
            for (int i = 0; i < n; ++i)
                bindText(read, i + 1, utf8Keys.at(start + i));
            while (sqlite3_step(read) == SQLITE_ROW)
                pending[QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, 1)),
                                          sqlite3_column_bytes(read, 1))]
                    .append({sqlite3_column_int64(read, 0),
                             QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read, 2)),
                                        sqlite3_column_bytes(read, 2))});
            sqlite3_reset(read);
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString key = keys.at(i).trimmed();
            const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            exec("SAVEPOINT entry");
            writeEntry(key, utf8Keys.at(i), device, names, details, pending[key], micros);
            exec("RELEASE entry");
            markRecord(key, utf8Keys.at(i), micros / 1000);
        }
    }
    // Inserts the photo's entry or merges it into its pending ones (entries, kept up to date).
    void writeEntry(const QString &key, const QByteArray &keyUtf8, const QByteArray &device,
                    const std::set<QString> &names, const QByteArray &details, QList<Entry> &entries, qint64 micros)
    {
        const qint64 now = micros / 1000;
        if (entries.isEmpty()) {
            const QByteArray uuid = device + "_photo_" + safeKey(key) + '_' + QByteArray::number(micros);
            bindText(m_insertChange, 1, uuid);
            bindText(m_insertChange, 2, device);
            bindText(m_insertChange, 3, keyUtf8);
            sqlite3_bind_int64(m_insertChange, 4, now);
            bindText(m_insertChange, 5, details);
            stepAndReset(m_insertChange);
            entries.append({sqlite3_last_insert_rowid(m_db), details});
        } else {
            std::set<QString> merged = names;
            for (const Entry &entry : entries)
                for (const QJsonValue &field :
                     QJsonDocument::fromJson(entry.details).object().value(QLatin1String("changed_fields")).toArray())
                    if (!field.toString().trimmed().isEmpty())
                        merged.insert(field.toString().trimmed());
            const QByteArray mergedJson = detailsJson(merged);
            bindText(m_mergeChange, 1, device);
            sqlite3_bind_int64(m_mergeChange, 2, now);
            bindText(m_mergeChange, 3, mergedJson);
            sqlite3_bind_int64(m_mergeChange, 4, entries.first().id);
            stepAndReset(m_mergeChange);
            for (qsizetype e = 1; e < entries.size(); ++e) {
                sqlite3_bind_int64(m_deleteChange, 1, entries.at(e).id);
                stepAndReset(m_deleteChange);
            }
            entries = {{entries.first().id, mergedJson}};
        }
    }

    // The pending entries of n photo keys, oldest first (one statement per size, kept).
    sqlite3_stmt *pendingOf(int n)
    {
        if (sqlite3_stmt *statement = m_pendingOf.value(n))
            return statement;
        QByteArray sql = "SELECT id, local_key, details_json FROM sync_change_log WHERE processed = 0 AND "
                         "entity_type = 'photo' AND operation = 'update' AND local_key IN (";
        for (int i = 0; i < n; ++i)
            sql += i ? ", ?" : "?";
        sql += ") ORDER BY changed_at_milliseconds ASC, id ASC";
        sqlite3_stmt *statement = prepare(sql.constData());
        m_pendingOf.insert(n, statement);
        return statement;
    }
    void markRecord(const QString &key, const QByteArray &keyUtf8, qint64 now)
    {
        bindText(m_hasRecord, 1, "photo");
        bindText(m_hasRecord, 2, keyUtf8);
        const bool known = sqlite3_step(m_hasRecord) == SQLITE_ROW;
        sqlite3_reset(m_hasRecord);
        if (known) {
            sqlite3_bind_int64(m_markRecord, 1, now);
            bindText(m_markRecord, 2, "photo");
            bindText(m_markRecord, 3, keyUtf8);
            stepAndReset(m_markRecord);
        } else {
            bindText(m_insertRecord, 1, "kv_photo_" + safeKey(QStringLiteral("photo|") + key));
            bindText(m_insertRecord, 2, keyUtf8);
            sqlite3_bind_int64(m_insertRecord, 3, now);
            stepAndReset(m_insertRecord);
        }
    }
    // The current device's id, touched, inside the caller's transaction.
    QByteArray currentDevice()
    {
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        QByteArray device;
        if (sqlite3_step(m_currentDevice) == SQLITE_ROW)
            device = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_currentDevice, 0)),
                                sqlite3_column_bytes(m_currentDevice, 0));
        sqlite3_reset(m_currentDevice);
        sqlite3_bind_int64(m_touchDevice, 1, now);
        bindText(m_touchDevice, 2, device);
        stepAndReset(m_touchDevice);
        bindText(m_readDevice, 1, device);
        while (sqlite3_step(m_readDevice) == SQLITE_ROW) {
        }
        sqlite3_reset(m_readDevice);
        return device;
    }

    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        m_statements.append(statement);
        return statement;
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    static void bindText(sqlite3_stmt *statement, int index, const QByteArray &text)
    {
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    static void stepAndReset(sqlite3_stmt *statement)
    {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    static QByteArray safeKey(const QString &text)
    {
        return text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    }
    static QByteArray detailsJson(const std::set<QString> &names)
    {
        QJsonArray fields;
        for (const QString &name : names)
            fields.append(name);
        return QJsonDocument(QJsonObject{{QStringLiteral("changed_fields"), fields}}).toJson(QJsonDocument::Compact);
    }
    // The current device's id, touched (or made, the first time), in one transaction.
    QByteArray ensureDevice()
    {
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        exec("BEGIN IMMEDIATE");
        QByteArray device;
        if (sqlite3_step(m_currentDevice) == SQLITE_ROW)
            device = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(m_currentDevice, 0)),
                                sqlite3_column_bytes(m_currentDevice, 0));
        sqlite3_reset(m_currentDevice);
        if (!device.isEmpty()) {
            sqlite3_bind_int64(m_touchDevice, 1, now);
            bindText(m_touchDevice, 2, device);
            stepAndReset(m_touchDevice);
        } else {
            device = "windows_device_" + QByteArray::number(now * 1000);
            bindText(m_insertDevice, 1, device);
            sqlite3_bind_int64(m_insertDevice, 2, now);
            sqlite3_bind_int64(m_insertDevice, 3, now);
            stepAndReset(m_insertDevice);
        }
        bindText(m_readDevice, 1, device);
        while (sqlite3_step(m_readDevice) == SQLITE_ROW) {
        }
        sqlite3_reset(m_readDevice);
        exec("COMMIT");
        return device;
    }

    sqlite3 *m_db = nullptr;
    QList<sqlite3_stmt *> m_statements;
    sqlite3_stmt *m_currentDevice = nullptr;
    sqlite3_stmt *m_touchDevice = nullptr;
    sqlite3_stmt *m_insertDevice = nullptr;
    sqlite3_stmt *m_readDevice = nullptr;
    sqlite3_stmt *m_pending = nullptr;
    sqlite3_stmt *m_insertChange = nullptr;
    sqlite3_stmt *m_mergeChange = nullptr;
    sqlite3_stmt *m_deleteChange = nullptr;
    sqlite3_stmt *m_hasRecord = nullptr;
    sqlite3_stmt *m_markRecord = nullptr;
    sqlite3_stmt *m_insertRecord = nullptr;
    QHash<int, sqlite3_stmt *> m_pendingOf;
};

void BM_QueueLocalChange(benchmark::State &state)
{
    SyncService service;
    service.registerExistingPhotoRecords();
    RawJournal raw(DatabaseHelper::instance().database().path());
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        resetJournal();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEdits; ++i)
            service.queueLocalChange({editedField(i)}, editedPath(i));
        const double s = seconds(start);
        ours += s;
        state.SetIterationTime(s);
        const QString serviceJournal = journalDigest();

        resetJournal();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEdits; ++i)
            raw.queueLocalChange({editedField(i)}, editedPath(i));
        baseline += seconds(start);
        if (journalDigest() != serviceJournal) {
            state.SkipWithError("the service and raw sqlite3 journalled different changes");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEdits);
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_QueueLocalChange", "the same statements on raw sqlite3");
    bench::printRatio("BM_QueueLocalChange", ours / baseline, 0);
}

int journalPhotos()
{
    return bench::sizeFromEnvironment("KV_BENCH_JOURNAL_PHOTOS", 5000);
}

QStringList batchPaths()
{
    QStringList paths;
    for (int i = 0; i < journalPhotos(); ++i)
        paths.append(photoPath(i));
    return paths;
}

const QStringList kBatchFields{QStringLiteral("Location"), QStringLiteral("Date")};

// The journal a batch meets: a pending edit of as many other photos as the batch has (an
// earlier batch not yet synchronised) and of every second photo of the batch.
void seedPendingEdits(int batch, int others)
{
    resetJournal();
    DatabaseHelper::instance().execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                       "INSERT INTO sync_change_log (change_uuid, device_id, entity_type, local_key, operation, "
                       "changed_at_milliseconds, details_json) SELECT 'earlier-' || i, 'phone', 'photo', "
                       "'/photos/2024/summer/IMG_' || i || '.jpg', 'update', i, '{\"changed_fields\":[\"Tags\"]}' "
                       "FROM n WHERE i >= ? OR i % 2 = 0"),
        {batch + others, batch});
}

void seedPendingEdits()
{
    seedPendingEdits(journalPhotos(), journalPhotos());
}

// The journal of paths through the catalog (ours) against raw sqlite3 doing the same (raw),
// each after seed has laid out the same pending edits; both must leave the same journal.
template <typename Seed, typename Ours, typename Raw>
void journalAgainstRaw(const char *name, benchmark::State &state, const QStringList &paths, const Seed &seed,
                       const Ours &ours, const Raw &rawJournal)
{
    SyncService service;
    service.registerExistingPhotoRecords();
    RawJournal raw(DatabaseHelper::instance().database().path());
    double oursSeconds = 0, baseline = 0;
    for (auto _ : state) {
        seed();
        auto start = std::chrono::steady_clock::now();
        ours(paths);
        const double s = seconds(start);
        oursSeconds += s;
        state.SetIterationTime(s);
        const QString serviceJournal = journalDigest();

        seed();
        start = std::chrono::steady_clock::now();
        rawJournal(raw, paths);
        baseline += seconds(start);
        if (journalDigest() != serviceJournal) {
            state.SkipWithError("the service and raw sqlite3 journalled different changes");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
    state.counters["ratio"] = oursSeconds / baseline;
    bench::printBaseline(name, "the same statements on raw sqlite3");
    bench::printRatio(name, oursSeconds / baseline, 0);
    state.counters["baseline_ms"] = 1000 * baseline / double(state.iterations());
}

// A batch journalled through the catalog, against the raw sqlite3 batch; the same journal.
template <typename Ours>
void journalBatchAgainstRaw(const char *name, benchmark::State &state, const Ours &ours)
{
    journalAgainstRaw(
        name, state, batchPaths(), [] { seedPendingEdits(); }, ours,
        [](RawJournal &raw, const QStringList &paths) { raw.queueLocalChanges(kBatchFields, paths, 250); });
}

void BM_JournalBatch(benchmark::State &state)
{
    journalBatchAgainstRaw("BM_JournalBatch", state, [](const QStringList &paths) {
        benchmark::DoNotOptimize(SyncService().queueLocalChanges(kBatchFields, paths, 250));
    });
}

void BM_JournalBatchOneEditAtATime(benchmark::State &state)
{
    journalBatchAgainstRaw("BM_JournalBatchOneEditAtATime", state, [](const QStringList &paths) {
        DatabaseHelper &db = DatabaseHelper::instance();
        for (qsizetype start = 0; start < paths.size(); start += 250) {
            db.transaction([&](SqlExecutor &txn) {
                for (const QString &path : paths.mid(start, 250))
                    txn.transaction(
                        [&](SqlExecutor &photo) { SyncService(photo).queueLocalChange(kBatchFields, path); });
            });
        }
    });
}

int editPhotos()
{
    return bench::sizeFromEnvironment("KV_BENCH_JOURNAL_EDIT_PHOTOS", 2000);
}

// An edit of many photos journalled inside its own transaction (confirming faces across
// them, a location given to them), against raw sqlite3 doing the same in one transaction;
// the journal holds KV_BENCH_JOURNAL_PHOTOS pending edits of other photos and one of every
// second photo of the edit. Both must leave the same journal.
template <typename Ours>
void journalEditAgainstRaw(const char *name, benchmark::State &state, const Ours &ours)
{
    QStringList paths;
    for (int i = 0; i < editPhotos(); ++i)
        paths.append(photoPath(i));
    journalAgainstRaw(
        name, state, paths, [&] { seedPendingEdits(int(paths.size()), journalPhotos()); },
        [&](const QStringList &edited) {
            DatabaseHelper::instance().transaction([&](SqlExecutor &txn) { ours(txn, edited); });
        },
        [](RawJournal &raw, const QStringList &edited) {
            raw.queueLocalChangesInOneTransaction(kBatchFields, edited);
        });
}

void BM_JournalEditInTransaction(benchmark::State &state)
{
    journalEditAgainstRaw("BM_JournalEditInTransaction", state, [](SqlExecutor &txn, const QStringList &paths) {
        SyncService(txn).queueLocalChangesInTransaction(kBatchFields, paths);
    });
}

// What those edits did before: each photo's pending entries looked up on its own.
void BM_JournalEditInTransactionPhotoByPhoto(benchmark::State &state)
{
    journalEditAgainstRaw("BM_JournalEditInTransactionPhotoByPhoto", state,
                          [](SqlExecutor &txn, const QStringList &paths) {
                              SyncService sync(txn);
                              for (const QString &path : paths)
                                  sync.queueLocalChange(kBatchFields, path);
                          });
}

// Registering the existing photos' records with raw sqlite3 statements.
double rawRegisterSeconds()
{
    sqlite3 *db = nullptr;
    sqlite3_open(DatabaseHelper::instance().database().path().toUtf8().constData(), &db);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    const auto text = [](sqlite3_stmt *st, int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                 sqlite3_column_bytes(st, c));
    };
    QSet<QString> known;
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(db, "SELECT local_key FROM sync_records WHERE entity_type = 'photo'", -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW)
        known.insert(text(read, 0));
    sqlite3_finalize(read);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO sync_records (record_uuid, entity_type, local_key, source_id, "
                       "remote_id, remote_parent_id, remote_etag, local_modified_milliseconds, "
                       "remote_modified_milliseconds, last_synced_at_milliseconds, sync_state, deleted_local, "
                       "deleted_remote, conflict_details) VALUES (?, 'photo', ?, '', '', '', '', ?, 0, 0, "
                       "'local_only', 0, 0, '')",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT file_path, modified_milliseconds FROM indexed_photos "
                       "ORDER BY file_name COLLATE NOCASE, file_path COLLATE NOCASE",
                       -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
        const QString path = text(read, 0);
        if (known.contains(path))
            continue;
        // The journal's stable id: "kv_photo_" and the key "photo|path" in URL-safe base64.
        const QByteArray uuid = "kv_photo_"
                                + (QStringLiteral("photo|") + path)
                                      .toUtf8()
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QByteArray key = path.toUtf8();
        sqlite3_bind_text(insert, 1, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, sqlite3_column_int64(read, 1));
        sqlite3_step(insert);
        sqlite3_reset(insert);
        known.insert(path);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = seconds(start);
    sqlite3_close(db);
    return elapsed;
}

void BM_RegisterExistingPhotoRecords(benchmark::State &state)
{
    SyncService service;
    double ours = 0, raw = 0;
    for (auto _ : state) {
        clearRecords();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(service.registerExistingPhotoRecords());
        const double s = seconds(start);
        ours += s;
        state.SetIterationTime(s);
        const QString serviceRecords = recordsDigest();
        clearRecords();
        raw += rawRegisterSeconds();
        if (recordsDigest() != serviceRecords) {
            state.SkipWithError("the service and raw sqlite3 wrote different records");
            return;
        }
    }
    state.counters["ratio"] = ours / raw;
    bench::printBaseline("BM_RegisterExistingPhotoRecords", "the same statements on raw sqlite3");
    bench::printRatio("BM_RegisterExistingPhotoRecords", ours / raw, 0);
}

void BM_RegisterExistingPhotoRecordsOneByOne(benchmark::State &state)
{
    SyncStore store = DatabaseHelper::instance().sync();
    for (auto _ : state) {
        state.PauseTiming();
        clearRecords();
        state.ResumeTiming();
        for (int i = 0; i < kPhotos; ++i)
            store.upsertSyncRecord({.recordUuid = QStringLiteral("kv_photo_%1").arg(i),
                                    .entityType = QStringLiteral("photo"),
                                    .localKey = photoPath(i),
                                    .localModifiedMilliseconds = i,
                                    .syncState = QStringLiteral("local_only")});
    }
}

} // namespace

BENCHMARK(BM_QueueLocalChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QueueLocalChangeReadingAllRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JournalBatchOneEditAtATime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JournalEditInTransaction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_JournalEditInTransactionPhotoByPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegisterExistingPhotoRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegisterExistingPhotoRecordsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    seedPhotos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
