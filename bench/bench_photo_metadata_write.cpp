// Writing portable metadata into 200 small JPEGs with the batch writer (a verified backup
// of each, one kept-open ExifTool process), beside one ExifTool write run with the same
// arguments over 200 copies of the same files. Both must leave byte-identical files;
// "ratio" is the batch writer's time over ExifTool's.

#include "bench_photo_metadata_common.h"
#include "bench_report.h"
#include "core/standard_folders.h"
#include "services/photo_metadata/photo_metadata_writer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Used for both file sets, for the expected number of finished items and for the comparison loop,
// which indexes both lists up to it.
constexpr int kPhotos = 200;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Only the path varies; the other fields are constant, so the batch writer and the plain ExifTool
// run are given the same values to write.
PhotoCatalogMetadata record(const QString &path)
{
    PhotoCatalogMetadata r(path);
    r.people = {QStringLiteral("Ann Vey"), QStringLiteral("Bert Vey")};
    r.tags = {QStringLiteral("summer"), QStringLiteral("lake")};
    r.description = QStringLiteral("Summer at the lake");
    r.location = QStringLiteral("Lake Vey");
    r.approximateDate = QStringLiteral("1956-07-04");
    return r;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_WriteBatch200(benchmark::State &state)
{
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        // makeJpegs empties its folder first, so each iteration writes into untagged files. Its
        // pictures depend on the index alone, so file i starts out the same in both folders.
        const QStringList mine = bench_photos::makeJpegs(workDir().filePath(QStringLiteral("ours")), kPhotos);
        const QStringList theirs = bench_photos::makeJpegs(workDir().filePath(QStringLiteral("plain")), kPhotos);
        PhotoMetadataWriter::BatchOptions options;
        for (const QString &path : mine)
            options.items.append({path, record(path)});

        // The file making and the filling of the options stay outside the measured span; only
        // writeBatch is timed.
        const auto start = std::chrono::steady_clock::now();
        const job::Report report = PhotoMetadataWriter::writeBatch(options);
        const double s = bench_photos::seconds(start);
        ours += s;
        state.SetIterationTime(s);

        // As the files are appended at the end, the last argument, built from an empty path, is
        // removed first. The remaining options then apply to all copies in a single run.
        QStringList arguments = PhotoMetadataWriter::exifToolArguments(QString(), record(QString()));
        arguments.removeLast();
        arguments += theirs;
        const auto baselineStart = std::chrono::steady_clock::now();
        bench_photos::runExifTool(arguments);
        baseline += bench_photos::seconds(baselineStart);

        // Files are compared only if the batch reports every item done, and the loop stops at the
        // first pair that differs.
        bool same = report.done == kPhotos;
        for (int i = 0; same && i < kPhotos; ++i)
            same = contents(mine[i]) == contents(theirs[i]);
        if (!same)
            state.SkipWithError("the batch writer and ExifTool wrote different files");
    }
    // Total over total: 2 s and 4 s against 1 s and 2 s give 6 / 3 = 2.0.
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_WriteBatch200", "one ExifTool run over the same files");
    bench::printRatio("BM_WriteBatch200", ours / baseline, 3.0);
}

} // namespace

BENCHMARK(BM_WriteBatch200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so that folders StandardFolders derives from its root lie in
    // the temporary directory.
    StandardFolders::useRoot(workDir().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
