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

#include <chrono>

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

    double worst = 0, total = 0, baselineWorst = 0;
    int frames = 0;
    const int step = 96;
    for (auto _ : state) {
        for (int value = 0; value <= bar->maximum(); value += step) {
            bar->setValue(value);
            const auto start = std::chrono::steady_clock::now();
            grid->viewport()->repaint();
            const double s = since(start);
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
    bench::printTime("BM_ChooserGridScroll (worst frame)", worst, 0.016);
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
