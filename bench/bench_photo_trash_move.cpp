// Moving 5,000 selected photos to the Photo Trash as the gallery does it (one batch: the
// intents recorded once, the files renamed, the manifest written once and the index rows
// taken out in one transaction), against plain renames of the same files followed by one
// plain write of a manifest of the same entries.

#include "bench_report.h"

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "trash/photo_trash_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

int photoCount()
{
    return bench::sizeFromEnvironment("KV_BENCH_TRASH_PHOTOS", 5000);
}

// Both benchmarks share this one set of photos, and every round rebuilds it, because a round moves
// all the files away. home is declared first, so the temporary directory exists before the
// constructor body asks for its path and outlives the other members.
struct Library {
    QTemporaryDir home;
    QString folder;
    QList<CofraPhoto> photos;

    Library()
    {
        // The folders and the database factory point into the temporary directory before fill()
        // first writes to the index, so the run works on its own data.
        StandardFolders::useRoot(home.path());
        SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(home.filePath(QStringLiteral("databases"))));
        DatabaseHelper::instance().resetForTesting();
        folder = home.filePath(QStringLiteral("Library"));
    }
    // Writes the photos anew and indexes them.
    void fill()
    {
        photos.clear();
        for (int i = 0; i < photoCount(); ++i) {
            // 250 photos share a folder, so photo 4999 lies in folder 19. The running number keeps
            // each file name unique across folders, which the plain renames need: they put all the
            // files into one folder, where equal names would collide.
            const QString path = QDir(folder).filePath(QStringLiteral("%1/IMG_%2.jpg").arg(i / 250).arg(i));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(4096, char(i)));
            file.close();
            CofraPhoto photo;
            photo.filePath = path;
            photo.fileName = QFileInfo(path).fileName();
            photo.extension = QStringLiteral(".jpg");
            // Must equal the number of bytes written above, so that the indexed size matches the
            // file.
            photo.fileSize = 4096;
            photos.append(photo);
        }
        PhotoIndexStore index(DatabaseHelper::instance());
        index.replaceIndexedPhotosForSource(photos, index.addPhotoSource(QStringLiteral("Local Folder"), folder,
                                                                         QStringLiteral("local_folder")));
    }
    // Call this before a round. Files left in the plain trash by an earlier round would otherwise
    // count as moved in the check that ends BM_PlainRenames.
    void emptyTrashes()
    {
        QDir(home.filePath(QStringLiteral("Documents/KeldmarkVeyra_CodeTest_Data"))).removeRecursively();
        QDir(home.filePath(QStringLiteral("Plain Trash"))).removeRecursively();
    }
};

Library &library()
{
    // Built on the first call, which comes from a running benchmark and so after main has made the
    // application object.
    static Library value;
    return value;
}

// Seconds taken by the latest round, not a mean: each round overwrites the one before, and main
// reads what the last one left.
double g_ours = 0;
double g_plain = 0;

void BM_MovePhotosToPhotoTrash(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        lib.emptyTrashes();
        lib.fill();
        QList<PhotoTrashRequest> requests;
        for (const CofraPhoto &photo : std::as_const(lib.photos))
            requests.append({photo.filePath, photo.fileName});
        state.ResumeTiming();
        // A timer of its own gives main a figure in seconds, and it is read before the result is
        // checked.
        QElapsedTimer timer;
        timer.start();
        // The store is a temporary, so making and destroying it are part of the measured time.
        const trash::BatchResult result = PhotoTrashStore(PhotoTrashStore::Kind::Photo, {}, &DatabaseHelper::instance())
                                              .moveIntoTrash(requests);
        g_ours = double(timer.nsecsElapsed()) / 1e9;
        if (result.moved.size() != requests.size())
            state.SkipWithError("not every photo moved");
    }
}

// The same renames and one manifest of the same entries, with nothing recorded first and
// the index left as it is.
void BM_PlainRenames(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        lib.emptyTrashes();
        lib.fill();
        // Under the same temporary directory as the photos, so a rename need not copy any data to
        // another file system.
        const QString trash = lib.home.filePath(QStringLiteral("Plain Trash"));
        QDir().mkpath(trash);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        QByteArray manifest = "[\n";
        for (const CofraPhoto &photo : std::as_const(lib.photos)) {
            const QString target = QDir(trash).filePath(photo.fileName);
            std::rename(QFile::encodeName(photo.filePath).constData(), QFile::encodeName(target).constData());
            manifest += "  {\"trash_path\": \"" + target.toUtf8() + "\", \"original_path\": \""
                        + photo.filePath.toUtf8() + "\", \"trashed_at_milliseconds\": 0},\n";
        }
        manifest += "]\n";
        QFile file(QDir(trash).filePath(QStringLiteral("photo_trash_manifest.json")));
        file.open(QIODevice::WriteOnly);
        file.write(manifest);
        // Hands Qt's buffer to the system without forcing it to disk, so the measured time
        // includes no wait for the drive.
        file.flush();
        file.close();
        g_plain = double(timer.nsecsElapsed()) / 1e9;
        // The one extra file is the manifest: 5,000 photos must leave 5,001 files. A rename that
        // failed shows up here as a missing file.
        if (QDir(trash).entryList(QDir::Files).size() != lib.photos.size() + 1)
            state.SkipWithError("the plain renames moved another number of files");
    }
}

BENCHMARK(BM_MovePhotosToPhotoTrash)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainRenames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::printBaseline("bench_photo_trash_move", "plain renames of the same files and one plain manifest write");
    // The plain time stays 0 when a benchmark filter leaves that run out; the ratio is then given
    // as 0 instead of dividing by zero.
    bench::printRatio("bench_photo_trash_move", g_plain > 0 ? g_ours / g_plain : 0, 0);
    bench::printTime("bench_photo_trash_move", g_ours, 5.0);
    benchmark::Shutdown();
    return 0;
}
