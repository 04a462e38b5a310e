// One visual search query over 100,000 stored 512-value embeddings: the store (its
// contiguous float matrix, kept while the catalog is unchanged) against the simplest fast
// way: a dot product over the same in-memory float matrix (the valid rows read and decoded
// once, outside the timing), the hits above the floor kept and the best 200 picked with a
// partial sort. Both must find the same photos in the same order with the same scores
// (within float rounding); the store's row reports its time over the plain one as "ratio".

#include "core/json.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/visual_search_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_dot.h"
#include "bench_report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace {

constexpr int kPhotos = 100000;
constexpr int kDimension = 512;
constexpr int kLimit = 200;
constexpr double kMinScore = 0.05;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QList<double> randomVector(std::mt19937 &random)
{
    std::normal_distribution<double> normal;
    QList<double> values;
    for (int i = 0; i < kDimension; ++i)
        values.append(normal(random));
    return values;
}

void fill()
{
    std::mt19937 random(7);
    DatabaseHelper::instance().transaction([&](SqlExecutor &txn) {
        VisualSearchStore store(txn);
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = QStringLiteral("/photos/%1.jpg").arg(i);
            txn.rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, file_size, "
                                         "modified_milliseconds) VALUES (?, ?, 1, 1)"),
                          {path, path.mid(8)});
            store.saveEmbedding(randomVector(random), path, 1, 1);
        }
    });
}

QList<double> &query()
{
    static QList<double> q = [] {
        std::mt19937 random(99);
        return randomVector(random);
    }();
    return q;
}

// The valid rows as one contiguous float matrix, read and decoded once.
struct FloatMatrix {
    QStringList paths;
    std::vector<float> values; // paths.size() rows of kDimension
};

const FloatMatrix &floatMatrix()
{
    static const FloatMatrix matrix = [] {
        FloatMatrix m;
        const SqlRows rows = DatabaseHelper::instance().rawQuery(
            QStringLiteral("SELECT e.file_path, e.embedding_json FROM photo_visual_embeddings e "
                           "JOIN indexed_photos p ON p.file_path = e.file_path WHERE e.model_id = ? "
                           "AND e.file_size = p.file_size AND e.modified_milliseconds = p.modified_milliseconds"),
            {QString::fromLatin1(VisualSearchStore::kModelId)});
        for (const SqlRow &row : rows) {
            const std::optional<Json> parsed = json::parse(row.text(u"embedding_json"));
            if (!parsed || parsed->size() != std::size_t(kDimension))
                continue;
            m.paths.append(row.text(u"file_path"));
            for (int i = 0; i < kDimension; ++i)
                m.values.push_back(float((*parsed)[std::size_t(i)].get<double>()));
        }
        return m;
    }();
    return matrix;
}

// A dot product per row over the float matrix, then the best kLimit by a partial sort
// (ties kept in row order).
QList<VisualSearchMatch> plainSearch()
{
    const FloatMatrix &m = floatMatrix();
    const std::vector<double> normalized = VisualSearchStore::normalize(query());
    std::vector<float> q(normalized.begin(), normalized.end());
    std::vector<std::pair<float, int>> hits;
    const float *row = m.values.data();
    for (int r = 0; r < int(m.paths.size()); ++r, row += kDimension) {
        const float score = bench::dot(q.data(), row, kDimension);
        if (score >= float(kMinScore))
            hits.emplace_back(score, r);
    }
    const auto keep = std::min<std::size_t>(hits.size(), kLimit);
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(keep), hits.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    QList<VisualSearchMatch> matches;
    for (std::size_t i = 0; i < keep; ++i)
        matches.append({m.paths[hits[i].second], double(hits[i].first)});
    return matches;
}

double g_plainSeconds = 0;
QList<VisualSearchMatch> g_plainMatches;

// The same photos in the same order, each score within float rounding of the other's.
bool sameMatches(const QList<VisualSearchMatch> &a, const QList<VisualSearchMatch> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].filePath != b[i].filePath || std::abs(a[i].score - b[i].score) > 1e-5)
            return false;
    return true;
}

void BM_VisualSearchPlain(benchmark::State &state)
{
    floatMatrix(); // decoded once, as the store keeps its matrix
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<VisualSearchMatch> matches = plainSearch();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        g_plainMatches = matches;
    }
    g_plainSeconds = total / double(state.iterations());
}

void BM_VisualSearchStore(benchmark::State &state)
{
    bench::printBaseline("BM_VisualSearchStore", "a dot product over the same in-memory float matrix, best 200 by "
                                                 "partial sort");
    VisualSearchStore store(DatabaseHelper::instance());
    store.search(kLimit, query(), kMinScore); // builds the matrix once
    double total = 0;
    QList<VisualSearchMatch> found;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<VisualSearchMatch> matches = store.search(kLimit, query(), kMinScore);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        found = matches;
    }
    if (g_plainMatches.isEmpty())
        g_plainMatches = plainSearch(); // the plain row was filtered out
    if (found.isEmpty() || !sameMatches(found, g_plainMatches)) {
        state.SkipWithError("the store and the plain search found different photos");
        return;
    }
    if (g_plainSeconds > 0) {
        const double ratio = (total / double(state.iterations())) / g_plainSeconds;
        state.counters["ratio"] = ratio;
        bench::printRatio("BM_VisualSearchStore", ratio, 0, "both found the same photos in the same order");
    }
}

} // namespace

BENCHMARK(BM_VisualSearchPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VisualSearchStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
