// One global search over a large catalog (100,000 photos with catalog metadata, 20,000
// family persons, 5,000 custom collection items) against the straightforward fast search
// on raw sqlite3, written independently of the service: per declared category one
// prepared statement testing each word with a plain `column LIKE '%word%'` (case-blind
// for ASCII, no lower() of every cell) and reading only the columns a hit shows (title,
// detail, file), 35 rows at most. The rows each found per category (their titles, in
// order) are compared; each search row reports its time over the raw statements' time
// as "ratio".

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/catalog_declarations.h"
#include "database/catalog_search_store.h"
#include "database/database_helper.h"
#include "services/global_catalog_search.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace {

// Each of the kPhotos photos gets one row in indexed_photos and one in photo_catalog_metadata, so
// the fill writes 225,000 generated rows in all.
constexpr int kPhotos = 100000;
constexpr int kPersons = 20000;
constexpr int kItems = 5000;

QTemporaryDir &workDir()
{
    // Made on the first call and deleted with its contents when the program's statics are
    // destroyed, after main has closed both database connections.
    static QTemporaryDir dir;
    return dir;
}

// The fill picks from these lists by i % 6 and i % 8, so the pairs of place and name repeat every
// 24 rows, and only entries whose indexes are both even or both odd meet. "Oslo" (0) and "Eva" (4)
// meet at i = 12, 36, 60 and so on; moving one of them to an odd index would leave no person
// called Eva and born in Oslo.
const char *const kPlaces[] = {"Oslo", "Bergen", "Tromsø", "Lakeside", "Harbour Road", "Old Farm"};
const char *const kNames[] = {"Ada", "Bo", "Cy", "Dag", "Eva", "Finn", "Gro", "Hilde"};

void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("fill failed: %s", message);
}

void insertRows(sqlite3 *db, const char *sql, int count, const std::function<QStringList(int)> &values)
{
    // One prepared statement serves all rows: values(i) gives the texts of row i, bound in order
    // to the statement's parameters.
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; i < count; ++i) {
        const QStringList row = values(i);
        for (int c = 0; c < row.size(); ++c) {
            const QByteArray text = row[c].toUtf8();
            // Parameters count from 1, hence c + 1. SQLITE_TRANSIENT makes sqlite copy the bytes,
            // which it must, because text is gone before the statement is stepped.
            sqlite3_bind_text(stmt, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(stmt);
        // A reset lets the statement run again but keeps its bindings, so each row must give as
        // many texts as there are parameters, or a value of the row before would be stored again.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

void fillCatalog(const QString &path)
{
    // The fill writes through a connection of its own and creates no tables, so the schema has to
    // be in the file at path by now.
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // A single transaction around the whole fill; without it each insert would be a commit of its
    // own.
    exec(db, "BEGIN");
    insertRows(
        db,
        "INSERT INTO indexed_photos (file_path, file_name, extension, relative_folder) "
        "VALUES (?, ?, '.jpg', ?)",
        kPhotos, [](int i) {
            // For i = 1234 the folder is 1984/roll_34 (1234 % 60 = 34 and 1234 % 400 = 34) and the
            // name IMG_001234.jpg.
            const QString folder = QStringLiteral("%1/roll_%2").arg(1950 + i % 60).arg(i % 400);
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            return QStringList{QStringLiteral("/archive/photos/") + folder + QLatin1Char('/') + name, name, folder};
        });
    insertRows(db,
               "INSERT INTO photo_catalog_metadata (file_path, people_json, tags_json, location, "
               "description, notes, approximate_date) VALUES (?, ?, ?, ?, ?, ?, ?)",
               kPhotos, [](int i) {
                   // The folder and file name repeat the formulas of indexed_photos, so that both
                   // rows of a photo carry the same file_path; change them together. Photo 12, for
                   // example, has the people Eva and Bo, the place Oslo and the year 1962.
                   const QString folder = QStringLiteral("%1/roll_%2").arg(1950 + i % 60).arg(i % 400);
                   return QStringList{QStringLiteral("/archive/photos/") + folder
                                          + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')),
                                      QStringLiteral("[\"%1\",\"%2\"]").arg(kNames[i % 8], kNames[(i / 8) % 8]),
                                      QStringLiteral("[\"family\",\"roll %1\"]").arg(i % 400),
                                      QString::fromUtf8(kPlaces[i % 6]),
                                      QStringLiteral("Summer afternoon number %1").arg(i),
                                      QStringLiteral("Scanned from the album of box %1").arg(i % 90),
                                      QString::number(1950 + i % 60)};
               });
    insertRows(db, "INSERT INTO family_people (first_name, last_name, birth_place, biography) VALUES (?, ?, ?, ?)",
               kPersons, [](int i) {
                   return QStringList{QString::fromUtf8(kNames[i % 8]), QStringLiteral("Family%1").arg(i % 700),
                                      QString::fromUtf8(kPlaces[i % 6]),
                                      QStringLiteral("Lived a long life, generation %1.").arg(i % 12)};
               });
    exec(db, "INSERT INTO custom_collections (name) VALUES ('Stamps'), ('Buttons'), ('Toys')");
    insertRows(db, "INSERT INTO custom_collection_items (collection_id, values_json) VALUES (?, ?)", kItems, [](int i) {
        // The collection ids run through 1, 2 and 3, for the three collections inserted just
        // before.
        return QStringList{
            QString::number(1 + i % 3),
            QStringLiteral("{\"name\":\"Item %1\",\"origin\":\"%2\"}").arg(i).arg(QString::fromUtf8(kPlaces[i % 6]))};
    });
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The column the comparison lists each hit by: its title, or for a composed category its
// first searched column.
QString keyColumn(const catalog::SearchCategory &category)
{
    // A composed category has an empty titleColumn, not a null one, as the pointer is read here
    // unchecked; it also needs at least one searched column.
    return QLatin1String(*category.titleColumn ? category.titleColumn : category.searched.front());
}

// One search written independently on raw sqlite3: for each declared category, the rows
// where every word occurs (LIKE, case-blind) in some searched column, 35 at most, reading
// the title, detail and file columns. Returns the seconds and fills the titles found per
// category, for the comparison.
double rawSearchSeconds(sqlite3 *db, const QString &query, QMap<QString, QStringList> *found)
{
    // The words come from the service's own splitting, so both sides look for the same ones. At
    // least one word is needed: with none the WHERE clause would be empty and the statement would
    // not prepare.
    const QStringList words = VeyraGlobalSearchService::searchWords(query);
    const auto start = std::chrono::steady_clock::now();
    qint64 cells = 0;
    for (const catalog::SearchCategory &category : catalog::searchCategories()) {
        QStringList anyColumn;
        // Every column is tested against the placeholder ?1, which is renumbered for each word
        // below. Columns a and b with two words give (a LIKE ?1 OR b LIKE ?1) AND (a LIKE ?2 OR b
        // LIKE ?2), so the words may be found in different columns and each is bound only once.
        for (const char *column : category.searched)
            anyColumn.append(QStringLiteral("%1 LIKE ?1").arg(QLatin1String(column)));
        QStringList everyWord;
        for (int w = 0; w < words.size(); ++w)
            everyWord.append(
                QLatin1Char('(')
                + anyColumn.join(QStringLiteral(" OR ")).replace(QStringLiteral("?1"), QStringLiteral("?%1").arg(w + 1))
                + QLatin1Char(')'));
        // A composed category (no title column) reads the searched columns it composes from.
        QStringList shown{keyColumn(category)};
        for (const char *column : {category.detailColumn, category.fileColumn})
            if (column && *column)
                shown.append(QLatin1String(column));
        if (!*category.titleColumn)
            for (const char *column : category.searched)
                shown.append(QLatin1String(column));
        // There is no ORDER BY, so rows come in the order sqlite meets them. The comparison looks
        // at order and length, so the service has to list its rows in the same order and stop at
        // the same 35.
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 35")
                                   .arg(shown.join(QLatin1Char(',')), QLatin1String(category.table),
                                        everyWord.join(QStringLiteral(" AND ")))
                                   .toUtf8();
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            qFatal("baseline statement failed: %s", sqlite3_errmsg(db));
        for (int w = 0; w < words.size(); ++w) {
            // The wildcards are part of the bound value: harbour becomes %harbour%. A % or _
            // inside a word would act as a wildcard too.
            const QByteArray word = '%' + words[w].toUtf8() + '%';
            sqlite3_bind_text(stmt, w + 1, word.constData(), int(word.size()), SQLITE_TRANSIENT);
        }
        QStringList titles;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The key column is the first one selected, so column 0 is the title. The timed runs
            // pass no map and so don't pay for building these strings.
            if (found)
                titles.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
            // Every shown column is fetched as text, so that the time includes reading the hit and
            // not just finding it.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                ++cells;
            }
        }
        sqlite3_finalize(stmt);
        // Categories that share a key add to one list, and a category without hits gets no entry,
        // just as on the service's side; an empty entry would make the two maps unequal.
        if (found)
            if (!titles.isEmpty())
                (*found)[QLatin1String(category.key)] += titles;
    }
    benchmark::DoNotOptimize(cells);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The service's text hits per category (photo metadata hits count as their own category).
QMap<QString, QStringList> serviceHitsPerCategory(const QString &query)
{
    QMap<QString, QStringList> found;
    SqlDatabase &db = DatabaseHelper::instance().database();
    const QStringList words = VeyraGlobalSearchService::searchWords(query);
    for (const catalog::SearchCategory &category : catalog::searchCategories())
        for (const SqlRow &row :
             CatalogSearchStore(db).categoryRows(category, words, VeyraGlobalSearchService::kRowsPerCategory))
            found[QLatin1String(category.key)].append(row.text(keyColumn(category)));
    return found;
}

double serviceSearchSeconds(const QString &query)
{
    // Built once, before the clock starts, so its construction is never part of a measured time.
    static const VeyraGlobalSearchService service;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(service.search(query));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

sqlite3 *rawConnection()
{
    // Opened on first use, read-only, on the same file as the service's database. main closes the
    // handle at the end, and the static pointer isn't cleared, so nothing may call this
    // afterwards.
    static sqlite3 *db = [] {
        sqlite3 *handle = nullptr;
        sqlite3_open_v2(DatabaseHelper::instance().database().path().toUtf8().constData(), &handle,
                        SQLITE_OPEN_READONLY, nullptr);
        return handle;
    }();
    return db;
}

// Raw, then the service, on the same query: the service row carries the ratio.
void searchPair(benchmark::State &state, const QString &query, bool bare)
{
    const std::string name = "BM_GlobalSearch \"" + query.toStdString() + '"';
    if (!bare)
        bench::printBaseline(name, "raw sqlite3, one `column LIKE '%word%'` statement per category reading only "
                                   "the shown columns");
    double service = 0, raw = 0;
    for (auto _ : state) {
        // The raw search runs in every iteration, in the service's row too, so both sums cover the
        // same number of searches made side by side. Only s is reported as the iteration's time.
        const double r = rawSearchSeconds(rawConnection(), query, nullptr);
        const double s = bare ? r : serviceSearchSeconds(query);
        raw += r;
        service += s;
        state.SetIterationTime(s);
    }
    if (bare)
        return;
    // One more raw search, outside the timed loop, collects the titles to compare.
    QMap<QString, QStringList> rawFound;
    rawSearchSeconds(rawConnection(), query, &rawFound);
    const QMap<QString, QStringList> serviceFound = serviceHitsPerCategory(query);
    // Equal means the same categories, each with the same titles in the same order. On a
    // difference the first three titles of both sides are printed, and the row ends as an error
    // without a ratio.
    if (rawFound != serviceFound) {
        for (auto it = rawFound.cbegin(); it != rawFound.cend(); ++it)
            if (it.value() != serviceFound.value(it.key()))
                std::fprintf(stdout, "  %s: raw %d rows [%s], service %d rows [%s]\n", qPrintable(it.key()),
                             int(it.value().size()), qPrintable(it.value().mid(0, 3).join(u'|')),
                             int(serviceFound.value(it.key()).size()),
                             qPrintable(serviceFound.value(it.key()).mid(0, 3).join(u'|')));
        state.SkipWithError("the service and the independent SQL found different rows");
        return;
    }
    state.counters["ratio"] = service / raw;
    bench::printRatio(name, service / raw, 0, "both found the same rows per category");
}

// Rare words: every category is scanned to its end.
void BM_GlobalSearchRareRaw(benchmark::State &state)
{
    // "harbour" fits the place Harbour Road in every sixth row, but "zebra" is in no generated
    // text, so no generated row has both words and the limit of 35 can't end a scan early.
    searchPair(state, QStringLiteral("harbour zebra"), true);
}
void BM_GlobalSearchRare(benchmark::State &state)
{
    searchPair(state, QStringLiteral("harbour zebra"), false);
}
// Common words: most categories fill their 35 rows early.
void BM_GlobalSearchCommonRaw(benchmark::State &state)
{
    // Persons i = 12, 36, 60 and so on are called Eva and born in Oslo. Where both columns are
    // searched, the 35th such hit is i = 828, and the scan can stop there out of 20,000.
    searchPair(state, QStringLiteral("oslo eva"), true);
}
void BM_GlobalSearchCommon(benchmark::State &state)
{
    searchPair(state, QStringLiteral("oslo eva"), false);
}

} // namespace

// Manual time makes the library use the seconds given to SetIterationTime, which keeps the raw
// search out of the service rows' times.
BENCHMARK(BM_GlobalSearchRareRaw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalSearchRare)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalSearchCommonRaw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlobalSearchCommon)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The root and the database factory must be set before the first use of DatabaseHelper below,
    // so that the catalog is made in the temporary folder.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    const QString path = DatabaseHelper::instance().database().path();
    fillCatalog(path);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If a filter left out every search, this call opens the connection only to close it again.
    sqlite3_close(rawConnection());
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
