// A search keystroke and a sort change in the Photos page as users get them: the page
// widget itself, shown at 1580x980 over a catalog of 100,000 indexed photos with their
// records (the family catalog of the page-memory benchmark), loaded and enriched, the photo
// grid in view.
//
//  - BM_PageSearchKeystroke: search texts typed one key at a time into the page's search
//    field (QTest::keyClick), each then half erased key by key and the rest typed over with
//    one key, which is erased in turn, as a typist does (a key every 150 ms, a pause after
//    each text for the visual search to answer); per key, the UI
//    thread's processor time from the key press until the event queue is drained and the
//    window repainted (the filter, the grid's new list, the texts and the paint). Target:
//    the 95th percentile under 16 ms of processor time, and the first key typed into the
//    emptied field (every photo listed before it) under 16 ms each.
//  - BM_PageSortChange: each of the six sorts chosen in turn from the sort button's menu
//    (the menu's action triggered, as a click on it does), over every photo; per change,
//    the same measure, printed for all of them and for each sort by its menu text. Targets:
//    the 95th percentile under 50 ms of processor time, and every change under 16 ms (a
//    frame kept).
//
// Each prints the mean, the 95th percentile and the worst, in processor time and in wall
// time beside it (the machine may be shared: the verdict is on processor time), and checks
// that the grid shows what a fresh filter of the same fields gives.
//
// Baseline: the same keys typed into a bare QLineEdit in a window of the same size (what
// the toolkit itself spends on a key and its repaint), and for the sort, a plain
// std::stable_sort of the same photos' prepared keys. KV_BENCH_PHOTOS sets the catalog's
// size; KV_BENCH_CATALOG names a folder that keeps the catalog between runs.

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include "bench_event_loop.h"
#include "bench_family_photo_catalog.h"
#include "bench_report.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

constexpr int kPeople = 5000;
constexpr int kFaces = 20000;
constexpr int kKeyGapMs = 150;
constexpr int kQueryPauseMs = 700;

int photoCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100000);
}

QString catalogRoot()
{
    static QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("KV_BENCH_CATALOG");
    return kept.isEmpty() ? dir.path() : kept;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Delivers what is queued, the window's update request (and so its repaint) included,
// until a pass finds nothing more to do.
void drain()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

struct Sample {
    double cpu = 0, wall = 0;
};

// Measures one user action: the UI thread's processor time and the wall time from the
// action until the queue is drained and the watched widget has repainted.
template <typename Act>
Sample measure(Act act, PaintCounter &painted)
{
    const int before = painted.paints;
    QElapsedTimer wall;
    const double cpu = bench::threadCpuSeconds();
    wall.start();
    act();
    drain();
    for (int i = 0; i < 50 && painted.paints == before; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        drain();
    }
    return {bench::threadCpuSeconds() - cpu, double(wall.nsecsElapsed()) * 1e-9};
}

struct Figures {
    double mean = 0, p95 = 0, worst = 0;
};

Figures figuresOf(std::vector<double> values)
{
    Figures f;
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    f.mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    f.p95 = values[std::min(values.size() - 1, size_t(std::ceil(0.95 * double(values.size()))) - 1)];
    f.worst = values.back();
    return f;
}

void printFigures(const char *name, const char *what, const std::vector<Sample> &samples)
{
    std::vector<double> cpu, wall;
    for (const Sample &s : samples) {
        cpu.push_back(s.cpu);
        wall.push_back(s.wall);
    }
    const Figures c = figuresOf(cpu), w = figuresOf(wall);
    std::printf("%s: %s, %zu samples: processor mean %.1f ms, 95th %.1f ms, worst %.1f ms; "
                "wall mean %.1f ms, 95th %.1f ms, worst %.1f ms\n",
                name, what, samples.size(), c.mean * 1000, c.p95 * 1000, c.worst * 1000, w.mean * 1000, w.p95 * 1000,
                w.worst * 1000);
    std::fflush(stdout);
}

double p95Cpu(const std::vector<Sample> &samples)
{
    std::vector<double> cpu;
    for (const Sample &s : samples)
        cpu.push_back(s.cpu);
    return figuresOf(cpu).p95;
}

double meanCpu(const std::vector<Sample> &samples)
{
    std::vector<double> cpu;
    for (const Sample &s : samples)
        cpu.push_back(s.cpu);
    return figuresOf(cpu).mean;
}

const QStringList kQueries = {QStringLiteral("nick 12"), QStringLiteral("leeds"), QStringLiteral("friend 6"),
                              QStringLiteral("seaside"), QStringLiteral("img_0042")};

// The page, shown, loaded and enriched, with the photo grid in view.
struct Page {
    PhotosPage *page = nullptr;
    QLineEdit *search = nullptr;
    QToolButton *sort = nullptr;
    PhotoGridView *grid = nullptr;
    PaintCounter painted;
};

Page &page()
{
    static Page *p = [] {
        auto *made = new Page;
        made->page = new PhotosPage;
        made->page->resize(1580, 980);
        made->page->show();
        PhotosScreenState &state = made->page->state();
        if (!bench::runUntil([&] { return !state.library.loading && state.enrichment().stagesDone() == 3; }, 300000))
            return made;
        bench::runFor(1500, 5);
        made->search = made->page->findChild<QLineEdit *>(QStringLiteral("photosSearch"));
        made->sort = made->page->findChild<QToolButton *>(QStringLiteral("photosSort"));
        made->grid = made->page->findChild<PhotoGridView *>(QStringLiteral("photoGrid"));
        if (made->grid)
            made->grid->viewport()->installEventFilter(&made->painted);
        return made;
    }();
    return *p;
}

// The paths the grid shows, and those a fresh filter of the same fields gives.
QStringList shownPaths(PhotoGridView &grid)
{
    QStringList paths;
    for (const CofraPhoto &photo : grid.photos())
        paths.append(photo.filePath);
    return paths;
}

QStringList freshPaths(PhotosScreenState &state)
{
    state.clearFilteredPhotos();
    state.filtering().forgetPhotoIndex();
    QStringList paths;
    for (const CofraPhoto &photo : state.filtering().filteredPhotosInCurrentFolder(true))
        paths.append(photo.filePath);
    return paths;
}

std::vector<Sample> g_baselineKeys;

void BM_PageSearchKeystrokeBaseline(benchmark::State &state)
{
    QWidget window;
    window.resize(1580, 980);
    auto *field = new QLineEdit(&window);
    field->setGeometry(20, 200, 900, 40);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    field->setFocus();
    PaintCounter painted;
    field->installEventFilter(&painted);
    bench::runFor(200, 5);
    for (auto _ : state) {
        g_baselineKeys.clear();
        for (const QString &query : kQueries) {
            for (const QChar c : query) {
                g_baselineKeys.push_back(measure([&] { QTest::keyClick(field, c.toLatin1()); }, painted));
                bench::runFor(20, 5);
            }
            for (qsizetype i = 0; i < query.size(); ++i) {
                g_baselineKeys.push_back(measure([&] { QTest::keyClick(field, Qt::Key_Backspace); }, painted));
                bench::runFor(20, 5);
            }
        }
        state.SetIterationTime(meanCpu(g_baselineKeys));
    }
    printFigures("BM_PageSearchKeystrokeBaseline", "a key in a bare field", g_baselineKeys);
}

void BM_PageSearchKeystroke(benchmark::State &state)
{
    bench::printBaseline("BM_PageSearchKeystroke",
                         "the same keys typed into a bare QLineEdit in a window of the same size");
    Page &p = page();
    if (!p.search || !p.grid) {
        state.SkipWithError("the page did not load, or has no search field or grid");
        return;
    }
    PhotosScreenState &s = p.page->state();
    p.search->setFocus();
    bench::runFor(200, 5);
    std::vector<Sample> keys, firstKeys;
    for (auto _ : state) {
        keys.clear();
        firstKeys.clear();
        for (const QString &query : kQueries) {
            for (qsizetype i = 0; i < query.size(); ++i) {
                const char c = query.at(i).toLatin1();
                keys.push_back(measure([&] { QTest::keyClick(p.search, c); }, p.painted));
                // The first key typed into the emptied field (every photo listed before it).
                if (i == 0)
                    firstKeys.push_back(keys.back());
                bench::runFor(kKeyGapMs, 5);
            }
            bench::runFor(kQueryPauseMs, 5);
            // Half erased key by key, then the rest typed over (a key on the selected text),
            // and that key erased.
            for (qsizetype i = 0; i < query.size() / 2; ++i) {
                keys.push_back(measure([&] { QTest::keyClick(p.search, Qt::Key_Backspace); }, p.painted));
                bench::runFor(kKeyGapMs, 5);
            }
            p.search->selectAll(); // as a triple click does (Control+A is the page's own)
            bench::runFor(kKeyGapMs, 5);
            keys.push_back(measure([&] { QTest::keyClick(p.search, 'e'); }, p.painted));
            bench::runFor(kQueryPauseMs, 5);
            keys.push_back(measure([&] { QTest::keyClick(p.search, Qt::Key_Backspace); }, p.painted));
            bench::runFor(kQueryPauseMs, 5);
        }
        state.SetIterationTime(meanCpu(keys));
    }
    // Unmeasured: each text typed again, what the grid shows against a fresh filter.
    p.search->clear();
    drain();
    bool same = p.search->text().isEmpty();
    for (const QString &query : kQueries) {
        for (const QChar c : query) {
            QTest::keyClick(p.search, c.toLatin1());
            drain();
        }
        const QStringList shown = shownPaths(*p.grid);
        state.counters["shown_" + query.toStdString()] = double(shown.size());
        const QStringList fresh = freshPaths(s);
        // (A small catalog may hold no photo a text names: both lists are then empty.)
        if (s.selection.searchQuery != query || shown != fresh || (shown.isEmpty() && photoCount() >= 100000)) {
            std::printf("BM_PageSearchKeystroke: \"%s\" (query \"%s\") shows %lld photos, a fresh filter %lld\n",
                        qPrintable(query), qPrintable(s.selection.searchQuery), static_cast<long long>(shown.size()),
                        static_cast<long long>(fresh.size()));
            same = false;
        }
        p.search->clear();
        s.rebuild();
        drain();
    }
    if (!same)
        state.SkipWithError("the grid showed other photos than a fresh filter of the same search");
    state.counters["p95_cpu_ms"] = p95Cpu(keys) * 1000;
    printFigures("BM_PageSearchKeystroke", "a key in the page's search field, repaint included", keys);
    printFigures("BM_PageSearchKeystroke", "the first key typed into the emptied field", firstKeys);
    const double base = meanCpu(g_baselineKeys);
    bench::printRatio("BM_PageSearchKeystroke", base > 0 ? meanCpu(keys) / base : 0, 0,
                      "mean processor time over the bare field's");
    bench::printTime("BM_PageSearchKeystroke (95th percentile, processor time)", p95Cpu(keys), 0.016);
    double worstFirst = 0;
    for (const Sample &sample : firstKeys)
        worstFirst = std::max(worstFirst, sample.cpu);
    bench::printTime("BM_PageSearchKeystroke (first key into the emptied field, worst, processor time)", worstFirst,
                     0.016);
}

double g_baselineSort = 0;

// The six sorts' orders over plain prepared keys: a day and a name rank per photo.
void BM_PageSortChangeBaseline(benchmark::State &state)
{
    const int count = photoCount();
    struct Key {
        qint32 day;
        quint32 name;
        quint32 index;
    };
    std::vector<Key> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys[size_t(i)] = {qint32(1990 + i % 30), quint32((i * 7919) % count), quint32(i)};
    std::vector<double> times;
    for (auto _ : state) {
        for (int sort = 0; sort < 6; ++sort) {
            std::vector<Key> copy = keys;
            const double cpu = bench::threadCpuSeconds();
            std::stable_sort(copy.begin(), copy.end(), [sort](const Key &a, const Key &b) {
                if (sort < 2 && a.day != b.day)
                    return sort == 0 ? a.day > b.day : a.day < b.day;
                return sort % 2 ? a.name > b.name : a.name < b.name;
            });
            benchmark::DoNotOptimize(copy.data());
            times.push_back(bench::threadCpuSeconds() - cpu);
        }
        state.SetIterationTime(figuresOf(times).mean);
    }
    g_baselineSort = figuresOf(times).mean;
}

void BM_PageSortChange(benchmark::State &state)
{
    bench::printBaseline("BM_PageSortChange", "a plain stable sort of the same photos' prepared keys");
    Page &p = page();
    if (!p.sort || !p.grid || !p.sort->menu()) {
        state.SkipWithError("the page did not load, or has no sort button or grid");
        return;
    }
    PhotosScreenState &s = p.page->state();
    p.search->clear();
    s.rebuild();
    drain();
    bench::runFor(kQueryPauseMs, 5);
    std::vector<Sample> changes;
    std::vector<std::vector<Sample>> perSort(size_t(photo_filtering::sortEntries().size()));
    const auto actionFor = [&p](const photo_filtering::MenuEntry &entry) -> QAction * {
        for (QAction *action : p.sort->menu()->actions()) {
            if (action->text() == entry.menuText)
                return action;
        }
        return nullptr;
    };
    for (auto _ : state) {
        changes.clear();
        for (std::vector<Sample> &samples : perSort)
            samples.clear();
        for (int round = 0; round < 3; ++round) {
            for (qsizetype e = 0; e < photo_filtering::sortEntries().size(); ++e) {
                QAction *chosen = actionFor(photo_filtering::sortEntries()[e]);
                if (!chosen) {
                    state.SkipWithError("the sort menu has no entry for a sort");
                    return;
                }
                changes.push_back(measure([&] { chosen->trigger(); }, p.painted));
                perSort[size_t(e)].push_back(changes.back());
                bench::runFor(kKeyGapMs, 5);
            }
        }
        state.SetIterationTime(meanCpu(changes));
    }
    // Unmeasured: each sort chosen again, the grid's order against a fresh sort.
    bool same = true;
    for (const photo_filtering::MenuEntry &entry : photo_filtering::sortEntries()) {
        if (QAction *chosen = actionFor(entry))
            chosen->trigger();
        drain();
        const QStringList shown = shownPaths(*p.grid);
        if (s.view.photoSort != entry.key || shown.size() != photoCount() || shown != freshPaths(s))
            same = false;
        s.rebuild();
        drain();
    }
    if (!same)
        state.SkipWithError("the grid showed another order than a fresh sort of the same photos");
    state.counters["p95_cpu_ms"] = p95Cpu(changes) * 1000;
    printFigures("BM_PageSortChange", "a sort chosen from the page's sort menu, repaint included", changes);
    // Each sort on its own: the one that costs most is the one to look at.
    for (qsizetype e = 0; e < photo_filtering::sortEntries().size(); ++e) {
        const photo_filtering::MenuEntry &entry = photo_filtering::sortEntries()[e];
        const QByteArray what = (QStringLiteral("changed to ") + entry.menuText).toUtf8();
        printFigures("BM_PageSortChange", what.constData(), perSort[size_t(e)]);
    }
    bench::printRatio("BM_PageSortChange", g_baselineSort > 0 ? meanCpu(changes) / g_baselineSort : 0, 0,
                      "mean processor time over the plain sort's");
    bench::printTime("BM_PageSortChange (95th percentile, processor time)", p95Cpu(changes), 0.05);
    double worst = 0;
    for (const Sample &sample : changes)
        worst = std::max(worst, sample.cpu);
    bench::printTime("BM_PageSortChange (every change, worst, processor time)", worst, 0.016);
}

} // namespace

BENCHMARK(BM_PageSearchKeystrokeBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageSortChangeBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PageSortChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString root = catalogRoot();
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(root + QStringLiteral("/databases")));
    QFile made(root + QStringLiteral("/catalog_made"));
    if (!made.exists()) {
        bench::makeFamilyPhotoCatalog(photoCount(), kPeople, kFaces);
        made.open(QIODevice::WriteOnly);
    }
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; nothing to tear down
}
