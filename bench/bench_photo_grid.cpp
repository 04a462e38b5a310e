// The photos workspace grid over a catalog of 100,000 photos, each a real small JPEG on
// disk. Three measurements:
//  - first screenful: from giving the grid its photos to every visible tile's thumbnail
//    decoded (target: under 300 ms); the baseline decodes the same visible files on a
//    thread pool of the same size as the thumbnail cache's, each read straight at the tile
//    width, with no grid and no cache;
//  - scroll step: the UI thread's time to scroll one step and paint the viewport, over
//    a scroll from the top to the bottom in 1,500 steps (target: each step under 16 ms; "max_ms" is the
//    slowest; "cpu_max_ms" and "cpu_mean_ms" are the UI thread's own processor time per step,
//    which tells work from waiting for a processor on a busy machine); the baseline paints
//    the same number of plain rectangles with the same elided names at the same steps,
//    without our tiles; both sides report the mean, the 95th percentile and the worst
//    step, and "ratio", "p95_ratio" and "max_ratio" compare each with its like;
//  - the thumbnail cache's bytes stay within its bound over the whole scroll
//    ("cache_within_bound" is 1 when they did).
// Both must have handled the same tiles (the same files decoded, the same steps).

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "screens/common/photo_thumbnail_cache.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photos_screen_state.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <vector>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

const int kPhotos = bench::sizeFromEnvironment("KV_BENCH_GRID_PHOTOS", 100000);
constexpr qint64 kCacheBytes = 48ll * 1024 * 1024;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The calling thread's processor time (zero where the platform has no such clock).
double threadSeconds()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
#else
    return 0;
#endif
}

QList<CofraPhoto> &library()
{
    static QList<CofraPhoto> photos;
    return photos;
}

// 100,000 small JPEGs in 100 folders (a handful of distinct pictures, written as files).
void makeLibrary()
{
    QList<QByteArray> encoded;
    for (int i = 0; i < 8; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 40, 120, 180));
        QPainter painter(&image);
        painter.fillRect(0, 320, 640, 160, QColor::fromHsv(i * 40, 160, 90));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 80);
        encoded.append(bytes);
    }
    const QString root = workDir().filePath(QStringLiteral("Pictures"));
    library().reserve(kPhotos);
    for (int i = 0; i < kPhotos; ++i) {
        const QString folder = QStringLiteral("F%1").arg(i / 1000);
        if (i % 1000 == 0)
            QDir().mkpath(root + QLatin1Char('/') + folder);
        CofraPhoto photo;
        photo.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        photo.relativeFolder = folder;
        photo.filePath = root + QLatin1Char('/') + folder + QLatin1Char('/') + photo.fileName;
        photo.extension = QStringLiteral(".jpg");
        QFile file(photo.filePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(encoded[i % encoded.size()]);
        library().append(photo);
    }
}

struct Grid {
    PhotosScreenState state;
    PhotoGallery gallery{state};
    PhotoThumbnailCache cache{kCacheBytes};
    PhotoGridView view{state, gallery, cache, PhotoGridView::Columns::ByWidth};
    Grid()
    {
        state.library.indexedPhotos = library();
        view.resize(1280, 900);
        view.show();
        QApplication::processEvents();
    }
    // Paints the viewport now, as a frame would.
    void paint() { view.viewport()->repaint(); }
    bool visibleReady()
    {
        const int first = view.indexAt(QPoint(1, 1));
        for (int i = std::max(0, first);
             i < std::min<int>(int(library().size()), std::max(0, first) + view.lastPaintedTiles()); ++i) {
            if (cache.state(library()[i].filePath) != PhotoThumbnailCache::State::Ready)
                return false;
        }
        return true;
    }
};

double g_firstScreenBaseline = 0;
int g_firstScreenTiles = 0;

void BM_FirstScreenfulBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        Grid probe; // only to learn how many tiles a screen holds
        probe.view.setPhotos(library());
        probe.paint();
        const int tiles = probe.view.lastPaintedTiles();
        QThreadPool pool;
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2)); // as the cache's
        const auto start = std::chrono::steady_clock::now();
        std::atomic<int> decodedCount = 0;
        for (int i = 0; i < tiles; ++i) {
            pool.start([&decodedCount, path = library()[i].filePath] {
                QImageReader reader(path);
                reader.setAutoTransform(true);
                const QSize size = reader.size();
                if (size.width() > PhotoThumbnailCache::kDecodeWidth)
                    reader.setScaledSize(QSize(PhotoThumbnailCache::kDecodeWidth,
                                               size.height() * PhotoThumbnailCache::kDecodeWidth / size.width()));
                decodedCount += reader.read().isNull() ? 0 : 1;
            });
        }
        pool.waitForDone();
        const int decoded = decodedCount;
        g_firstScreenBaseline = seconds(start);
        state.SetIterationTime(g_firstScreenBaseline);
        g_firstScreenTiles = decoded;
    }
    state.counters["tiles"] = g_firstScreenTiles;
}

void BM_FirstScreenful(benchmark::State &state)
{
    bench::printBaseline("BM_FirstScreenful", "the same visible files decoded at the tile width on a pool of as many "
                                              "threads as the cache's");
    double ours = 0;
    int tiles = 0;
    for (auto _ : state) {
        Grid grid;
        const auto start = std::chrono::steady_clock::now();
        grid.view.setPhotos(library());
        grid.paint();
        while (!grid.visibleReady())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        grid.paint();
        ours = seconds(start);
        state.SetIterationTime(ours);
        tiles = grid.view.lastPaintedTiles();
        grid.cache.cancelPending();
    }
    if (tiles != g_firstScreenTiles) {
        state.SkipWithError("the grid and the baseline decoded different numbers of tiles");
        return;
    }
    state.counters["tiles"] = tiles;
    state.counters["ratio"] = g_firstScreenBaseline > 0 ? ours / g_firstScreenBaseline : 0;
    if (g_firstScreenBaseline > 0)
        bench::printRatio("BM_FirstScreenful", ours / g_firstScreenBaseline, 0, "both decoded the same tiles");
    bench::printTime("BM_FirstScreenful", ours, 0.3);
}

// The scroll from top to bottom in 1,500 even steps (each several rows of tiles).
constexpr int kScrollSteps = 1500;
int scrollStride(int maximum)
{
    return std::max(1, maximum / kScrollSteps);
}

// Mean, 95th percentile and worst of a run of step times.
struct StepFigures {
    double mean = 0, p95 = 0, worst = 0;
};

StepFigures figures(std::vector<double> times)
{
    StepFigures f;
    if (times.empty())
        return f;
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times)
        total += t;
    f.mean = total / double(times.size());
    f.p95 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))];
    f.worst = times.back();
    return f;
}

StepFigures g_scrollBaseline;
int g_scrollSteps = 0;

void BM_ScrollStepBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        Grid probe;
        probe.view.setPhotos(library());
        probe.paint();
        const int tiles = probe.view.lastPaintedTiles();
        const QSize cell = probe.view.cellSize();
        QImage frame(probe.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        const int maximum = probe.view.verticalScrollBar()->maximum();
        const int step = scrollStride(maximum);
        std::vector<double> times;
        int steps = 0;
        for (int y = 0; y <= maximum; y += step, ++steps) {
            const auto start = std::chrono::steady_clock::now();
            QPainter painter(&frame);
            const int first = y / (cell.height() + 12) * 5;
            for (int i = 0; i < tiles && first + i < library().size(); ++i) {
                const QRect rect((i % 5) * (cell.width() + 12), (i / 5) * (cell.height() + 12), cell.width(),
                                 cell.height());
                painter.fillRect(rect, Qt::darkBlue);
                painter.drawText(rect.adjusted(8, cell.height() - 60, -8, 0),
                                 painter.fontMetrics().elidedText(library()[first + i].fileName, Qt::ElideRight,
                                                                  rect.width() - 16));
            }
            painter.end();
            times.push_back(seconds(start));
        }
        g_scrollBaseline = figures(times);
        g_scrollSteps = steps;
        state.SetIterationTime(g_scrollBaseline.worst);
    }
    state.counters["steps"] = g_scrollSteps;
    state.counters["mean_ms"] = g_scrollBaseline.mean * 1000;
    state.counters["p95_ms"] = g_scrollBaseline.p95 * 1000;
    state.counters["max_ms"] = g_scrollBaseline.worst * 1000;
}

void BM_ScrollStep(benchmark::State &state)
{
    bench::printBaseline("BM_ScrollStep", "the same number of plain rectangles with the same elided names painted at "
                                          "the same steps");
    std::vector<double> times;
    double worst = 0, total = 0, worstCpu = 0, totalCpu = 0;
    int steps = 0;
    bool withinBound = true;
    for (auto _ : state) {
        Grid grid;
        grid.view.setPhotos(library());
        grid.paint();
        const int maximum = grid.view.verticalScrollBar()->maximum();
        const int step = scrollStride(maximum);
        worst = total = worstCpu = totalCpu = 0;
        steps = 0;
        times.clear();
        for (int y = 0; y <= maximum; y += step, ++steps) {
            const double cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            grid.view.verticalScrollBar()->setValue(y);
            grid.paint();
            const double took = seconds(start);
            const double cpu = threadSeconds() - cpuStart;
            worst = std::max(worst, took);
            total += took;
            times.push_back(took);
            worstCpu = std::max(worstCpu, cpu);
            totalCpu += cpu;
            // The decodes that finished meanwhile land between frames, as in the app.
            QApplication::processEvents();
            withinBound = withinBound && grid.cache.costBytes() <= grid.cache.maxBytes();
        }
        grid.cache.cancelPending();
        state.SetIterationTime(worst);
    }
    if (steps != g_scrollSteps) {
        state.SkipWithError("the grid and the baseline scrolled different numbers of steps");
        return;
    }
    const StepFigures ours = figures(times);
    state.counters["steps"] = steps;
    state.counters["max_ms"] = worst * 1000;
    state.counters["p95_ms"] = ours.p95 * 1000;
    state.counters["mean_ms"] = steps ? total * 1000 / steps : 0;
    state.counters["cpu_max_ms"] = worstCpu * 1000;
    state.counters["cpu_mean_ms"] = steps ? totalCpu * 1000 / steps : 0;
    state.counters["cache_within_bound"] = withinBound ? 1 : 0;
    if (g_scrollBaseline.mean > 0 && g_scrollBaseline.p95 > 0 && g_scrollBaseline.worst > 0) {
        state.counters["ratio"] = ours.mean / g_scrollBaseline.mean;
        state.counters["p95_ratio"] = ours.p95 / g_scrollBaseline.p95;
        state.counters["max_ratio"] = ours.worst / g_scrollBaseline.worst;
        std::printf("BM_ScrollStep: mean %.2f / %.2f ms, p95 %.2f / %.2f ms, worst %.2f / %.2f ms (ours / baseline)\n",
                    ours.mean * 1000, g_scrollBaseline.mean * 1000, ours.p95 * 1000, g_scrollBaseline.p95 * 1000,
                    ours.worst * 1000, g_scrollBaseline.worst * 1000);
        bench::printRatio("BM_ScrollStep", ours.mean / g_scrollBaseline.mean, 0,
                          "mean against mean; both scrolled the same steps");
    }
    bench::printTime("BM_ScrollStep p95", ours.p95, 0.016);
    bench::printTime("BM_ScrollStep worst", ours.worst, 0.016);
}

} // namespace

BENCHMARK(BM_FirstScreenfulBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FirstScreenful)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollStepBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    makeLibrary();
    std::freopen("/dev/null", "w", stderr); // the page's debug lines
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
