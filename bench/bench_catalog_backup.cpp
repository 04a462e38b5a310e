// A catalog backup (VACUUM INTO through the shared connection, plus the small files of the
// backup folder) against a plain file copy of the same 200 MB catalog. SQLite flushes the
// VACUUM INTO copy to disk (the connection's synchronous setting), so the copy it is held
// against is flushed too ("ratio"); "ratio_unflushed" is against a copy left in the page
// cache.

#include "backup/keldmark_backup_service.h"
#include "bench_report.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// 209,715,200 bytes. The cast makes the shift a 64-bit one, which matters if the size grows: 2048
// << 20 no longer fits an int.
constexpr qint64 kCatalogBytes = qint64(200) << 20;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Asks the helper for the path, so the plain copies read the very file that the helper's
// connection has open.
QString catalogPath()
{
    return DatabaseHelper::instance().database().path();
}

// Fills the catalog with photos, their catalog records and detected faces until the file
// holds about 200 MB: indexed text, JSON texts and the faces' embeddings.
void generateCatalog()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    // The two parameters are the first and last photo number, both included: the recursion adds i
    // + 1 while i is below the last. Integer division puts 250 photos in a folder, so 249 lands in
    // folder 0 and 250 in folder 1.
    const QString insertPhotos = QStringLiteral(R"(
WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?)
INSERT INTO indexed_photos (file_path, file_name, extension, file_size, modified_milliseconds, relative_folder)
SELECT '/home/family/Pictures/' || (i / 250) || '/IMG_' || i || '.jpg', 'IMG_' || i || '.jpg', '.jpg',
       100000 + i, 1700000000000 + i, 'Pictures/' || (i / 250) FROM n)");
    // Builds the path by the same expression as the photos, so each record belongs to an indexed
    // photo. The description is 200 random bytes as 400 hex digits, there for bulk.
    const QString insertMetadata = QStringLiteral(R"(
WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?)
INSERT INTO photo_catalog_metadata (file_path, people_json, tags_json, location, description)
SELECT '/home/family/Pictures/' || (i / 250) || '/IMG_' || i || '.jpg', '["Ada","Bram"]', '["summer","lake"]',
       'Tralee, Kerry', hex(randomblob(200)) FROM n)");
    // One face for each photo, with 500 person names in rotation. The embedding text is 1,200
    // random hex digits in brackets: it gives the row its size and is no list of numbers.
    const QString insertFaces = QStringLiteral(R"(
WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?)
INSERT INTO photo_faces (photo_file_path, face_index, box_left, box_top, box_width, box_height,
                         detection_score, embedding_json, person_name)
SELECT '/home/family/Pictures/' || (i / 250) || '/IMG_' || i || '.jpg', 0, 0.1, 0.2, 0.3, 0.4, 0.9,
       '[' || hex(randomblob(600)) || ']', 'Person ' || (i % 500) FROM n)");
    constexpr qint64 kChunk = 20000;
    qint64 next = 1;
    // A new QFileInfo each time, because one object caches the size it has read. The size is
    // tested between chunks, so the file ends somewhat above the limit.
    while (QFileInfo(catalogPath()).size() < kCatalogBytes) {
        db.transaction([&](SqlExecutor &txn) {
            // All three statements get the same range, 1 to 20000, then 20001 to 40000, so ranges
            // never overlap and each photo gets its record and face in the same transaction.
            for (const QString &sql : {insertPhotos, insertMetadata, insertFaces})
                txn.execute(sql, {next, next + kChunk - 1});
        });
        next += kChunk;
    }
}

// A read-write loop in 1 MiB chunks; flushed: through QSaveFile, which syncs on commit.
double copySeconds(const QString &source, const QString &target, bool flushed)
{
    // Removed here and again at the end, both outside the timed span, so each copy writes a new
    // file and none is left to take up space.
    QFile::remove(target);
    const auto start = std::chrono::steady_clock::now();
    QFile in(source);
    in.open(QIODevice::ReadOnly);
    std::unique_ptr<QFileDevice> out;
    if (flushed)
        out = std::make_unique<QSaveFile>(target);
    else
        out = std::make_unique<QFile>(target);
    out->open(QIODevice::WriteOnly);
    // The last read returns just what is left, so the size need not be a multiple of 1 MiB.
    while (!in.atEnd())
        out->write(in.read(qint64(1) << 20));
    // The cast is needed because commit belongs to QSaveFile and not to the shared base class. It
    // also renames the temporary file to the target name; without it no target would appear.
    // Closing a QFile just hands its buffer to the system.
    if (flushed)
        static_cast<QSaveFile *>(out.get())->commit();
    else
        out->close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile::remove(target);
    return seconds;
}

double backupSeconds(int run)
{
    // Each run gets a parent folder of its own, so a backup never meets the files of an earlier
    // one. The folder is removed after the clock has stopped.
    const QString parent = workDir().filePath(QStringLiteral("backups_%1").arg(run));
    const auto start = std::chrono::steady_clock::now();
    const KeldmarkBackupResult result = KeldmarkBackupService::createBackup(parent);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(result.faceThumbnailCount);
    QDir(parent).removeRecursively();
    return seconds;
}

void BM_PlainFileCopy200MB(benchmark::State &state)
{
    const QString target = workDir().filePath(QStringLiteral("copy.db"));
    const bool flushed = state.range(0) != 0;
    for (auto _ : state)
        state.SetIterationTime(copySeconds(catalogPath(), target, flushed));
    // Counted in units of 2^20 bytes, so 209,715,200 bytes show as 200.
    state.counters["MB"] = double(QFileInfo(catalogPath()).size()) / (1 << 20);
}

void BM_CatalogBackup200MB(benchmark::State &state)
{
    const QString target = workDir().filePath(QStringLiteral("copy.db"));
    double backup = 0, flushedCopy = 0, plainCopy = 0;
    int run = 0;
    for (auto _ : state) {
        // The backup and both copies take turns within a round, so a change in the machine's load
        // during the run touches all three totals.
        const double s = backupSeconds(run++);
        backup += s;
        flushedCopy += copySeconds(catalogPath(), target, true);
        plainCopy += copySeconds(catalogPath(), target, false);
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = backup / flushedCopy;
    bench::printBaseline("BM_CatalogBackup200MB", "a flushed plain copy of the same catalog file");
    bench::printRatio("BM_CatalogBackup200MB", backup / flushedCopy, 0);
    state.counters["ratio_unflushed"] = backup / plainCopy;
}

} // namespace

// The argument is read as state.range(0): 0 times the copy left in the page cache, 1 the flushed
// one.
BENCHMARK(BM_PlainFileCopy200MB)
    ->ArgName("flushed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CatalogBackup200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath(QStringLiteral("databases"))));
    // Has to come after the root and the factory are set and before the benchmarks run, which
    // expect a full catalog and do not fill it themselves.
    generateCatalog();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
