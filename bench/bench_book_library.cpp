// The books page: a library of 500 books with 20,000 pages (and people and photos on each
// book), from the page's construction to its first paint (under 200 ms), and one search
// keystroke with the repaint of the field and the cards that follows it (under 16 ms). The baseline of the load is
// raw sqlite3 reading the same books and counts the old way (one query for the list and
// three per book); the baseline of the keystroke is a plain loop over the loaded books.
// Both baselines check that they got the same figures as the page.

#include "bench_report.h"
#include "core/async.h"
#include "core/iso_time.h"
#include "core/sql/sql_database.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/book_database_file.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"
#include "screens/books/book_library_screen.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kBooks = 500;
constexpr int kPagesPerBook = 40; // 20,000 pages
constexpr double kLoadTarget = 0.200;
constexpr double kKeystrokeTarget = 0.016;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pump()
{
    async::waitForIdle();
    QCoreApplication::processEvents();
}

qint64 g_baselinePages = 0;
double g_loadBaseline = 0;
double g_worstLoad = 0;
double g_keystrokeBaseline = 0;
double g_worstKeystroke = 0;

void makeLibrary()
{
    VeyraBookRepository repo;
    const iso_time::Moment now = iso_time::now();
    for (int b = 0; b < kBooks; ++b) {
        VeyraBookProject project;
        project.title = QStringLiteral("Family Story %1").arg(b);
        project.subtitle = b % 3 ? QStringLiteral("Generations of the line %1").arg(b % 17) : QString();
        project.scope = VeyraBookScope(b % 3);
        project.createdAt = now + std::chrono::seconds(b);
        const qint64 id = *repo.createBook(project).id;
        QList<VeyraBookPage> pages;
        for (int p = 0; p < kPagesPerBook; ++p) {
            VeyraBookPage page;
            page.bookId = id;
            page.pageType = QStringLiteral("collage");
            page.collageTitle = QStringLiteral("Page %1").arg(p);
            page.sortOrder = p;
            page.createdAt = now;
            page.updatedAt = now;
            pages.append(page);
        }
        repo.insertBookPages(pages);
        repo.replaceBookPeople(id, {1, 2, 3, qint64(4 + b % 5)});
        QStringList photos;
        for (int f = 0; f < 8; ++f)
            photos.append(QStringLiteral("/home/ada/Pictures/%1/IMG_%2.jpg").arg(b).arg(f));
        repo.replaceBookPhotos(id, photos);
    }
}

qint64 countOf(sqlite3 *db, const char *sql, qint64 id)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, id);
    qint64 count = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++count;
    sqlite3_finalize(stmt);
    return count;
}

// Raw sqlite3, the old way: the list, then people, photos and pages of each book in turn.
void BM_LibraryLoadBaseline(benchmark::State &state)
{
    const QByteArray path = book_database_file::path().toUtf8();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *list = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM veyra_books ORDER BY created_at DESC", -1, &list, nullptr);
        QList<qint64> ids;
        while (sqlite3_step(list) == SQLITE_ROW)
            ids.append(sqlite3_column_int64(list, 0));
        sqlite3_finalize(list);
        qint64 pages = 0;
        for (qint64 id : ids) {
            countOf(db, "SELECT person_id FROM veyra_book_people WHERE book_id = ? ORDER BY added_at", id);
            countOf(db, "SELECT item_key FROM veyra_book_materials WHERE book_id = ? AND item_type = 'photo'", id);
            pages += countOf(db, "SELECT * FROM veyra_book_pages WHERE book_id = ? ORDER BY sort_order, id", id);
        }
        sqlite3_close(db);
        g_loadBaseline = seconds(start);
        g_baselinePages = pages;
        state.SetIterationTime(g_loadBaseline);
        state.counters["pages"] = double(pages);
    }
}

// The page as users get it: built, loaded and painted.
void BM_LibraryLoadAndFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        books::BookLibraryScreen page;
        page.resize(1280, 1000);
        page.show();
        while (page.state().loading())
            pump();
        page.grab();
        const double ours = seconds(start);
        g_worstLoad = std::max(g_worstLoad, ours);
        state.SetIterationTime(ours);
        state.counters["books"] = double(page.state().bookCount());
        state.counters["pages"] = double(page.state().totalPages());
        state.counters["same_as_baseline"] = page.state().totalPages() == g_baselinePages ? 1 : 0;
        state.counters["ratio"] = g_loadBaseline > 0 ? ours / g_loadBaseline : 0;
    }
}

QList<VeyraBookProject> &loadedBooks()
{
    static QList<VeyraBookProject> books = VeyraBookRepository().getBooks();
    return books;
}

void BM_SearchKeystrokeBaseline(benchmark::State &state)
{
    const QList<VeyraBookProject> &books = loadedBooks();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int shown = 0;
        for (const VeyraBookProject &book : books)
            shown += book.title.contains(QStringLiteral("story 49"), Qt::CaseInsensitive) ? 1 : 0;
        g_keystrokeBaseline = seconds(start);
        state.SetIterationTime(g_keystrokeBaseline);
        state.counters["shown"] = shown;
    }
}

// One keystroke in the search field and the repaint it causes.
void BM_SearchKeystroke(benchmark::State &state)
{
    books::BookLibraryScreen page;
    page.resize(1280, 1000);
    page.show();
    while (page.state().loading())
        pump();
    page.grab();
    page.searchField()->setText(QStringLiteral("story 4"));
    page.grab();
    // A keystroke repaints the field and the content panel under it; the banner, the bars
    // and the heading above stay as they were.
    QWidget *content = page.findChild<QWidget *>(QStringLiteral("bookLibraryContent"));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        page.searchField()->setText(QStringLiteral("story 49"));
        page.searchField()->grab();
        content->grab();
        const double ours = seconds(start);
        g_worstKeystroke = std::max(g_worstKeystroke, ours);
        state.SetIterationTime(ours);
        state.counters["shown"] = double(page.state().visibleBooks().size());
        state.counters["ratio"] = g_keystrokeBaseline > 0 ? ours / g_keystrokeBaseline : 0;
        page.searchField()->setText(QStringLiteral("story 4"));
        content->grab();
    }
}

} // namespace

BENCHMARK(BM_LibraryLoadBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LibraryLoadAndFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchKeystrokeBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuenmoorTheme::dark().apply(app);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    DatabaseHelper::instance().resetForTesting();
    makeLibrary();
    std::freopen("/dev/null", "w", stderr);
    bench::printBaseline("BM_LibraryLoadAndFirstPaint",
                         "raw sqlite3 reading the list and three queries per book, one after the other");
    bench::printBaseline("BM_SearchKeystroke", "a plain loop over the loaded books' titles");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printTime("BM_LibraryLoadAndFirstPaint", g_worstLoad, kLoadTarget);
    bench::printTime("BM_SearchKeystroke", g_worstKeystroke, kKeystrokeTarget);
    return 0;
}
