// The metadata import of 1,000 small tagged JPEGs into an empty catalog (reading each with
// libexiv2, the XMP search and one kept-open ExifTool process, then saving its record),
// beside one "exiftool -j" run with the reader's tag list over the same 1,000 files. Both
// must find the keywords of every photo; "ratio" is the import's time over ExifTool's.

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

namespace {

constexpr int kPhotos = 1000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QList<CofraPhoto> taggedPhotos()
{
    static QList<CofraPhoto> photos = [] {
        const QStringList paths = bench_photos::makeJpegs(workDir().filePath(QStringLiteral("photos")), kPhotos);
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
    QStringList arguments = PhotoMetadataReader::exifToolArguments(QString());
    arguments.removeLast();
    for (const CofraPhoto &photo : photos)
        arguments.append(photo.filePath);
    const QByteArray out = bench_photos::runExifTool(arguments);
    const Json rows = Json::parse(out.constData(), out.constData() + out.size());
    int withSubject = 0;
    for (const Json &row : rows)
        withSubject += row.contains("Subject") ? 1 : 0;
    return withSubject;
}

void BM_ExifToolReadsAll1000(benchmark::State &state)
{
    const QList<CofraPhoto> &photos = taggedPhotos();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int found = exifToolOverAll(photos);
        state.SetIterationTime(bench_photos::seconds(start));
        if (found != kPhotos)
            state.SkipWithError("ExifTool did not report every subject");
    }
}

// The reads alone, through one kept-open ExifTool process, without the catalog.
void BM_Read1000(benchmark::State &state)
{
    const QList<CofraPhoto> &photos = taggedPhotos();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
        int withKeywords = 0;
        for (const CofraPhoto &photo : photos)
            withKeywords += PhotoMetadataReader::read(photo.filePath, session.get()).keywords.isEmpty() ? 0 : 1;
        state.SetIterationTime(bench_photos::seconds(start));
        if (withKeywords != kPhotos)
            state.SkipWithError("a read missed the keywords");
    }
}

void BM_Import1000(benchmark::State &state)
{
    const QList<CofraPhoto> &photos = taggedPhotos();
    DatabaseHelper &db = DatabaseHelper::instance();
    PhotoMetadataImportService service(db);
    double import = 0, baseline = 0;
    for (auto _ : state) {
        for (const char *table : {"photo_catalog_metadata", "photo_metadata_import_state", "photo_evidence_history"})
            db.execute(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        int withPeople = 0;
        const auto start = std::chrono::steady_clock::now();
        const job::Report report = service.importPhotos(
            {photos,
             [&](const CofraPhoto &, const MetadataImportProgress &progress) { withPeople += progress.peopleAdded; }});
        const double s = bench_photos::seconds(start);
        import += s;
        state.SetIterationTime(s);
        const auto baselineStart = std::chrono::steady_clock::now();
        const int found = exifToolOverAll(photos);
        baseline += bench_photos::seconds(baselineStart);
        if (report.done != kPhotos || withPeople != kPhotos || found != kPhotos)
            state.SkipWithError("the import and ExifTool disagree");
    }
    state.counters["ratio"] = import / baseline;
}

} // namespace

BENCHMARK(BM_ExifToolReadsAll1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Read1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    DatabaseHelper::instance().database();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
