// The book database: a batch of 500 pages inserted in one transaction by the repository,
// against raw sqlite3 prepared inserts of the same rows in one transaction (within 1.5x);
// and the open of an old file of 1,000 books and 20,000 pages that runs the upgrade ladder
// (under 1 s). The old file is of version 4, the first with pages: every later line of the
// ladder runs on it, the added columns and the copy of its photos into the materials.

#include "bench_report.h"
#include "core/iso_time.h"
#include "core/sql/sql_database.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/veyra_book_repository.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

// BM_InsertPagesBatch also spells this number out in its baseline text, so the two have to change
// together.
constexpr int kPages = 500;
constexpr int kOldBooks = 1000;
// Has to be a multiple of kOldBooks. writeOldFile gives each book 20000 / 1000 = 20 pages by
// integer division, so 20,010 here would still write 20,000 rows and the count checks after the
// upgrade would fail.
constexpr int kOldPages = 20000;

// The folder is made on the first call, which comes from main, and is deleted with its contents
// when statics are destroyed after main returns. Database files in it should be closed by then.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Apart from the timestamp, the rows depend on nothing but the book id and the index, so both
// sides can be given one list and compared by sums. Fields not set here keep the defaults of
// VeyraBookPage.
QList<VeyraBookPage> pagesOf(qint64 bookId)
{
    QList<VeyraBookPage> pages;
    // Taken once for the whole batch, so a book's pages share one created_at and the digest's
    // count of distinct values comes out as 1.
    const iso_time::Moment now = iso_time::now();
    for (int i = 0; i < kPages; ++i) {
        VeyraBookPage page;
        page.bookId = bookId;
        page.pageType = QStringLiteral("collage");
        // Has to be set on each page: rawInsertSeconds dereferences the optional without a test.
        page.personId = 1000 + i;
        page.heroPhotoPath = QStringLiteral("/home/ada/Pictures/2024/IMG_%1.jpg").arg(i);
        page.collagePhotoPathsJson = QStringLiteral("[\"/home/ada/Pictures/2024/IMG_%1.jpg\"]").arg(i);
        page.collageTitle = QStringLiteral("Summer %1").arg(i);
        page.collagePhotoLayoutJson = QStringLiteral("{\"cells\":[]}");
        page.collageLayoutSeed = i;
        page.sortOrder = i;
        page.createdAt = now;
        page.updatedAt = now;
        pages.append(page);
    }
    return pages;
}

// Raw sqlite3: one transaction, one prepared statement, the same sixteen columns bar id.
double rawInsertSeconds(sqlite3 *db, const QList<VeyraBookPage> &pages)
{
    // The span runs from before BEGIN to after COMMIT, so preparing the statement, converting the
    // texts and committing all count towards the baseline.
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    // The id column is left out, so SQLite assigns it. The order of the column names fixes the
    // bind numbers below, from 1 for book_id to 15 for updated_at; a column added in the middle
    // shifts each number after it.
    sqlite3_prepare_v2(db,
                       "INSERT INTO veyra_book_pages (book_id, page_type, person_id, related_person_id, "
                       "hero_photo_path, generation_count, collage_photo_paths_json, collage_title, "
                       "collage_subtitle, collage_photo_layout_json, collage_layout_key, collage_layout_seed, "
                       "sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &stmt, nullptr);
    // SQLITE_TRANSIENT makes SQLite take its own copy at once. That is needed because bytes is
    // gone when the lambda returns, before the statement is stepped.
    const auto text = [&](int column, const QString &value) {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(stmt, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    for (const VeyraBookPage &page : pages) {
        sqlite3_bind_int64(stmt, 1, page.bookId);
        text(2, page.pageType);
        sqlite3_bind_int64(stmt, 3, *page.personId);
        // pagesOf sets no related person, so NULL is the matching value on this side.
        sqlite3_bind_null(stmt, 4);
        text(5, page.heroPhotoPath);
        sqlite3_bind_int64(stmt, 6, page.generationCount);
        text(7, page.collagePhotoPathsJson);
        text(8, page.collageTitle);
        text(9, page.collageSubtitle);
        text(10, page.collagePhotoLayoutJson);
        text(11, page.collageLayoutKey);
        sqlite3_bind_int64(stmt, 12, page.collageLayoutSeed);
        sqlite3_bind_int64(stmt, 13, page.sortOrder);
        text(14, iso_time::localText(page.createdAt));
        text(15, iso_time::localText(page.updatedAt));
        // The insert runs in the step. The reset has to follow before the next page's values can
        // be bound, since SQLite refuses to bind to a statement that is still in use.
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return since(start);
}

// The pages of a book, summed up, as both sides wrote them.
QString pagesDigest(sqlite3 *db, qint64 bookId)
{
    // An aggregate without GROUP BY yields one row even when the book has no pages: the counts are
    // then 0 and the sums NULL, which read as empty text, giving "0||||||0|". For a full batch the
    // count is 500, the person sum 500 * 1000 + 124750 = 624750, and the greatest title "Summer
    // 99", because titles compare as text.
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*), SUM(person_id), SUM(length(hero_photo_path)), SUM(collage_layout_seed), "
                       "MAX(collage_title), SUM(sort_order), COUNT(DISTINCT created_at) FROM veyra_book_pages "
                       "WHERE book_id = ?",
                       -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, bookId);
    QString digest;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // The bound has to equal the number of selected columns. The bar after each value keeps
        // neighbours apart, so 1 and 23 cannot read the same as 12 and 3.
        for (int c = 0; c < 7; ++c)
            digest += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)))
                      + QLatin1Char('|');
    }
    sqlite3_finalize(stmt);
    return digest;
}

// Each round writes one batch through the repository and the same batch through raw sqlite3, into
// two files, then compares the two by digest. Just the repository's time is reported as the
// iteration time; the baseline goes into the ratio.
void BM_InsertPagesBatch(benchmark::State &state)
{
    bench::printBaseline("BM_InsertPagesBatch", "raw sqlite3 prepared inserts of the same 500 rows in one transaction");
    VeyraBookRepository repository;
    const QString path = repository.database().path();
    sqlite3 *raw = nullptr;
    // This handle is opened before the file has its tables. That works because SQLite reads the
    // schema when a statement first needs it, and the block below has created it by then.
    sqlite3_open(QFile::encodeName(workDir().filePath(QStringLiteral("raw_books.db"))).constData(), &raw);
    {
        // The raw side writes into a file with the same schema.
        const std::shared_ptr<SqlDatabase> rawFile = SqlDatabaseFactory::installed()->openDatabase(
            workDir().filePath(QStringLiteral("raw_books.db")), VeyraBookRepository::openOptions());
    }
    double ours = 0, baseline = 0;
    qint64 round = 0;
    bool same = true;
    for (auto _ : state) {
        // The round doubles as the book id, starting at 1. Rows of earlier rounds stay in both
        // files, and the digest's filter on book_id keeps them out of the comparison.
        ++round;
        // Built before the clock starts, so making the strings is charged to neither side.
        const QList<VeyraBookPage> pages = pagesOf(round);
        const auto start = std::chrono::steady_clock::now();
        const QList<VeyraBookPage> stored = repository.insertBookPages(pages);
        const double s = since(start);
        // Keeps the compiler from treating the returned pages as unused work.
        benchmark::DoNotOptimize(stored);
        ours += s;
        baseline += rawInsertSeconds(raw, pages);
        state.SetIterationTime(s);
        // A fresh connection sees committed data only, so this also checks that the repository's
        // transaction has ended by the time insertBookPages returns.
        sqlite3 *check = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &check);
        // One mismatch is enough: same stays false from then on and later rounds skip the digests.
        same = same && pagesDigest(check, round) == pagesDigest(raw, round);
        sqlite3_close(check);
    }
    sqlite3_close(raw);
    if (!same) {
        state.SkipWithError("the repository and raw sqlite3 wrote different pages");
        return;
    }
    // A ratio of the totals, not a mean of the rounds' ratios, so one odd round weighs no more
    // than its time. 30 ms against 20 ms in total gives 1.5, right at the limit.
    const double ratio = ours / baseline;
    state.counters["ratio"] = ratio;
    bench::printRatio("BM_InsertPagesBatch", ratio, 1.5);
}

// A version-4 file: the books, their people and photos, and the pages of that layout.
QString writeOldFile(const QString &name)
{
    // A leftover file has to go first, since CREATE TABLE fails on tables that exist.
    const QString path = workDir().filePath(name);
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // The BEGIN stays open until the COMMIT at the end of the function, so the 1,000 books, 20,000
    // photos and 20,000 pages go in as one transaction instead of 41,000.
    sqlite3_exec(db,
                 "BEGIN;"
                 "CREATE TABLE veyra_books (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, subtitle TEXT, "
                 "scope TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL);"
                 "CREATE TABLE veyra_book_people (book_id INTEGER NOT NULL, person_id INTEGER NOT NULL, "
                 "added_at TEXT NOT NULL, PRIMARY KEY (book_id, person_id));"
                 "CREATE TABLE veyra_book_photos (book_id INTEGER NOT NULL, photo_file_path TEXT NOT NULL, "
                 "added_at TEXT NOT NULL, PRIMARY KEY (book_id, photo_file_path));"
                 "CREATE INDEX veyra_book_photos_book_index ON veyra_book_photos (book_id);"
                 "CREATE TABLE veyra_book_pages (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT NULL, "
                 "page_type TEXT NOT NULL, person_id INTEGER, hero_photo_path TEXT NOT NULL DEFAULT '', "
                 "sort_order INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);"
                 "CREATE INDEX veyra_book_pages_book_index ON veyra_book_pages (book_id, sort_order, id);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *book = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO veyra_books (title, scope, status, created_at) VALUES (?, 'people', "
                       "'Planning', '2023-04-01T10:15:30.123456')",
                       -1, &book, nullptr);
    sqlite3_stmt *photo = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO veyra_book_photos VALUES (?, ?, '2023-04-02T09:00:00.250000')", -1, &photo,
                       nullptr);
    sqlite3_stmt *page = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO veyra_book_pages (book_id, page_type, person_id, hero_photo_path, sort_order, "
                       "created_at, updated_at) VALUES (?, 'collage', ?, ?, ?, '2023-04-04T12:00:00.000000', "
                       "'2023-04-04T12:00:00.000000')",
                       -1, &page, nullptr);
    // Counting from 1 matches the ids AUTOINCREMENT gives in a new table, which is why b can serve
    // as book_id below without reading the id back.
    for (int b = 1; b <= kOldBooks; ++b) {
        const QByteArray title = QStringLiteral("Book %1").arg(b).toUtf8();
        sqlite3_bind_text(book, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        sqlite3_step(book);
        sqlite3_reset(book);
        for (int p = 0; p < kOldPages / kOldBooks; ++p) {
            // Both b and p are in the path, so the primary key of book and path never repeats. The
            // page of the same p uses this path as its hero photo.
            const QByteArray photoPath = QStringLiteral("/home/ada/Pictures/%1/IMG_%2.jpg").arg(b).arg(p).toUtf8();
            sqlite3_bind_int64(photo, 1, b);
            sqlite3_bind_text(photo, 2, photoPath.constData(), int(photoPath.size()), SQLITE_TRANSIENT);
            sqlite3_step(photo);
            sqlite3_reset(photo);
            sqlite3_bind_int64(page, 1, b);
            sqlite3_bind_int64(page, 2, p);
            sqlite3_bind_text(page, 3, photoPath.constData(), int(photoPath.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(page, 4, p);
            sqlite3_step(page);
            sqlite3_reset(page);
        }
    }
    // The statements have to be finalized before the close: sqlite3_close refuses with SQLITE_BUSY
    // while one is left, and the file would stay open.
    sqlite3_finalize(book);
    sqlite3_finalize(photo);
    sqlite3_finalize(page);
    // The stored version is what marks the file as one of version 4; a new SQLite file has 0.
    sqlite3_exec(db, "COMMIT; PRAGMA user_version = 4;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

void BM_OpenAndUpgradeOldFile(benchmark::State &state)
{
    bench::printBaseline("BM_OpenAndUpgradeOldFile", "none (a time target): the open of a version-4 file of "
                                                     "1,000 books and 20,000 pages");
    // The slowest round is held against the target, so a good average cannot hide a slow open.
    double worst = 0;
    int round = 0;
    bool upgraded = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round needs a new file, because the open changes it: a file already at the current
        // version has no upgrade left to time.
        const QString path = writeOldFile(QStringLiteral("old_%1.db").arg(++round));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::shared_ptr<SqlDatabase> db = SqlDatabaseFactory::installed()->openDatabase(
            path, VeyraBookRepository::openOptions());
        // Read before the checks below, so their counting queries are not part of the figure.
        const double s = since(start);
        worst = std::max(worst, s);
        state.SetIterationTime(s);
        // The old pages table has no collage_title column, so 'Family Memories' in all 20,000 rows
        // shows that the upgrade filled it. The materials count shows that the photos were copied,
        // one row for each.
        upgraded = upgraded && db->userVersion() == VeyraBookRepository::kSchemaVersion
                   && sqlMapInt(db->scalar(QStringLiteral("SELECT COUNT(*) FROM veyra_book_materials"))) == kOldPages
                   && sqlMapInt(db->scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM veyra_book_pages WHERE collage_title = 'Family Memories'")))
                          == kOldPages;
        db->close();
    }
    if (!upgraded) {
        state.SkipWithError("the upgraded file does not hold every page and material");
        return;
    }
    bench::printTime("BM_OpenAndUpgradeOldFile", worst, 1.0);
}

} // namespace

// Manual time makes the benchmark report what SetIterationTime was given, leaving out the raw
// inserts and digests. Twenty rounds put 10,000 pages into each file.
BENCHMARK(BM_InsertPagesBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenAndUpgradeOldFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The root and the factory have to be in place before a benchmark runs: the repository is
    // built inside one, and both benchmarks use the installed factory.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the databases while the temporary folder still exists; workDir deletes it after main
    // returns.
    if (auto factory = SqlDatabaseFactory::installed())
        factory->closeAll();
    return 0;
}
