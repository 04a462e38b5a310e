// The book's gather for five people with 5,000 connected photos (linked, named by an
// alias in the photo's people, or named on a confirmed face), 200 stories, 200 documents
// and 500 collectibles, against the same reads run as plain statements through raw sqlite3.

#include "bench_report.h"

#include "books/book_gather.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/on_demand_tables.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QList<FamilyPerson> &people()
{
    static QList<FamilyPerson> list;
    return list;
}

void fill()
{
    SqlExecutor &db = DatabaseHelper::instance();
    // Comes before the batch, which inserts into quenmoor_stories.
    OnDemandTables::ensureStoryTables(db);
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int p = 1; p <= 5; ++p) {
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("id"), qint64(p)},
                      {QStringLiteral("first_name"), QStringLiteral("Person%1").arg(p)}});
        batch.insert(QStringLiteral("photo_person_aliases"),
                     {{QStringLiteral("alias_name"), QStringLiteral("Alias %1").arg(p)},
                      {QStringLiteral("family_person_id"), qint64(p)}});
    }
    // The key is text for each type: a path for photos and documents, a decimal id for stories and
    // postcards.
    const auto linkItem = [&](qint64 person, const QString &type, const QString &key) {
        batch.insert(QStringLiteral("family_person_links"), {{QStringLiteral("person_id"), person},
                                                             {QStringLiteral("item_type"), type},
                                                             {QStringLiteral("item_key"), key},
                                                             {QStringLiteral("role"), QString()}});
    };
    for (int i = 0; i < 5000; ++i) {
        const QString path = QStringLiteral("/photos/%1/IMG_%2.jpg").arg(i / 100).arg(i, 5, 10, QLatin1Char('0'));
        const qint64 person = 1 + i % 5;
        // The remainder by 3 picks one kind of connection per photo: 1,667 by link, 1,667 by an
        // alias in people_json and 1,666 by a confirmed face. For i = 1234 the path is
        // /photos/12/IMG_01234.jpg, the person is 5, and remainder 1 puts "Alias 5" in
        // people_json. Faces carry a lower-case "alias", so matching them to the alias table has
        // to ignore case.
        if (i % 3 == 0)
            linkItem(person, QStringLiteral("photo"), path);
        else if (i % 3 == 1)
            batch.insert(QStringLiteral("photo_catalog_metadata"),
                         {{QStringLiteral("file_path"), path},
                          {QStringLiteral("people_json"), QStringLiteral("[\"Alias %1\"]").arg(person)}});
        else
            batch.insert(QStringLiteral("photo_faces"),
                         {{QStringLiteral("photo_file_path"), path},
                          {QStringLiteral("person_name"), QStringLiteral("alias %1").arg(person)},
                          {QStringLiteral("confirmed"), qint64(1)}});
    }
    // Each i links one story and one document to the same person, 40 of each per person. A
    // document gets just its link here, with no row of its own.
    for (int i = 1; i <= 200; ++i) {
        batch.insert(QStringLiteral("quenmoor_stories"),
                     {{QStringLiteral("id"), qint64(i)}, {QStringLiteral("title"), QStringLiteral("Story %1").arg(i)}});
        linkItem(1 + i % 5, QStringLiteral("story"), QString::number(i));
        linkItem(1 + i % 5, QStringLiteral("document"), QStringLiteral("/docs/letter-%1.pdf").arg(i));
    }
    for (int i = 1; i <= 500; ++i) {
        batch.insert(QStringLiteral("postcards"),
                     {{QStringLiteral("id"), qint64(i)}, {QStringLiteral("title"), QStringLiteral("Card %1").arg(i)}});
        linkItem(1 + i % 5, QStringLiteral("postcard"), QString::number(i));
    }
    batch.commitNoResult();
    // The persons carry an id and no name, so the gather has to find their aliases in the catalog.
    // The list is appended to, so a second call of fill() would double it.
    for (int p = 1; p <= 5; ++p) {
        FamilyPerson person;
        person.id = p;
        people().append(person);
    }
}

// The same rows through plain statements: links of each kind, the alias names, the photos
// named so, and the rows of the linked items.
double rawSeconds()
{
    sqlite3 *db = nullptr;
    // A second connection to the file the helper uses, so fill() must have committed first.
    // Opening comes before the clock starts and closing after the time is taken, so neither
    // counts.
    sqlite3_open(QFile::encodeName(DatabaseHelper::instance().database().path()).constData(), &db);
    const auto start = std::chrono::steady_clock::now();
    qint64 rows = 0;
    // Steps through the whole result and touches the first column of each row, so the time covers
    // fetching the rows and not just preparing the statement.
    const auto run = [&](const char *sql) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += sqlite3_column_bytes(statement, 0) > 0 ? 1 : 0;
        sqlite3_finalize(statement);
    };
    // fill() links photos, stories, documents and postcards; the last four types find no rows but
    // still cost a statement each.
    for (const char *type :
         {"photo", "story", "document", "postcard", "sports_card", "custom_collection_item", "antique", "valuable"}) {
        const std::string sql = std::string("SELECT DISTINCT item_key FROM family_person_links WHERE item_type = '")
                                + type + "' AND person_id IN (1,2,3,4,5) ORDER BY item_key COLLATE NOCASE";
        run(sql.c_str());
    }
    run("SELECT alias_name FROM photo_person_aliases WHERE family_person_id IN (1,2,3,4,5)");
    // json_each gives one row for each name in a photo's array, and DISTINCT folds a photo with
    // several matching names back into one. Trimmed and lower-cased, "Alias 3" meets 'alias 3' in
    // the list.
    run("SELECT DISTINCT m.file_path FROM photo_catalog_metadata m, json_each(m.people_json) j "
        "WHERE lower(trim(j.value)) IN ('alias 1','alias 2','alias 3','alias 4','alias 5')");
    run("SELECT DISTINCT photo_file_path FROM photo_faces WHERE confirmed = 1 AND "
        "lower(trim(person_name)) IN ('alias 1','alias 2','alias 3','alias 4','alias 5')");
    // The id ranges here and in the next statement repeat the 200 stories and 500 postcards that
    // fill() writes, and have to change with them.
    run("SELECT id, title, story_text, date_text, place FROM quenmoor_stories WHERE id BETWEEN 1 AND 200");
    run("SELECT id, title, year, front_image_path FROM postcards WHERE id BETWEEN 1 AND 500");
    // Keeps the compiler from dropping the count as an unused result.
    benchmark::DoNotOptimize(rows);
    const double seconds = since(start);
    sqlite3_close(db);
    return seconds;
}

void BM_BookGather(benchmark::State &state)
{
    bench::printBaseline("BM_BookGather", "the same reads as plain statements through raw sqlite3");
    double best = 1e9, baseline = 1e9;
    qsizetype photos = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BookGatherResult result = gatherBookMaterials(DatabaseHelper::instance(), people());
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
        // Runs after the gather's time is taken, so it stays out of the iteration time. The two
        // alternate, and each keeps its own minimum for the ratio.
        baseline = std::min(baseline, rawSeconds());
        photos = result.connectedPhotoPaths.size();
    }
    state.counters["photos"] = double(photos);
    // Reaching 5,000 takes all three kinds of connection: without the face matches, for example,
    // 3,334 photos would remain.
    if (photos != 5000) {
        state.SkipWithError("the gather did not find the 5,000 connected photos");
        return;
    }
    bench::printTime("BM_BookGather", best, 0.300);
    bench::printRatio("BM_BookGather", best / baseline, 0, "against the raw reads");
}

} // namespace

BENCHMARK(BM_BookGather)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs while the temporary directory still exists, since workDir's static is destroyed after
    // main returns.
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
