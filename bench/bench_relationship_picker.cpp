// The relationship picker over a tree of 20,000 persons, as the user gets it: opening the
// page until its first rows are painted (over a tree an earlier picker prepared, and right
// after a change to the tree's persons, with the time until every person is in), and each
// keystroke until the list shows the new matches painted. The baseline does the same work
// without our code: the catalog's own search for the text with raw sqlite3 (the six LIKE
// columns of every word, in last, first, middle name order), the same rows the picker must
// show. Both must agree on the rows. Targets: opening under 100 ms, a keystroke under 16 ms;
// a keystroke is judged by the UI thread's processor time (printed with the wall-clock
// figures and the machine's load average beside it).

#include "core/async.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_person/family_relationship_picker_screen.h"
#include "screens/family_person/family_relationship_picker_state.h"
#include "screens/family_person/person_choice_list.h"
#include "theme/quenmoor_theme.h"

#include "bench_raw_sqlite.h"
#include "bench_report.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPersons = 20000;
constexpr qint64 kHub = 7;
constexpr int kCompared = 40; // rows compared between ours and the baseline

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void fill()
{
    static const char *const first[] = {"Anna", "Bjorn", "Carl", "Dagny", "Erik", "Freya", "Gustav", "Hanna"};
    static const char *const places[] = {"Bergen", "Oslo", "Boston", "Duluth", "Fargo"};
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int i = 0; i < kPersons; ++i)
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("first_name"), QString::fromLatin1(first[i % 8]) + QString::number(i % 97)},
                      {QStringLiteral("last_name"), QStringLiteral("Lund%1").arg(i % 301)},
                      {QStringLiteral("birth_date"), QString::number(1800 + i % 200)},
                      {QStringLiteral("birth_place"), QString::fromLatin1(places[i % 5])}});
    batch.commitNoResult();
}

sqlite3 *rawDb()
{
    static sqlite3 *db = [] {
        sqlite3 *d = nullptr;
        sqlite3_open(DatabaseHelper::instance().database().path().toUtf8().constData(), &d);
        return d;
    }();
    return db;
}

// The catalog's search with raw sqlite3: the display names of the first rows, hub left out.
QStringList rawSearch(const QString &text, double *seconds)
{
    const auto start = std::chrono::steady_clock::now();
    QString where;
    QStringList args;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QStringList columns;
        for (const char *column :
             {"first_name", "middle_name", "last_name", "birth_name", "birth_place", "death_place"}) {
            columns.append(QString::fromLatin1(column) + QStringLiteral(" LIKE ? COLLATE NOCASE"));
            args.append(QLatin1Char('%') + word + QLatin1Char('%'));
        }
        where += (where.isEmpty() ? QStringLiteral(" WHERE (") : QStringLiteral(" AND (")) + columns.join(" OR ")
                 + QLatin1Char(')');
    }
    const QByteArray sql = (QStringLiteral("SELECT id, first_name, middle_name, last_name FROM family_people") + where
                            + QStringLiteral(" ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, "
                                             "middle_name COLLATE NOCASE"))
                               .toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(rawDb(), sql.constData(), -1, &stmt, nullptr);
    QList<QByteArray> bound;
    for (int i = 0; i < args.size(); ++i) {
        bound.append(args[i].toUtf8());
        sqlite3_bind_text(stmt, i + 1, bound.last().constData(), int(bound.last().size()), SQLITE_STATIC);
    }
    QStringList names;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_int64(stmt, 0) == kHub)
            continue;
        QStringList parts;
        for (int c = 1; c <= 3; ++c)
            if (const QString part = bench::columnText(stmt, c); !part.trimmed().isEmpty())
                parts.append(part);
        names.append(parts.join(QLatin1Char(' ')));
    }
    sqlite3_finalize(stmt);
    *seconds = secondsSince(start);
    names = names.mid(0, kCompared);
    return names;
}

QStringList shown(const FamilyRelationshipPickerScreen &picker)
{
    QStringList names;
    const QAbstractItemModel *model = picker.listView()->model();
    for (int row = 0; row < std::min(kCompared, model->rowCount()); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

// Paints the page as the screen would show it.
void paint(FamilyRelationshipPickerScreen &picker)
{
    QImage image(picker.size(), QImage::Format_ARGB32_Premultiplied);
    picker.render(&image);
}

// Opening the page until its first rows are painted (the first page of the tree's order,
// or the whole list when it is prepared already); the time until every person is in is
// the counter whole_list_ms. cold: the tree's persons changed since the last picker (each
// opening reads and prepares them); otherwise a picker opened before over the same tree
// left them prepared (the first opening of the run is cold).
void openPicker(benchmark::State &state, bool cold, const char *name)
{
    const FamilyPerson hub = *FamilyTreeStore(DatabaseHelper::instance()).getFamilyPerson(kHub);
    double ours = 0, baseline = 0, complete = 0;
    bool same = true;
    int rounds = 0;
    for (auto _ : state) {
        if (cold)
            FamilyRelationshipPickerState::forgetPreparedTree();
        const auto start = std::chrono::steady_clock::now();
        FamilyRelationshipPickerScreen picker(hub, QStringLiteral("Father"));
        picker.resize(900, 800);
        while (picker.state().isLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        paint(picker);
        const double s = secondsSince(start);
        double b = 0;
        same = same && shown(picker) == rawSearch(QString(), &b);
        // The rest of the tree, until the whole list is in (not timed as the opening).
        while (!picker.state().isComplete()) {
            async::waitForIdle();
            QCoreApplication::processEvents();
        }
        complete += secondsSince(start) - b;
        same = same && picker.state().matchCount() == kPersons - 1;
        ours += s;
        baseline += b;
        ++rounds;
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = ours / baseline;
    state.counters["whole_list_ms"] = complete / rounds * 1000;
    bench::printBaseline(name, "raw sqlite3 reading every person in the picker's order (no page)");
    bench::printTime(name, ours / rounds, 0.100);
    if (!same)
        state.SkipWithError("the picker and the baseline listed different persons");
}

void BM_RelationshipPickerOpen20000(benchmark::State &state)
{
    openPicker(state, false, "BM_RelationshipPickerOpen20000");
}

void BM_RelationshipPickerOpenAfterTreeChange20000(benchmark::State &state)
{
    openPicker(state, true, "BM_RelationshipPickerOpenAfterTreeChange20000");
}

// Each keystroke until the list shows the new matches painted: the field's new text, the
// events it posts (the view's delayed layout), and a paint of the page. The verdict is on
// the UI thread's own processor time for that work (what the keystroke costs the event
// loop, the same on an idle or a loaded machine); the wall-clock figures beside it also
// hold the time the scheduler gave to other programs.
void BM_RelationshipPickerKeystroke20000(benchmark::State &state)
{
    const FamilyPerson hub = *FamilyTreeStore(DatabaseHelper::instance()).getFamilyPerson(kHub);
    FamilyRelationshipPickerScreen picker(hub, QStringLiteral("Father"));
    picker.resize(900, 800);
    while (!picker.state().isComplete()) {
        QThreadPool::globalInstance()->waitForDone(1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The page as the user sees it before typing: its first paint belongs to the opening,
    // which the opening benchmarks measure.
    paint(picker);
    QCoreApplication::processEvents();
    // A user typing a name and a place, deleting back, then pasting and clearing.
    const QStringList typed{"l",         "lu",         "lun",      "lund",   "lund1", "lund12", "lund12 ", "lund12 b",
                            "lund12 bo", "lund12 bos", "lund12 b", "lund12", "lund",  "lu",     "l",       "",
                            "AN",        "ANNA",       "anna4",    "anna45", "anna4", "anna",   "an",      "a",
                            "",          "lund12 bos", "",         "e",      ""};
    std::vector<double> wall, cpu, later;
    double longestLater = 0;
    double baseline = 0;
    double worstCpu = -1;
    QString worstText;
    bool same = true;
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        double round = 0;
        for (const QString &text : typed) {
            const double cpuStart = bench::threadCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            picker.searchField()->setText(text);
            QCoreApplication::processEvents();
            paint(picker);
            const double s = secondsSince(start);
            const double c = bench::threadCpuSeconds() - cpuStart;
            // The work the keystroke left to later events (the view places the rest of the
            // matches in batches): counted apart, never part of the time until the repaint.
            // Runs the events until the scroll range holds every match (all rows placed).
            const double laterStart = bench::threadCpuSeconds();
            QScrollBar *bar = picker.listView()->verticalScrollBar();
            const int rowHeight = picker.listView()->sizeHintForRow(0);
            const int full = picker.state().matchCount() * rowHeight - picker.listView()->viewport()->height();
            for (int i = 0; i < 1000 && bar->maximum() < full - rowHeight; ++i) {
                const double eventStart = bench::threadCpuSeconds();
                QCoreApplication::processEvents();
                longestLater = std::max(longestLater, bench::threadCpuSeconds() - eventStart);
            }
            later.push_back(bench::threadCpuSeconds() - laterStart);
            double b = 0;
            same = same && shown(picker) == rawSearch(text, &b);
            wall.push_back(s);
            cpu.push_back(c);
            if (c > worstCpu) {
                worstCpu = c;
                worstText = text;
            }
            baseline += b;
            round += s;
        }
        state.SetIterationTime(round / double(typed.size()));
    }
    const bench::Spread w = bench::spread(wall), c = bench::spread(cpu), l = bench::spread(later);
    double total = 0;
    for (const double s : wall)
        total += s;
    const double load = std::max(loadBefore, bench::loadAverage());
    state.counters["ratio"] = total / baseline;
    state.counters["cpu_worst_ms"] = c.worst * 1000;
    state.counters["wall_worst_ms"] = w.worst * 1000;
    state.counters["load"] = load;
    bench::printBaseline("BM_RelationshipPickerKeystroke20000",
                         "raw sqlite3 running the catalog's LIKE search for each text (no page)");
    std::printf("BM_RelationshipPickerKeystroke20000: %zu keystrokes, load average %.1f; UI thread processor time "
                "mean %.2f / p95 %.2f / worst %.2f ms (worst: \"%s\"); wall clock mean %.2f / p95 %.2f / worst "
                "%.2f ms; baseline %.2f ms a text\n",
                cpu.size(), load, c.mean * 1000, c.p95 * 1000, c.worst * 1000, qPrintable(worstText), w.mean * 1000,
                w.p95 * 1000, w.worst * 1000, baseline / double(cpu.size()) * 1000);
    std::printf("BM_RelationshipPickerKeystroke20000: work left to the events after the repaint (UI thread, placing "
                "the rest of the rows) mean %.2f / worst %.2f ms a keystroke, longest single event %.2f ms\n",
                l.mean * 1000, l.worst * 1000, longestLater * 1000);
    std::printf("BM_RelationshipPickerKeystroke20000: the verdicts below use the UI thread's processor time\n");
    bench::printTime("BM_RelationshipPickerKeystroke20000 (UI thread, mean)", c.mean, 0.016);
    bench::printTime("BM_RelationshipPickerKeystroke20000 (UI thread, worst)", c.worst, 0.016);
    if (!same)
        state.SkipWithError("the picker and the baseline showed different rows");
}

} // namespace

BENCHMARK(BM_RelationshipPickerOpen20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RelationshipPickerOpenAfterTreeChange20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RelationshipPickerKeystroke20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The program's own look (its palette and style sheet), as the user sees the page.
    QuenmoorTheme::dark().apply(app);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
