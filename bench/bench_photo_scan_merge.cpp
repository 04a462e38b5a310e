// The scan merge of one source: 100,000 scanned photos into an index of 100,000, all
// unchanged and with 1% changed, beside the same 100,000 rows written by a plain batch
// insert with raw sqlite3. The merge rows report their time over the plain insert's as
// "ratio".

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

constexpr int kPhotos = 100000;
constexpr int kChangedEvery = 100; // 1%

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QList<CofraPhoto> &scanResult()
{
    static QList<CofraPhoto> photos = [] {
        QList<CofraPhoto> list;
        list.reserve(kPhotos);
        for (int i = 0; i < kPhotos; ++i) {
            CofraPhoto p;
            p.relativeFolder = QStringLiteral("%1/album_%2").arg(2000 + i % 25).arg(i % 400);
            p.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            p.filePath = QStringLiteral("/home/family/Pictures/") + p.relativeFolder
                       + QLatin1Char('/') + p.fileName;
            p.extension = QStringLiteral(".jpg");
            p.fileSize = 2000000 + i;
            p.modifiedMilliseconds = 1600000000000 + i;
            list.append(p);
        }
        return list;
    }();
    return photos;
}

qint64 g_sourceId = 0;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows written into an empty indexed_photos by one prepared statement.
double plainInsertSeconds()
{
    const QByteArray path = workDir().filePath(QStringLiteral("plain.db")).toUtf8();
    QFile::remove(QString::fromUtf8(path));
    sqlite3 *db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE indexed_photos (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "file_path TEXT NOT NULL UNIQUE, file_name TEXT NOT NULL DEFAULT '', "
                 "extension TEXT NOT NULL DEFAULT '', file_size INTEGER NOT NULL DEFAULT 0, "
                 "modified_milliseconds INTEGER NOT NULL DEFAULT 0, "
                 "relative_folder TEXT NOT NULL DEFAULT '')",
                 nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO indexed_photos (file_path, file_name, extension, file_size, "
                       "modified_milliseconds, relative_folder) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    for (const CofraPhoto &p : std::as_const(scanResult())) {
        const QByteArray filePath = p.filePath.toUtf8();
        const QByteArray fileName = p.fileName.toUtf8();
        const QByteArray folder = p.relativeFolder.toUtf8();
        sqlite3_bind_text(stmt, 1, filePath.constData(), int(filePath.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, fileName.constData(), int(fileName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, ".jpg", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 4, p.fileSize);
        sqlite3_bind_int64(stmt, 5, p.modifiedMilliseconds);
        sqlite3_bind_text(stmt, 6, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = seconds(start);
    sqlite3_close(db);
    return elapsed;
}

void BM_PlainInsert100k(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(plainInsertSeconds());
}

void BM_MergeUnchanged100k(benchmark::State &state)
{
    PhotoIndexStore store = DatabaseHelper::instance().photoIndex();
    double merge = 0, plain = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store.replaceIndexedPhotosForSource(scanResult(), g_sourceId);
        const double s = seconds(start);
        merge += s;
        state.SetIterationTime(s);
        plain += plainInsertSeconds();
    }
    state.counters["ratio"] = merge / plain;
}

void BM_MergeOnePercentChanged100k(benchmark::State &state)
{
    PhotoIndexStore store = DatabaseHelper::instance().photoIndex();
    double merge = 0, plain = 0;
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<CofraPhoto> photos = scanResult();
        ++round;
        for (int i = 0; i < kPhotos; i += kChangedEvery)
            photos[i].modifiedMilliseconds += round;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        store.replaceIndexedPhotosForSource(photos, g_sourceId);
        const double s = seconds(start);
        merge += s;
        state.SetIterationTime(s);
        plain += plainInsertSeconds();
    }
    state.counters["ratio"] = merge / plain;
}

} // namespace

BENCHMARK(BM_PlainInsert100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MergeUnchanged100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergeOnePercentChanged100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(
        std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    PhotoIndexStore store = DatabaseHelper::instance().photoIndex();
    g_sourceId
        = store.addPhotoSource(QStringLiteral("Pictures"), QStringLiteral("/home/family/Pictures"),
                               QStringLiteral("folder"));
    store.replaceIndexedPhotosForSource(scanResult(), g_sourceId); // the stored index
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
