// The batch editor's apply on 5,000 photos that already have catalog records: a date, a
// location and two people applied at once (the records read once, the new records built
// and saved in chunks of 250, the map placements written in one transaction and the
// confirmed-location set updated), beside a plain insert of the same rows: the records the
// apply left, read back once, written with one prepared INSERT OR REPLACE per row in one
// transaction. Both start from the same stored records and must leave the same catalog
// records; the apply row prints its time over the plain insert's as "ratio".

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "screens/batch_editor/batch_edit_apply.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <chrono>

namespace {

constexpr int kPhotos = 5000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QStringList paths()
{
    QStringList list;
    for (int i = 0; i < kPhotos; ++i)
        list.append(QStringLiteral("/home/family/Pictures/%1/IMG_%2.jpg").arg(1950 + i % 30).arg(i));
    return list;
}

void seed()
{
    QList<PhotoCatalogMetadata> records;
    for (const QString &path : paths()) {
        PhotoCatalogMetadata r(path);
        r.people = {QStringLiteral("Ada Vey")};
        r.tags = {QStringLiteral("summer")};
        r.location = QStringLiteral("Orlando");
        r.description = QStringLiteral("At the lake");
        records.append(r);
    }
    DatabaseHelper &db = DatabaseHelper::instance();
    PhotoMetadataStore(db).savePhotoCatalogMetadataBatch(records);
    db.execute(QStringLiteral("CREATE TABLE seed_records AS SELECT * FROM photo_catalog_metadata"));
}

// Back to the seeded records, with no history, placements or confirmed set.
void restore()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    db.execute(QStringLiteral("DELETE FROM photo_catalog_metadata"));
    db.execute(QStringLiteral("INSERT INTO photo_catalog_metadata SELECT * FROM seed_records"));
    db.execute(QStringLiteral("DELETE FROM photo_evidence_history"));
    db.execute(QStringLiteral("DELETE FROM photo_location_records"));
    db.execute(QStringLiteral("DELETE FROM app_settings WHERE setting_key IN ('photo_assigned_map_locations', "
                              "'photo_confirmed_location_paths')"));
}

QString recordsDigest()
{
    const SqlRows rows = DatabaseHelper::instance().rawQuery(QStringLiteral(
        "SELECT COUNT(*) AS n, group_concat(d, '|') AS d FROM (SELECT file_path || people_json || tags_json || "
        "approximate_date || date_status || date_source || location || description AS d FROM "
        "photo_catalog_metadata ORDER BY file_path)"));
    return rows.first().text(u"n") + QLatin1Char(':') + QString::number(qHash(rows.first().text(u"d")));
}

// The plain insert: the same rows, one prepared statement, one transaction.
void plainInsert(SqlExecutor &db, const SqlRows &rows)
{
    if (rows.isEmpty())
        return;
    const QStringList columns = rows.first().columns();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO photo_catalog_metadata (%1) VALUES (%2)")
                            .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    db.transaction([&](SqlExecutor &txn) {
        for (const SqlRow &row : rows)
            txn.rawInsert(sql, row.values());
    });
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ApplyDateLocationAndPeople(benchmark::State &state)
{
    batch_edit::Form form;
    form.applyPeople = form.applyDate = form.applyLocation = true;
    form.peopleText = QStringLiteral("Mara Pruitt, Wendell Pruitt");
    form.dateCertainty = QStringLiteral("Approximate");
    form.dateText = QStringLiteral("1950");
    form.locationText = QStringLiteral("Cocoa Beach, FL");
    const QStringList selected = paths();
    DatabaseHelper &db = DatabaseHelper::instance();
    bench::printBaseline("BM_ApplyDateLocationAndPeople",
                         "a plain INSERT OR REPLACE of the same rows (one prepared statement, one transaction)");
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        const batch_edit::Plan plan = batch_edit::plan(form, 1'750'000'000'000);
        restore();
        auto start = std::chrono::steady_clock::now();
        // The journal is left out: the baseline writes the records only.
        const QList<PhotoCatalogMetadata> records = batch_edit::applyToCatalog(
            db, form, plan, selected, {}, [](int) {}, [](const QStringList &, const QString &) {});
        const double s = seconds(start);
        ours += s;
        state.SetIterationTime(s);
        const QString applied = recordsDigest();
        const SqlRows rows = db.rawQuery(QStringLiteral("SELECT * FROM photo_catalog_metadata"));
        if (records.size() != kPhotos || rows.size() != kPhotos) {
            state.SkipWithError("the apply did not build a record for every photo");
            return;
        }

        restore();
        start = std::chrono::steady_clock::now();
        plainInsert(db, rows);
        baseline += seconds(start);
        if (recordsDigest() != applied) {
            state.SkipWithError("the apply and the plain insert left different records");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kPhotos);
    state.counters["ratio"] = ours / baseline;
    bench::printRatio("BM_ApplyDateLocationAndPeople", ours / baseline, 0, "both left the same catalog records");
}

} // namespace

BENCHMARK(BM_ApplyDateLocationAndPeople)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
