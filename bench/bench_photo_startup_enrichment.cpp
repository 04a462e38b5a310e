// The photo library page's start-up enrichment over a catalog of 100,000 indexed photos,
// each with a catalog record, 5,000 photo-person aliases of 5,000 tree persons and 20,000
// confirmed faces: the three rebuilds from the catalog reads to the identity names
// (target: under 500 ms). Beside it, two baselines: the I/O floor reads the same rows with
// raw sqlite3 and no work on them, and the plain loop reads them the same way and then
// builds the same derived maps on one thread (catalog records by path, each photo's
// lower-case search text, the identity names from the catalog people and confirmed faces
// with the tree person each alias stands for). "ratio" is the enrichment's time over the
// plain loop's, "io_ratio" over the floor's; the enrichment and the plain loop must agree
// on the number of records, of search texts and of photos named after a tree person.

#include "core/scheduler.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "photo_library/photo_startup_sequence.h"
#include "screens/photos/photos_screen_state.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_family_photo_catalog.h"
#include "bench_raw_sqlite.h"
#include "bench_report.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using bench::columnText;
using bench::eachRow;
using bench::jsonList;

// These sizes are also the expected results: BM_StartupEnrichment checks the number of confirmed
// faces against kFaces and the number of named photos against kPhotos.
constexpr int kPhotos = 100000;
constexpr int kPeople = 5000;
constexpr int kFaces = 20000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A scheduler whose clock the benchmark moves.
class ManualScheduler final : public Scheduler {
public:
    // Stores the absolute due time and runs nothing, even for a delay of 0; callbacks run only
    // inside advance. Ids count upwards and are not reused, so cancelling a finished timer's id
    // cannot hit a later one.
    TimerId start(qint64 delayMs, std::function<void()> callback) override
    {
        m_timers.emplace(m_next, std::make_pair(m_now + delayMs, std::move(callback)));
        return m_next++;
    }
    void cancel(TimerId id) override { m_timers.erase(id); }
    qint64 nowMilliseconds() const override { return m_now; }
    void advance(qint64 ms)
    {
        // The clock jumps the whole step before any callback runs. A timer started by a callback
        // therefore counts from the new time: after advance(500) from 0, a delay of 200 is due at
        // 700 and waits for the next advance, while a delay of 0 still runs in this one.
        m_now += ms;
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->second.first <= m_now) {
                // The callback is moved out and its entry erased before the call, so it may start
                // or cancel timers, even its own id, without destroying the function being run.
                auto callback = std::move(it->second.second);
                it = m_timers.erase(it);
                callback();
                // The callback may have changed the map, so the saved iterator cannot be trusted
                // and the search starts over. Due timers run in order of id, not of due time.
                it = m_timers.begin();
            } else {
                ++it;
            }
        }
    }

private:
    qint64 m_now = 0;
    TimerId m_next = 1;
    std::map<TimerId, std::pair<qint64, std::function<void()>>> m_timers;
};

// Reads the rows the enrichment reads, with raw sqlite3, touching every column once.
std::pair<double, std::pair<int, int>> baselineReads()
{
    // The path is dereferenced without a test, so the catalog has to exist already; main builds it
    // before the benchmarks run.
    const QByteArray path = DatabaseHelper::instance().databasePath()->toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = std::chrono::steady_clock::now();
    auto readAll = [db](const char *sql) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            // Asking for the length makes SQLite fetch each value, and numbers are converted to
            // text for it.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                bytes += size_t(sqlite3_column_bytes(stmt, c));
        }
        sqlite3_finalize(stmt);
        // Keeps the compiler from dropping the byte sum, which nothing else uses.
        benchmark::DoNotOptimize(bytes);
        return rows;
    };
    readAll("SELECT * FROM indexed_photos");
    // Of the six reads, the row counts of this one and the next are returned, for the check in
    // BM_StartupEnrichment.
    const int records = readAll("SELECT * FROM photo_catalog_metadata");
    const int faces = readAll("SELECT * FROM photo_faces WHERE confirmed = 1 AND person_name <> ''");
    readAll("SELECT * FROM photo_person_aliases");
    readAll("SELECT * FROM photo_person_family_links");
    readAll("SELECT * FROM family_people");
    const double elapsed = seconds(start);
    sqlite3_close(db);
    return {elapsed, {records, faces}};
}

// The counts are there for comparison with the enrichment's maps, so a loop that skipped work
// would not pass as a baseline.
struct PlainLoopResult {
    double seconds = 0;
    qsizetype records = 0, searchTexts = 0, named = 0;
};

// The same derived-map work in a plain single-threaded loop over raw sqlite3 reads.
PlainLoopResult plainLoop()
{
    const QByteArray path = DatabaseHelper::instance().databasePath()->toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = std::chrono::steady_clock::now();
    struct Record {
        QStringList people, tags;
        QString date, location, description;
    };
    // This map and the three after it have to be complete before indexed_photos is read, because
    // the last loop looks up every photo in them.
    QHash<QString, Record> catalog;
    eachRow(db,
            "SELECT file_path, people_json, tags_json, approximate_date, location, description FROM "
            "photo_catalog_metadata",
            [&](sqlite3_stmt *stmt) {
                catalog.insert(columnText(stmt, 0), {jsonList(columnText(stmt, 1)), jsonList(columnText(stmt, 2)),
                                                     columnText(stmt, 3), columnText(stmt, 4), columnText(stmt, 5)});
            });
    QHash<qint64, QString> personNames;
    eachRow(db, "SELECT id, first_name, last_name FROM family_people", [&](sqlite3_stmt *stmt) {
        personNames.insert(sqlite3_column_int64(stmt, 0), columnText(stmt, 1) + u' ' + columnText(stmt, 2));
    });
    // Keys are lower-cased here and again at the lookup, so an alias matches in any case. Of two
    // aliases that differ only in case, the row read last wins.
    QHash<QString, qint64> aliases;
    eachRow(db, "SELECT alias_name, family_person_id FROM photo_person_aliases",
            [&](sqlite3_stmt *stmt) { aliases.insert(columnText(stmt, 0).toLower(), sqlite3_column_int64(stmt, 1)); });
    // A photo can have several confirmed faces, so the names are collected in a list, and a name
    // on two faces appears twice.
    QHash<QString, QStringList> faceNames;
    eachRow(db, "SELECT photo_file_path, person_name FROM photo_faces WHERE confirmed = 1 AND person_name <> ''",
            [&](sqlite3_stmt *stmt) { faceNames[columnText(stmt, 0)].append(columnText(stmt, 1)); });
    QHash<QString, QString> searchText, normalizedPath;
    qsizetype named = 0;
    eachRow(db, "SELECT file_path, file_name, relative_folder FROM indexed_photos", [&](sqlite3_stmt *stmt) {
        const QString file = columnText(stmt, 0);
        QString text = columnText(stmt, 1) + u' ' + columnText(stmt, 2);
        QStringList identities;
        // Adds the name as written and, if it is an alias, the tree person's name too. With alias
        // "ann" standing for person 7, "Anna Lee", the name "Ann" gives both "Ann" and "Anna Lee".
        // An id without a person adds an empty string.
        const auto addIdentity = [&](const QString &name) {
            identities.append(name);
            const auto alias = aliases.constFind(name.toLower());
            if (alias != aliases.constEnd())
                identities.append(personNames.value(*alias));
        };
        const auto record = catalog.constFind(file);
        // A photo without a catalog record keeps its file name and folder as search text and can
        // still get identities from its faces.
        if (record != catalog.constEnd()) {
            text += u' ' + record->people.join(u' ') + u' ' + record->tags.join(u' ') + u' ' + record->date + u' '
                    + record->location + u' ' + record->description;
            for (const QString &name : record->people)
                addIdentity(name);
        }
        for (const QString &name : faceNames.value(file))
            addIdentity(name);
        text = text.toLower();
        // The identities are lower-cased on their own because the rest of the text has been
        // converted already. Without any, no trailing space is added.
        if (!identities.isEmpty())
            text += u' ' + identities.join(u' ').toLower();
        // Counts the photo once if the word occurs anywhere in the finished text.
        // BM_StartupEnrichment applies the same test to its own search texts, so the two totals
        // can be compared.
        named += text.contains(u"given") ? 1 : 0;
        normalizedPath.insert(file, QDir::cleanPath(file));
        searchText.insert(file, text);
    });
    PlainLoopResult result;
    // Taken while the maps are still alive, so freeing them is not part of the time.
    result.seconds = seconds(start);
    result.records = catalog.size();
    result.searchTexts = searchText.size();
    result.named = named;
    sqlite3_close(db);
    return result;
}

void BM_PlainLoopBaseline(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(plainLoop().seconds);
}

void BM_RawReadsBaseline(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(baselineReads().first);
}

void BM_StartupEnrichment(benchmark::State &state)
{
    bench::printBaseline("BM_StartupEnrichment",
                         "the same derived maps built in a plain single-threaded loop over raw sqlite3 reads "
                         "(io_ratio: against the raw reads alone)");
    double ours = 0, baseline = 0, loop = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets its own clock and page, so no pass finds maps or timers left by an
        // earlier one.
        auto clock = std::make_shared<ManualScheduler>();
        PhotosScreenServices services;
        services.scheduler = clock;
        services.runner = std::make_shared<InlineWorkRunner>();
        PhotosScreenState page(services);
        // Loading the page and showing its first frame happen before the clock starts; the time
        // covers just the work released by the two advances.
        page.load();
        page.frameShown();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Two steps are needed, because a timer started during the first counts from the already
        // moved clock and would not become due within it.
        clock->advance(PhotoStartupSequence::kEnrichmentPause); // counts and maps
        clock->advance(PhotoStartupEnrichment::kDetailsPause);  // identity names and the rest
        const double s = seconds(start);
        state.SetIterationTime(s);
        ours += s;
        // Both baselines run in the same pass on the same catalog, after the enrichment's time has
        // been taken.
        const auto [time, counts] = baselineReads();
        baseline += time;
        const PlainLoopResult plain = plainLoop();
        loop += plain.seconds;
        qint64 named = 0;
        for (const QByteArray &text : std::as_const(page.catalog.searchTextByPath))
            named += text.contains("given") ? 1 : 0;
        // All three stages must be done by now, which also shows that no work was still pending
        // when the time was taken. Records, faces, search texts and named photos must match too,
        // since a ratio between different amounts of work would mean nothing.
        if (page.enrichment().stagesDone() != 3 || page.catalog.catalogByPath.size() != counts.first
            || counts.second != kFaces || named != kPhotos || plain.records != page.catalog.catalogByPath.size()
            || plain.searchTexts != page.catalog.searchTextByPath.size() || plain.named != named) {
            state.SkipWithError("the enrichment and the baselines saw different catalogs");
            return;
        }
    }
    const double n = double(state.iterations());
    // Sums over all passes, so a slow pass weighs by its length. The time printed below is the
    // average per pass, in seconds, against the target of 0.5.
    state.counters["ratio"] = ours / loop;
    state.counters["io_ratio"] = ours / baseline;
    bench::printRatio("BM_StartupEnrichment", ours / loop, 0,
                      QStringLiteral("against the plain loop; io_ratio %1 against the raw reads")
                          .arg(ours / baseline, 0, 'f', 2)
                          .toStdString());
    bench::printTime("BM_StartupEnrichment", ours / n, 0.5);
}

} // namespace

// Manual time is needed because a pass of BM_StartupEnrichment also runs both baselines and the
// checks, which the measured time must not include.
BENCHMARK(BM_PlainLoopBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawReadsBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartupEnrichment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // Has to follow the root and the factory above, and fills the catalog that every benchmark
    // then reads.
    bench::makeFamilyPhotoCatalog(kPhotos, kPeople, kFaces);
    // From here on everything written to stderr is dropped, not just the page's lines. Set
    // KV_BENCH_VERBOSE to any value to see messages from a failing run.
    if (!qEnvironmentVariableIsSet("KV_BENCH_VERBOSE"))
        std::freopen("/dev/null", "w", stderr); // the page's debug lines
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
