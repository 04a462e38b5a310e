// The material chooser's grid: scrolling over 5,000 connected photos once their thumbnails
// are in the cache (each scroll step's repaint, against painting the same tiles as plain
// fills); opening the real dialog over 2,000 photos whose thumbnails are not decoded yet;
// and wheel scrolling while those thumbnails arrive from their worker, with the memory the
// chooser's thumbnails hold meanwhile. Times are the UI thread's processor time.

#include "bench_report.h"

#include "bench_event_loop.h"
#include "screens/books/book_material_chooser.h"
#include "screens/common/photo_thumbnail_cache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

constexpr int kPhotos = 5000;
constexpr int kColdPhotos = 2000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QStringList &photoPaths()
{
    static QStringList paths;
    return paths;
}

// Camera-sized files: their decode is real work for the thumbnail worker.
QStringList &coldPhotoPaths()
{
    static QStringList paths;
    return paths;
}

void writePhotos()
{
    for (int i = 0; i < kPhotos; ++i) {
        QImage image(96, 72, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 140, 200));
        const QString path = workDir().filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        image.save(path, "JPEG", 80);
        photoPaths().append(path);
    }
    const QString coldDir = workDir().filePath(QStringLiteral("cold"));
    QDir().mkpath(coldDir);
    QImage source(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    const QString first = coldDir + QStringLiteral("/COLD_00000.jpg");
    source.save(first, "JPEG", 85);
    for (int i = 0; i < kColdPhotos; ++i) {
        const QString path = coldDir + QStringLiteral("/COLD_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        if (i > 0)
            QFile::copy(first, path);
        coldPhotoPaths().append(path);
    }
}

// The grid's and the selected list's thumbnails as the chooser holds them.
qint64 thumbnailBytes(const QWidget &root)
{
    qint64 bytes = 0;
    for (const PhotoThumbnailCache *cache : root.findChildren<PhotoThumbnailCache *>())
        bytes += cache->costBytes();
    return bytes;
}

BookMaterialInputs coldInputs()
{
    BookMaterialInputs inputs;
    inputs.connectedPhotoPaths = coldPhotoPaths();
    // A book that already holds a good part of the family's photos.
    for (int i = 0; i < kColdPhotos; i += 4) {
        inputs.selectedPhotos.insert(coldPhotoPaths().at(i));
        inputs.visibleSelectedPhotos.append(coldPhotoPaths().at(i));
    }
    return inputs;
}

void wheelNotch(QWidget *viewport)
{
    const QPoint at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

// The processor time this thread has used: a frame's own work, without the time a busy
// machine's scheduler gives to other programs meanwhile.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ChooserGridScroll(benchmark::State &state)
{
    bench::printBaseline("BM_ChooserGridScroll", "painting the same visible thumbnails as plain images");
    BookMaterialInputs inputs;
    inputs.connectedPhotoPaths = photoPaths();
    BookGatherMaterialPanel panel({});
    panel.resize(1056, 900);
    panel.setInputs(inputs);
    panel.show();
    QListView *grid = panel.grid();
    QScrollBar *bar = grid->verticalScrollBar();

    // Page the grid to its end and let every thumbnail arrive.
    for (int round = 0; round < 400 && grid->model()->rowCount() < kPhotos; ++round) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    for (int value = 0; value <= bar->maximum(); value += grid->viewport()->height()) {
        bar->setValue(value);
        grid->viewport()->repaint();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (grid->model()->rowCount() < kPhotos) {
        state.SkipWithError("the grid did not page to all photos");
        return;
    }

    double worst = 0, total = 0, baselineWorst = 0, worstWork = 0;
    std::vector<double> frameTimes;
    int frames = 0;
    const int step = 96;
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += step) {
            bar->setValue(value);
            const double workStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            grid->viewport()->repaint();
            const double s = since(start);
            worstWork = std::max(worstWork, threadSeconds() - workStart);
            frameTimes.push_back(s);
            worst = std::max(worst, s);
            total += s;
            ++frames;

            // The same visible tiles as plain images.
            QImage canvas(grid->viewport()->size(), QImage::Format_RGB32);
            const auto plainStart = std::chrono::steady_clock::now();
            QPainter painter(&canvas);
            const QModelIndex first = grid->indexAt(QPoint(10, 10));
            for (int row = std::max(0, first.row()); row < std::min(kPhotos, first.row() + 18); ++row) {
                const QRect rect = grid->visualRect(grid->model()->index(row, 0));
                painter.fillRect(rect, Qt::darkBlue);
            }
            painter.end();
            baselineWorst = std::max(baselineWorst, since(plainStart));
        }
        state.SetIterationTime(total / std::max(1, frames));
    }
    state.counters["frames"] = frames;
    state.counters["worst_ms"] = worst * 1000;
    std::sort(frameTimes.begin(), frameTimes.end());
    const double p99 = frameTimes.empty() ? 0
                                          : frameTimes[std::min(frameTimes.size() - 1, frameTimes.size() * 99 / 100)];
    // The target is on the frame's own work; the wall-clock worst is printed beside it, since
    // on a machine running other work it also counts the time the scheduler gave to them.
    bench::printTime("BM_ChooserGridScroll (worst frame, processor time)", worstWork, 0.016);
    bench::printTime("BM_ChooserGridScroll (worst frame, wall clock)", worst, 0.016);
    bench::printTime("BM_ChooserGridScroll (99th percentile frame, wall clock)", p99, 0.016);
    bench::printTime("BM_ChooserGridScroll (mean frame)", total / std::max(1, frames), 0.016);
    if (baselineWorst > 0)
        bench::printRatio("BM_ChooserGridScroll", worst / baselineWorst, 0, "worst frame against the plain fill");
}

// From the click to a drawn dialog over 2,000 photos with cold thumbnails, then the first
// seconds while the thumbnails arrive.
void BM_ChooserOpenCold(benchmark::State &state)
{
    bench::printBaseline("BM_ChooserOpenCold", "UI-thread processor time from construction to the first drawn frame");
    for (auto _ : state) {
        const double start = bench::threadCpuSeconds();
        BookMaterialChooserDialog dialog({});
        dialog.panel()->setInputs(coldInputs());
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab();
        const double opened = bench::threadCpuSeconds() - start;
        bench::runFor(3000, 20);
        const double firstSeconds = bench::threadCpuSeconds() - start;
        state.SetIterationTime(opened);
        state.counters["open_ms"] = opened * 1000;
        state.counters["first_3s_ui_ms"] = firstSeconds * 1000;
        state.counters["thumbnail_MB"] = double(thumbnailBytes(dialog)) / (1 << 20);
        bench::printTime("BM_ChooserOpenCold (open, UI processor time)", opened, 0.3);
        std::printf(
            "BM_ChooserOpenCold: %.0f ms of UI processor time in the first 3 s, thumbnails %.1f MB, load %.2f\n",
            firstSeconds * 1000, double(thumbnailBytes(dialog)) / (1 << 20), bench::loadAverage());
    }
}

// Wheel notches over the cold grid while its thumbnails come in: each notch's event and
// the frame it draws, on the UI thread's clock.
void BM_ChooserScrollWhileLoading(benchmark::State &state)
{
    bench::printBaseline("BM_ChooserScrollWhileLoading", "one wheel notch and its frame, UI processor time");
    for (auto _ : state) {
        BookMaterialChooserDialog dialog({});
        dialog.panel()->setInputs(coldInputs());
        dialog.show();
        QCoreApplication::processEvents();
        QListView *grid = dialog.panel()->grid();
        std::vector<double> notches;
        qint64 peakBytes = 0;
        const bench::Deadline deadline(bench::timeLimitSeconds(60));
        for (int notch = 0; notch < 600 && !deadline.passed(); ++notch) {
            const double start = bench::threadCpuSeconds();
            wheelNotch(grid->viewport());
            grid->viewport()->repaint();
            // What arrived meanwhile is handled within the notch it lands in.
            QCoreApplication::processEvents();
            notches.push_back(bench::threadCpuSeconds() - start);
            peakBytes = std::max(peakBytes, thumbnailBytes(dialog));
            bench::runFor(16, 8);
        }
        const bench::Spread figures = bench::spread(notches);
        state.SetIterationTime(figures.mean);
        state.counters["notches"] = double(notches.size());
        state.counters["shown"] = grid->model()->rowCount();
        state.counters["worst_ms"] = figures.worst * 1000;
        state.counters["p95_ms"] = figures.p95 * 1000;
        state.counters["peak_thumbnail_MB"] = double(peakBytes) / (1 << 20);
        bench::printTime("BM_ChooserScrollWhileLoading (95th percentile notch)", figures.p95, 0.016);
        bench::printTime("BM_ChooserScrollWhileLoading (worst notch)", figures.worst, 0.016);
        std::printf("BM_ChooserScrollWhileLoading: %d notches, %d tiles paged in, peak thumbnails %.1f MB, load %.2f\n",
                    int(notches.size()), grid->model()->rowCount(), double(peakBytes) / (1 << 20),
                    bench::loadAverage());
    }
}

} // namespace

BENCHMARK(BM_ChooserOpenCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChooserScrollWhileLoading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChooserGridScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    writePhotos();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
