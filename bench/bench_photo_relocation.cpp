// Relinking 1,000 moved photos in a catalog of 100,000 photos with catalog records, two
// faces each, fingerprints, scan states, date records, visual embeddings, favourites and
// the seven path-holding settings populated (a tenth of the moved photos are named in the
// settings). The baseline runs only the bare UPDATE and DELETE statements that move the
// same photos' rows, one transaction per photo, without any check, merge or settings
// rewrite; "ratio" is the relink's time over the baseline's.

#include "core/json.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/catalog_schema.h"
#include "database/on_demand_tables.h"
#include "database/photo_relocation_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kPhotos = 100000;
constexpr int kMoved = 1000;
constexpr int kMovedEvery = kPhotos / kMoved;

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
    const std::shared_ptr<SqlDatabase> db
        = SqlDatabaseFactory::installed()->openDatabase(templatePath(), options);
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
            txn.execute(
                QStringLiteral("INSERT INTO photo_source_files (file_path, source_id) VALUES (?, 1)"),
                {path});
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
            txn.execute(
                QStringLiteral("INSERT INTO photo_fingerprints (file_path, hash_hex) VALUES (?, 'ff')"),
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
            txn.execute(QStringLiteral("INSERT INTO app_settings VALUES (?, ?)"),
                        {QString::fromLatin1(key), value});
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

// The bare statements that move one photo's rows.
double bareUpdatesSeconds()
{
    static const char *const kUpdates[] = {
        "UPDATE photo_catalog_metadata SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_faces SET photo_file_path = ? WHERE photo_file_path = ?",
        "UPDATE person_group_photos SET photo_file_path = ? WHERE photo_file_path = ?",
        "UPDATE photo_face_scan_state SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_metadata_import_state SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_fingerprints SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_visual_embeddings SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_original_gps_v235 SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_location_history_v235 SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_location_records SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_date_records SET file_path = ? WHERE file_path = ?",
        "UPDATE photo_evidence_history SET file_path = ? WHERE file_path = ?",
        "UPDATE veyra_book_favorites SET item_key = ? WHERE item_type = 'photo' AND item_key = ?",
    };
    static const char *const kDeletes[] = {
        "DELETE FROM photo_source_files WHERE file_path = ?",
        "DELETE FROM indexed_photos WHERE file_path = ?",
        "DELETE FROM photo_relocation_identity WHERE file_path = ?",
    };
    const std::shared_ptr<SqlDatabase> db = freshCopy();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPhotos; i += kMovedEvery) {
        const QString from = oldPath(i);
        const QString to = newPath(i);
        db->transaction([&](SqlExecutor &txn) {
            for (const char *sql : kUpdates)
                txn.rawUpdate(QString::fromLatin1(sql), {to, from});
            for (const char *sql : kDeletes)
                txn.rawDelete(QString::fromLatin1(sql), {from});
        });
    }
    const double elapsed = seconds(start);
    db->close();
    return elapsed;
}

void BM_BareUpdates1000Of100k(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(bareUpdatesSeconds());
}

void BM_RelinkMoved1000Of100k(benchmark::State &state)
{
    double relink = 0, bare = 0;
    int relinked = 0;
    for (auto _ : state) {
        const std::shared_ptr<SqlDatabase> db = freshCopy();
        PhotoRelocationStore store(*db);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPhotos; i += kMovedEvery)
            relinked += store.relinkVerifiedPhotoPath(newPath(i), oldPath(i)) ? 1 : 0;
        const double s = seconds(start);
        relink += s;
        state.SetIterationTime(s);
        db->close();
        bare += bareUpdatesSeconds();
    }
    state.counters["ratio"] = relink / bare;
    state.counters["relinked"] = double(relinked) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_BareUpdates1000Of100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RelinkMoved1000Of100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(
        std::make_shared<SqlDatabaseFactory>(workDir().filePath(QStringLiteral("databases"))));
    buildTemplate();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SqlDatabaseFactory::installed()->closeAll();
    return 0;
}
