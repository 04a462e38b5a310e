// The batch save of 10,000 catalog records, into an empty table and over stored records
// whose location changes (merge and history rows), beside the same 10,000 rows written by
// a plain batch insert with raw sqlite3. The save rows report their time over the plain
// insert's as "ratio".

#include "bench_report.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

// The benchmark names and baseline figures speak of 10k, so they have to follow a change here.
constexpr int kRecords = 10000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Location is the one thing a caller can vary. Two lists made with different locations have the
// same paths in the same order, so saving one over the other meets a stored record for each row.
QList<PhotoCatalogMetadata> records(const QString &location)
{
    QList<PhotoCatalogMetadata> list;
    list.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        // The years repeat every 30 records while the number keeps the path unique: i = 31 gives
        // 1990 + 1, so .../1991/IMG_31.jpg. The approximate date below uses the same year.
        PhotoCatalogMetadata r(QStringLiteral("/home/family/Pictures/%1/IMG_%2.jpg").arg(1990 + i % 30).arg(i));
        r.people = {QStringLiteral("Ada Vey"), QStringLiteral("Bert Vey")};
        r.tags = {QStringLiteral("summer")};
        r.approximateDate = QStringLiteral("%1").arg(1990 + i % 30);
        r.dateStatus = QStringLiteral("unconfirmed");
        r.location = location;
        r.description = QStringLiteral("Photo %1").arg(i);
        list.append(r);
    }
    return list;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows written by one prepared INSERT OR REPLACE in one transaction.
double plainInsertSeconds(const QList<PhotoCatalogMetadata> &list)
{
    // The file is deleted and made anew on each call, so the INSERT OR REPLACE never finds a
    // stored row to replace and each round does the same work.
    const QByteArray path = workDir().filePath(QStringLiteral("plain.db")).toUtf8();
    QFile::remove(QString::fromUtf8(path));
    auto db = SqlDatabaseFactory::installed()->openDatabase(QString::fromUtf8(path), {.singleInstance = false});
    // The table needs every column that toMap yields, because the INSERT below takes its names
    // from the rows. A field added to the record has to be added here too, or preparing the
    // statement fails.
    db->execute(
        QStringLiteral("CREATE TABLE photo_catalog_metadata (file_path TEXT PRIMARY KEY, "
                       "people_json TEXT NOT NULL DEFAULT '[]', tags_json TEXT NOT NULL DEFAULT '[]', "
                       "approximate_date TEXT NOT NULL DEFAULT '', date_status TEXT NOT NULL DEFAULT '', "
                       "date_confirmed_at_milliseconds INTEGER NOT NULL DEFAULT 0, date_source TEXT NOT NULL "
                       "DEFAULT '', "
                       "date_taken_evidence TEXT NOT NULL DEFAULT '', date_created_evidence TEXT NOT NULL DEFAULT "
                       "'', "
                       "date_modified_evidence TEXT NOT NULL DEFAULT '', inferred_date_start TEXT NOT NULL "
                       "DEFAULT '', "
                       "inferred_date_end TEXT NOT NULL DEFAULT '', inferred_date_confidence INTEGER NOT NULL "
                       "DEFAULT 0, "
                       "inferred_date_evidence_json TEXT NOT NULL DEFAULT '{}', "
                       "inferred_date_updated_at_milliseconds INTEGER NOT NULL DEFAULT 0, location TEXT NOT NULL "
                       "DEFAULT '', "
                       "description TEXT NOT NULL DEFAULT '', back_writing TEXT NOT NULL DEFAULT '', "
                       "notes TEXT NOT NULL DEFAULT '')"));
    // Closed before the raw handle opens, so the timed inserts go through a single connection.
    db->close();

    // The rows as the save builds them, converted before the clock starts.
    QList<SqlRow> rows;
    // The real save is handed the records themselves, so its time includes work that this baseline
    // leaves out; the ratio contains that cost.
    rows.reserve(list.size());
    for (const PhotoCatalogMetadata &r : list)
        rows.append(r.toMap());
    // The column list comes from the first row, so the list must not be empty, and each row has to
    // give its values in that same order, since they are bound by position.
    const QByteArray sql = SqlExecutor::insertSql(QStringLiteral("photo_catalog_metadata"), rows.first().columns(),
                                                  ConflictAlgorithm::Replace)
                               .toUtf8();

    sqlite3 *raw = nullptr;
    sqlite3_open(path.constData(), &raw);
    // Opening the file is left out; BEGIN, the prepare, the inserts and COMMIT are in.
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
    for (const SqlRow &row : std::as_const(rows)) {
        // Row values count from 0 and SQLite's parameters from 1, hence c + 1.
        for (int c = 0; c < row.size(); ++c) {
            const SqlValue &value = row.values().at(c);
            // Values are either integers or bound as text; another kind in toMap would need a
            // branch of its own. The text length is given in bytes, two for each UTF-16 unit, so
            // "Ada" is 6.
            if (value.isInteger())
                sqlite3_bind_int64(stmt, c + 1, value.integer());
            else
                sqlite3_bind_text16(stmt, c + 1, value.text().utf16(), int(value.text().size() * 2), SQLITE_STATIC);
        }
        // The step runs the insert, and the reset frees the statement for the next row's values.
        // Old bindings survive a reset, but each row overwrites all of them.
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    // Taken after COMMIT and before the close, so the cost of closing is not counted.
    const double elapsed = seconds(start);
    sqlite3_close(raw);
    return elapsed;
}

void BM_PlainInsert10k(benchmark::State &state)
{
    // Built once, outside the loop, as each round writes the same rows.
    const QList<PhotoCatalogMetadata> list = records(QStringLiteral("Lake Vey"));
    for (auto _ : state)
        state.SetIterationTime(plainInsertSeconds(list));
}

void BM_BatchSaveNew10k(benchmark::State &state)
{
    const QList<PhotoCatalogMetadata> list = records(QStringLiteral("Lake Vey"));
    DatabaseHelper &db = DatabaseHelper::instance();
    double save = 0, plain = 0;
    for (auto _ : state) {
        // Emptied before the clock starts, so each round saves into a table with no stored records
        // and has nothing to merge with.
        db.execute(QStringLiteral("DELETE FROM photo_catalog_metadata"));
        const auto start = std::chrono::steady_clock::now();
        db.photoMetadata().savePhotoCatalogMetadataBatch(list);
        const double s = seconds(start);
        save += s;
        state.SetIterationTime(s);
        // The baseline runs in the same round on the same list, so both totals cover equal rows
        // under similar load. Its time goes into the ratio alone.
        plain += plainInsertSeconds(list);
    }
    state.counters["ratio"] = save / plain;
    bench::printBaseline("BM_BatchSaveNew10k", "plain INSERTs of the same rows on raw sqlite3");
    bench::printRatio("BM_BatchSaveNew10k", save / plain, 0);
}

void BM_BatchSaveOverStored10k(benchmark::State &state)
{
    const QList<PhotoCatalogMetadata> first = records(QStringLiteral("Lake Vey"));
    const QList<PhotoCatalogMetadata> second = records(QStringLiteral("Vey Harbour"));
    DatabaseHelper &db = DatabaseHelper::instance();
    db.execute(QStringLiteral("DELETE FROM photo_catalog_metadata"));
    // An untimed first save, so that the first round already finds a stored record for each path.
    db.photoMetadata().savePhotoCatalogMetadataBatch(first);
    double save = 0, plain = 0;
    bool flip = false;
    for (auto _ : state) {
        // The lists take turns, starting with the second: round 1 writes "Vey Harbour" over "Lake
        // Vey", round 2 writes it back. Saving the same list twice would change no location, and
        // the round would no longer measure changed records.
        flip = !flip;
        const QList<PhotoCatalogMetadata> &list = flip ? second : first;
        const auto start = std::chrono::steady_clock::now();
        db.photoMetadata().savePhotoCatalogMetadataBatch(list);
        const double s = seconds(start);
        save += s;
        state.SetIterationTime(s);
        plain += plainInsertSeconds(list);
    }
    // The baseline still writes into a new table here, so this ratio also carries the cost of
    // reading, merging and recording history.
    state.counters["ratio"] = save / plain;
    bench::printBaseline("BM_BatchSaveOverStored10k", "plain INSERTs of the same rows on raw sqlite3");
    bench::printRatio("BM_BatchSaveOverStored10k", save / plain, 0);
}

} // namespace

// The rounds are fixed at five for all three, so the plain row and the two save rows rest on
// equally many samples.
BENCHMARK(BM_PlainInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BatchSaveNew10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BatchSaveOverStored10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // Asks for the database once before the benchmarks, so that its first use does not fall into a
    // timed round. It has to follow the two lines above, which decide where files go.
    DatabaseHelper::instance().database();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done while the temporary folder still exists; workDir deletes it after main returns.
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
