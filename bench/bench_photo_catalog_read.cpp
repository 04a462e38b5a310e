// The whole catalog map read of the Photos page's start-up (every catalog record by path,
// read beside the photo index so that the two share their paths) over a catalog of 100,000
// photos, each with a curated record. Baselines: the same rows read with raw sqlite3 into a
// hash of plain structs of QStrings on one thread ("ratio"), and the rows read with no work
// on them ("io_ratio"). Both reads must find the same records with the same people.
// KV_BENCH_PHOTOS sets the catalog's size.

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_family_photo_catalog.h"
#include "bench_raw_sqlite.h"
#include "bench_report.h"

#include <chrono>

namespace {

using bench::columnText;

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The directory is made on the first call and removed when the static is destroyed, after main has
// returned, so it outlasts the database kept in it.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Filled once by main before any benchmark runs and emptied before main returns. ourRead passes
// the list to the catalog read, and BM_CatalogRead takes its size as the expected number of
// records.
QList<CofraPhoto> &indexedPhotos()
{
    static QList<CofraPhoto> photos;
    return photos;
}

// Only path and people are looked at afterwards. The other fields are filled so that the baseline
// pays for converting every selected column.
struct PlainRecord {
    QString path;
    QStringList people, tags;
    QString date, status, source, taken, created, modified, inferredStart, inferredEnd, evidence, location, description,
        backWriting, notes;
    qint64 confirmedAt = 0, confidence = 0, inferredAt = 0;
};

// people adds up the lengths of the records' people lists, so a person named in three records
// counts three times.
struct Result {
    double seconds = 0;
    qsizetype records = 0;
    qsizetype people = 0;
};

// Opens a second, read-only connection to the helper's database file. The caller owns the handle
// and must close it.
sqlite3 *openRaw()
{
    const QByteArray path = DatabaseHelper::instance().databasePath()->toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// plainRead picks the columns by position, 0 for file_path to 18 for notes, so a change to this
// order or a column put in between needs the same change there. rawRead goes over whatever columns
// there are.
constexpr const char *kSelect =
    "SELECT file_path, people_json, tags_json, approximate_date, date_status, date_confirmed_at_milliseconds, "
    "date_source, date_taken_evidence, date_created_evidence, date_modified_evidence, inferred_date_start, "
    "inferred_date_end, inferred_date_confidence, inferred_date_evidence_json, "
    "inferred_date_updated_at_milliseconds, location, description, back_writing, notes "
    "FROM photo_catalog_metadata";

Result plainRead()
{
    sqlite3 *db = openRaw();
    // The clock starts once the connection is open, so the time covers stepping through the rows,
    // converting them and filling the hash.
    const auto start = std::chrono::steady_clock::now();
    QHash<QString, PlainRecord> records;
    bench::eachRow(db, kSelect, [&records](sqlite3_stmt *stmt) {
        PlainRecord r;
        r.path = columnText(stmt, 0);
        r.people = bench::jsonList(columnText(stmt, 1));
        r.tags = bench::jsonList(columnText(stmt, 2));
        r.date = columnText(stmt, 3);
        r.status = columnText(stmt, 4);
        r.confirmedAt = sqlite3_column_int64(stmt, 5);
        r.source = columnText(stmt, 6);
        r.taken = columnText(stmt, 7);
        r.created = columnText(stmt, 8);
        r.modified = columnText(stmt, 9);
        r.inferredStart = columnText(stmt, 10);
        r.inferredEnd = columnText(stmt, 11);
        r.confidence = sqlite3_column_int64(stmt, 12);
        r.evidence = columnText(stmt, 13);
        r.inferredAt = sqlite3_column_int64(stmt, 14);
        r.location = columnText(stmt, 15);
        r.description = columnText(stmt, 16);
        r.backWriting = columnText(stmt, 17);
        r.notes = columnText(stmt, 18);
        // The key is its own QString, sharing the text with r.path, so it does not depend on r,
        // which is given up in the same call. A repeated path would replace the earlier record, so
        // the hash's size counts distinct paths.
        const QString path = r.path;
        records.insert(path, std::move(r));
    });
    Result result;
    // Taken before the people are counted, as in ourRead, so the check's own work is in neither
    // time.
    result.seconds = seconds(start);
    result.records = records.size();
    for (const PlainRecord &r : std::as_const(records))
        result.people += r.people.size();
    sqlite3_close(db);
    return result;
}

double rawRead()
{
    sqlite3 *db = openRaw();
    const auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    bench::eachRow(db, kSelect, [&bytes](sqlite3_stmt *stmt) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            bytes += size_t(sqlite3_column_bytes(stmt, c));
    });
    // Makes the compiler treat the sum as used, so the loop over the columns cannot be dropped as
    // dead work.
    benchmark::DoNotOptimize(bytes);
    const double s = seconds(start);
    sqlite3_close(db);
    return s;
}

// Times the call that returns the finished map. main has already used the same helper to read the
// index, so that earlier work is not in the time.
Result ourRead()
{
    const auto start = std::chrono::steady_clock::now();
    const PhotoCatalogMap records = DatabaseHelper::instance().photoMetadata().getAllPhotoCatalogMetadataByPath(
        indexedPhotos());
    Result result;
    result.seconds = seconds(start);
    result.records = records.size();
    for (const PhotoCatalogMetadata &r : records)
        result.people += r.people.size();
    return result;
}

void BM_PlainReadBaseline(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(plainRead().seconds);
}

void BM_RawReadBaseline(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(rawRead());
}

void BM_CatalogRead(benchmark::State &state)
{
    bench::printBaseline("BM_CatalogRead", "the same rows read with raw sqlite3 into a hash of plain structs on one "
                                           "thread (io_ratio: against reading the rows alone)");
    // The times are summed over the iterations and divided at the end, so slow iterations weigh
    // more than in a mean of ratios: 0.2 s and 0.4 s against 0.4 s and 0.6 s gives 0.6 / 1.0 =
    // 0.6. Below 1 means faster than the baseline.
    double ours = 0, plain = 0, raw = 0;
    for (auto _ : state) {
        const Result read = ourRead();
        // Only the catalog read counts as the iteration's time. The two baselines run in the same
        // iteration, so that a change in the machine's load tends to touch all three.
        state.SetIterationTime(read.seconds);
        ours += read.seconds;
        const Result baseline = plainRead();
        plain += baseline.seconds;
        raw += rawRead();
        // Compares counts, not contents: equal records, equal people totals, and one record for
        // each indexed photo. The return leaves before any ratio is reported from reads that
        // disagree.
        if (read.records != baseline.records || read.people != baseline.people
            || read.records != indexedPhotos().size()) {
            state.SkipWithError("the catalog read and the baseline saw different records");
            return;
        }
    }
    state.counters["ratio"] = ours / plain;
    state.counters["io_ratio"] = ours / raw;
    bench::printRatio("BM_CatalogRead", ours / plain, 0,
                      QStringLiteral("against the plain read; io_ratio %1 against the raw rows")
                          .arg(ours / raw, 0, 'f', 2)
                          .toStdString());
}

} // namespace

// Manual time makes the library use the seconds given to SetIterationTime, which leaves out
// opening, closing and counting.
BENCHMARK(BM_PlainReadBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawReadBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatalogRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // The catalog is built before the benchmark flags are parsed, so even a run filtered to one
    // benchmark pays for it. The index can only be read after this.
    bench::makeFamilyPhotoCatalog(bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100000), 5000, 2000);
    indexedPhotos() = DatabaseHelper::instance().photoIndex().getIndexedPhotos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Frees the photos while the application object still exists; the static itself lives until
    // after main.
    indexedPhotos() = {};
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
