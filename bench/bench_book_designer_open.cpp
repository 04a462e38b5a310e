// Opening a stored page design of 100,000 objects in the page designer as users do: the
// dialog built over the design, shown at its size, the event queue drained and the window
// painted (canvas, side panel and its object list); the UI thread's processor time from the
// start of the build until then. Target: under 1 s (the reader draws the same design in
// about 0.8 s). KV_BENCH_OBJECTS sets the design's size.
//
// Baseline: the same for a design of 100 objects.

#include "screens/page_designer/page_designer_dialog.h"
#include "screens/page_designer/page_designer_state.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include "bench_event_loop.h"
#include "bench_report.h"

#include <string>

namespace {

OrderedJson designOf(int objects)
{
    OrderedJson design = OrderedJson::object();
    design["paper"] = "parchment";
    design["items"] = OrderedJson::array();
    for (int i = 0; i < objects; ++i) {
        const double x = (i % 40) / 40.0;
        const double y = ((i / 40) % 40) / 40.0;
        if (i % 2)
            design["items"].push_back(
                OrderedJson{{"type", "photo"}, {"path", ""}, {"x", x}, {"y", y}, {"w", 0.05}, {"h", 0.05}});
        else
            design["items"].push_back(OrderedJson{{"type", "text"},
                                                  {"text", "Line " + std::to_string(i)},
                                                  {"x", x},
                                                  {"y", y},
                                                  {"w", 0.1},
                                                  {"h", 0.04},
                                                  {"fontSize", 12}});
    }
    return design;
}

double openSeconds(const OrderedJson &design)
{
    const double start = bench::threadCpuSeconds();
    {
        page_designer::PageDesignerDialog dialog(design, {}, false, false);
        dialog.show();
        bench::runFor(300, 20);
        dialog.grab();
    }
    return bench::threadCpuSeconds() - start;
}

void BM_DesignerOpensLargeDesign(benchmark::State &state)
{
    const int objects = bench::sizeFromEnvironment("KV_BENCH_OBJECTS", 100000);
    const OrderedJson large = designOf(objects);
    const OrderedJson small = designOf(100);
    double worst = 0;
    double baseline = 0;
    for (auto _ : state) {
        worst = std::max(worst, openSeconds(large));
        baseline = std::max(baseline, openSeconds(small));
    }
    bench::printBaseline("BM_DesignerOpensLargeDesign", std::to_string(int(baseline * 1000))
                                                            + " ms for 100 objects (load "
                                                            + std::to_string(bench::loadAverage()) + ")");
    bench::printTime("BM_DesignerOpensLargeDesign", worst, 1.0);
}

} // namespace

BENCHMARK(BM_DesignerOpensLargeDesign)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
