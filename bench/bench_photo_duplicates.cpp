// The duplicate tools of the photo library page.
//
//  - BM_ExactScanCold / BM_ExactScanWarm: the exact duplicate scan of a generated tree of
//    100,000 files (KV_BENCH_EXACT_FILES; sizes between 4 and 36 KiB, so that most sizes
//    are shared as in a real library; 10% of the files lie in duplicate pairs), with an
//    empty and with a filled signature cache, each run beside `jdupes -r -q` over the same
//    tree with its files in the page cache. The scan runs as in the program, on the worker
//    threads with its steps handed back to the event loop, and is timed until its review
//    is shown; the save of its new signatures goes on beside the review and is reported on
//    a line of its own (it ends before jdupes starts). Both must report the same duplicated
//    files; the cold "ratio" is our time over jdupes' (target: at most 1). jdupes keeps no
//    cache, so the warm case is measured beside a plain loop doing its work (the cached
//    signatures read with raw sqlite3, the groups compared byte for byte; "ratio" ours over
//    it, target at most 1), and its time is set against 0.3 of jdupes' time over the tree.
//    jdupes is installed with apt-get when it is missing.
//  - BM_FingerprintBatches: fingerprinting 12-megapixel JPEGs in the scan's batches of 12,
//    beside a plain loop that decodes the same files in full with QImageReader on the
//    same number of threads; "ratio" is ours over the loop (target: within 1.2). The
//    "decoded_on_rescan" counter is the number of photos a second possible-duplicate scan
//    of the unchanged library decodes (target: 0). KV_BENCH_PHOTOS sets the number of
//    photos (default 120; 2,000 for the full measure).
//  - BM_CompareRecords: the first comparison pass over 100,000 fingerprint records on one
//    core (target: under 1 s); BM_CompareBruteForce checks it against every pair of the
//    first 4,000 records, and "ratio" is brute force over ours on those 4,000.

#include "bench_raw_sqlite.h"
#include "bench_report.h"
#include "core/parallel_blocks.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "duplicates/photo_duplicate_comparison.h"
#include "duplicates/photo_duplicate_tools.h"
#include "duplicates/photo_fingerprint.h"
#include "screens/photos/photos_screen_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kRecords = 100000;

// The files of the exact scan's tree (KV_BENCH_EXACT_FILES, default 100,000), a tenth of
// them in pairs of copies.
int treeFiles()
{
    static const int files = bench::sizeFromEnvironment("KV_BENCH_EXACT_FILES", 100000);
    return files;
}

int duplicatePairs()
{
    return treeFiles() / 20;
}

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString treeRoot()
{
    return workDir().filePath(QStringLiteral("Library"));
}

QString photoRoot()
{
    return workDir().filePath(QStringLiteral("Photos"));
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QList<CofraPhoto> &treePhotos()
{
    static QList<CofraPhoto> photos;
    return photos;
}

// 90% distinct files and 5% pairs of copies, in 500 folders.
void makeTree()
{
    QRandomGenerator random(1978);
    QList<CofraPhoto> &photos = treePhotos();
    if (!photos.isEmpty())
        return;
    const int unique = treeFiles() - 2 * duplicatePairs();
    for (int i = 0; i < unique + duplicatePairs(); ++i) {
        const int size = 4096 + int(random.bounded(32768));
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
        const int copies = i < unique ? 1 : 2;
        for (int c = 0; c < copies; ++c) {
            const QString dir = QStringLiteral("%1/album_%2").arg(treeRoot()).arg((i * 2 + c) % 500);
            QDir().mkpath(dir);
            const QString path = QStringLiteral("%1/IMG_%2_%3.jpg").arg(dir).arg(i).arg(c);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.close();
            CofraPhoto photo;
            photo.filePath = path;
            photo.fileName = QFileInfo(path).fileName();
            photo.extension = QStringLiteral(".jpg");
            photo.fileSize = size;
            photo.modifiedMilliseconds = 1000 + i;
            photos.append(photo);
        }
    }
}

QString jdupes()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (program.isEmpty()) {
        QProcess::execute(QStringLiteral("apt-get"),
                          {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("jdupes")});
        program = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    }
    return program;
}

// jdupes over the tree: its time and the number of files it listed in duplicate groups.
std::pair<double, qint64> runJdupes()
{
    const auto start = std::chrono::steady_clock::now();
    QProcess process;
    process.start(jdupes(), {QStringLiteral("-r"), QStringLiteral("-q"), treeRoot()});
    qint64 files = 0;
    QByteArray pending;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(100);
        pending += process.readAll();
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            files += newline > 0 ? 1 : 0;
            pending.remove(0, newline + 1);
        }
    }
    return {seconds(start), files};
}

struct Page {
    PhotosScreenState state;
    Page() : state(threadedServices())
    {
        state.duplicates().setReviews(reviews);
        state.duplicates().setExactSignaturesSaved([this] { ++saves; });
    }
    static PhotosScreenServices services()
    {
        PhotosScreenServices services;
        services.runner = std::make_shared<InlineWorkRunner>();
        return services;
    }
    // The exact scan runs as in the program: on the worker threads, its steps handed back
    // to this (UI) thread's event loop.
    static PhotosScreenServices threadedServices()
    {
        PhotosScreenServices services;
        services.runner = std::make_shared<ThreadedWorkRunner>();
        return services;
    }
    struct Reviews final : PhotoDuplicateReviews {
        qint64 files = 0;
        std::chrono::steady_clock::time_point shown;
        void showExactDuplicates(const ExactDuplicateReview &review, std::function<void(bool)> closed) override
        {
            shown = std::chrono::steady_clock::now();
            files = 0;
            for (const QList<CofraPhoto> &group : review.groups)
                files += group.size();
            closed(false);
        }
    };
    std::shared_ptr<Reviews> reviews = std::make_shared<Reviews>();
    int saves = 0;

    // Runs the scan until its review is shown and, when it signed files, until their
    // signatures are saved. The files in its groups, or -1; shown: seconds from the start to
    // the review, saved: to the end of the save (0 when there was none).
    qint64 exactScan(bool expectSave, double *shown = nullptr, double *saved = nullptr)
    {
        state.library.indexedPhotos = treePhotos();
        bool finished = false;
        const int savesBefore = saves;
        const auto start = std::chrono::steady_clock::now();
        state.duplicates().findExactDuplicates([&finished] { finished = true; });
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (shown)
            *shown = std::chrono::duration<double>(reviews->shown - start).count();
        while (expectSave && saves == savesBefore)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (saved)
            *saved = expectSave ? seconds(start) : 0;
        return reviews->files;
    }
};

Page &page()
{
    static Page page;
    return page;
}

void clearSignatureCache()
{
    DatabaseHelper::instance().fingerprints().getExactDuplicateSignatures(); // creates the table
    DatabaseHelper::instance().database().execute(QStringLiteral("DELETE FROM exact_duplicate_signatures"));
}

// The same work as a second scan, without our code: the cached signatures read with raw
// sqlite3, the indexed photos bucketed by size, each candidate given the signature cached
// for its size and time, and the photos of a shared signature compared byte for byte with
// the first of them, on as many threads as ours. The files in duplicate groups.
qint64 plainCachedScan(const QList<CofraPhoto> &photos)
{
    struct Cached {
        qint64 size, modified;
        std::string signature;
    };
    std::unordered_map<std::string, Cached> cache;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(DatabaseHelper::instance().database().path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    bench::eachRow(db, "SELECT file_path, file_size, modified_milliseconds, signature FROM exact_duplicate_signatures",
                   [&](sqlite3_stmt *row) {
                       cache.emplace(reinterpret_cast<const char *>(sqlite3_column_text(row, 0)),
                                     Cached{sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
                                            reinterpret_cast<const char *>(sqlite3_column_text(row, 3))});
                   });
    sqlite3_close(db);
    std::unordered_map<qint64, int> sizes;
    for (const CofraPhoto &photo : photos)
        ++sizes[photo.fileSize];
    std::unordered_map<std::string, std::vector<qsizetype>> bySignature;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const CofraPhoto &photo = photos[i];
        if (sizes[photo.fileSize] < 2)
            continue;
        const auto found = cache.find(photo.filePath.toStdString());
        if (found != cache.end() && found->second.size == photo.fileSize
            && found->second.modified == photo.modifiedMilliseconds)
            bySignature[found->second.signature].push_back(i);
    }
    std::vector<const std::vector<qsizetype> *> groups;
    for (const auto &[signature, members] : bySignature)
        if (members.size() >= 2)
            groups.push_back(&members);
    const auto contents = [&](qsizetype i) {
        QFile file(photos[i].filePath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    std::atomic<qint64> files = 0;
    parallel::forEachBlock(qsizetype(groups.size()), 8, [&](qsizetype begin, qsizetype end) {
        for (qsizetype g = begin; g < end; ++g) {
            const std::vector<qsizetype> &members = *groups[size_t(g)];
            const QByteArray first = contents(members[0]);
            qint64 same = 0;
            for (size_t k = 1; k < members.size(); ++k)
                same += contents(members[k]) == first ? 1 : 0;
            files += same > 0 ? same + 1 : 0;
        }
    });
    return files;
}

// The first scan, with an empty signature cache, beside jdupes over the same tree.
void BM_ExactScanCold(benchmark::State &state)
{
    makeTree();
    double ours = 0, baseline = 0, untilSaved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearSignatureCache();
        state.ResumeTiming();
        // Ours until the review is shown (what the user waits for); the save of the new
        // signatures that goes on beside it ends before jdupes starts.
        double shown = 0, saved = 0;
        const qint64 found = page().exactScan(true, &shown, &saved);
        state.SetIterationTime(shown);
        ours += shown;
        untilSaved += saved;
        const auto [time, files] = runJdupes();
        baseline += time;
        if (found != files || files != 2 * duplicatePairs())
            state.SkipWithError("ours and jdupes found different duplicates");
    }
    const char *name = "BM_ExactScanCold";
    state.counters["ratio"] = ours / baseline;
    state.counters["files"] = treeFiles();
    state.counters["jdupes_ms"] = 1000 * baseline / double(state.iterations());
    state.counters["until_saved_ms"] = 1000 * untilSaved / double(state.iterations());
    bench::printBaseline(name, "jdupes -r over the same tree");
    bench::printRatio(name, ours / baseline, 1.0);
    std::printf("%s: the save of the new signatures ends %.0f ms after the start (%.2fx jdupes)\n", name,
                1000 * untilSaved / double(state.iterations()), untilSaved / baseline);
}

// A second scan of the unchanged library, with the signature cache the first one filled,
// beside the plain loop doing the same work. jdupes keeps no cache, so it is no peer here:
// its time over the whole tree is printed for scale only, against the README's limit for
// a second scan (0.3 of jdupes' time).
void BM_ExactScanWarm(benchmark::State &state)
{
    makeTree();
    clearSignatureCache();
    page().exactScan(true); // fills the cache, and waits for its save
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        double shown = 0;
        const qint64 found = page().exactScan(false, &shown);
        state.SetIterationTime(shown);
        ours += shown;
        const auto start = std::chrono::steady_clock::now();
        const qint64 files = plainCachedScan(treePhotos());
        baseline += seconds(start);
        if (found != files || files != 2 * duplicatePairs())
            state.SkipWithError("ours and the plain loop found different duplicates");
    }
    const double jdupesSeconds = runJdupes().first;
    const char *name = "BM_ExactScanWarm";
    const double oursMs = 1000 * ours / double(state.iterations());
    state.counters["ratio"] = ours / baseline;
    state.counters["files"] = treeFiles();
    state.counters["plain_ms"] = 1000 * baseline / double(state.iterations());
    state.counters["jdupes_ms"] = 1000 * jdupesSeconds;
    bench::printBaseline(name, "a plain loop over the same cached signatures (raw sqlite3, memcmp of the groups)");
    bench::printRatio(name, ours / baseline, 1.0);
    std::printf("%s: %.0f ms with a filled cache; jdupes takes %.0f ms over the whole tree (it keeps no cache): "
                "%s the limit of %.0f ms (0.3 of it)\n",
                name, oursMs, 1000 * jdupesSeconds, oursMs <= 300 * jdupesSeconds ? "within" : "MISSES",
                300 * jdupesSeconds);
}

// ---- Fingerprints -----------------------------------------------------------------------

int photoCount()
{
    const int wanted = qEnvironmentVariableIntValue("KV_BENCH_PHOTOS");
    return wanted > 0 ? wanted : 120;
}

QList<photo_fingerprints::BatchItem> &photoItems()
{
    static QList<photo_fingerprints::BatchItem> items;
    return items;
}

// 12-megapixel JPEGs (4000 x 3000): a few drawn pictures saved at different qualities.
void makePhotos()
{
    if (!photoItems().isEmpty())
        return;
    QDir().mkpath(photoRoot());
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int i = 0; i < photoCount(); ++i) {
        picture.fill(QColor::fromHsv((i * 37) % 360, 120, 160));
        QPainter painter(&picture);
        for (int k = 0; k < 12; ++k)
            painter.fillRect((i * 131 + k * 317) % 3600, (k * 241) % 2700, 400, 300,
                             QColor::fromHsv((k * 53 + i) % 360, 200, 220));
        painter.end();
        const QString path = QStringLiteral("%1/P%2.jpg").arg(photoRoot()).arg(i, 5, 10, QLatin1Char('0'));
        picture.save(path, "jpeg", 80 + i % 15);
        photoItems().append({path, QFileInfo(path).size(), 1000});
    }
}

double decodeLoop()
{
    const QList<photo_fingerprints::BatchItem> &items = photoItems();
    std::atomic<int> decoded{0};
    const auto start = std::chrono::steady_clock::now();
    parallel::forEachBlock(items.size(), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            QImageReader reader(items[i].filePath);
            reader.setAutoTransform(true);
            if (!reader.read().isNull())
                ++decoded;
        }
    });
    const double s = seconds(start);
    return decoded == items.size() ? s : -1;
}

void BM_FingerprintBatches(benchmark::State &state)
{
    makePhotos();
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        const QList<photo_fingerprints::BatchItem> &items = photoItems();
        int ok = 0;
        const auto start = std::chrono::steady_clock::now();
        for (qsizetype i = 0; i < items.size(); i += 12)
            for (const auto &result : photo_fingerprints::fingerprintPhotoBatch(items.mid(i, 12)))
                ok += result.error.isEmpty() ? 1 : 0;
        const double s = seconds(start);
        state.SetIterationTime(s);
        ours += s;
        const double loop = decodeLoop();
        baseline += loop;
        if (ok != items.size() || loop < 0)
            state.SkipWithError("a photo did not decode");
    }
    state.counters["ratio"] = ours / baseline;
    bench::printBaseline("BM_FingerprintBatches", "a full decode of the same photos on the same threads");
    bench::printRatio("BM_FingerprintBatches", ours / baseline, 1.2);

    // A second scan of the unchanged library decodes nothing. The library is these photos
    // alone, in a model of its own (the page's shared model holds the exact scan's tree).
    PhotosScreenServices services = Page::services();
    services.model = std::make_shared<PhotoLibraryModel>();
    PhotosScreenState scan(services);
    auto decoded = std::make_shared<int>(0);
    scan.duplicates().setFingerprinter([decoded](const QList<photo_fingerprints::BatchItem> &items) {
        *decoded += int(items.size());
        return photo_fingerprints::fingerprintPhotoBatch(items);
    });
    for (const auto &item : photoItems()) {
        CofraPhoto photo;
        photo.filePath = item.filePath;
        photo.fileName = QFileInfo(item.filePath).fileName();
        photo.fileSize = item.fileSize;
        photo.modifiedMilliseconds = item.modifiedMilliseconds;
        scan.library.indexedPhotos.append(photo);
    }
    PhotoDuplicateTools::PossibleOptions options;
    options.showResults = false;
    scan.duplicates().findPossibleDuplicates(options);
    const int first = *decoded;
    scan.duplicates().findPossibleDuplicates(options);
    state.counters["decoded_on_rescan"] = *decoded - first;
}

// ---- Comparison -------------------------------------------------------------------------

QList<photo_duplicate_comparison::Record> &records()
{
    static QList<photo_duplicate_comparison::Record> list;
    return list;
}

// 100,000 records of random hashes; every 50th is a near copy of the one before it.
void makeRecords()
{
    if (!records().isEmpty())
        return;
    QRandomGenerator random(7);
    Hash256 previous;
    for (int i = 0; i < kRecords; ++i) {
        Hash256 hash = Hash256::fromWords(random.generate64(), random.generate64(), random.generate64(),
                                          random.generate64());
        if (i % 50 == 1) {
            std::array<quint64, 4> words = previous.words();
            words[size_t(i % 4)] ^= quint64(1) << (i % 64);
            words[size_t((i + 1) % 4)] ^= quint64(1) << ((i * 7) % 64);
            hash = Hash256::fromWords(words[0], words[1], words[2], words[3]);
        }
        photo_duplicate_comparison::Record record;
        record.filePath = QStringLiteral("/library/%1/IMG_%2.jpg").arg(i % 300).arg(i);
        record.fileSize = 100000 + i;
        record.hashHex = hash.toHex();
        record.averageR = int(random.bounded(256));
        record.averageG = int(random.bounded(256));
        record.averageB = int(random.bounded(256));
        if (i % 50 == 1) {
            record.averageR = records().last().averageR;
            record.averageG = records().last().averageG;
            record.averageB = records().last().averageB;
        }
        records().append(record);
        previous = hash;
    }
}

QList<photo_duplicate_comparison::Pair> bruteForce(const QList<photo_duplicate_comparison::Record> &list)
{
    QList<Hash256> hashes;
    for (const auto &record : list)
        hashes.append(photo_duplicate_comparison::hashOf(record.hashHex));
    QList<photo_duplicate_comparison::Pair> pairs;
    for (int i = 0; i < list.size(); ++i)
        for (int j = i + 1; j < list.size(); ++j) {
            int shared = 0;
            for (int band = 0; band < 16; ++band)
                shared += hashes[i].band(band, 16) == hashes[j].band(band, 16) ? 1 : 0;
            const int d = hashes[i].distance(hashes[j]);
            const int c = photo_duplicate_comparison::colourDistance(list[i], list[j]);
            const int similarity = std::clamp(100 - 8 * d - c / 12, 0, 99);
            if (shared >= 4 && d <= 8 && c <= 95 && similarity >= 60)
                pairs.append({list[i].filePath, list[j].filePath, similarity});
        }
    return pairs;
}

QSet<QString> keys(const QList<photo_duplicate_comparison::Pair> &pairs)
{
    QSet<QString> set;
    for (const auto &pair : pairs)
        set.insert(pair.firstPath + u'|' + pair.secondPath + u'|' + QString::number(pair.similarity));
    return set;
}

void BM_CompareRecords(benchmark::State &state)
{
    makeRecords();
    qsizetype pairs = 0;
    for (auto _ : state)
        pairs = photo_duplicate_comparison::compareFingerprintRecords(records()).size();
    state.counters["pairs"] = double(pairs);
}

void BM_CompareBruteForce(benchmark::State &state)
{
    makeRecords();
    const QList<photo_duplicate_comparison::Record> subset = records().mid(0, 4000);
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto found = photo_duplicate_comparison::compareFingerprintRecords(subset);
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        const auto expected = bruteForce(subset);
        const double s = seconds(start);
        baseline += s;
        state.SetIterationTime(s);
        if (keys(found) != keys(expected) || expected.isEmpty())
            state.SkipWithError("ours and the brute force found different pairs");
    }
    state.counters["ratio"] = baseline / ours;
    bench::printBaseline("BM_CompareBruteForce", "every pair of records compared");
    bench::printRatio("BM_CompareBruteForce", baseline / ours, 0);
}

} // namespace

BENCHMARK(BM_ExactScanCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ExactScanWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FingerprintBatches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompareRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompareBruteForce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    if (jdupes().isEmpty()) {
        std::fprintf(stderr, "jdupes is not installed and could not be installed.\n");
        return 1;
    }
    if (!qEnvironmentVariableIsSet("KV_BENCH_VERBOSE"))
        std::freopen("/dev/null", "w", stderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
