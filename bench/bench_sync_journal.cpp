// The sync journal's hot paths on a catalog of 20,000 photos.
//
// Journalling one photo edit (SyncService::queueLocalChange) looks up the photo's sync
// record by its key; the baseline reads every photo record and searches them, as a plain
// reading of the journal's steps would. Registering the records of existing photos runs
// in one transaction; it is paired with the same work on raw sqlite3 statements (one read
// of the known keys and of the photos, the new records inserted in one transaction), both
// must leave the same records, and its row prints the ratio. The one-by-one row writes
// each record on its own through the store, for reference.

#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QSet>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

void BM_QueueLocalChange(benchmark::State &state)
{
    SyncService service;
    service.registerExistingPhotoRecords();
    int i = 0;
    for (auto _ : state)
        service.queueLocalChange({QStringLiteral("Date")}, photoPath(i++ % kPhotos));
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

BENCHMARK(BM_QueueLocalChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueueLocalChangeReadingAllRecords)->Unit(benchmark::kMicrosecond);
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
