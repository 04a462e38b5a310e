// The generation walk that chooses a book's people, six generations down from a founder of
// a 20,000-person tree (five children a couple): the tree's relations read once and walked
// in memory, against the walk that asks the catalog for each walked person's children.

#include "bench_report.h"

#include "books/book_family_walks.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_relations_store.h"
#include "database/family_tree_store.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

// Ids run from 1 to this number. fillTree gives parents to each id from 3 on; persons 1 and 2 are
// the founding couple and have none.
constexpr int kPersons = 20000;
constexpr int kGenerations = 6;

// Made on the first call and removed when statics are destroyed, after main has returned, so the
// database files in it last for the whole run.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QList<FamilyPerson> &treePeople()
{
    static QList<FamilyPerson> people;
    return people;
}

// Person i (from 1) has parents (i - 2) / 5 * 2 + 1 and + 2 for i > 2: five children to a
// couple, generation after generation, until the tree holds kPersons persons.
void fillTree()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int i = 1; i <= kPersons; ++i)
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("id"), qint64(i)},
                      {QStringLiteral("first_name"), QStringLiteral("Person%1").arg(i % 131)},
                      {QStringLiteral("last_name"), QStringLiteral("Family%1").arg(i % 17)}});
    for (int i = 3; i <= kPersons; ++i) {
        // Whole-number division groups the children by five: i = 3 to 7 give father 1 and mother
        // 2, i = 8 to 12 give 3 and 4, and i = 20000 gives 7999 and 8000. A parent's id is thus
        // below its child's, so the relations hold no cycle.
        const qint64 father = (i - 3) / 5 * 2 + 1;
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), father},
                      {QStringLiteral("child_id"), qint64(i)},
                      {QStringLiteral("parent_role"), QStringLiteral("Father")}});
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), father + 1},
                      {QStringLiteral("child_id"), qint64(i)},
                      {QStringLiteral("parent_role"), QStringLiteral("Mother")}});
    }
    batch.commitNoResult();
    // Read after the commit and outside the timed spans: BM_GenerationWalk takes the persons as
    // already loaded, and its time covers the relations, the tree and the walk.
    treePeople() = FamilyTreeStore(DatabaseHelper::instance()).getFamilyPeople();
}

// One children query per walked person, each chain followed again (the plain walk).
QList<qint64> perPersonWalk()
{
    FamilyTreeStore store(DatabaseHelper::instance());
    QList<qint64> order{1};
    QSet<qint64> seen{1};
    std::function<void(qint64, int)> walk = [&](qint64 id, int depth) {
        // kGenerations counts the founder's own generation at depth 0, so persons at depth 5 are
        // recorded but not asked for children.
        if (depth >= kGenerations - 1)
            return;
        for (const FamilyPerson &child : store.getFamilyChildren(id)) {
            if (!seen.contains(*child.id)) {
                seen.insert(*child.id);
                order.append(*child.id);
            }
            // The descent goes on even for a person already seen, because the same person can be
            // reached at two depths: 18 is at depth 3 through 3 and 8, but at depth 2 through 7.
            // Stopping at seen persons could lose descendants that the shorter line still reaches
            // within the limit.
            walk(*child.id, depth + 1);
        }
    };
    walk(1, 0);
    return order;
}

// Left by the per-person benchmark for BM_GenerationWalk, which is registered after it. Both stay
// 0 when a filter leaves that benchmark out, and the comparison and the ratio are then skipped.
double g_baseline = 0;
int g_baselineCount = 0;

void BM_GenerationWalkPerPersonQueries(benchmark::State &state)
{
    bench::printBaseline("BM_GenerationWalk", "one catalog query per walked person (the plain recursive walk)");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<qint64> ids = perPersonWalk();
        const double s = since(start);
        state.SetIterationTime(s);
        g_baseline = s;
        g_baselineCount = int(ids.size());
    }
    state.counters["persons"] = g_baselineCount;
}

void BM_GenerationWalk(benchmark::State &state)
{
    double best = 1e9;
    int count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<FamilyParentRank> links = FamilyRelationsStore(DatabaseHelper::instance()).allParentRanks();
        const BookFamilyTree tree(treePeople(), links);
        const QList<qint64> ids = bookGenerationPersonIds(tree, BookGenerationDirection::Descendants, kGenerations, 1);
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
        count = int(ids.size());
    }
    state.counters["persons"] = count;
    // Compares how many persons each walk found, not their ids. On a mismatch the benchmark ends
    // before a time is printed.
    if (g_baselineCount && count != g_baselineCount) {
        state.SkipWithError("the two walks found different persons");
        return;
    }
    bench::printTime("BM_GenerationWalk", best, 0.020);
    if (g_baseline > 0)
        bench::printRatio("BM_GenerationWalk", best / g_baseline, 0, "against the per-person queries");
}

} // namespace

BENCHMARK(BM_GenerationWalkPerPersonQueries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GenerationWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The root and the factory are set before fillTree, the first use of DatabaseHelper here, so
    // that the catalog lands in the temporary directory.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fillTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
