// The sync journal's hot paths on a catalog of 20,000 photos.
//
// Journalling one photo edit (SyncService::queueLocalChange) looks up the photo's sync
// record by its key; the baseline reads every photo record and searches them, as a plain
// reading of the journal's steps would. Registering the records of existing photos runs
// in one transaction; the baseline writes each record on its own.

#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
        store.recordOrMergePendingSyncChange(
            {.changeUuid = device + key,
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

void BM_RegisterExistingPhotoRecords(benchmark::State &state)
{
    SyncService service;
    for (auto _ : state) {
        state.PauseTiming();
        clearRecords();
        state.ResumeTiming();
        benchmark::DoNotOptimize(service.registerExistingPhotoRecords());
    }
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
BENCHMARK(BM_RegisterExistingPhotoRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RegisterExistingPhotoRecordsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(
        std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    seedPhotos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
