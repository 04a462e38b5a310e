// Name suggestions for 20,000 unidentified faces against 2,000 confirmed ones (100 people
// with 20 faces each, 128-value recognition vectors): the scoring runs in batches of 96 as
// the Identify Faces screen sends them to its worker, against the straightforward fast way
// (floats, the references normalised once, every pair's cosine as one dot product, the
// best three kept in place without a sort). Both must give every face the same
// suggestion; the batched row reports its time over the plain one as "ratio". The interface thread's share per batch (making the batch, storing its results)
// is reported as "ui_max_ms", the longest such step in this thread's processor time, so
// that another process taking the processor does not count as our work.

#include "screens/people/face_suggestion_scoring.h"

#include <benchmark/benchmark.h>

#include "bench_dot.h"
#include "bench_report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>

#include <time.h>

using namespace face_suggestions;

namespace {

constexpr int kPeople = 100;
constexpr int kFacesPerPerson = 20;
constexpr int kCandidates = 20000;
constexpr int kDimension = 128;

struct Data {
    References references;
    QList<std::pair<qint64, Vector>> candidates;
};

Vector noisy(const std::vector<float> &centre, std::mt19937 &random, double spread)
{
    std::normal_distribution<float> noise(0, float(spread));
    Vector v;
    v.reserve(kDimension);
    for (float x : centre)
        v.append(x + noise(random));
    return v;
}

const Data &data()
{
    static const Data made = [] {
        std::mt19937 random(11);
        std::normal_distribution<float> normal;
        std::vector<std::vector<float>> centres(kPeople, std::vector<float>(kDimension));
        for (auto &centre : centres)
            for (float &x : centre)
                x = normal(random);
        Data d;
        for (int p = 0; p < kPeople; ++p)
            for (int f = 0; f < kFacesPerPerson; ++f)
                d.references[QStringLiteral("Person %1").arg(p)].append(noisy(centres[p], random, 0.6));
        for (int c = 0; c < kCandidates; ++c)
            d.candidates.append({c + 1, noisy(centres[size_t(c % kPeople)], random, 0.9)});
        return d;
    }();
    return made;
}

// One person's reference faces, normalised, as one float matrix.
struct PlainPerson {
    QString name;
    std::vector<float> rows; // n rows of kDimension, each of unit length
};

std::vector<float> unitLength(const Vector &v)
{
    float norm = 0;
    for (float x : v)
        norm += x * x;
    std::vector<float> out;
    if (!(norm > 0))
        return out;
    const float scale = 1.0f / std::sqrt(norm);
    for (float x : v)
        out.push_back(x * scale);
    return out;
}

// The plain scoring of one face: one dot product per reference, the best three kept in
// place.
std::optional<Decision> plainScore(const std::vector<float> &face, const std::vector<PlainPerson> &people)
{
    QList<std::pair<QString, double>> scores;
    if (face.empty())
        return decide(scores);
    for (const PlainPerson &person : people) {
        float best[3] = {0, 0, 0};
        int kept = 0;
        for (std::size_t r = 0; r + kDimension <= person.rows.size(); r += kDimension) {
            const float *reference = person.rows.data() + r;
            const float similarity = bench::dot(face.data(), reference, kDimension);
            if (similarity < 0)
                continue;
            int at = kept < 3 ? kept++ : 3;
            if (at == 3) {
                if (similarity <= best[2])
                    continue;
                at = 2;
            }
            while (at > 0 && best[at - 1] < similarity) {
                best[at] = best[at - 1];
                --at;
            }
            best[at] = similarity;
        }
        if (kept == 0)
            continue;
        double sum = 0;
        for (int i = 0; i < kept; ++i)
            sum += best[i];
        scores.append({person.name, sum / double(kept)});
    }
    return decide(scores);
}

// Processor time of this thread, in milliseconds.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QHash<qint64, Decision> g_plain;
double g_plainSeconds = 0;

void BM_SuggestionsPlain(benchmark::State &state)
{
    // The references are normalised once, as the scoring's are.
    std::vector<PlainPerson> people;
    for (auto it = data().references.cbegin(); it != data().references.cend(); ++it) {
        PlainPerson person{it.key(), {}};
        for (const Vector &v : it.value()) {
            const std::vector<float> unit = unitLength(v);
            if (unit.size() == size_t(kDimension))
                person.rows.insert(person.rows.end(), unit.begin(), unit.end());
        }
        people.push_back(std::move(person));
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QHash<qint64, Decision> result;
        for (const auto &[id, v] : data().candidates)
            if (const std::optional<Decision> decision = plainScore(unitLength(v), people))
                result.insert(id, *decision);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        g_plain = std::move(result);
    }
    g_plainSeconds = total / double(state.iterations());
    state.counters["suggested"] = double(g_plain.size());
}

void BM_SuggestionsBatched(benchmark::State &state)
{
    bench::printBaseline("BM_SuggestionsBatched", "float dot products over normalised references, the best three "
                                                  "kept without a sort, one face after another");
    double total = 0;
    double uiMax = 0;
    double workerMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMilliseconds();
        QHash<qint64, Decision> suggestions;
        // A run's own copy of the references, packed by its first batch.
        const ScoringRun run(data().references);
        const QList<std::pair<qint64, Vector>> &all = data().candidates;
        for (qsizetype first = 0; first < all.size(); first += kBatchSize) {
            const double uiStart = threadMilliseconds();
            const QList<std::pair<qint64, Vector>> batch = all.mid(first, kBatchSize);
            double ui = threadMilliseconds() - uiStart;
            const QHash<qint64, Decision> results = run.scoreBatch(batch);
            const double applyStart = threadMilliseconds();
            for (auto it = results.cbegin(); it != results.cend(); ++it)
                suggestions.insert(it.key(), it.value());
            ui += threadMilliseconds() - applyStart;
            uiMax = std::max(uiMax, ui);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        workerMs = threadMilliseconds() - cpuStart;
        if (!g_plain.isEmpty()) {
            bool same = suggestions.size() == g_plain.size();
            for (auto it = g_plain.cbegin(); same && it != g_plain.cend(); ++it) {
                const Decision &ours = suggestions.value(it.key());
                same = ours.personName == it->personName && ours.level == it->level
                       && std::abs(ours.score - it->score) < 1e-4 && std::abs(ours.margin - it->margin) < 1e-4;
            }
            if (!same) {
                state.SkipWithError("the batched scoring differs from the plain one");
                return;
            }
        }
    }
    state.counters["suggested"] = double(data().candidates.size());
    state.counters["ui_max_ms"] = uiMax;
    state.counters["cpu_ms"] = workerMs;
    if (g_plainSeconds > 0) {
        const double ratio = (total / double(state.iterations())) / g_plainSeconds;
        state.counters["ratio"] = ratio;
        bench::printRatio("BM_SuggestionsBatched", ratio, 0, "both gave every face the same suggestion");
    }
}

} // namespace

BENCHMARK(BM_SuggestionsPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SuggestionsBatched)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
