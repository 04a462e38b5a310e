// The speckled paper textures (aged paper, watercolor, leather, marble) painted over a
// designed page of 1460 x 900, as a page repaints while it is shown or edited. The
// baseline paints the speckles anew at every paint, seeding the generator each time; ours
// draws the picture kept for that texture and size. Both must give the page of a reference
// paint at 16 bits a channel: ours within 1 of it, the baseline within its own rounding drift
// (hundreds of faint spots blended one by one at 8 bits a channel), which is printed.
#include "bench_report.h"

#include "page_designs/page_decoration_painters.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace page_designs;

namespace {

const QSize kPage(1460, 900);
const QStringList kTextures = {QStringLiteral("aged_paper"), QStringLiteral("watercolor"), QStringLiteral("leather"),
                               QStringLiteral("marble")};

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QImage blankPage()
{
    QImage page(kPage, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor::fromRgba(0xFFE8D5AE));
    return page;
}

// Mean time of one paint of each texture, over `rounds` paints of the page.
template <typename Paint>
double meanPaint(const QString &texture, int rounds, Paint paint, QImage *last)
{
    QImage page = blankPage();
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        page.fill(QColor::fromRgba(0xFFE8D5AE));
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&page);
            paint(painter, texture);
        }
        total += seconds(start);
    }
    *last = page;
    return total / rounds;
}

int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return largest;
}

// The shapes painted directly at 16 bits a channel over the same paper, then stored at 8.
QImage referencePage(const QString &texture)
{
    QImage page(kPage, QImage::Format_RGBA64_Premultiplied);
    page.fill(QColor::fromRgba(0xFFE8D5AE));
    {
        QPainter painter(&page);
        paintShapes(painter, paperTextureShapes(texture, QSizeF(kPage)));
    }
    return page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QList<double> g_baseline;
QList<int> g_baselineDrift;
const int kRounds = bench::sizeFromEnvironment("KV_BENCH_TEXTURE_ROUNDS", 40);

void BM_SpeckledTexturesBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        g_baseline.clear();
        g_baselineDrift.clear();
        double total = 0;
        for (const QString &texture : kTextures) {
            QImage page;
            const double mean = meanPaint(
                texture, kRounds,
                [](QPainter &painter, const QString &name) {
                    paintShapes(painter, paperTextureShapes(name, QSizeF(kPage)));
                },
                &page);
            g_baseline << mean;
            g_baselineDrift << largestChannelDifference(page, referencePage(texture));
            total += mean;
        }
        state.SetIterationTime(total);
    }
}

void BM_SpeckledTextures(benchmark::State &state)
{
    bench::printBaseline("BM_SpeckledTextures", "the speckles painted anew at every paint from a generator seeded "
                                                "with 24 (no kept picture)");
    QList<double> ours;
    QList<double> first;
    bool same = true;
    QList<int> drift;
    for (auto _ : state) {
        ours.clear();
        first.clear();
        double total = 0;
        for (int i = 0; i < kTextures.size(); ++i) {
            const QString &texture = kTextures[i];
            clearPaperTextureCache();
            QImage firstPage = blankPage();
            const auto start = std::chrono::steady_clock::now();
            {
                QPainter painter(&firstPage);
                paintPaperTexture(painter, texture, QSizeF(kPage));
            }
            first << seconds(start);
            QImage page;
            const double mean = meanPaint(
                texture, kRounds,
                [](QPainter &painter, const QString &name) { paintPaperTexture(painter, name, QSizeF(kPage)); }, &page);
            ours << mean;
            total += mean;
            drift << largestChannelDifference(page, referencePage(texture));
            if (drift.last() > 1 || largestChannelDifference(firstPage, page) > 0)
                same = false;
        }
        state.SetIterationTime(total);
    }
    if (!same || g_baseline.size() != kTextures.size()) {
        state.SkipWithError("the kept picture did not give the reference page");
        return;
    }
    double worst = 0;
    for (int i = 0; i < kTextures.size(); ++i) {
        std::printf("BM_SpeckledTextures %s: repaint %.3f ms, first paint %.3f ms, baseline %.3f ms; largest "
                    "difference from the reference: ours %d, baseline %d\n",
                    qPrintable(kTextures[i]), ours[i] * 1000, first[i] * 1000, g_baseline[i] * 1000, drift[i],
                    g_baselineDrift[i]);
        worst = std::max(worst, ours[i]);
        bench::printRatio("BM_SpeckledTextures " + kTextures[i].toStdString(), ours[i] / g_baseline[i], 0,
                          "both painted the reference page's spots");
    }
    std::fflush(stdout);
    bench::printTime("BM_SpeckledTextures slowest texture repaint at 1460x900", worst, 0.004);
}

} // namespace

BENCHMARK(BM_SpeckledTexturesBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpeckledTextures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
