// The library's metadata write-back over 500 small JPEGs (people, tags, description and
// location): for each photo a verified backup, the write through one kept-open ExifTool
// process, the read-back (a second kept-open process reading the written photos beside the
// writes, several to a command) and its verification. Beside it, on copies of the same files,
// one ExifTool run writing the same tags and one ExifTool run reading them back. Both must
// leave byte-identical files and every write of ours must verify; "ratio" is the
// write-back's time over the two ExifTool runs (target: within 2x). KV_BENCH_PHOTOS sets
// the number of photos, KV_BENCH_TIME_LIMIT the time limit of one round.

#include "bench_photo_metadata_common.h"
#include "bench_report.h"
#include "core/standard_folders.h"
#include "locations/photo_metadata_write_back.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

PhotoMetadataWritePlan plan(const QString &path)
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = QFileInfo(path).fileName();
    photo.extension = QStringLiteral(".jpg");
    return PhotoMetadataWritePlan{photo,
                                  {QStringLiteral("Ann Vey"), QStringLiteral("Bert Vey")},
                                  {QStringLiteral("summer"), QStringLiteral("lake")},
                                  QStringLiteral("1956-07-04"),
                                  QStringLiteral("Lake Vey"),
                                  QStringLiteral("Summer at the lake")};
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_WriteBackBatch(benchmark::State &state)
{
    const int photos = bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 500);
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        const QStringList mine = bench_photos::makeJpegs(workDir().filePath(QStringLiteral("ours")), photos);
        const QStringList theirs = bench_photos::makeJpegs(workDir().filePath(QStringLiteral("plain")), photos);
        QList<PhotoMetadataWritePlan> plans;
        for (const QString &path : mine)
            plans.append(plan(path));

        photo_write_back::BatchResult result;
        {
            bench::Watchdog watchdog(bench::timeLimitSeconds(600), [] {
                std::printf("bench_photo_write_back_batch: the write-back ran past its time limit\n");
            });
            const auto start = std::chrono::steady_clock::now();
            result = photo_write_back::runBatch(plans);
            const double s = bench_photos::seconds(start);
            ours += s;
            state.SetIterationTime(s);
        }

        // The same tags, as the write-back hands them to ExifTool, then one read of them all.
        QStringList write = PhotoMetadataWriter::exifToolArguments(QString(),
                                                                   photo_write_back::recordToWrite(plan(QString())));
        write.removeLast();
        QStringList read = PhotoMetadataReader::exifToolArguments(QString());
        read.removeLast();
        const auto baselineStart = std::chrono::steady_clock::now();
        bench_photos::runExifTool(write + theirs);
        bench_photos::runExifTool(read + theirs);
        baseline += bench_photos::seconds(baselineStart);

        bool same = result.progress.verified == photos && result.failures.isEmpty();
        for (int i = 0; same && i < photos; ++i)
            same = contents(mine[i]) == contents(theirs[i]);
        if (!same)
            state.SkipWithError("the write-back did not verify every photo, or wrote other files than ExifTool");
    }
    const double ratio = ours / baseline;
    state.counters["ratio"] = ratio;
    bench::printBaseline("bench_photo_write_back_batch", "one exiftool write run plus one exiftool read run");
    bench::printRatio("bench_photo_write_back_batch", ratio, 2.0);
}

} // namespace

BENCHMARK(BM_WriteBackBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
