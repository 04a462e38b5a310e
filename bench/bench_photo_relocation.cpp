// Relinking 1,000 moved photos (one by one, and as one scan's batch) in a catalog of
// 100,000 photos with catalog records, two faces each, fingerprints, scan states, date
// records, visual embeddings, favourites and the seven path-holding settings populated (a
// tenth of the moved photos are named in the settings). The baseline is a floor, not a
// relink: only the bare UPDATE and DELETE statements over the declared photo-path columns,
// without any check, merge or settings rewrite, committed the way the side it is compared
// with commits (one transaction per photo for the one-by-one relink, one transaction for
// all 1,000 for the batch). Both must leave the same rows under the new paths; "ratio" is
// the relink's time over the floor's. KV_BENCH_RELOCATION_PHOTOS sets the catalog size.

#include "core/json.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/catalog_declarations.h"
#include "database/catalog_schema.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <chrono>

namespace {

const int kPhotos = bench::sizeFromEnvironment("KV_BENCH_RELOCATION_PHOTOS", 100000);
constexpr int kMoved = 1000;
const int kMovedEvery = std::max(1, kPhotos / kMoved);

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString oldPath(int i)
{
    return QStringLiteral("/home/family/Pictures/%1/album_%2/IMG_%3.jpg")
        .arg(2000 + i % 25)
        .arg(i % 400)
        .arg(i, 6, 10, QLatin1Char('0'));
}

QString newPath(int i)
{
    return workDir().filePath(QStringLiteral("moved/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
}

QString templatePath()
{
    return workDir().filePath(QStringLiteral("template.db"));
}

void buildTemplate()
{
    QDir().mkpath(workDir().filePath(QStringLiteral("moved")));
    for (int i = 0; i < kPhotos; i += kMovedEvery) {
        QFile file(newPath(i));
        file.open(QIODevice::WriteOnly);
        file.write("moved photo");
    }

    SqlOpenOptions options;
    options.version = CatalogSchema::kVersion;
    options.onCreate = &CatalogSchema::onCreate;
    const std::shared_ptr<SqlDatabase> db = SqlDatabaseFactory::installed()->openDatabase(templatePath(), options);
    OnDemandTables::ensurePhotoRelocationIdentityTable(*db);
    OnDemandTables::ensureVisualEmbeddingsTable(*db);
    OnDemandTables::ensureLocationProvenanceTables(*db);

    db->transaction([&](SqlExecutor &txn) {
        txn.execute(QStringLiteral("INSERT INTO photo_sources (id, root_path) VALUES (1, '/home')"));
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = oldPath(i);
            txn.execute(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, file_size) "
                                       "VALUES (?, ?, 2000000)"),
                        {path, QStringLiteral("IMG.jpg")});
            txn.execute(QStringLiteral("INSERT INTO photo_source_files (file_path, source_id) VALUES (?, 1)"), {path});
            txn.execute(QStringLiteral("INSERT INTO photo_relocation_identity VALUES (?, 2000000, "
                                       "'full-sha256:00', NULL)"),
                        {path});
            txn.execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json, "
                                       "location, approximate_date) VALUES (?, ?, 'Oslo', '1950')"),
                        {path, QStringLiteral("[\"Ann %1\",\"Bo\"]").arg(i % 300)});
            for (int face = 0; face < 2; ++face) {
                txn.execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, "
                                           "box_left, box_top, box_width, box_height, person_name, "
                                           "confirmed, review_status) VALUES (?, ?, .1, .2, .1, .1, "
                                           "?, 1, 'identified')"),
                            {path, face, face ? QStringLiteral("Bo") : QStringLiteral("Ann")});
            }
            txn.execute(QStringLiteral("INSERT INTO photo_fingerprints (file_path, hash_hex) VALUES (?, 'ff')"),
                        {path});
            txn.execute(QStringLiteral("INSERT INTO photo_face_scan_state (file_path, face_count) "
                                       "VALUES (?, 2)"),
                        {path});
            txn.execute(QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_date) "
                                       "VALUES (?, '1950')"),
                        {path});
            txn.execute(QStringLiteral("INSERT INTO photo_visual_embeddings VALUES (?, 1, 1, 'm', "
                                       "'[0.1,0.2,0.3]', 1)"),
                        {path});
            if (i % 10 == 0) {
                txn.execute(QStringLiteral("INSERT INTO veyra_book_favorites (item_type, item_key) "
                                           "VALUES ('photo', ?)"),
                            {path});
            }
        }

        // The settings: lists and maps of paths as the photo library writes them. Every
        // tenth moved photo is named in them; the others are not.
        QStringList recent, confirmed, reviewed;
        OrderedJson map = OrderedJson::object(), covers = OrderedJson::object();
        OrderedJson albums = OrderedJson::object(), friendly = OrderedJson::object();
        for (int i = 0; i < kPhotos; i += 10) {
            const bool moved = i % kMovedEvery == 0;
            if (moved && i % (kMovedEvery * 10) != 0)
                continue;
            const std::string path = oldPath(i).toStdString();
            if (i % 20 == 0)
                recent.append(oldPath(i));
            confirmed.append(oldPath(i));
            reviewed.append(oldPath(i));
            map[path] = {{"label", "Oslo"}, {"latitude", 59.91}, {"longitude", 10.75}};
            if (i % 250 == 0)
                covers["/home/family/Pictures/" + std::to_string(i)] = path;
            albums["album_" + std::to_string(i % 50)]["photoPaths"].push_back(path);
            if (i % 50 == 0)
                friendly[std::to_string(i) + ".000,10.750"] = "Oslo";
        }
        for (auto &[id, album] : albums.items()) {
            album["name"] = id;
            album["coverPath"] = album["photoPaths"][0];
        }
        const auto set = [&](const char *key, const QString &value) {
            txn.execute(QStringLiteral("INSERT INTO app_settings VALUES (?, ?)"), {QString::fromLatin1(key), value});
        };
        set("photo_recently_added_paths", json::compactList(recent));
        set("photo_confirmed_location_paths", json::compactList(confirmed));
        set("photo_people_face_review_done_paths", json::compactList(reviewed));
        set("photo_assigned_map_locations", json::compact(map));
        set("photo_folder_covers", json::compact(covers));
        set("photo_virtual_albums", json::compact(albums));
        set("photo_friendly_gps_cache", json::compact(friendly));
    });
    db->close();
}

std::shared_ptr<SqlDatabase> freshCopy()
{
    const QString path = workDir().filePath(QStringLiteral("work.db"));
    QFile::remove(path);
    QFile::copy(templatePath(), path);
    return SqlDatabaseFactory::installed()->openDatabase(path, SqlOpenOptions{});
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rows under the moved photos' new paths in every declared photo-path column, table by
// table: what both sides must agree on.
QString movedRowsDigest(SqlExecutor &db)
{
    QStringList parts;
    for (const catalog::PhotoPathColumn &path : catalog::photoPathColumns()) {
        if (!db.tableExists(QLatin1String(path.table)))
            continue;
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE '%/moved/%'")
                          .arg(QLatin1String(path.table), QLatin1String(path.column));
        if (path.rowFilter)
            sql += QStringLiteral(" AND ") + QLatin1String(path.rowFilter);
        parts.append(QLatin1String(path.table) + QLatin1Char('=') + db.scalar(sql).toText());
    }
    return parts.join(QLatin1Char(' '));
}

// The floor, not a relink: the bare UPDATE and DELETE statements over the declared
// photo-path columns that carry one photo's rows, without any check, merge or settings
// rewrite; in one transaction per photo, or in one for all.
enum class FloorCommits { PerPhoto, Once };

double bareStatementsSeconds(QString *digest, FloorCommits commits)
{
    const std::shared_ptr<SqlDatabase> db = freshCopy();
    const auto start = std::chrono::steady_clock::now();
    const auto movePhoto = [&](SqlExecutor &txn, int i) {
        const QString from = oldPath(i);
        const QString to = newPath(i);
        {
            for (const catalog::PhotoPathColumn &path : catalog::photoPathColumns()) {
                if (path.policy == catalog::RelinkPolicy::LeftInPlace)
                    continue;
                QString where = QStringLiteral("%1 = ?").arg(QLatin1String(path.column));
                if (path.rowFilter)
                    where += QStringLiteral(" AND ") + QLatin1String(path.rowFilter);
                if (path.policy == catalog::RelinkPolicy::DropOld)
                    txn.rawDelete(QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(path.table), where),
                                  {from});
                else if (txn.tableExists(QLatin1String(path.table)))
                    txn.rawUpdate(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                                      .arg(QLatin1String(path.table), QLatin1String(path.column), where),
                                  {to, from});
            }
        }
    };
    if (commits == FloorCommits::Once) {
        db->transaction([&](SqlExecutor &txn) {
            for (int i = 0; i < kPhotos; i += kMovedEvery)
                movePhoto(txn, i);
        });
    } else {
        for (int i = 0; i < kPhotos; i += kMovedEvery)
            db->transaction([&](SqlExecutor &txn) { movePhoto(txn, i); });
    }
    const double elapsed = seconds(start);
    if (digest)
        *digest = movedRowsDigest(*db);
    db->close();
    return elapsed;
}

void BM_BareStatementsFloor1000Of100k(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(bareStatementsSeconds(nullptr, FloorCommits::PerPhoto));
}

// Times relinkAll (which answers how many it relinked) on a fresh copy of the catalog, then
// the floor on another; both must leave the same rows under the new paths and no setting
// may keep the path of the first moved photo.
template <typename RelinkAll>
void compareWithFloor(benchmark::State &state, const char *name, FloorCommits commits, RelinkAll relinkAll)
{
    bench::printBaseline(name, commits == FloorCommits::Once
                                   ? "the bare UPDATE/DELETE statements for the same photos, in one transaction"
                                   : "the bare UPDATE/DELETE statements for the same photos, one transaction each");
    double relink = 0, bare = 0;
    int relinked = 0;
    for (auto _ : state) {
        const std::shared_ptr<SqlDatabase> db = freshCopy();
        PhotoRelocationStore store(*db);
        const auto start = std::chrono::steady_clock::now();
        relinked += relinkAll(store);
        const double s = seconds(start);
        relink += s;
        state.SetIterationTime(s);
        const QString relinkedRows = movedRowsDigest(*db);
        const QString settings = db->scalar(QStringLiteral("SELECT group_concat(setting_value, '|') FROM app_settings"))
                                     .toText();
        db->close();
        QString bareRows;
        bare += bareStatementsSeconds(&bareRows, commits);
        if (relinkedRows != bareRows || settings.contains(QStringLiteral("album_0/IMG_000000"))) {
            state.SkipWithError(
                "the relink and the bare statements moved different rows, or a setting kept an old path");
            return;
        }
    }
    state.counters["ratio"] = relink / bare;
    state.counters["relinked"] = double(relinked) / double(state.iterations());
    bench::printRatio(name, relink / bare, 0, "both left the same rows under the new paths");
}

void BM_RelinkMoved1000Of100k(benchmark::State &state)
{
    compareWithFloor(state, "BM_RelinkMoved1000Of100k", FloorCommits::PerPhoto, [](PhotoRelocationStore &store) {
        int relinked = 0;
        for (int i = 0; i < kPhotos; i += kMovedEvery)
            relinked += store.relinkVerifiedPhotoPath(newPath(i), oldPath(i)) ? 1 : 0;
        return relinked;
    });
}

// The relinks one scan finds, as the identity check writes them: one batch, the
// path-holding settings decoded and rewritten once for all 1,000.
void BM_RelinkBatch1000Of100k(benchmark::State &state)
{
    compareWithFloor(state, "BM_RelinkBatch1000Of100k", FloorCommits::Once, [](PhotoRelocationStore &store) {
        QList<PhotoRelinkRequest> requests;
        for (int i = 0; i < kPhotos; i += kMovedEvery)
            requests.append({newPath(i), oldPath(i)});
        int relinked = 0;
        for (const PhotoRelinkOutcome &outcome : store.relinkVerifiedPhotoPaths(requests))
            relinked += outcome.relinked ? 1 : 0;
        return relinked;
    });
}

} // namespace

BENCHMARK(BM_BareStatementsFloor1000Of100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RelinkMoved1000Of100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RelinkBatch1000Of100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath(QStringLiteral("databases"))));
    buildTemplate();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SqlDatabaseFactory::installed()->closeAll();
    return 0;
}
