// The genealogy views' hot paths: the visual tree's layout around a person with 2,000
// relatives (1,000 children and 1,000 grandchildren), a frame of its canvas after a pan or
// zoom, painting only what is in view, against the same frame painting every card and
// line (both frames must give the same picture), and a repaint of a fan chart of five
// generations. Targets: layout under 20 ms, a frame and a fan repaint under 16 ms.

#include "screens/genealogy/fan_chart_painter.h"
#include "screens/genealogy/fan_chart_screen.h"
#include "screens/genealogy/visual_tree_layout.h"
#include "screens/genealogy/visual_tree_screen.h"

#include "bench_report.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

namespace layout = visual_tree_layout;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

FamilyPerson person(qint64 id)
{
    FamilyPerson p;
    p.id = id;
    p.firstName = QStringLiteral("Person%1").arg(id);
    p.lastName = QStringLiteral("Amundsen");
    p.birthDate = QString::number(1900 + id % 100);
    return p;
}

const layout::Inputs &bigFamily()
{
    static const layout::Inputs inputs = [] {
        layout::Inputs in;
        in.focus = person(1);
        in.parents = {person(2), person(3)};
        in.spouses = {person(4), person(5)};
        qint64 next = 10;
        for (int c = 0; c < 1000; ++c) {
            const FamilyPerson child = person(next++);
            in.children.append(child);
            in.coParentByChild.insert(*child.id, c % 2 ? 4 : 5);
            in.grandchildrenByChild.append({*child.id, {person(next++)}});
        }
        return in;
    }();
    return inputs;
}

void BM_VisualTreeLayout2000(benchmark::State &state)
{
    layout::Layout built;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        built = layout::build(bigFamily());
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["cards"] = double(built.nodes.size());
    state.counters["lines"] = double(built.edges.size());
    if (built.nodes.size() != 2005)
        state.SkipWithError("the layout lost cards");
}

QImage frame(VisualTreeCanvas &canvas, bool everything, double *seconds)
{
    canvas.setPaintEverythingForTesting(everything);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto start = std::chrono::steady_clock::now();
    canvas.render(&image);
    *seconds = secondsSince(start);
    return image;
}

void BM_VisualTreeFrame2000(benchmark::State &state)
{
    VisualTreeCanvas canvas;
    canvas.resize(1280, 800);
    const layout::Layout built = layout::build(bigFamily());
    canvas.setLayoutData(built, 1, std::nullopt);
    double ours = 0, baseline = 0;
    bool same = true;
    int i = 0;
    for (auto _ : state) {
        // A different pan and zoom each frame, around the focus.
        const double zoom = 0.6 + 0.1 * (i % 5);
        canvas.setView(zoom, QPointF(-built.width / 2 * zoom + 640 + 40 * (i % 7), -400 * zoom + 40 * (i % 3)));
        ++i;
        double s = 0, b = 0;
        const QImage culled = frame(canvas, false, &s);
        const QImage full = frame(canvas, true, &b);
        same = same && culled == full;
        ours += s;
        baseline += b;
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_VisualTreeFrame2000", "the same frame painting every card and line piece (no culling)");
    bench::printTime("BM_VisualTreeFrame2000 (mean pan frame)", ours / std::max(1, i), 0.016);
    if (!same)
        state.SkipWithError("painting only what is in view changed the picture");
}

// The fan once painted into its picture: a repaint after a pan copies it and lays the
// cards over it, against painting the fan anew each frame. The pictures must agree (up
// to the antialiasing of the copy: a small mean difference per channel).
void BM_FanChartRepaint5Generations(benchmark::State &state)
{
    FamilyPerson start = person(1);
    FanChartState fan(start);
    FanChartState::Ancestors ancestors{{QString(), start}};
    qint64 id = 2;
    for (int ring = 1; ring <= 4; ++ring)
        for (int i = 0; i < (1 << ring); ++i)
            ancestors.append({fan_chart_geometry::segmentKey(i, ring), person(id++)});
    fan.setAncestorsForTesting(ancestors, 5);
    FanChartCanvas canvas(fan);
    canvas.resize(1200, 900);
    canvas.fitOnce();
    const auto render = [&canvas](bool direct, double *seconds) {
        canvas.setPaintDirectForTesting(direct);
        QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        const auto begin = std::chrono::steady_clock::now();
        canvas.render(&image);
        *seconds = secondsSince(begin);
        return image;
    };
    double warm = 0;
    render(false, &warm); // paints the picture once
    double ours = 0, baseline = 0, worst = 0;
    for (auto _ : state) {
        double s = 0, b = 0;
        const QImage cached = render(false, &s);
        const QImage direct = render(true, &b);
        qint64 difference = 0;
        const uchar *x = cached.constBits();
        const uchar *y = direct.constBits();
        for (qsizetype i = 0; i < cached.sizeInBytes(); ++i)
            difference += std::abs(int(x[i]) - int(y[i]));
        worst = std::max(worst, double(difference) / double(cached.sizeInBytes()));
        ours += s;
        baseline += b;
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = ours / baseline;
    state.counters["mean_difference"] = worst;
    if (worst > 2.0)
        state.SkipWithError("the copied fan differs from the painted one");
}

} // namespace

BENCHMARK(BM_VisualTreeLayout2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VisualTreeFrame2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FanChartRepaint5Generations)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
