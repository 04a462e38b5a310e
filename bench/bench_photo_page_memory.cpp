// Resident memory of a process that has opened the Photos page on a catalog of 100,000
// indexed photos, each with a catalog record (people, tags, a date, most with a place and a
// description), 5,000 photo-person aliases of tree persons and 20,000 confirmed faces.
// Target: under 200 MB in all, once the start-up enrichment has put every derived map in
// place.
//
// Each figure comes from a process of its own (this program with --child <kind>), started
// over the same catalog, reading VmRSS and VmHWM from /proc/self/status:
//  - "empty": the application and the catalog open, a blank window on screen; what any
//    process of the program holds before it opens the page;
//  - "floor": the same, then the rows the page reads (the index, the catalog records, the
//    confirmed faces, the aliases and the tree persons) in plain Qt containers of QStrings,
//    one struct per row, nothing derived;
//  - "page": the same, then the Photos page on screen, loaded, the enrichment done and the
//    gallery of every photo drawn.
// "ratio" is what the page adds over the empty process against what the floor adds; both
// children must have seen the same number of photos and records. KV_BENCH_PHOTOS sets the
// catalog's size; KV_BENCH_CATALOG names a folder that keeps the catalog for later runs (and
// for running a child by hand under a heap profiler: --child page <folder>).

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "photo_library/photo_startup_enrichment_run.h"
#include "screens/photos/photos_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench_family_photo_catalog.h"
#include "bench_raw_sqlite.h"
#include "bench_report.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

using bench::columnText;
using bench::eachRow;
using bench::jsonList;

constexpr int kPeople = 5000;
constexpr int kFaces = 20000;
constexpr double kTargetMb = 200;

int photoCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 100000);
}

QString g_self;

void useFolders(const QString &root)
{
    StandardFolders::useRoot(root);
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(root + QStringLiteral("/databases")));
}

// VmRSS and VmHWM of this process, in megabytes.
std::pair<double, double> residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, hwm = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kb = [&line] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024; };
        if (line.startsWith("VmRSS:"))
            rss = kb();
        else if (line.startsWith("VmHWM:"))
            hwm = kb();
    }
    return {rss, hwm};
}

// Runs the event loop until done() holds or the limit passes.
template <typename Done>
bool runUntil(Done done, int limitMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the event loop run for a while (queued deletes, late redraws).
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(10);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The rows the page reads, one plain struct per row, nothing derived.
struct FloorRows {
    struct Photo {
        qint64 id, size, modified;
        QString path, name, extension, folder;
    };
    struct Record {
        QString path;
        QStringList people, tags;
        QString date, status, location, description;
    };
    struct Face {
        QString path, name;
    };
    struct Name {
        QString name;
        qint64 person;
    };
    QList<Photo> photos;
    QList<Record> records;
    QList<Face> faces;
    QList<Name> aliases;
    QList<std::pair<qint64, QString>> people;
};

FloorRows readFloor()
{
    FloorRows rows;
    const QByteArray path = DatabaseHelper::instance().databasePath()->toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    eachRow(db,
            "SELECT id, file_size, modified_milliseconds, file_path, file_name, extension, relative_folder FROM "
            "indexed_photos",
            [&](sqlite3_stmt *s) {
                rows.photos.append({sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2),
                                    columnText(s, 3), columnText(s, 4), columnText(s, 5), columnText(s, 6)});
            });
    eachRow(db,
            "SELECT file_path, people_json, tags_json, approximate_date, date_status, location, description FROM "
            "photo_catalog_metadata",
            [&](sqlite3_stmt *s) {
                rows.records.append({columnText(s, 0), jsonList(columnText(s, 1)), jsonList(columnText(s, 2)),
                                     columnText(s, 3), columnText(s, 4), columnText(s, 5), columnText(s, 6)});
            });
    eachRow(db, "SELECT photo_file_path, person_name FROM photo_faces WHERE confirmed = 1 AND person_name <> ''",
            [&](sqlite3_stmt *s) {
                rows.faces.append({columnText(s, 0), columnText(s, 1)});
            });
    eachRow(db, "SELECT alias_name, family_person_id FROM photo_person_aliases", [&](sqlite3_stmt *s) {
        rows.aliases.append({columnText(s, 0), sqlite3_column_int64(s, 1)});
    });
    eachRow(db, "SELECT id, first_name || ' ' || last_name FROM family_people", [&](sqlite3_stmt *s) {
        rows.people.append({sqlite3_column_int64(s, 0), columnText(s, 1)});
    });
    sqlite3_close(db);
    return rows;
}

// The child: prints "MEMORY <rss> <hwm> <photos> <records>" once its kind is in place.
int runChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString kind = QString::fromLocal8Bit(argv[2]);
    useFolders(QString::fromLocal8Bit(argv[3]));
    DatabaseHelper::instance().getSetting(QStringLiteral("photo_library_path")); // the catalog open
    qint64 photos = 0, records = 0;
    std::unique_ptr<QWidget> window;
    FloorRows floor;
    if (kind == QLatin1String("page")) {
        auto *page = new PhotosPage;
        window.reset(page);
        page->resize(1400, 900);
        page->show();
        PhotosScreenState &state = page->state();
        if (!runUntil([&] { return !state.library.loading && state.enrichment().stagesDone() == 3; }))
            return 1;
        settle(1500);
        photos = state.catalog.indexedPhotos.size();
        records = state.catalog.catalogByPath.size();
    } else {
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        window->show();
        if (kind == QLatin1String("floor")) {
            floor = readFloor();
            photos = floor.photos.size();
            records = floor.records.size();
        }
        settle(300);
    }
    const auto [rss, hwm] = residentMb();
    std::printf("MEMORY %.1f %.1f %lld %lld\n", rss, hwm, static_cast<long long>(photos),
                static_cast<long long>(records));
    std::fflush(stdout);
    std::_Exit(0); // the figures are out; nothing to tear down
}

struct ChildFigures {
    double rss = 0, hwm = 0;
    qint64 photos = 0, records = 0;
    bool ok = false;
};

ChildFigures runKind(const QString &kind, const QString &root)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(g_self, {QStringLiteral("--child"), kind, root});
    ChildFigures figures;
    if (!child.waitForFinished(300000))
        return figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("MEMORY "))
            continue;
        const QList<QByteArray> parts = line.split(' ');
        figures.rss = parts.value(1).toDouble();
        figures.hwm = parts.value(2).toDouble();
        figures.photos = parts.value(3).toLongLong();
        figures.records = parts.value(4).toLongLong();
        figures.ok = true;
    }
    return figures;
}

QString catalogRoot()
{
    static QTemporaryDir dir;
    const QString kept = qEnvironmentVariable("KV_BENCH_CATALOG");
    return kept.isEmpty() ? dir.path() : kept;
}

void BM_PhotoPageMemory(benchmark::State &state)
{
    bench::printBaseline("BM_PhotoPageMemory",
                         "the same rows read into plain Qt containers in a process of the same kind "
                         "(ratio: what the page adds over an empty process against what the rows add)");
    ChildFigures empty, floor, page;
    for (auto _ : state) {
        empty = runKind(QStringLiteral("empty"), catalogRoot());
        floor = runKind(QStringLiteral("floor"), catalogRoot());
        page = runKind(QStringLiteral("page"), catalogRoot());
        state.SetIterationTime(1);
        if (!empty.ok || !floor.ok || !page.ok) {
            state.SkipWithError("a child process did not report its memory");
            return;
        }
        if (page.photos != photoCount() || floor.photos != page.photos || floor.records != page.records) {
            state.SkipWithError("the page and the floor saw different catalogs");
            return;
        }
    }
    state.counters["empty_mb"] = empty.rss;
    state.counters["floor_mb"] = floor.rss;
    state.counters["page_mb"] = page.rss;
    state.counters["page_hwm_mb"] = page.hwm;
    const double ratio = (page.rss - empty.rss) / std::max(1.0, floor.rss - empty.rss);
    state.counters["ratio"] = ratio;
    std::printf("BM_PhotoPageMemory: empty process %.1f MB, floor %.1f MB (+%.1f), page %.1f MB (+%.1f, peak %.1f)\n",
                empty.rss, floor.rss, floor.rss - empty.rss, page.rss, page.rss - empty.rss, page.hwm);
    bench::printRatio("BM_PhotoPageMemory", ratio, 0, "what the page adds against what the plain rows add");
    std::printf("BM_PhotoPageMemory: %.1f MB resident (target: under %.0f MB) %s\n", page.rss, kTargetMb,
                page.rss < kTargetMb ? "meets the target" : "MISSES the target");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_PhotoPageMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
    const QString root = catalogRoot();
    QFile made(root + QStringLiteral("/catalog_made"));
    useFolders(root);
    if (!made.exists()) {
        bench::makeFamilyPhotoCatalog(photoCount(), kPeople, kFaces);
        made.open(QIODevice::WriteOnly);
    }
    DatabaseHelper::instance().resetForTesting();
    SqlDatabaseFactory::installed()->closeAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
