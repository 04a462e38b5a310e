// One designed page of 12 objects (4 photos of 12 megapixels, 8 texts, four frame styles)
// over a decorative artwork, drawn at 1460 x 900 as the book reader and the designer's
// canvas repaint it. Ours draws the photos from the cache of scaled copies; the baseline
// decodes each photo at the size it is drawn at every paint (the program's guarded decode,
// no cache). Both pages must agree within a small rounding difference, which is printed.
#include "bench_report.h"

#include "page_designs/design_photo_cache.h"
#include "page_designs/designed_page_renderer.h"
#include "vision/image_decoding.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace page_designs;

namespace {

const QSize kPage(1460, 900);
const int kRounds = bench::sizeFromEnvironment("KV_BENCH_DESIGNED_PAGE_ROUNDS", 60);

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QTemporaryDir &photoFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Four 12-megapixel photos (4000 x 3000), written once.
QStringList photos()
{
    static QStringList paths;
    if (!paths.isEmpty())
        return paths;
    for (int i = 0; i < 4; ++i) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, QColor::fromHsv(i * 80, 140, 220));
        gradient.setColorAt(1, QColor::fromHsv((i * 80 + 150) % 360, 170, 80));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(QPen(Qt::white, 40));
        painter.drawEllipse(QPoint(2000, 1500), 1100, 800);
        painter.end();
        const QString path = photoFolder().filePath(QStringLiteral("photo%1.jpg").arg(i));
        image.save(path, "JPG", 90);
        paths << path;
    }
    return paths;
}

OrderedJson design()
{
    const QStringList paths = photos();
    OrderedJson page = OrderedJson::object();
    page["paper"] = "ivory";
    page["artwork"] = "assets/veyra_book/backgrounds/gallery.png";
    page["artworkSoften"] = 0.2;
    page["items"] = OrderedJson::array();
    const char *borders[] = {"gold", "shadow", "polaroid", "rounded"};
    for (int i = 0; i < 4; ++i) {
        OrderedJson photo = OrderedJson::object();
        photo["type"] = "photo";
        photo["path"] = paths[i].toStdString();
        photo["x"] = 0.06 + 0.23 * i;
        photo["y"] = 0.3;
        photo["w"] = 0.2;
        photo["h"] = 0.4;
        photo["border"] = borders[i];
        photo["rotation"] = i == 2 ? -4 : 0;
        photo["cropZoom"] = 1 + 0.3 * i;
        photo["cropX"] = 0.1;
        page["items"].push_back(photo);
    }
    const char *fonts[] = {"classic", "calligraphy", "typewriter", "modern"};
    for (int i = 0; i < 8; ++i) {
        OrderedJson text = OrderedJson::object();
        text["type"] = "text";
        text["text"] = i == 0 ? "THROUGH THE YEARS" : "A caption under the photographs\nwith a second line";
        text["x"] = i == 0 ? 0.1 : 0.06 + 0.23 * ((i - 1) % 4);
        text["y"] = i == 0 ? 0.08 : (i < 5 ? 0.74 : 0.86);
        text["w"] = i == 0 ? 0.8 : 0.2;
        text["h"] = i == 0 ? 0.12 : 0.08;
        text["fontSize"] = i == 0 ? 30 : 12;
        text["font"] = fonts[i % 4];
        if (i == 7)
            text["role"] = "service_story_body";
        page["items"].push_back(text);
    }
    return page;
}

// The mean channel difference between two pages, and the share of pixels that differ by
// more than 24 in a channel (the photos are scaled from copies of other sizes, so thin lines
// in them fall on slightly other pixels).
std::pair<double, double> pageDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    qint64 far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            sum += d;
            far += d > 24;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return {sum / pixels, far / pixels};
}

// The mean time of one page, over kRounds paints after a first one.
double meanPage(const OrderedJson &page, const DesignedPageOptions &options, QImage *last, int rounds = kRounds)
{
    QImage image(kPage, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        paintDesignedPage(painter, QRectF(QPointF(0, 0), QSizeF(kPage)), page, options);
    }
    double total = 0;
    for (int i = 0; i < rounds; ++i) {
        image.fill(Qt::transparent);
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            paintDesignedPage(painter, QRectF(QPointF(0, 0), QSizeF(kPage)), page, options);
        }
        total += seconds(start);
    }
    *last = image;
    return total / rounds;
}

double g_baseline = 0;
QImage g_baselinePage;

void BM_DesignedPageBaseline(benchmark::State &state)
{
    const OrderedJson page = design();
    // Each photo decoded at the size it is drawn, at every paint.
    DesignedPageOptions options;
    options.photos = [](const QString &path, const QSize &wanted) {
        return vision::decodePhotoFile(path, wanted, nullptr, Qt::KeepAspectRatioByExpanding);
    };
    for (auto _ : state) {
        g_baseline = meanPage(page, options, &g_baselinePage, std::max(1, kRounds / 10));
        state.SetIterationTime(g_baseline);
    }
}

void BM_DesignedPage(benchmark::State &state)
{
    bench::printBaseline("BM_DesignedPage", "the same page with each photo decoded at its drawn size at every "
                                            "paint through the guarded decode (no cache of scaled copies)");
    const OrderedJson page = design();
    DesignPhotoCache cache;
    DesignedPageOptions options;
    options.photos = cache.provider();
    double ours = 0;
    QImage ourPage;
    for (auto _ : state) {
        ours = meanPage(page, options, &ourPage);
        state.SetIterationTime(ours);
    }
    if (g_baselinePage.isNull()) {
        state.SkipWithError("the baseline did not run");
        return;
    }
    const auto [mean, farShare] = pageDifference(ourPage, g_baselinePage);
    std::printf("BM_DesignedPage: ours %.2f ms, baseline %.2f ms a page; pages differ by %.3f a channel on average, "
                "%.3f %% of pixels by more than 24\n",
                ours * 1000, g_baseline * 1000, mean, farShare * 100);
    if (mean > 1.0 || farShare > 0.01) {
        state.SkipWithError("the pages differ");
        return;
    }
    bench::printRatio("BM_DesignedPage", ours / g_baseline, 0, "both drew the same page within the scaling difference");
    bench::printTime("BM_DesignedPage 12 objects (4 photos of 12 MP) at 1460x900", ours, 0.016);
}

} // namespace

BENCHMARK(BM_DesignedPageBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DesignedPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
