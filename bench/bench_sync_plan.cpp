// The outbound sync plan as the Sync & Storage page builds it at every load
// (SyncService::buildOutboundSyncPlan: the 500 oldest pending changes and every connected
// source read from the catalog, each photo change matched to the first source that holds
// it, its readiness, action and changed fields), over KV_BENCH_PLAN_SOURCES connected
// sources (default 2,000) and KV_BENCH_PLAN_CHANGES pending photo changes (default 500):
// a quarter of the photos lie in no source, so they are compared with every root, and the
// others lie in sources spread over the whole order, several folders deep.
//
// The baseline makes the same reads and walks every source for every change, comparing
// the two paths with win_path::containsBySegments (the rule as written: normalise both,
// compare by segments); both must give the same source for every change. Target: the plan
// under 20 ms.

#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "core/win_path.h"
#include "database/database_helper.h"
#include "services/sync_plan.h"
#include "services/sync_service.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <algorithm>
#include <chrono>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

int sourceCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_PLAN_SOURCES", 2000);
}

int changeCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_PLAN_CHANGES", 500);
}

QString sourceRoot(int i)
{
    return QStringLiteral("C:\\Users\\Ann\\Pictures\\Family\\Album %1").arg(i, 4, 10, QLatin1Char('0'));
}

void seed()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    const char *providers[] = {"local_folder", "onedrive", "google_drive", "local_folder"};
    for (int i = 0; i < sourceCount(); ++i)
        batch.insert(QStringLiteral("connected_sources"),
                     {{QStringLiteral("source_id"), QStringLiteral("photo_source_%1").arg(i)},
                      {QStringLiteral("provider_type"), QString::fromLatin1(providers[i % 4])},
                      {QStringLiteral("display_name"), QStringLiteral("Album %1").arg(i, 4, 10, QLatin1Char('0'))},
                      {QStringLiteral("root_path"), sourceRoot(i)},
                      {QStringLiteral("connection_status"), QStringLiteral("indexed")},
                      {QStringLiteral("capabilities_json"), SyncService::photoSourceCapabilitiesJson()}});
    for (int i = 0; i < changeCount(); ++i) {
        // Every fourth photo lies beside the albums ("Album 0007b"), in none of them.
        const int album = (i * 7919) % sourceCount();
        const QString folder = i % 4 == 3 ? sourceRoot(album) + QStringLiteral("b") : sourceRoot(album);
        batch.insert(QStringLiteral("sync_change_log"),
                     {{QStringLiteral("change_uuid"), QStringLiteral("change-%1").arg(i)},
                      {QStringLiteral("device_id"), QStringLiteral("windows_den_1")},
                      {QStringLiteral("entity_type"), QStringLiteral("photo")},
                      {QStringLiteral("local_key"), folder + QStringLiteral("\\1987\\Summer\\IMG_%1.JPG").arg(i)},
                      {QStringLiteral("operation"), QStringLiteral("update")},
                      {QStringLiteral("changed_at_milliseconds"), 1'700'000'000'000 + i},
                      {QStringLiteral("details_json"), QStringLiteral(R"({"changed_fields":["Date","People"]})")}});
    }
    batch.commitNoResult();
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The source display name of every change, "" for none.
QStringList matchedSources(const OutboundSyncPlan &plan)
{
    QStringList names;
    for (const SyncPlanItem &item : plan.items)
        names.append(item.sourceDisplayName);
    return names;
}

QStringList g_baselineMatches;
double g_baseline = 0;

void BM_SyncPlanLinearScan(benchmark::State &state)
{
    bench::printBaseline("BM_SyncPlan", "the same catalog reads, then every source compared with every change by "
                                        "win_path::containsBySegments");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SyncService sync;
        const SqlRows pending = sync.pendingChanges(500);
        const SqlRows sources = sync.connectedSources();
        QStringList matches;
        for (const SqlRow &change : pending) {
            const QString key = change.text(u"local_key");
            QString name;
            for (const SqlRow &source : sources) {
                if (win_path::containsBySegments(source.text(u"root_path"), key)) {
                    name = source.text(u"display_name");
                    break;
                }
            }
            matches.append(name);
        }
        const double s = since(start);
        state.SetIterationTime(s);
        g_baseline = g_baseline > 0 ? std::min(g_baseline, s) : s;
        g_baselineMatches = matches;
    }
    state.counters["changes"] = double(g_baselineMatches.size());
}

void BM_SyncPlan(benchmark::State &state)
{
    double best = 1e9;
    QStringList matches;
    int total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const OutboundSyncPlan plan = SyncService().buildOutboundSyncPlan();
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
        matches = matchedSources(plan);
        total = plan.summary.total;
    }
    state.counters["changes"] = total;
    state.counters["unmatched"] = double(std::count(matches.begin(), matches.end(), QString()));
    if (matches != g_baselineMatches) {
        state.SkipWithError("the plan and the linear scan matched different sources");
        return;
    }
    bench::printTime("BM_SyncPlan", best, 0.020);
    if (g_baseline > 0)
        bench::printRatio("BM_SyncPlan", best / g_baseline, 0, "against the linear scan");
}

} // namespace

BENCHMARK(BM_SyncPlanLinearScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SyncPlan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    seed();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
