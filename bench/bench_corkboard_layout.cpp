// Collage pages as the reader and the editor draw them.
//
// Layout: a corkboard of 8 photos of 12 megapixels (4000 by 3000, files of 4 MB) laid out
// with their header ratios cached (under 2 ms), beside the old way of learning each ratio:
// every file read whole, twice, in every layout pass. Both must give the same prints.
//
// Paint: a collage page of 1460 by 900 with 8 photos, in the balanced grid and on the
// corkboard, once the photos are decoded and their scaled copies made (under 16 ms). The
// baseline is a plain loop drawing the same 8 decoded photos into the same cells.

#include "bench_report.h"
#include "book_pages/collage_page_renderer.h"
#include "book_pages/image_header_ratio.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Both file sets, the grid cells and the tile check use this count. It also bounds the hues in
// makeFiles: the last photo reaches 7 * 40 + 20 = 300, and a tenth photo would pass the limit of
// 359.
constexpr int kPhotos = 8;
// Targets are in seconds, the unit since() returns: 2 ms for a layout, 16 ms for a paint.
constexpr double kLayoutTarget = 0.002;
constexpr double kPaintTarget = 0.016;
// Both layout benchmarks pass this board and the seed 1234. Their prints can only be compared
// while the two agree.
const QSizeF kBoard(1404, 700);
const QSize kPage(1460, 900);

// The folder is made on the first call and removed with its files when the static is destroyed at
// exit, so the paths stay valid for the whole run.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds one JPEG marker segment: 0xFF, the marker, a two-byte length with the high byte first,
// then filler. The length field limits contentBytes to 65533.
QByteArray segment(uchar marker, int contentBytes, char fill)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    // The length counts its own two bytes but not the marker. For 30000 bytes of content it is
    // 30002, or 0x7532, written as 75 32.
    const int length = contentBytes + 2;
    out.append(char(length >> 8));
    out.append(char(length & 0xFF));
    out.append(QByteArray(contentBytes, fill));
    return out;
}

// A 12-megapixel JPEG's layout: metadata, tables, the frame header, then 4 MB of scan data.
QByteArray twelveMegapixelFile(int variant)
{
    QByteArray bytes = QByteArray::fromHex("FFD8");
    bytes += segment(0xE1, 30000, '\x45');
    bytes += segment(0xDB, 130, '\x02');
    bytes += segment(0xC4, 400, '\x01');
    // Even variants lie flat and odd ones stand upright, so the layout gets two different shapes
    // to place.
    const int width = variant % 2 ? 3000 : 4000;
    const int height = variant % 2 ? 4000 : 3000;
    // The frame header's length, 0x0011, is 17 bytes: 2 for itself, 1 for the sample precision, 4
    // for the two sides and the 10 appended after them. Adding a byte here means changing that
    // length.
    bytes += QByteArray::fromHex("FFC00011") + QByteArray(1, '\x08');
    // JPEG stores the height before the width. 3000 goes out as 0B B8 and 4000 as 0F A0; swapping
    // the pairs would turn the picture's shape.
    bytes.append(char(height >> 8));
    bytes.append(char(height & 0xFF));
    bytes.append(char(width >> 8));
    bytes.append(char(width & 0xFF));
    bytes += QByteArray::fromHex("03012200021101031101");
    bytes += QByteArray(4 * 1024 * 1024, '\x3C');
    bytes += QByteArray::fromHex("FFD9");
    return bytes;
}

// makeFiles fills both lists before the benchmarks run. The layout benchmarks use g_headerFiles,
// whose contents are only filler behind a header; painting needs the real pictures in g_photos.
QStringList g_headerFiles;
QStringList g_photos;

void makeFiles()
{
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = workDir().filePath(QStringLiteral("large_%1.jpg").arg(i));
        QFile file(path);
        // A file that can't be opened or written ends the program here, before a benchmark could
        // measure a missing photo.
        if (!file.open(QIODevice::WriteOnly) || file.write(twelveMegapixelFile(i)) < 0)
            std::abort();
        g_headerFiles.append(path);
    }
    for (int i = 0; i < kPhotos; ++i) {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, QColor::fromHsv(i * 40, 160, 220));
        gradient.setColorAt(1, QColor::fromHsv(i * 40 + 20, 200, 90));
        painter.fillRect(image.rect(), gradient);
        // The painter has to let go of the image before it is saved.
        painter.end();
        const QString path = workDir().filePath(QStringLiteral("photo_%1.jpg").arg(i));
        image.save(path, "JPG", 85);
        g_photos.append(path);
    }
}

// The old way: each file read whole to see it is not empty, then read again and parsed.
double wholeFileAspect(const QString &path)
{
    // With 8 files of about 4 MB each read twice, one layout pass reads some 64 MB. An unreadable
    // or empty file gives the unknown ratio.
    QFile first(path);
    if (!first.open(QIODevice::ReadOnly))
        return image_header_ratio::kUnknownRatio;
    const QByteArray once = first.readAll();
    if (once.isEmpty())
        return image_header_ratio::kUnknownRatio;
    QFile second(path);
    if (!second.open(QIODevice::ReadOnly))
        return image_header_ratio::kUnknownRatio;
    return image_header_ratio::fromBytes(second.readAll());
}

// The whole-file benchmark leaves its prints and best time here for BM_CorkboardLayout, so it has
// to run first.
QList<corkboard::CorkboardPhotoSpec> g_baselineSpecs;
double g_layoutBaseline = 0;

void BM_CorkboardLayoutWholeFileReads(benchmark::State &state)
{
    bench::printBaseline("BM_CorkboardLayout", "every photo file read whole, twice, in each layout pass");
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<double> ratios;
        // The ratios follow the order of g_headerFiles, which is also the order of page.photoPaths
        // in BM_CorkboardLayout. Another order would hand the ratios to other photos.
        for (const QString &path : g_headerFiles)
            ratios.append(wholeFileAspect(path));
        g_baselineSpecs = corkboard::corkboardSpecs(kBoard, ratios, 1234);
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    g_layoutBaseline = best;
}

void BM_CorkboardLayout(benchmark::State &state)
{
    collage_page::CollagePageData page;
    page.photoPaths = g_headerFiles;
    page.layoutKey = QStringLiteral("corkboard");
    page.layoutSeed = 1234;
    // The headers are read before the clock starts, so the loop times the layout with a filled
    // cache.
    image_header_ratio::Cache::shared().readAll(g_headerFiles);
    const collage_page::CollagePageRenderer renderer(page);
    double best = 1e9;
    QList<corkboard::CorkboardPhotoSpec> specs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // If the renderer gives no corkboard, the list stays empty and the comparison below fails.
        specs = renderer.corkboardSpecs(kBoard).value_or(QList<corkboard::CorkboardPhotoSpec>());
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    // The results are compared before any time is printed, so a layout that differs reports an
    // error and no figure.
    if (specs != g_baselineSpecs) {
        state.SkipWithError("the header ratios gave other prints than the whole files");
        return;
    }
    bench::printTime("BM_CorkboardLayout", best, kLayoutTarget);
    // Zero means the baseline left no time, and there is nothing to divide by.
    if (g_layoutBaseline > 0)
        bench::printRatio("BM_CorkboardLayout", best / g_layoutBaseline, 0, "against the whole-file reads");
}

collage_page::CollagePageData photoPage(const char *layoutKey)
{
    collage_page::CollagePageData page;
    page.photoPaths = g_photos;
    page.layoutKey = QString::fromLatin1(layoutKey);
    page.layoutSeed = 99;
    page.title = QStringLiteral("Summer at the Lake");
    page.subtitle = QStringLiteral("1962");
    return page;
}

double g_paintBaseline = 0;

void BM_CollagePaintPlainLoop(benchmark::State &state)
{
    bench::printBaseline("BM_CollagePaint", "a plain loop drawing the 8 decoded photos into the same cells");
    // The photos must be decoded before the loop below takes their images from the shared store.
    CollagePhotos::shared().decode(g_photos);
    const collage_page::CollagePageRenderer renderer(photoPage("balanced"));
    // The cells come from the renderer's own photo area, so the baseline fills the places of the
    // balanced page.
    const collage_page::PageGeometry geometry = renderer.geometry(QRectF(QPointF(), kPage));
    const QList<collage_page::Cell> cells = collage_page::gridCells(collage_page::Layout::Balanced, kPhotos,
                                                                    geometry.photoArea, 10);
    // Each copy covers its cell and may stick out on one side: a 4000 x 3000 photo for a 300 x 300
    // cell becomes 400 x 300. The clip in the timed loop cuts off the other 100 pixels.
    QList<QImage> scaled;
    for (int i = 0; i < kPhotos; ++i)
        scaled.append(
            CollagePhotos::shared()
                .photo(g_photos[i])
                .image.scaled(cells[i].rect.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    QImage target(kPage, QImage::Format_ARGB32_Premultiplied);
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        painter.fillRect(target.rect(), QColor::fromRgba(0xFFFFFCF5));
        for (int i = 0; i < kPhotos; ++i) {
            painter.save();
            painter.setClipRect(cells[i].rect);
            painter.drawImage(cells[i].rect.topLeft(), scaled[i]);
            painter.restore();
        }
        painter.end();
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    g_paintBaseline = best;
}

void BM_CollagePaint(benchmark::State &state)
{
    const char *layoutKey = state.range(0) == 0 ? "balanced" : "corkboard";
    const std::string name = std::string("BM_CollagePaint/") + layoutKey;
    CollagePhotos::shared().decode(g_photos);
    image_header_ratio::Cache::shared().readAll(g_photos);
    const collage_page::CollagePageRenderer renderer(photoPage(layoutKey));
    QImage target(kPage, QImage::Format_ARGB32_Premultiplied);
    {
        // The first paint makes the scaled copies.
        QPainter painter(&target);
        renderer.paint(painter, QRectF(QPointF(), kPage));
    }
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        renderer.paint(painter, QRectF(QPointF(), kPage));
        painter.end();
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
    }
    // A page that leaves out a photo would paint faster, so its time is not reported.
    if (renderer.tiles(QRectF(QPointF(), kPage)).size() != kPhotos) {
        state.SkipWithError("the page did not draw every photo");
        return;
    }
    bench::printTime(name, best, kPaintTarget);
    // The corkboard page is also measured against the plain loop, which draws the balanced cells.
    if (g_paintBaseline > 0)
        bench::printRatio(name, best / g_paintBaseline, 0, "against the plain loop");
}

} // namespace

// Benchmarks run in the order they are registered, which puts each baseline before the one that
// reads its result. With manual time, only the seconds given to SetIterationTime count.
BENCHMARK(BM_CorkboardLayoutWholeFileReads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CorkboardLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_CollagePaintPlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Argument 0 paints the balanced grid and 1 the corkboard.
BENCHMARK(BM_CollagePaint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin when the application object is built, so the variable has to
    // be set before that. No display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    makeFiles();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
