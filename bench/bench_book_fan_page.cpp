// The ancestry fan chart page of a book: a five-generation chart (31 persons) read from the
// catalog and painted at 1460x900. Ours reads the tree's relations once and the persons of
// the chart in one more statement; the baseline walks as the plain recursive walk does, three
// catalog reads per placed person (the person, its parents, each parent's role), and paints
// the same page.

#include "bench_report.h"

#include "book_pages/ancestry_fan_page.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

constexpr int kGenerations = 5;
// Has to change with kGenerations: BM_FanPage rejects a run that does not place exactly this many
// persons.
constexpr int kPersons = 31; // 2^5 - 1: every ancestor known
const QSize kPageSize(1460, 900);

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Person i (from 1) has father 2i and mother 2i + 1, up to person 31.
void fillTree()
{
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int i = 1; i <= kPersons; ++i)
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("id"), qint64(i)},
                      {QStringLiteral("first_name"), QStringLiteral("Person%1").arg(i)},
                      {QStringLiteral("last_name"), QStringLiteral("Family%1").arg(i % 7)},
                      {QStringLiteral("birth_date"), QStringLiteral("%1").arg(2000 - 25 * i)}});
    // Ends at i = 15, whose parents are 30 and 31. Persons 16 to 31 form the fifth generation and
    // get no parents.
    for (int i = 1; 2 * i + 1 <= kPersons; ++i) {
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), qint64(2 * i)},
                      {QStringLiteral("child_id"), qint64(i)},
                      {QStringLiteral("parent_role"), QStringLiteral("Father")}});
        batch.insert(QStringLiteral("family_parent_child"),
                     {{QStringLiteral("parent_id"), qint64(2 * i + 1)},
                      {QStringLiteral("child_id"), qint64(i)},
                      {QStringLiteral("parent_role"), QStringLiteral("Mother")}});
    }
    batch.commitNoResult();
}

// The plain walk: the person, its parents and each parent's role read one after the other.
QList<FanAncestorNode> perPersonWalk(qint64 rootId)
{
    FamilyTreeStore store(DatabaseHelper::instance());
    QList<FanAncestorNode> nodes;
    QSet<qint64> visited;
    // g counts generations from the root and p is the place within the generation: a father goes
    // to 2p, a mother to 2p + 1. Person 1 is at (0, 0), mother 3 at (1, 1), and her parents 6 and
    // 7 at (2, 2) and (2, 3), so in this tree the id is 2^g + p.
    std::function<void(qint64, int, int)> walk = [&](qint64 id, int g, int p) {
        if (g >= kGenerations || visited.contains(id))
            return;
        // Marked before the read, so a person reached along two lines is placed once, at the first
        // place found, and a loop in the relations cannot recurse without end. An id with no
        // person adds no node, and its ancestors are not followed.
        visited.insert(id);
        const std::optional<FamilyPerson> person = store.getFamilyPerson(id);
        if (!person)
            return;
        nodes.append({*person, g, p});
        // Returns before the parents are read for the outermost generation. A full walk thus makes
        // 31 person reads, 15 parent reads and 30 role reads, 76 store calls in all.
        if (g + 1 >= kGenerations)
            return;
        for (const FamilyPerson &parent : store.getFamilyParents(id)) {
            // A role containing "mother", in upper or lower case, takes the mother's place; any
            // other text, an empty one included, takes the father's.
            const bool mother = store.getFamilyParentRole(id, *parent.id).toLower().contains(QLatin1String("mother"));
            walk(*parent.id, g + 1, mother ? 2 * p + 1 : 2 * p);
        }
    };
    walk(rootId, 0, 0);
    return nodes;
}

void paintPage(const QList<FanAncestorNode> &nodes)
{
    QImage image(kPageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before painting. Both benchmarks pay
    // for this image and its painting, so what differs between their times is the reading.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ancestry_fan::paint(painter, QRectF(QPointF(0, 0), QSizeF(kPageSize)), nodes, kGenerations);
}

// Carried from the per-person benchmark to BM_FanPage. At 0, when that one did not run, the
// comparison between the walks and the ratio drop out, while the check against kPersons still
// applies.
double g_baseline = 0;
int g_baselineCount = 0;

void BM_FanPagePerPersonReads(benchmark::State &state)
{
    bench::printBaseline("BM_FanPage", "three catalog reads per placed person (the plain recursive walk), same paint");
    // Starts far above a real time, so the first iteration replaces it.
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<FanAncestorNode> nodes = perPersonWalk(1);
        paintPage(nodes);
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
        g_baselineCount = int(nodes.size());
    }
    g_baseline = best;
    state.counters["persons"] = g_baselineCount;
}

void BM_FanPage(benchmark::State &state)
{
    double best = 1e9;
    int count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<FanAncestorNode> nodes = ancestry_fan::readAncestors(DatabaseHelper::instance(), 1, kGenerations);
        paintPage(nodes);
        const double s = since(start);
        state.SetIterationTime(s);
        best = std::min(best, s);
        count = int(nodes.size());
    }
    state.counters["persons"] = count;
    if (count != kPersons || (g_baselineCount && count != g_baselineCount)) {
        state.SkipWithError("the two walks placed different persons");
        return;
    }
    bench::printTime("BM_FanPage", best, 0.030);
    if (g_baseline > 0)
        bench::printRatio("BM_FanPage", best / g_baseline, 0, "against the per-person reads");
}

} // namespace

BENCHMARK(BM_FanPagePerPersonReads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FanPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    // Done before QGuiApplication is built, since that is when Qt picks its platform plugin. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fillTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
