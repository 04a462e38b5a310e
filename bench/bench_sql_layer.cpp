// The SQL layer against raw sqlite3 on the same work: a batch of 100,000 inserts and
// 10,000 settings reads. Each pair checks that both sides produced the same rows (or read
// the same values) and reports the layer's time over raw sqlite3's as "ratio" on the
// layer's row.

#include "bench_report.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

// Runs the same inserts and the same settings reads once through the SQL layer and once through
// the sqlite3 C API. Each layer benchmark also does the raw work inside its own loop, so its ratio
// compares neighbouring runs and does not need the separate raw benchmark. The insert pair writes
// two files and compares a digest of them, while the read pair uses one database and compares the
// total length of the values. A mismatch turns the row into an error instead of a ratio. The
// settings being read are stored by main before the benchmarks start.
constexpr int kInserts = 100000;
constexpr int kReads = 10000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Both sides create the table from this text, so they carry the same cost for the UNIQUE index on
// file_path. IF NOT EXISTS lets later iterations reopen the same file.
const char *kCreate = "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "file_path TEXT NOT NULL UNIQUE, file_size INTEGER NOT NULL DEFAULT 0, "
                      "label TEXT NOT NULL DEFAULT '')";

// Opening, creating and clearing stay outside the clock; preparing the statement, the inserts and
// the commit are inside it.
double rawInsertSeconds(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    // The paths are the same in each run, so rows left from the last one would break the UNIQUE
    // rule.
    sqlite3_exec(db, "DELETE FROM items", nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // One transaction around the whole loop; without it sqlite would commit each of the 100,000
    // inserts separately.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items (file_path, file_size, label) VALUES (?, ?, ?)", -1, &stmt, nullptr);
    for (int i = 0; i < kInserts; ++i) {
        const QByteArray pathText = QStringLiteral("/photos/2024/summer/IMG_%1.jpg").arg(i).toUtf8();
        // SQLITE_TRANSIENT makes sqlite copy the text, because pathText is gone at the end of this
        // round. The label is a literal that outlives the statement, so SQLITE_STATIC saves the
        // copy.
        sqlite3_bind_text(stmt, 1, pathText.constData(), int(pathText.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, 1000 + i);
        sqlite3_bind_text(stmt, 3, "summer", -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

// Follows the same outline as rawInsertSeconds: open, create and clear first, then time the batch
// from its creation to its commit. Building the values for each row is part of the time, as
// building the path text is on the raw side.
double layerInsertSeconds(const QString &path)
{
    auto db = SqlDatabaseFactory::installed()->openDatabase(path, {.singleInstance = false});
    db->execute(QString::fromUtf8(kCreate));
    db->execute(QStringLiteral("DELETE FROM items"));
    const auto start = std::chrono::steady_clock::now();
    SqlBatch batch = db->batch();
    for (int i = 0; i < kInserts; ++i) {
        batch.insert(QStringLiteral("items"),
                     {{QStringLiteral("file_path"), QStringLiteral("/photos/2024/summer/IMG_%1.jpg").arg(i)},
                      {QStringLiteral("file_size"), 1000 + i},
                      {QStringLiteral("label"), QStringLiteral("summer")}});
    }
    batch.commitNoResult();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    db->close();
    return seconds;
}

// What a file's items table holds, summed up: rows, sizes, path lengths and labels.
QString itemsDigest(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // The comparison label = 'summer' yields 1 or 0, so its sum counts matching rows. A full run
    // gives 100000|5099950000|3288890|100000|/photos/2024/summer/IMG_99999.jpg| as the digest. The
    // ids are left out: AUTOINCREMENT goes on counting after a DELETE, so they depend on how often
    // a file was refilled.
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*), SUM(file_size), SUM(length(file_path)), "
                       "SUM(label = 'summer'), MAX(file_path) FROM items",
                       -1, &stmt, nullptr);
    QString digest;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 5; ++c)
            digest += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)))
                      + QLatin1Char('|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return digest;
}

void BM_Insert100kRaw(benchmark::State &state)
{
    const QString path = workDir().filePath(QStringLiteral("raw.db"));
    for (auto _ : state)
        state.SetIterationTime(rawInsertSeconds(path));
}

// Each iteration runs the layer and then raw sqlite3, so a change in the machine's load tends to
// touch both sums. Only the layer's seconds are reported as the row's time.
void BM_Insert100kLayer(benchmark::State &state)
{
    const QString rawPath = workDir().filePath(QStringLiteral("raw.db"));
    const QString path = workDir().filePath(QStringLiteral("layer.db"));
    double layer = 0, raw = 0;
    for (auto _ : state) {
        const double s = layerInsertSeconds(path);
        layer += s;
        raw += rawInsertSeconds(rawPath);
        state.SetIterationTime(s);
    }
    // Each run clears its table first, so the files hold the rows of the last iteration only.
    if (itemsDigest(path) != itemsDigest(rawPath)) {
        state.SkipWithError("the layer and raw sqlite3 wrote different rows");
        return;
    }
    // A ratio of sums, not a mean of ratios: 0.9 s for the layer against 0.6 s for raw gives 1.5.
    state.counters["ratio"] = layer / raw;
    bench::printBaseline("BM_Insert100kLayer", "the same statements on raw sqlite3");
    bench::printRatio("BM_Insert100kLayer", layer / raw, 0);
}

// Opens its own connection to the helper's database file and prepares the statement once, outside
// the timed loop.
void BM_GetSetting10kRaw(benchmark::State &state)
{
    const QString path = DatabaseHelper::instance().database().path();
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT setting_value FROM app_settings WHERE setting_key = ? LIMIT 1", -1, &stmt, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            // The remainder keeps to key_0 to key_99, the keys main stores, so one pass reads each
            // of them 100 times.
            const QByteArray key = QStringLiteral("key_%1").arg(i % 100).toUtf8();
            sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            QString value;
            if (sqlite3_step(stmt) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            // Keeps the compiler from dropping the conversion to QString, whose result is not used
            // otherwise.
            benchmark::DoNotOptimize(value);
            sqlite3_reset(stmt);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The same reads as BM_GetSetting10kRaw; returns the seconds and the values' total length.
std::pair<double, qint64> rawSettingsPass(sqlite3 *db, sqlite3_stmt *stmt)
{
    const auto start = std::chrono::steady_clock::now();
    // Summing lengths uses each value and gives a cheap check. Ten values have 7 characters and
    // ninety have 8, so 100 reads add 790 and a whole pass 79,000.
    qint64 length = 0;
    for (int i = 0; i < kReads; ++i) {
        const QByteArray key = QStringLiteral("key_%1").arg(i % 100).toUtf8();
        sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            length += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).size();
        sqlite3_reset(stmt);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), length};
}

// Times the helper's getSetting and, right after it in the same iteration, the raw pass over the
// same keys.
void BM_GetSetting10kLayer(benchmark::State &state)
{
    DatabaseHelper &helper = DatabaseHelper::instance();
    sqlite3 *db = nullptr;
    sqlite3_open(helper.database().path().toUtf8().constData(), &db);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT setting_value FROM app_settings WHERE setting_key = ? LIMIT 1", -1, &stmt, nullptr);
    double layer = 0, raw = 0;
    qint64 layerLength = 0, rawLength = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Starts again from 0 in each iteration, since it is compared with the length of a single
        // raw pass. A missing setting adds 0 here, just as a missing row does on the raw side.
        layerLength = 0;
        for (int i = 0; i < kReads; ++i)
            layerLength += helper.getSetting(QStringLiteral("key_%1").arg(i % 100)).value_or(QString()).size();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        layer += s;
        const auto [r, length] = rawSettingsPass(db, stmt);
        raw += r;
        rawLength = length;
        state.SetIterationTime(s);
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (layerLength != rawLength) {
        state.SkipWithError("the layer and raw sqlite3 read different values");
        return;
    }
    state.counters["ratio"] = layer / raw;
    bench::printBaseline("BM_GetSetting10kLayer", "the same statements on raw sqlite3");
    bench::printRatio("BM_GetSetting10kLayer", layer / raw, 0);
}

} // namespace

BENCHMARK(BM_Insert100kRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert100kLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The loop here holds nothing but the reads, so the library's own timer will do. The layer's
// version needs manual time because its loop also contains the raw pass. Neither fixes an
// iteration count, so the library picks one.
BENCHMARK(BM_GetSetting10kRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSetting10kLayer)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    // Has to come before the settings are stored and before layerInsertSeconds asks for the
    // installed factory.
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // Stores "value 0" to "value 99", which both read benchmarks expect to find.
    for (int i = 0; i < 100; ++i)
        DatabaseHelper::instance().setSetting(QStringLiteral("key_%1").arg(i), QStringLiteral("value %1").arg(i));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
