// The family tree's hot paths against plain SQL through raw sqlite3 on the same catalog:
// a two-word person search over 100,000 persons, and the relationship write of a large
// GEDCOM import (150,000 relations among those persons). Each layer row reports its time
// over the raw time as "ratio".

#include "bench_report.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>

namespace {

// The relation rows below are computed from these counts, which ties them together. Two parent
// rows per child make kParentChild equal to kPersons, and couples of neighbouring ids need 2 *
// kSpouses to stay within kPersons.
constexpr int kPersons = 100000;
constexpr int kParentChild = 100000;
constexpr int kSpouses = 50000;
// Split on the single space into two words that must both match. "ann" hits Anna, Hanna and
// Annapolis, "lee" hits Lee and Leeds, so matches come from names and places alike.
const QString kSearch = QStringLiteral("ann lee");

// Created on first use and kept until static destruction, after main has returned, so the
// catalog's folder outlasts every benchmark.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Asked of the helper instead of being built here, so that the raw connections open the very file
// the layer works on.
QString catalogPath()
{
    return DatabaseHelper::instance().database().path();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Derives each person from the index alone, so every run searches the same data. Index 15 gives
// Johan Marie Berg15, born in Minneapolis (15 % 9 = 6), died in Annapolis (15 / 9 = 1). The
// divisors 14, 12 and 9 are the lengths of the three lists and must change with them.
void fillTree()
{
    static const char *const firsts[] = {"Anna", "Johan",  "Maria", "Erik",  "Karin", "Nils",   "Elin",
                                         "Olof", "Sigrid", "Lars",  "Hanna", "Per",   "Ingrid", "Axel"};
    static const char *const lasts[] = {"Lee",    "Berg",      "Lind",   "Holm",    "Ek",       "Dahl",
                                        "Strand", "Lundqvist", "Nyberg", "Sandell", "Wikander", "Ahlgren"};
    static const char *const places[] = {"Uppsala",    "Annapolis",   "Leeds", "Bergen", "Oslo",
                                         "Gothenburg", "Minneapolis", "Malmo", "Duluth"};
    SqlBatch batch = DatabaseHelper::instance().batch();
    for (int i = 0; i < kPersons; ++i) {
        batch.insert(QStringLiteral("family_people"),
                     {{QStringLiteral("first_name"), QString::fromLatin1(firsts[i % 14])},
                      {QStringLiteral("middle_name"), i % 3 ? QString() : QStringLiteral("Marie")},
                      {QStringLiteral("last_name"),
                       QString::fromLatin1(lasts[(i / 14) % 12]) + QString::number(i % 97)},
                      {QStringLiteral("birth_place"), QString::fromLatin1(places[i % 9])},
                      {QStringLiteral("death_place"), QString::fromLatin1(places[(i / 9) % 9])}});
    }
    batch.commitNoResult();
}

// ---------------------------------------------------------------- search

QString searchSql(SqlArgs *args)
{
    // Each word is tried against all six columns, so the two words may match in different ones,
    // such as a first name Hanna with a birth place Leeds.
    static const char *const columns[] = {"first_name", "middle_name", "last_name",
                                          "birth_name", "birth_place", "death_place"};
    QStringList clauses;
    // One OR group per word, the groups joined by AND: "ann lee" gives two groups of six and
    // twelve arguments. Each argument is appended together with its placeholder, which keeps the
    // binding order right.
    for (const QString &word : kSearch.split(QLatin1Char(' '))) {
        QStringList parts;
        for (const char *column : columns) {
            parts.append(QLatin1String(column) + QLatin1String(" LIKE ? COLLATE NOCASE"));
            args->append(QLatin1Char('%') + word + QLatin1Char('%'));
        }
        clauses.append(QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')'));
    }
    return QStringLiteral("SELECT * FROM family_people WHERE ") + clauses.join(QLatin1String(" AND "))
           + QStringLiteral(" ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, "
                            "middle_name COLLATE NOCASE");
}

// The same statement, every row read into its fifteen values.
double rawSearchSeconds(sqlite3 *db, size_t *found)
{
    SqlArgs args;
    const QByteArray sql = searchSql(&args).toUtf8();
    // Building the SQL text stays outside the measured time; preparing, binding, stepping and
    // finalizing count.
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    // Holds the UTF-8 bytes until the statement is finalized. SQLITE_STATIC makes sqlite keep the
    // pointers without copying, so the list is filled completely before the first bind and left
    // alone afterwards.
    QList<QByteArray> texts;
    for (int i = 0; i < args.size(); ++i)
        texts.append(args.at(i).text().toUtf8());
    for (int i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(stmt, i + 1, texts.at(i).constData(), int(texts.at(i).size()), SQLITE_STATIC);
    std::vector<std::vector<QString>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // A NULL column comes back as a null pointer, which fromUtf8 turns into a null QString, so
        // persons without a middle name need no special case.
        std::vector<QString> row;
        const int n = sqlite3_column_count(stmt);
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    *found = rows.size();
    // The time is taken before the rows are destroyed, so freeing them does not count. The layer's
    // row likewise stops its clock while its list is still alive.
    return secondsSince(start);
}

void BM_WordSearch100kRaw(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open(catalogPath().toUtf8().constData(), &db);
    size_t found = 0;
    for (auto _ : state)
        state.SetIterationTime(rawSearchSeconds(db, &found));
    state.counters["found"] = double(found);
    sqlite3_close(db);
}

void BM_WordSearch100kLayer(benchmark::State &state)
{
    sqlite3 *raw = nullptr;
    sqlite3_open(catalogPath().toUtf8().constData(), &raw);
    FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
    // Both sides run in turn within each iteration, so the ratio compares times taken under
    // similar conditions. Only the layer's time is reported as the row's own; the raw time goes
    // into the baseline sum.
    double layer = 0, baseline = 0;
    size_t found = 0, rawFound = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QList<FamilyPerson> people = tree.getFamilyPeople(kSearch);
        const double s = secondsSince(start);
        found = people.size();
        layer += s;
        baseline += rawSearchSeconds(raw, &rawFound);
        state.SetIterationTime(s);
    }
    sqlite3_close(raw);
    state.counters["found"] = double(found);
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_WordSearch100kLayer", "the same statements on raw sqlite3");
    bench::printRatio("BM_WordSearch100kLayer", layer / baseline, 0);
    if (found != rawFound)
        state.SkipWithError("the layer and the baseline found different persons");
}

// ---------------------------------------------------------------- relationship write

struct Relations {
    // Rows keyed by column name, the form in which the layer's import takes them; the raw writer
    // looks up its values by the same names.
    SqlRows parentChild;
    SqlRows spouses;
};

// Built once, on the first call. Both writers fetch it before starting their clocks, so the
// construction is never measured.
const Relations &relations()
{
    static const Relations relations = [] {
        Relations r;
        r.parentChild.reserve(kParentChild);
        for (int i = 0; i < kParentChild; ++i) {
            // Children are ids 1 to 50000 and parents 50001 to 100000, so nobody is their own
            // ancestor. Rows 0 and 1 give child 1 the father 50001 and the mother 50002; row 50000
            // comes back to father 50001 with child 25001. Each parent thus has two children, and
            // no pair repeats.
            const qint64 child = 1 + (i / 2);
            const qint64 parent = kPersons / 2 + 1 + (i % (kPersons / 2));
            r.parentChild.append(
                {{QStringLiteral("parent_id"), parent},
                 {QStringLiteral("child_id"), child},
                 {QStringLiteral("parent_role"), i % 2 ? QStringLiteral("Mother") : QStringLiteral("Father")}});
        }
        for (int i = 0; i < kSpouses; ++i) {
            // Couples are (1, 2), (3, 4) up to (99999, 100000), so each person is in exactly one
            // and the lower id comes first.
            const qint64 a = 2 * i + 1;
            r.spouses.append({{QStringLiteral("person1_id"), a}, {QStringLiteral("person2_id"), a + 1}});
        }
        return r;
    }();
    return relations;
}

// Called by both writers before their clocks start. Without it a later pass would meet the rows of
// the one before and measure replaced or ignored rows instead of fresh inserts.
void clearRelations()
{
    DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM family_parent_child"));
    DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM family_spouses"));
}

// One transaction, one prepared statement per table, the values bound straight from the rows.
double rawRelationsSeconds()
{
    clearRelations();
    sqlite3 *db = nullptr;
    sqlite3_open(catalogPath().toUtf8().constData(), &db);
    const Relations &r = relations();
    const auto start = std::chrono::steady_clock::now();
    // Takes the write lock at once. A single transaction also spares a commit for every one of the
    // 150,000 rows.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO family_parent_child (parent_id, child_id, parent_role) "
                       "VALUES (?, ?, ?)",
                       -1, &stmt, nullptr);
    for (const SqlRow &row : r.parentChild) {
        const QByteArray role = row.text(u"parent_role").toUtf8();
        sqlite3_bind_int64(stmt, 1, row.integer(u"parent_id"));
        sqlite3_bind_int64(stmt, 2, row.integer(u"child_id"));
        // The role's bytes live only for this pass of the loop, so sqlite is told to make its own
        // copy.
        sqlite3_bind_text(stmt, 3, role.constData(), int(role.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO family_spouses (person1_id, person2_id) VALUES (?, ?)", -1, &stmt,
                       nullptr);
    for (const SqlRow &row : r.spouses) {
        sqlite3_bind_int64(stmt, 1, row.integer(u"person1_id"));
        sqlite3_bind_int64(stmt, 2, row.integer(u"person2_id"));
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // The commit lies inside the measured time, since writing the changes out is part of the cost;
    // closing the connection is not.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = secondsSince(start);
    sqlite3_close(db);
    return seconds;
}

double layerRelationsSeconds()
{
    clearRelations();
    const Relations &r = relations();
    const auto start = std::chrono::steady_clock::now();
    DatabaseHelper::instance().familyMerge().importFamilyRelationshipsBatch(r.parentChild, r.spouses);
    return secondsSince(start);
}

void BM_GedcomRelations150kRaw(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(rawRelationsSeconds());
}

// Each iteration clears and writes the tables twice, first through the layer and then raw, and the
// ratio is taken from the two sums.
void BM_GedcomRelations150kLayer(benchmark::State &state)
{
    double layer = 0, baseline = 0;
    for (auto _ : state) {
        const double s = layerRelationsSeconds();
        layer += s;
        baseline += rawRelationsSeconds();
        state.SetIterationTime(s);
    }
    state.counters["ratio"] = layer / baseline;
    bench::printBaseline("BM_GedcomRelations150kLayer", "the same statements on raw sqlite3");
    bench::printRatio("BM_GedcomRelations150kLayer", layer / baseline, 0);
}

} // namespace

// Manual time makes the rows report only what SetIterationTime was given, leaving out the clearing
// and the baseline runs. The iteration counts are fixed, so the library does not choose its own.
BENCHMARK(BM_WordSearch100kRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WordSearch100kLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GedcomRelations150kRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GedcomRelations150kLayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The root folder and the database factory are set before fillTree makes the first call to
    // DatabaseHelper::instance(), so the catalog is created in the temporary folder.
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    fillTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done while the temporary folder still exists, as workDir removes it only after main returns.
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
