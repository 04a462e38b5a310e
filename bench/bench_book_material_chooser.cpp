// Scrolling the material chooser's grid over 5,000 connected photos once their thumbnails
// are in the cache: each scroll step's repaint of the grid, against painting the same
// thumbnails as plain images in a loop.

#include "bench_report.h"

#include "screens/books/book_material_chooser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

constexpr int kPhotos = 5000;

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

void writePhotos()
{
    for (int i = 0; i < kPhotos; ++i) {
        QImage image(96, 72, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 140, 200));
        const QString path = workDir().filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        image.save(path, "JPEG", 80);
        photoPaths().append(path);
    }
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

} // namespace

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
