// Opening a book of 200 pages: the real workspace screen built on the book, shown at
// 1280 x 900, its pages read (on the SQL layer's worker) and its page list painted. The
// figure is the UI thread's processor time from building the screen to the painted page
// list, what the window cannot answer its user meanwhile. Target: under 300 ms.
// Baseline: the same book's pages read the same way and their row titles shown in a plain
// QListView of the same size, painted.
//
// The book: a book cover, eleven chapters (a chapter cover and seventeen pages of every kind:
// person profiles, fan charts, group sheets, collages, stories, documents, keepsakes and
// designed pages) and a back cover, 200 pages.

#include "bench_event_loop.h"
#include "bench_report.h"
#include "books/book_page_list_rules.h"
#include "core/async.h"
#include "core/iso_time.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"
#include "models/veyra_book_page_content.h"
#include "screens/books/book_page_list_panel.h"
#include "screens/books/book_workspace_screen.h"
#include "screens/books/book_workspace_state.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kChapters = 11;
constexpr int kPagesPerChapter = 17;
constexpr int kPages = 2 + kChapters * (1 + kPagesPerChapter); // 200
constexpr double kTarget = 0.300;
constexpr int kLimitMs = 60000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

VeyraBookProject g_book;
double g_baseline = 0;
double g_worst = 0;

void makeBook()
{
    VeyraBookRepository repo;
    VeyraBookProject project;
    project.title = QStringLiteral("The Holm Family");
    project.subtitle = QStringLiteral("Four generations");
    g_book = repo.createBook(project);
    const qint64 id = *g_book.id;
    const iso_time::Moment now = iso_time::now();
    const char *cycle[] = {VeyraBookPage::kPersonProfile,    VeyraBookPage::kAncestryFanChart,
                           VeyraBookPage::kFamilyGroupSheet, VeyraBookPage::kCollage,
                           VeyraBookPage::kStoryPage,        VeyraBookPage::kDocumentPage,
                           VeyraBookPage::kKeldmarkFeature,  VeyraBookPage::kDesignPage};
    QList<VeyraBookPage> pages;
    const auto cover = [&](const QString &role, const QString &title) {
        VeyraBookPage page = veyra_book_content::newPage(id, QString::fromLatin1(VeyraBookPage::kCoverPage),
                                                         pages.size(), now);
        page.collageTitle = title;
        page.collagePhotoLayoutJson = veyra_book_content::coverRoleJson(role);
        pages.append(page);
    };
    cover(QStringLiteral("book"), QStringLiteral("The Holm Family"));
    for (int c = 0; c < kChapters; ++c) {
        cover(QStringLiteral("chapter"), QStringLiteral("Chapter %1 of the family").arg(c + 1));
        for (int p = 0; p < kPagesPerChapter; ++p) {
            VeyraBookPage page = veyra_book_content::newPage(id, QString::fromLatin1(cycle[p % 8]), pages.size(), now);
            page.collageTitle = QStringLiteral("Page %1 of chapter %2").arg(p + 1).arg(c + 1);
            page.personId = 1 + p % 5;
            page.collagePhotoPathsJson = QStringLiteral(R"(["/p/1.jpg","/p/2.jpg","/p/3.jpg"])");
            pages.append(page);
        }
    }
    cover(QStringLiteral("back"), QStringLiteral("Until We Meet Again"));
    repo.insertBookPages(pages);
}

template <typename Done>
bool waitFor(Done done)
{
    return bench::runUntil(done, kLimitMs);
}

// The same pages read from the book database on the worker, their row titles in a plain
// list view of the same size, painted.
void BM_OpenBookBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        const double cpu = bench::threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QListView view;
        QStringListModel model;
        view.setModel(&model);
        view.resize(1280, 900);
        view.show();
        std::optional<QList<VeyraBookPage>> pages;
        VeyraBookRepository repo;
        async::run(
            &view, [&repo] { return repo.getBookPages(*g_book.id); },
            [&pages](QList<VeyraBookPage> read) { pages = std::move(read); }, [](const std::exception_ptr &) {});
        if (!waitFor([&] { return pages.has_value(); })) {
            state.SkipWithError("the pages never came");
            return;
        }
        QStringList titles;
        for (const book_page_list::Row &row : book_page_list::rows(*pages, {}, {}))
            titles.append(row.title);
        model.setStringList(titles);
        view.repaint();
        g_baseline = bench::threadCpuSeconds() - cpu;
        state.SetIterationTime(g_baseline);
        state.counters["rows"] = double(titles.size());
        state.counters["wall_ms"] = wall.nsecsElapsed() / 1e6;
        async::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// The workspace screen as the library opens it, until its page list is painted.
void BM_OpenBookWorkspace(benchmark::State &state)
{
    for (auto _ : state) {
        const double cpu = bench::threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        auto screen = std::make_unique<books::BookWorkspaceScreen>(g_book);
        screen->resize(1280, 900);
        screen->show();
        const auto loaded = [&] {
            auto *panel = qobject_cast<BookPageListPanel *>(screen->pageListPanel());
            const books::BookWorkspaceState &workspace = screen->state();
            return panel && !panel->isLoading() && panel->pages().size() == kPages
                   && !workspace.people().loadingPeople();
        };
        if (!waitFor(loaded)) {
            state.SkipWithError("the book never opened");
            return;
        }
        screen->repaint();
        const double ours = bench::threadCpuSeconds() - cpu;
        g_worst = std::max(g_worst, ours);
        state.SetIterationTime(ours);
        state.counters["pages"] = double(kPages);
        state.counters["wall_ms"] = wall.nsecsElapsed() / 1e6;
        state.counters["ratio"] = g_baseline > 0 ? ours / g_baseline : 0;
        screen.reset();
        async::waitForIdle();
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_OpenBookBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenBookWorkspace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuenmoorTheme::dark().apply(app);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    DatabaseHelper::instance().resetForTesting();
    makeBook();
    std::freopen("/dev/null", "w", stderr);
    bench::printBaseline("BM_OpenBookWorkspace",
                         "the same pages read the same way, their titles in a plain QListView of the same size");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printTime("BM_OpenBookWorkspace", g_worst, kTarget);
    if (g_baseline > 0)
        bench::printRatio("BM_OpenBookWorkspace", g_worst / g_baseline, 0, "against the plain list view");
    std::printf("load average: %.2f\n", bench::loadAverage());
    return 0;
}
