// How long the person hub's pages hold the UI thread's event loop at the size of real
// family trees: the relationship picker over 20,000 persons (opening, loading the rest of
// the tree, each keystroke), the Known Person chooser over 5,000 names (opening, each
// keystroke) and a hub with 1,000 children (loading and building its sections, rebuilding
// them for All Events). A hold is the gap between turns of a zero-length timer while the
// step runs: the step's work on the UI thread delays the next turn. Targets: 250 ms for the
// pickers (a frame is 16 ms; the widget-per-row lists these replaced took seconds), 1.5 s
// for the hub (still a page of widgets above and below its long sections). The baseline is
// the same loop turning with nothing to do.

#include "bench_report.h"
#include "core/async.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_person/family_connection_dialogs.h"
#include "screens/family_person/family_person_screen.h"
#include "screens/family_person/family_relationship_picker_screen.h"
#include "screens/family_person/family_relationship_picker_state.h"
#include "theme/quenmoor_theme.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

using family_person_connections::KnownPersonRow;

namespace {

constexpr int kPersons = 20001; // the first is the picker's and the hub's person
constexpr int kChildren = 1000;
constexpr int kKnownNames = 5000;
QList<qint64> g_ids;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

void fill()
{
    static const char *const first[] = {"Anna", "Bjorn", "Carl", "Dagny", "Erik", "Freya", "Gustav", "Hanna"};
    static const char *const last[] = {"Berg", "Dahl", "Falk", "Holm", "Lund", "Moen", "Vik", "Wold"};
    QList<FamilyPerson> people;
    for (int i = 0; i < kPersons; ++i) {
        FamilyPerson p;
        p.firstName = QString::fromLatin1(first[i % 8]);
        p.lastName = QString::fromLatin1(last[(i / 8) % 8]) + QString::number(i % 301);
        p.birthDate = QString::number(1800 + i % 200);
        people.append(p);
    }
    DatabaseHelper::instance().transaction([&](SqlExecutor &txn) {
        FamilyTreeStore tree(txn);
        tree.insertFamilyPeople(people, g_ids);
        for (int i = 1; i <= kChildren; ++i)
            tree.addFamilyParentChild(g_ids[i], g_ids.first(), QStringLiteral("Father"));
    });
    QCoreApplication::sendPostedEvents();
}

FamilyPerson hubPerson()
{
    return *FamilyTreeStore(DatabaseHelper::instance()).getFamilyPerson(g_ids.first());
}

// The longest gap between turns of a zero-length repeating timer from start() until until()
// holds (at least one turn after start), in seconds.
double longestHold(const std::function<void()> &start, const std::function<bool()> &until)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    int turns = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++turns;
    });
    beat.start();
    start();
    while ((turns == 0 || !until()) && clock.elapsed() < 120000) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    beat.stop();
    return double(longest) / 1e9;
}

void report(benchmark::State &state, const std::string &name, double worst, double idle, double target)
{
    state.counters["worst_ms"] = worst * 1000;
    state.counters["idle_ms"] = idle * 1000;
    bench::printBaseline(name, "the same event loop turning with nothing to do");
    std::printf("%s: idle loop's longest gap %.2f ms; load %.2f\n", name.c_str(), idle * 1000, bench::loadAverage());
    bench::printTime(name, worst, target);
}

double idleHold()
{
    int left = 50;
    return longestHold([] {}, [&] { return --left <= 0; });
}

void BM_RelationshipPickerHold(benchmark::State &state)
{
    const FamilyPerson hub = hubPerson();
    double worst = 0;
    for (auto _ : state) {
        FamilyRelationshipPickerState::forgetPreparedTree();
        std::unique_ptr<FamilyRelationshipPickerScreen> picker;
        worst = std::max(worst, longestHold(
                                    [&] {
                                        picker = std::make_unique<FamilyRelationshipPickerScreen>(hub, QStringLiteral(
                                                                                                           "Father"));
                                        picker->resize(900, 800);
                                        picker->show();
                                    },
                                    [&] { return picker->state().isComplete(); }));
        for (const char *text : {"b", "be", "ber", "berg", "ANNA b", "ol", "o", "", "zq"}) {
            worst = std::max(worst, longestHold([&] { picker->searchField()->setText(QString::fromLatin1(text)); },
                                                [] { return true; }));
        }
        state.SetIterationTime(worst);
    }
    report(state, "BM_RelationshipPickerHold20000", worst, idleHold(), 0.250);
}

void BM_KnownPersonChooserHold(benchmark::State &state)
{
    QList<KnownPersonRow> rows;
    for (int i = 0; i < kKnownNames; ++i) {
        KnownPersonRow row;
        row.name = QStringLiteral("%1 Name%2 %3")
                       .arg(i % 4 ? QStringLiteral("Aunt") : QStringLiteral("Grandpa"))
                       .arg(i % 97)
                       .arg(i);
        row.link = i % 5 == 0 ? KnownPersonRow::Link::OtherPerson : KnownPersonRow::Link::None;
        rows.append(row);
    }
    double worst = 0;
    for (auto _ : state) {
        std::unique_ptr<KnownPersonDialog> dialog;
        worst = std::max(worst, longestHold(
                                    [&] {
                                        dialog = std::make_unique<KnownPersonDialog>(rows);
                                        dialog->show();
                                    },
                                    [] { return true; }));
        for (const char *text : {"a", "an", "ann", "gran", "gr", "", " "}) {
            worst = std::max(worst, longestHold([&] { dialog->searchField()->setText(QString::fromLatin1(text)); },
                                                [] { return true; }));
        }
        state.SetIterationTime(worst);
    }
    report(state, "BM_KnownPersonChooserHold5000", worst, idleHold(), 0.250);
}

void BM_HubWithChildrenHold(benchmark::State &state)
{
    double building = 0, rebuilding = 0;
    for (auto _ : state) {
        RouteStack routes;
        auto *hub = new FamilyPersonScreen(hubPerson());
        routes.setHome(hub);
        routes.resize(1200, 1000);
        routes.show();
        building = std::max(building, longestHold([] {}, [&] { return !hub->state().isLoading(); }));
        rebuilding = std::max(rebuilding, longestHold([&] { hub->state().setTimelineHighlightsOnly(false); },
                                                      [&] { return !hub->state().isLoading(); }));
        async::waitForIdle();
        state.SetIterationTime(std::max(building, rebuilding));
    }
    state.counters["rebuild_ms"] = rebuilding * 1000;
    report(state, "BM_HubWith1000ChildrenHold", std::max(building, rebuilding), idleHold(), 1.5);
}

} // namespace

BENCHMARK(BM_RelationshipPickerHold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KnownPersonChooserHold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HubWithChildrenHold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuenmoorTheme::dark().apply(app);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    async::waitForIdle();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
