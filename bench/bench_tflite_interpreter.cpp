// Our TensorFlow Lite interpreter on the short-range face detector against ONNX Runtime on
// the same network (its ONNX form), same input, one thread each. Both results must agree
// within 1e-4; the "ratio" counter is our time over ONNX Runtime's.

#include "bench_report.h"
#include "vision/onnx_runtime_sessions.h"
#include "vision/tflite_interpreter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

// A fixed sine wave, so each run feeds the same 49,152 values, all within -1 to 1, to both
// engines.
std::vector<float> input()
{
    std::vector<float> values(128 * 128 * 3);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(float(i) * 0.001f);
    return values;
}

// Holds both engines and the one input they share. Members are built in the order declared, so
// `sessions` has to stand before `runtime`, whose initialiser calls it. Destruction runs the other
// way, and the session goes before the object that opened it.
struct Pair {
    std::unique_ptr<vision::TfliteInterpreter> ours = vision::TfliteInterpreter::fromFile(
        KV_FACE_DETECTION_SHORT_MODEL);
    OnnxRuntimeSessions sessions;
    std::unique_ptr<InferenceSession> runtime = sessions.openSession(QStringLiteral(KV_BLAZEFACE_ONNX_MODEL),
                                                                     InferenceSessionOptions{1});
    std::vector<float> values = input();

    // Output 1 is put before output 0 so that the joined vector has the order `runRuntime()`
    // gives, scores first. The comparison goes index by index, so swapping them here would set
    // scores against boxes.
    std::vector<float> runOurs()
    {
        ours->setInput(0, values);
        ours->invoke();
        std::vector<float> all = ours->outputValues(1);
        const std::vector<float> boxes = ours->outputValues(0);
        all.insert(all.end(), boxes.begin(), boxes.end());
        return all;
    }
    std::vector<float> runRuntime()
    {
        // The shape 1 x 128 x 128 x 3 must multiply out to the length of `values`, which `input()`
        // sets.
        const auto outputs = runtime->run({{runtime->inputNames()[0], InferenceTensor{{1, 128, 128, 3}, values}}});
        std::vector<float> all;
        for (const std::string &name : runtime->outputNames()) // scores, then boxes, 512 + 384 each
            all.insert(all.end(), outputs.at(name).values.begin(), outputs.at(name).values.end());
        return all;
    }
};

// Built on the first call and then kept, so both benchmarks use the same loaded models.
Pair &pair()
{
    static Pair instance;
    return instance;
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OnnxRuntimeShortRangeDetector(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(pair().runRuntime());
}

void BM_TfliteInterpreterShortRangeDetector(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(pair().runOurs());
    const std::vector<float> ours = pair().runOurs(), theirs = pair().runRuntime();
    // A difference in length starts `worst` at 1e9, which fails the check below however well the
    // shared part agrees.
    double worst = ours.size() == theirs.size() ? 0 : 1e9;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        worst = std::max(worst, double(std::fabs(ours[i] - theirs[i])));
    if (!(worst < 1e-4))
        state.SkipWithError("the interpreter's outputs differ from ONNX Runtime's");
    double a = 0, b = 0;
    // The two engines take turns, so a change in machine speed during the 20 rounds falls on both.
    // The ratio is taken from the totals: 50 ms against 40 ms gives 1.25, and below 1 the
    // interpreter is the faster.
    for (int i = 0; i < 20; ++i) {
        a += secondsOf([] { pair().runOurs(); });
        b += secondsOf([] { pair().runRuntime(); });
    }
    state.counters["ratio"] = a / b;
    bench::printBaseline("BM_TfliteInterpreterShortRangeDetector", "ONNX Runtime running the same model");
    bench::printRatio("BM_TfliteInterpreterShortRangeDetector", a / b, 0);
    state.counters["max_difference"] = worst;
}

} // namespace

BENCHMARK(BM_OnnxRuntimeShortRangeDetector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TfliteInterpreterShortRangeDetector)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
