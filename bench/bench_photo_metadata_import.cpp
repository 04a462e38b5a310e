// The metadata import of 2,000 small tagged JPEGs into an empty catalog (reading each with
// libexiv2, the XMP search and the import's kept-open ExifTool sessions, then saving its
// record), beside four "exiftool -j -n -fast" processes with the reader's tag list run at
// once over a quarter of the same files each (target: within 1.2), and one "exiftool -j"
// over all of them. Both must find the keywords of every photo; "ratio" is the import's time
// over the four processes'. KV_BENCH_METADATA_PHOTOS sets the number of files.

#include "bench_photo_metadata_common.h"
#include "core/json.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "services/photo_metadata/exiftool.h"
#include "services/photo_metadata/photo_metadata_import_service.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <QProcess>

namespace {

// The environment is read once, during static initialization before main, so the count stays fixed
// for the whole run. It sizes the photo set and is also the figure the checks in the benchmarks
// expect: every photo gets the same tags, so a complete read finds exactly this many.
const int kPhotos = bench::sizeFromEnvironment("KV_BENCH_METADATA_PHOTOS", 2000);

// The folder is created on the first call, which main makes, and removed with its contents when
// the static is destroyed at exit. The photos, the databases and the StandardFolders root all live
// below it.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Files are made and tagged on the first call alone; later calls return the same list. The
// benchmarks call this before their timing loops, so the set-up does not enter their figures.
QList<CofraPhoto> taggedPhotos()
{
    static QList<CofraPhoto> photos = [] {
        const QStringList paths = bench_photos::makeJpegs(workDir().filePath(QStringLiteral("photos")), kPhotos);
        // Passing the folder lets one process tag all files, and -overwrite_original keeps backup
        // copies out of it. The two Subject arguments give each photo a list of two entries.
        // BM_Import's check needs the people added to total one per photo, so a change to these
        // tags must keep that true.
        bench_photos::runExifTool(
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-XMP-dc:Subject=Person: Ann"),
             QStringLiteral("-XMP-dc:Subject=beach"), QStringLiteral("-XMP-dc:Description=Summer at the lake"),
             QStringLiteral("-EXIF:DateTimeOriginal=2019:07:04 10:11:12"), QStringLiteral("-GPSLatitude=41 52 21.03"),
             QStringLiteral("-GPSLatitudeRef=N"), workDir().filePath(QStringLiteral("photos"))});
        QList<CofraPhoto> list;
        for (const QString &path : paths) {
            CofraPhoto photo;
            photo.filePath = path;
            photo.fileName = QFileInfo(path).fileName();
            photo.extension = QStringLiteral(".jpg");
            // Read after the tagging run, because that run rewrites the files; a time taken before
            // it would not match what is on disk.
            photo.modifiedMilliseconds = QFileInfo(path).lastModified().toMSecsSinceEpoch();
            list.append(photo);
        }
        return list;
    }();
    return photos;
}

// The baseline: one ExifTool process reads the same tags of every file; the number of
// files whose subject it reports.
int exifToolOverAll(const QList<CofraPhoto> &photos)
{
    // The list is built for an empty path and its last argument dropped, which relies on the path
    // coming last. What remains are the options, and the files follow them.
    QStringList arguments = PhotoMetadataReader::exifToolArguments(QString());
    arguments.removeLast();
    for (const CofraPhoto &photo : photos)
        arguments.append(photo.filePath);
    const QByteArray out = bench_photos::runExifTool(arguments);
    // ExifTool's JSON is an array with one object per file, so counting the rows that hold the key
    // counts photos, not keywords.
    const Json rows = Json::parse(out.constData(), out.constData() + out.size());
    int withSubject = 0;
    for (const Json &row : rows)
        withSubject += row.contains("Subject") ? 1 : 0;
    return withSubject;
}

// The peer at its best: four ExifTool processes at once, each over a quarter of the files;
// the number of files whose subject they report.
int exifToolInFourParts(const QList<CofraPhoto> &photos)
{
    QStringList tags = PhotoMetadataReader::exifToolArguments(QString());
    tags.removeLast();
    tags.append(QStringLiteral("-fast"));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int part = 0; part < 4; ++part) {
        QStringList arguments = tags;
        // Striding by four deals the files out evenly: part 0 takes 0, 4, 8 and so on, part 1
        // takes 1, 5, 9. With 2,000 photos each process gets 500.
        for (qsizetype i = part; i < photos.size(); i += 4)
            arguments.append(photos[i].filePath);
        auto process = std::make_unique<QProcess>();
        // start() does not wait for the process to end, so all four run side by side. The waiting
        // has to stay in a second loop, or they would run one after another.
        process->start(QStringLiteral("exiftool"), arguments);
        processes.push_back(std::move(process));
    }
    int withSubject = 0;
    for (const std::unique_ptr<QProcess> &process : processes) {
        // The limit of ten minutes applies to each wait separately. A timeout or a non-zero exit
        // code ends the whole program, so a partial count is never returned.
        if (!process->waitForFinished(600'000) || process->exitCode() != 0)
            qFatal("exiftool failed: %s", process->readAllStandardError().constData());
        const QByteArray out = process->readAllStandardOutput();
        for (const Json &row : Json::parse(out.constData(), out.constData() + out.size()))
            withSubject += row.contains("Subject") ? 1 : 0;
    }
    return withSubject;
}

void BM_ExifToolReadsAll(benchmark::State &state)
{
    const QList<CofraPhoto> &photos = taggedPhotos();
    for (auto _ : state) {
        // The measured span holds the process start, the reading and the JSON parsing; the check
        // of the count comes after the clock has been read.
        const auto start = std::chrono::steady_clock::now();
        const int found = exifToolOverAll(photos);
        state.SetIterationTime(bench_photos::seconds(start));
        if (found != kPhotos)
            state.SkipWithError("ExifTool did not report every subject");
    }
}

// The reads alone, through one kept-open ExifTool process, without the catalog.
void BM_ReadOneSession(benchmark::State &state)
{
    const QList<CofraPhoto> &photos = taggedPhotos();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Opened inside the measured span, so the cost of starting ExifTool counts here as it does
        // in the baseline. The reads borrow the pointer, and the session is released at the end of
        // the iteration, after the time is taken.
        const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
        int withKeywords = 0;
        for (const CofraPhoto &photo : photos)
            withKeywords += PhotoMetadataReader::read(photo.filePath, session.get()).keywords.isEmpty() ? 0 : 1;
        state.SetIterationTime(bench_photos::seconds(start));
        if (withKeywords != kPhotos)
            state.SkipWithError("a read missed the keywords");
    }
}

void BM_Import(benchmark::State &state)
{
    const QList<CofraPhoto> &photos = taggedPhotos();
    DatabaseHelper &db = DatabaseHelper::instance();
    PhotoMetadataImportService service(db);
    bench::printBaseline("BM_Import", "four `exiftool -j -n -fast` processes at once over a quarter of the files "
                                      "each (and one `exiftool -j` over all of them)");
    double import = 0, baseline = 0, single = 0;
    for (auto _ : state) {
        // Emptied before the clock starts, so that the second iteration does not meet the records
        // saved by the first.
        for (const char *table : {"photo_catalog_metadata", "photo_metadata_import_state", "photo_evidence_history"})
            db.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        int withPeople = 0;
        const auto start = std::chrono::steady_clock::now();
        const job::Report report = service.importPhotos(
            {photos,
             [&](const CofraPhoto &, const MetadataImportProgress &progress) { withPeople += progress.peopleAdded; }});
        const double s = bench_photos::seconds(start);
        import += s;
        // Only the import's time goes to the benchmark library; the two baselines are summed in
        // local variables for the ratios.
        state.SetIterationTime(s);
        const auto baselineStart = std::chrono::steady_clock::now();
        const int found = exifToolInFourParts(photos);
        baseline += bench_photos::seconds(baselineStart);
        const auto singleStart = std::chrono::steady_clock::now();
        const int foundBySingle = exifToolOverAll(photos);
        single += bench_photos::seconds(singleStart);
        // All four counts must agree before a ratio means anything. The early return leaves the
        // function before any ratio is stored or printed.
        if (report.done != kPhotos || withPeople != kPhotos || found != kPhotos || foundBySingle != kPhotos) {
            state.SkipWithError("the import and ExifTool disagree");
            return;
        }
    }
    // A ratio of sums over the iterations, not a mean of ratios: imports of 3 s and 5 s against
    // baselines of 4 s and 4 s give 8 / 8 = 1.0.
    state.counters["ratio"] = import / baseline;
    bench::printRatio("BM_Import", import / baseline, 1.2, "both found every photo's keywords");
    bench::printRatio("BM_Import over one exiftool process", import / single, 0);
}

} // namespace

BENCHMARK(BM_ExifToolReadsAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadOneSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// UseManualTime makes the library report the values given to SetIterationTime instead of its own
// clock, which would include the baselines.
BENCHMARK(BM_Import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    // The root and the factory are set before the first use of DatabaseHelper, so that the catalog
    // is opened in the temporary folder. Opening it here also keeps that cost out of the measured
    // import.
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    DatabaseHelper::instance().database();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
