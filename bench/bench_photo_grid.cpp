// The photos workspace grid over a catalog of 100,000 photos, each a real small JPEG on
// disk. Three measurements:
//  - first screenful: from giving the grid its photos to every visible tile's thumbnail
//    decoded (target: under 300 ms); the baseline decodes the same files one after the
//    other at full size and scales them, with no grid, no threads and no cache;
//  - scroll step: the UI thread's time to scroll one step and paint the viewport, over
//    a scroll from the top to the bottom in 1,500 steps (target: each step under 16 ms; "max_ms" is the
//    slowest; "cpu_max_ms" and "cpu_mean_ms" are the UI thread's own processor time per step,
//    which tells work from waiting for a processor on a busy machine); the baseline paints the same number of plain rectangles with the same
//    elided names, without our tiles;
//  - the thumbnail cache's bytes stay within its bound over the whole scroll
//    ("cache_within_bound" is 1 when they did).
// "ratio" is ours over the baseline's time; both must have handled the same tiles.

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_grid_view.h"
#include "screens/photos/photo_thumbnail_cache.h"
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

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kPhotos = 100000;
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
    PhotoGridView view{state, gallery, cache, PhotoGridView::Columns::Five};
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
        const auto start = std::chrono::steady_clock::now();
        int decoded = 0;
        for (int i = 0; i < tiles; ++i) {
            QImageReader reader(library()[i].filePath);
            reader.setAutoTransform(true);
            const QImage image = reader.read().scaledToWidth(PhotoThumbnailCache::kDecodeWidth,
                                                             Qt::SmoothTransformation);
            decoded += image.isNull() ? 0 : 1;
        }
        g_firstScreenBaseline = seconds(start);
        state.SetIterationTime(g_firstScreenBaseline);
        g_firstScreenTiles = decoded;
    }
    state.counters["tiles"] = g_firstScreenTiles;
}

void BM_FirstScreenful(benchmark::State &state)
{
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
    if (tiles != g_firstScreenTiles)
        state.SkipWithError("the grid and the baseline decoded different numbers of tiles");
    state.counters["tiles"] = tiles;
    state.counters["ratio"] = g_firstScreenBaseline > 0 ? ours / g_firstScreenBaseline : 0;
}

// The scroll from top to bottom in 1,500 even steps (each several rows of tiles).
constexpr int kScrollSteps = 1500;
int scrollStride(int maximum)
{
    return std::max(1, maximum / kScrollSteps);
}

double g_scrollBaselineMax = 0;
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
        double worst = 0;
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
            worst = std::max(worst, seconds(start));
        }
        g_scrollBaselineMax = worst;
        g_scrollSteps = steps;
        state.SetIterationTime(worst);
    }
    state.counters["steps"] = g_scrollSteps;
}

void BM_ScrollStep(benchmark::State &state)
{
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
        for (int y = 0; y <= maximum; y += step, ++steps) {
            const double cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            grid.view.verticalScrollBar()->setValue(y);
            grid.paint();
            const double took = seconds(start);
            const double cpu = threadSeconds() - cpuStart;
            worst = std::max(worst, took);
            total += took;
            worstCpu = std::max(worstCpu, cpu);
            totalCpu += cpu;
            // The decodes that finished meanwhile land between frames, as in the app.
            QApplication::processEvents();
            withinBound = withinBound && grid.cache.costBytes() <= grid.cache.maxBytes();
        }
        grid.cache.cancelPending();
        state.SetIterationTime(worst);
    }
    if (steps != g_scrollSteps)
        state.SkipWithError("the grid and the baseline scrolled different numbers of steps");
    state.counters["steps"] = steps;
    state.counters["max_ms"] = worst * 1000;
    state.counters["mean_ms"] = steps ? total * 1000 / steps : 0;
    state.counters["cpu_max_ms"] = worstCpu * 1000;
    state.counters["cpu_mean_ms"] = steps ? totalCpu * 1000 / steps : 0;
    state.counters["cache_within_bound"] = withinBound ? 1 : 0;
    state.counters["ratio"] = g_scrollBaselineMax > 0 ? worst / g_scrollBaselineMax : 0;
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
