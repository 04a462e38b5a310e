// One frame of dragging a photo across a designed page of 12 objects (photos with their
// pictures and texts, over a textured paper) in the page designer, as the user gets it: the
// pointer's move reaches the canvas, the state moves the object and the canvas repaints,
// all on the UI thread. The baseline does the same frame without the canvas's kept
// pictures: the whole page (paper, texture, every object, the selection outline) painted
// anew through the same renderer functions. Both end with the dragged photo at the same
// place, and the last frames must show the same page.
#include "bench_report.h"

#include "page_designs/designed_page_renderer.h"
#include "page_designs/page_decoration_painters.h"
#include "page_designs/page_design_document.h"
#include "screens/page_designer/designer_canvas.h"
#include "screens/page_designer/designer_gestures.h"
#include "screens/page_designer/page_designer_dialog.h"
#include "screens/page_designer/page_designer_state.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>

using namespace page_designer;

namespace {

// At least one frame is needed, since summarise reads the middle and last entries of the list.
// With 120 frames the drag goes out for 60 and back for 60, ending where it began.
const int kFrames = bench::sizeFromEnvironment("KV_BENCH_DRAG_FRAMES", 120);

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The folder outlives the single benchmarks, so pages built later find the photos already written.
QTemporaryDir &photoFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// Eight photos of 1600 x 1200 and four texts, over a linen paper.
OrderedJson twelveObjectPage()
{
    OrderedJson design = OrderedJson::object();
    design["paper"] = "parchment";
    design["texture"] = "linen";
    design["items"] = OrderedJson::array();
    for (int i = 0; i < 12; ++i) {
        OrderedJson object = OrderedJson::object();
        // Four columns and three rows, as shares of the page. Object 6 is in column 2 of row 1, at
        // x 0.49 and y 0.36. The last column and row both end at 0.91, inside the page.
        const double x = 0.05 + 0.22 * (i % 4);
        const double y = 0.06 + 0.3 * (i / 4);
        // Objects 2, 5, 8 and 11 become texts and the other eight photos. Object 4, the one both
        // benchmarks drag, must stay a photo.
        if (i % 3 == 2) {
            object["type"] = "text";
            object["text"] = "A summer afternoon at the farm, with the whole family gathered " + std::to_string(i);
            object["font"] = "calligraphy";
            object["fontSize"] = 18;
        } else {
            const QString path = QDir(photoFolder().path()).filePath(QStringLiteral("photo_%1.jpg").arg(i));
            // The page is built several times in a run; only the first build draws and encodes the
            // pictures.
            if (!QFile::exists(path)) {
                QImage image(1600, 1200, QImage::Format_RGB32);
                image.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
                QPainter painter(&image);
                painter.setPen(QPen(Qt::white, 30));
                painter.drawEllipse(QPoint(800, 600), 500, 400);
                painter.end();
                image.save(path, "JPG", 85);
            }
            object["type"] = "photo";
            object["path"] = path.toStdString();
            object["border"] = i % 2 ? "polaroid" : "gold";
            // Tilts run from -2 to 2, so some objects are painted turned and some straight. Object
            // 4 gets 2.
            object["rotation"] = (i % 5) - 2;
        }
        object["x"] = x;
        object["y"] = y;
        object["w"] = 0.2;
        object["h"] = 0.25;
        design["items"].push_back(std::move(object));
    }
    return design;
}

// The drag path of one frame: 2 pixels right and 1 down, back at the edges.
QPointF dragStep(int frame)
{
    // Sixty frames carry the photo 120 pixels right and 60 down, and the next sixty bring it back.
    // Both benchmarks take their steps from here, which is why their end places can be compared.
    return (frame / 60) % 2 ? QPointF(-2, -1) : QPointF(2, 1);
}

// What one drag leaves behind. summarise fills in the two times, in seconds; the benchmark then
// adds the dragged object and the last picture itself.
struct Outcome {
    double median = 0;
    double slowest = 0;
    OrderedJson dragged;
    QImage lastFrame;
};
// Written by the baseline and read by BM_DesignerDragFrame for its ratio and its checks.
Outcome g_baseline;

// The list is taken by value because it is sorted here. For an even count the median is the upper
// of the two middle times: index 60 of 120. The list must not be empty.
Outcome summarise(QList<double> frames)
{
    Outcome outcome;
    std::sort(frames.begin(), frames.end());
    outcome.median = frames.at(frames.size() / 2);
    outcome.slowest = frames.last();
    return outcome;
}

// Over the pixels both pictures cover, less the last row and column (the page box's
// fractional edge, which the canvas's frame border shares).
int largestChannelDifference(const QImage &a, const QImage &b)
{
    // Both pictures are brought to the same plain, not premultiplied format first, since raw pixel
    // values of different formats can't be compared. Alpha is left out of the comparison.
    const QImage p = a.convertToFormat(QImage::Format_ARGB32);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32);
    const int width = std::min(p.width(), q.width()) - 1;
    const int height = std::min(p.height(), q.height()) - 1;
    int largest = 0;
    for (int y = 0; y < height; ++y) {
        const QRgb *r = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        const QRgb *s = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < width; ++x)
            largest = std::max({largest, std::abs(qRed(r[x]) - qRed(s[x])), std::abs(qGreen(r[x]) - qGreen(s[x])),
                                std::abs(qBlue(r[x]) - qBlue(s[x]))});
    }
    return largest;
}

// The page as the canvas shows it, painted whole: the same layers and objects in order.
void paintWholePage(QPainter &painter, const OrderedJson &design, const QSizeF &page,
                    const page_designs::DesignPhotoProvider &photos)
{
    painter.fillRect(QRectF(QPointF(0, 0), page), page_designs::paperColor(page_designs::textValue(design, "paper")));
    page_designs::paintPaperTexture(painter, page_designs::textValue(design, "texture"), page);
    for (const OrderedJson &object : design.at("items")) {
        // The adjusted object is what gets drawn, and an object without one is passed over. The
        // loop follows the order of the items, so later objects cover earlier ones.
        const auto drawn = page_designs::adjustedObject(design, object);
        if (!drawn)
            continue;
        const QRectF box = page_designs::objectBox(*drawn, page.width(), page.height());
        painter.save();
        // The object is painted from its own corner, so the origin moves to its box first.
        // Restoring afterwards keeps one object's shift from adding to the next.
        painter.translate(box.topLeft());
        page_designs::paintDesignObject(painter, *drawn, box.size(), page.width(), photos);
        painter.restore();
    }
}

// The page box the designer gives a page at 100 %.
QSizeF designerPageSize()
{
    // The size is taken from a real dialog, shown and given its pending events so that its layout
    // has settled. The baseline then paints a page as large as the canvas does.
    PageDesignerDialog dialog(twelveObjectPage(), {}, false, false);
    dialog.show();
    QCoreApplication::processEvents();
    return dialog.canvas()->pageSize();
}

void BM_DesignerDragFrameBaseline(benchmark::State &state)
{
    OrderedJson design = twelveObjectPage();
    const QSizeF page = designerPageSize();
    // The pictures decoded once, as the canvas keeps them.
    QHash<QString, QImage> decoded;
    // The pictures are kept by path alone, so the size wanted first settles the copy. That
    // suffices here because dragging moves an object without resizing it. A copy is made a quarter
    // larger than asked: 200 x 160 becomes at least 250 x 200.
    const page_designs::DesignPhotoProvider photos = [&decoded](const QString &path, const QSize &wanted) {
        auto found = decoded.find(path);
        if (found == decoded.end())
            found = decoded.insert(path, QImage(path).scaled(wanted * 1.25, Qt::KeepAspectRatioByExpanding,
                                                             Qt::SmoothTransformation));
        return *found;
    };
    // Page sizes may be fractional. Rounding up keeps the last partly covered row and column
    // inside the picture.
    QImage frame(QSize(int(std::ceil(page.width())), int(std::ceil(page.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    QList<double> times;
    for (auto _ : state) {
        // The list starts empty in each iteration, so the summary after the loop describes the
        // last one.
        times.clear();
        for (int i = 0; i < kFrames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const QPointF step = dragStep(i);
            // The step is in pixels while the object's place is a share of the page, so the page
            // size goes along. The result is stored back, and the steps add up from frame to
            // frame.
            design["items"][4] = movedObject(design["items"][4], step.x(), step.y(), page);
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            paintWholePage(painter, design, page, photos);
            painter.end();
            times << seconds(start);
        }
        state.SetIterationTime(std::accumulate(times.begin(), times.end(), 0.0));
    }
    g_baseline = summarise(times);
    g_baseline.dragged = design["items"][4];
    g_baseline.lastFrame = frame;
}

void BM_DesignerDragFrame(benchmark::State &state)
{
    bench::printBaseline("BM_DesignerDragFrame",
                         "the whole page (paper, texture, 12 objects) painted anew at every frame through the same "
                         "renderer functions, with the photos decoded once");
    PageDesignerDialog dialog(twelveObjectPage(), {}, false, false);
    dialog.show();
    QCoreApplication::processEvents();
    DesignerCanvas *canvas = dialog.canvas();
    // The photos decoded off the UI thread before the drag starts, as they are when the page has been shown.
    canvas->repaint();
    // Each repaint gives the canvas a chance to take up pictures that have become ready, and qWait
    // lets events run in between. The loop gives up after 200 rounds of 20 ms, about 4 seconds.
    for (int i = 0; i < 200 && canvas->cachedPictureBuilds() < 3; ++i) {
        QTest::qWait(20);
        canvas->repaint();
    }
    QTest::qWait(300);
    QCoreApplication::processEvents();
    canvas->repaint();
    const QSizeF page = canvas->pageSize();
    // The object's box is measured from the page's corner and mouse positions from the canvas's
    // corner. Adding this origin turns one into the other.
    const QPointF origin = canvas->geometryNow().pageBox.topLeft();
    const OrderedJson startObject = *dialog.state()->objectAt(4);
    const QRectF box = page_designs::objectBox(startObject, page.width(), page.height());
    QList<double> times;
    for (auto _ : state) {
        // Puts the photo back at its start, so a further iteration would drag it over the same
        // path.
        dialog.state()->updateAt(4, startObject);
        QPointF at = origin + box.center();
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &press);
        // The first move passes the drag threshold.
        at += QPointF(12, 0);
        QMouseEvent first(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &first);
        // The pointer returns to the pressed point before the measured frames. Their steps alone
        // then decide where the photo ends, as in the baseline.
        at -= QPointF(12, 0);
        QMouseEvent back(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(canvas, &back);
        // Paints what the opening moves changed, so the first measured frame doesn't pay for it.
        canvas->repaint();
        times.clear();
        for (int i = 0; i < kFrames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            at += dragStep(i);
            // A move names no button of its own; the held left button goes in the second argument.
            // The release below has them the other way round.
            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            // sendEvent returns once the canvas has handled the move, and repaint draws at once
            // instead of queueing. The clock therefore covers the whole frame.
            QCoreApplication::sendEvent(canvas, &move);
            canvas->repaint();
            times << seconds(start);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(canvas, &release);
        state.SetIterationTime(std::accumulate(times.begin(), times.end(), 0.0));
    }
    Outcome ours = summarise(times);
    ours.dragged = *dialog.state()->objectAt(4);
    canvas->repaint();
    // The page box is widened to whole pixels for the grab, so this picture can differ slightly in
    // size from the baseline's. largestChannelDifference compares the part they share.
    ours.lastFrame = canvas->grab(canvas->geometryNow().pageBox.toAlignedRect()).toImage();

    // The defaults differ on purpose: if x or y were missing on both sides, 0 against 1 would fail
    // the check instead of passing it. The tolerance of 1e-6 is a share of the page, a thousandth
    // of a pixel on a page 1000 wide.
    const bool samePlace = std::abs(page_designs::numberValue(ours.dragged, "x", 0)
                                    - page_designs::numberValue(g_baseline.dragged, "x", 1))
                               < 1e-6
                           && std::abs(page_designs::numberValue(ours.dragged, "y", 0)
                                       - page_designs::numberValue(g_baseline.dragged, "y", 1))
                                  < 1e-6;
    const int difference = largestChannelDifference(ours.lastFrame, g_baseline.lastFrame);
    std::printf("BM_DesignerDragFrame: page box %.0f x %.0f, %d frames; median frame %.3f ms (baseline %.3f ms), "
                "slowest %.3f ms (baseline %.3f ms); last frames differ by at most %d a channel\n",
                page.width(), page.height(), kFrames, ours.median * 1000, g_baseline.median * 1000, ours.slowest * 1000,
                g_baseline.slowest * 1000, difference);
    if (!samePlace) {
        state.SkipWithError("the dragged photo did not end where the baseline's did");
        return;
    }
    // The lower bound keeps the division valid if the baseline's median is zero.
    bench::printRatio("BM_DesignerDragFrame median", ours.median / std::max(1e-9, g_baseline.median), 0,
                      "both moved the photo to the same place");
    // The slowest frame is held to 16 ms, about one refresh at 60 Hz, because a single late frame
    // shows as a stutter that the median would hide.
    bench::printTime("BM_DesignerDragFrame slowest frame of a drag on a 12-object page", ours.slowest, 0.016);
}

} // namespace

// The baseline is registered first because the second benchmark compares its end place and last
// picture with g_baseline.
BENCHMARK(BM_DesignerDragFrameBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DesignerDragFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The dialog and canvas are widgets, which need a QApplication; it must exist before the first
    // of them is built.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
