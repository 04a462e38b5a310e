// The photo decode guard (the header checks, the plan and the decode budget before any
// pixel is read) against a plain scaled decode of the same files with QImageReader, at the
// grid's thumbnail width and at the fingerprint's small size. Each file is decoded both
// ways in turn, so that a busy machine slows both alike; the ratio is the guard's cost.
//
// Target: the guarded decode within 1.02 of the plain one.

#include "bench_report.h"
#include "vision/image_decoding.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Files {
    QTemporaryDir dir;
    std::vector<QString> paths;
};

const Files &files()
{
    static Files *made = [] {
        auto *f = new Files;
        const int count = bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 120);
        for (int i = 0; i < count; ++i) {
            QImage image(1600, 1200, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
            QPainter p(&image);
            for (int k = 0; k < 40; ++k)
                p.fillRect((k * 131 + i * 17) % 1500, (k * 89 + i * 7) % 1100, 100, 100,
                           QColor::fromHsv((k * 53 + i) % 360, 200, 150));
            p.end();
            const QString path = f->dir.filePath(QStringLiteral("photo_%1.jpg").arg(i));
            image.save(path, "JPEG", 88);
            f->paths.push_back(path);
        }
        return f;
    }();
    return *made;
}

QImage plainDecode(const QString &path, int width)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, size.height() * width / size.width())));
    return reader.read();
}

QImage guardedDecode(const QString &path, int width)
{
    return vision::decodePhotoFile(path, vision::widthBound(width));
}

double seconds(const std::chrono::steady_clock::duration &d)
{
    return std::chrono::duration<double>(d).count();
}

void measure(benchmark::State &state, int width, const char *name)
{
    const Files &f = files();
    // Per file the fastest of several rounds: a busy machine's pauses land in one round,
    // not in every one, so the minimum is the decode's own time.
    std::vector<double> plainBest(f.paths.size(), 1e9);
    std::vector<double> guardedBest(f.paths.size(), 1e9);
    const bench::Deadline deadline(bench::timeLimitSeconds(120));
    for (auto _ : state) {
        double guardedTotal = 0;
        for (int round = 0; round < 5 && !deadline.passed(); ++round) {
            for (size_t i = 0; i < f.paths.size(); ++i) {
                auto start = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(plainDecode(f.paths[i], width));
                const auto middle = std::chrono::steady_clock::now();
                benchmark::DoNotOptimize(guardedDecode(f.paths[i], width));
                const auto end = std::chrono::steady_clock::now();
                plainBest[i] = std::min(plainBest[i], seconds(middle - start));
                guardedBest[i] = std::min(guardedBest[i], seconds(end - middle));
                guardedTotal += seconds(end - middle);
            }
        }
        state.SetIterationTime(guardedTotal);
    }
    double plain = 0;
    double guarded = 0;
    for (size_t i = 0; i < f.paths.size(); ++i) {
        plain += plainBest[i];
        guarded += guardedBest[i];
    }
    bench::printBaseline(name, "QImageReader with a scaled size, each file decoded both ways in turn, fastest of 5");
    bench::printRatio(name, plain > 0 ? guarded / plain : 0, 1.02,
                      std::to_string(f.paths.size()) + " JPEGs of 1600x1200 at width " + std::to_string(width));
}

void BM_GridThumbnailGuard(benchmark::State &state)
{
    measure(state, 240, "BM_GridThumbnailGuard");
}

void BM_FingerprintGuard(benchmark::State &state)
{
    measure(state, 64, "BM_FingerprintGuard");
}

} // namespace

BENCHMARK(BM_GridThumbnailGuard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FingerprintGuard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
