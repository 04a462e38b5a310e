// Scanning a photo source.
//
//  - BM_FirstScanWithIntake: the first scan as users get it. A tree of real JPEG and PNG
//    photos of about 20 KB (KV_BENCH_PHOTOS of them, 20,000 by default, 20 a folder;
//    KV_BENCH_PHOTO_TREE keeps the tree between runs) in a catalog that has only its source;
//    the Photos page state with the installed analysis engines is opened, left to settle,
//    and "Rescan Photo Library" pressed: the time runs until the scan and its automatic
//    intake (the possible-duplicate fingerprints and the embedded-metadata import of every
//    new photo) are done. Baseline: `find | xargs -0 -P4 openssl dgst -sha256` over the tree
//    then a plain 4-thread QImageReader decode of every photo, with one `exiftool -j -r` and
//    the tags the import asks for running beside them (target: within 3x); the ratio
//    against the digest and the decode alone is printed beside it. The processor time of
//    the intake's ExifTool processes is printed against that one exiftool's (target:
//    within 1.2x). It prints the resident memory when the intake is done, after the
//    page has stayed open and idle for 5 s, and once it is closed (target: under 250 MB).
//    It runs first, so the peak it reports is its own. KV_BENCH_INTAKE_ONLY=duplicates (or
//    =metadata) switches the other step of the intake off, to time one step alone;
//    KV_BENCH_BASELINE_ONLY=1 runs the baseline alone.
//
// The others work on a generated tree of 100,000 small image files in 1,000 folders:
//  - BM_FindBaseline: `find <tree> -type f -printf '%s %T@ %p\n'`, the same listing and
//    stats by the system's own tool (the baseline).
//  - BM_ListAndStat: the scan's file part alone (listing without following links, stats in
//    concurrent batches of 48); "ratio" is its time over find's (target: within 1.5).
//  - BM_FirstScan: the whole first scan of the page (file part, the identity check as users
//    get it, index merge of 100,000 new photos, hidden set, recently added, re-reads),
//    against `find <tree> -type f -print0 | xargs -0 openssl dgst -sha256 -r`: the same
//    listing with every file read and digested, as the scan does. "ratio" is ours over
//    that; both must name the same files. The scan has a time limit of its own (600 s,
//    KV_BENCH_TIME_LIMIT sets it): past it the program prints the figure so far and ends.
//    KV_BENCH_SCAN_COLD=1 runs both with the files' contents out of the page cache.
//  - BM_Rescan: the whole scan again with nothing changed (target: under 1 s).
// Each checks that it saw the same 100,000 files as find (KV_BENCH_SCAN_FOLDERS sets the
// number of folders of 100 files, for short runs).

#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/on_demand_tables.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "photo_library/photo_analysis_engines.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_library_scanning.h"
#include "photo_library/photo_source_scan.h"
#include "screens/photos/photos_screen_state.h"
#include "services/photo_metadata/photo_metadata_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench_photo_tree.h"
#include "bench_report.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

const int kFolders = bench::sizeFromEnvironment("KV_BENCH_SCAN_FOLDERS", 1000);
constexpr int kFilesPerFolder = 100;
const int kFiles = kFolders * kFilesPerFolder;
// The bytes of each file (KV_BENCH_SCAN_FILE_BYTES): 64 by default, so that the tree fits any
// machine; photo-like sizes (a few megabytes) make the reads and the hashing the cost.
const int kFileBytes = std::max(64, bench::sizeFromEnvironment("KV_BENCH_SCAN_FILE_BYTES", 64));

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString treeRoot()
{
    return workDir().filePath(QStringLiteral("Pictures"));
}

// Each file holds its own kFileBytes bytes, as the photos of a real library differ: the scan's
// identity check fingerprints them, and a tree of identical copies would measure the
// handling of 100,000 duplicates of one photo instead.
void makeTree()
{
    static bool made = false;
    if (std::exchange(made, true))
        return;
    for (int folder = 0; folder < kFolders; ++folder) {
        const QString dir = QStringLiteral("%1/%2/album_%3").arg(treeRoot()).arg(1990 + folder / 100).arg(folder % 100);
        QDir().mkpath(dir);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            QByteArray bytes = QByteArray::number(folder * kFilesPerFolder + i);
            bytes.append(kFileBytes - bytes.size(), 'x');
            file.write(bytes);
        }
    }
}

// KV_BENCH_SCAN_COLD=1: the first scan and its baseline each start with the tree's file
// contents out of the page cache (each file synced, then dropped with posix_fadvise), as after
// a restart; folders and file details stay cached. Without it both run warm.
const bool kCold = qEnvironmentVariableIntValue("KV_BENCH_SCAN_COLD") != 0;

void evictTree()
{
    QDirIterator it(treeRoot(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// find's run time and the number of files it listed.
std::pair<double, int> runFind()
{
    const auto start = std::chrono::steady_clock::now();
    QProcess find;
    find.start(QStringLiteral("find"), {treeRoot(), QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
    find.waitForStarted();
    int lines = 0;
    while (find.state() != QProcess::NotRunning || find.bytesAvailable() > 0) {
        find.waitForReadyRead(100);
        lines += int(find.readAllStandardOutput().count('\n'));
    }
    find.waitForFinished();
    return {seconds(start), lines};
}

// `find | xargs openssl dgst -sha256`: the time and the paths digested, sorted.
std::pair<double, QStringList> runFindAndDigest()
{
    const auto start = std::chrono::steady_clock::now();
    QProcess pipeline;
    pipeline.setProgram(QStringLiteral("sh"));
    pipeline.setArguments({QStringLiteral("-c"),
                           QStringLiteral("find \"$1\" -type f -print0 | xargs -0 openssl dgst -sha256 -r"),
                           QStringLiteral("sh"), treeRoot()});
    pipeline.start();
    pipeline.waitForFinished(-1);
    const double elapsed = seconds(start);
    QStringList paths;
    for (const QByteArray &line : pipeline.readAllStandardOutput().split('\n'))
        if (line.size() > 66)
            paths.append(QString::fromUtf8(line.mid(66))); // "<64 hex> *<path>"
    paths.sort();
    return {elapsed, paths};
}

qint64 g_sourceId = 0;

struct PageScan {
    PhotosScreenState state;
    PageScan() : state(services()) { state.load(); }
    static PhotosScreenServices services()
    {
        PhotosScreenServices s;
        s.runner = std::make_shared<InlineWorkRunner>();
        return s;
    }
    // One scan of the tree to its end; the number of photos it indexed.
    qint64 scan()
    {
        PhotoScanFlags flags;
        flags.runAutomaticIntake = false;
        state.scanning().scanPhotoSource(QStringLiteral("Pictures"), treeRoot(), g_sourceId, flags);
        return state.scanning().lastSummary() ? state.scanning().lastSummary()->imagesIndexed : -1;
    }
};

// Times one run of ours (returning how many files it saw) beside one run of find, checks
// that both saw every file, and adds the two times up for the ratio.
template <typename Ours>
void timeBesideFind(benchmark::State &state, double &ours, double &baseline, Ours run)
{
    const auto start = std::chrono::steady_clock::now();
    const qint64 seen = run();
    const double s = seconds(start);
    state.SetIterationTime(s);
    ours += s;
    const auto [time, lines] = runFind();
    baseline += time;
    if (seen != lines || lines != kFiles)
        state.SkipWithError("ours and find saw different files");
}

void BM_FindBaseline(benchmark::State &state)
{
    makeTree();
    for (auto _ : state) {
        const auto [time, lines] = runFind();
        if (lines != kFiles)
            state.SkipWithError("find did not list every file");
        state.SetIterationTime(time);
    }
}

void BM_ListAndStat(benchmark::State &state)
{
    makeTree();
    bench::printBaseline("BM_ListAndStat", "`find <tree> -type f -printf '%s %T@ %p\\n'` (the same listing and stats)");
    double ours = 0, baseline = 0;
    for (auto _ : state)
        timeBesideFind(state, ours, baseline, [] {
            PhotoSourceScanOptions options;
            options.rootPath = treeRoot();
            return qint64(photo_scan::scanPhotoSourceFiles(options, job::silentObserver()).photos.size());
        });
    state.counters["ratio"] = ours / baseline;
    bench::printRatio("BM_ListAndStat", ours / baseline, 1.5, "both saw the same files");
}

void BM_FirstScan(benchmark::State &state)
{
    bench::printBaseline("BM_FirstScan", "`find <tree> -type f -print0 | xargs -0 openssl dgst -sha256 -r` over the "
                                         "same tree");
    makeTree();
    const double limit = bench::timeLimitSeconds(600);
    double ours = 0, baseline = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PhotoIndexStore store = DatabaseHelper::instance().photoIndex();
        if (g_sourceId > 0)
            store.removePhotoSource(g_sourceId); // an empty index again
        g_sourceId = store.addPhotoSource(QStringLiteral("Pictures"), treeRoot(), QStringLiteral("local_folder"));
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_recently_added_paths"), QStringLiteral("[]"));
        // The fingerprints the last run stored outlive its source: without them gone, every
        // run after the first would find each file's identity already written.
        OnDemandTables::ensurePhotoRelocationIdentityTable(DatabaseHelper::instance());
        DatabaseHelper::instance().execute(QStringLiteral("DELETE FROM photo_relocation_identity"));
        PageScan page;
        if (kCold)
            evictTree();
        const auto [digestSeconds, digested] = runFindAndDigest();
        baseline += digestSeconds;
        if (kCold)
            evictTree();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        qint64 indexed = 0;
        {
            const bench::Watchdog watchdog(limit, [&, digestSeconds = digestSeconds] {
                bench::printRatio("BM_FirstScan", limit / digestSeconds, 0,
                                  "AT LEAST: the scan did not finish within its time limit of "
                                      + QString::number(limit).toStdString() + " s");
            });
            indexed = page.scan();
        }
        const double s = seconds(start);
        state.SetIterationTime(s);
        ours += s;
        QStringList scanned;
        for (const CofraPhoto &photo : page.state.library.indexedPhotos)
            scanned.append(photo.filePath);
        scanned.sort();
        if (indexed != kFiles || digested.size() != kFiles || scanned != digested) {
            state.SkipWithError("the scan and find | openssl named different files");
            return;
        }
    }
    state.counters["ratio"] = ours / baseline;
    bench::printRatio("BM_FirstScan", ours / baseline, 1.5, "both named the same files");
}

void BM_Rescan(benchmark::State &state)
{
    makeTree();
    // Run alone, it has no source of the first scans to scan again.
    if (g_sourceId <= 0)
        g_sourceId = DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), treeRoot(),
                                                                            QStringLiteral("local_folder"));
    {
        // The stored index and fingerprints of a first scan, as users get it: the tree's
        // 100,000 files share one size and a hundred names, and the search for earlier
        // copies with curated metadata runs for every new photo.
        PageScan first;
        first.scan();
    }
    PageScan page;
    bench::printBaseline("BM_Rescan",
                         "`find <tree> -type f -printf '%s %T@ %p\\n'` (ratio only; the target is the time)");
    double ours = 0, baseline = 0;
    for (auto _ : state)
        timeBesideFind(state, ours, baseline, [&] {
            const qint64 indexed = page.scan();
            return page.state.library.hiddenMissingPaths.isEmpty() ? indexed : -1;
        });
    state.counters["ratio"] = ours / baseline;
    bench::printTime("BM_Rescan", ours / double(state.iterations()), 1.0);
}

// ---- The first scan as users get it: the scan and its automatic intake -------------

const int kPhotos = bench::sizeFromEnvironment("KV_BENCH_PHOTOS", 20000);

// KV_BENCH_PHOTO_TREE keeps the tree of real photos between runs (written there once).
bench::PhotoTree &photoTree()
{
    static bench::PhotoTree tree(qEnvironmentVariableIsSet("KV_BENCH_PHOTO_TREE")
                                     ? qEnvironmentVariable("KV_BENCH_PHOTO_TREE")
                                     : workDir().filePath(QStringLiteral("photo_tree")),
                                 kPhotos);
    return tree;
}

// The process's resident memory, now and at its peak (VmRSS and VmHWM), in megabytes.
struct Resident {
    double nowMb = 0;
    double peakMb = 0;
};

Resident residentMemory()
{
    Resident resident;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return resident;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kilobytes = [&line] { return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0; };
        if (line.startsWith("VmRSS:"))
            resident.nowMb = kilobytes();
        else if (line.startsWith("VmHWM:"))
            resident.peakMb = kilobytes();
    }
    return resident;
}

// Runs the event loop, as the program's UI thread does (asleep between events), until done()
// holds; done is asked every 20 ms.
void runEventsUntil(const std::function<bool()> &done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

// Lets the page's timers and workers go on for a while with nobody at the keyboard.
void runEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    runEventsUntil([&timer, milliseconds] { return timer.elapsed() >= milliseconds; });
}

// `find <tree> -type f -print0 | xargs -0 -P4 openssl dgst -sha256 -r`: the time and how
// many files it digested.
std::pair<double, int> runParallelDigest(const QString &root)
{
    const auto start = std::chrono::steady_clock::now();
    QProcess pipeline;
    pipeline.setProgram(QStringLiteral("sh"));
    pipeline.setArguments({QStringLiteral("-c"),
                           QStringLiteral("find \"$1\" -type f -print0 | xargs -0 -P4 openssl dgst -sha256 -r"),
                           QStringLiteral("sh"), root});
    pipeline.start();
    int lines = 0;
    while (pipeline.state() != QProcess::NotRunning || pipeline.bytesAvailable() > 0) {
        pipeline.waitForReadyRead(100);
        lines += int(pipeline.readAllStandardOutput().count('\n'));
    }
    pipeline.waitForFinished(-1);
    return {seconds(start), lines};
}

// Every photo decoded whole by QImageReader (the size the fingerprint reads), four threads
// taking the next file in turn: the time and how many decoded.
std::pair<double, int> runPlainDecode(const bench::PhotoTree &tree)
{
    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{0};
    std::atomic<int> decoded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < tree.photos(); i = next++) {
                QImageReader reader(tree.pathOf(i));
                if (!reader.read().isNull())
                    ++decoded;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    return {seconds(start), decoded.load()};
}

// The processor time of the calling thread so far.
double threadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The processor time (user and system) of the child processes that have ended so far.
double childProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One `exiftool -j -r` over the tree with the tags the import asks for, started at once
// and run beside whatever the caller does meanwhile: its processor time and how many files
// it answered for.
class ExifToolBaseline {
public:
    explicit ExifToolBaseline(const QString &root)
    {
        QStringList arguments = PhotoMetadataReader::exifToolArguments(root);
        arguments.prepend(QStringLiteral("-r"));
        arguments.prepend(QStringLiteral("-q"));
        m_processorBefore = childProcessorSeconds();
        m_process.start(QStringLiteral("exiftool"), arguments);
    }
    // Waits for its end.
    void finish()
    {
        // Counted as the answer arrives (a name cut between two reads is counted once), so
        // that the answer is not held.
        static const QByteArray name = "\"SourceFile\"";
        QByteArray tail;
        while (m_process.state() != QProcess::NotRunning || m_process.bytesAvailable() > 0) {
            m_process.waitForReadyRead(100);
            const QByteArray text = tail + m_process.readAllStandardOutput();
            rows += int(text.count(name));
            tail = text.right(name.size() - 1);
        }
        m_process.waitForFinished(-1);
        processorSeconds = childProcessorSeconds() - m_processorBefore;
    }

    double processorSeconds = 0;
    int rows = 0;

private:
    QProcess m_process;
    double m_processorBefore = 0;
};

void printResident(const char *when)
{
    const Resident resident = residentMemory();
    std::printf("BM_FirstScanWithIntake: resident memory %s: %.0f MB (peak so far %.0f MB; target: under 250 MB) "
                "%s\n",
                when, resident.nowMb, resident.peakMb, resident.nowMb < 250 ? "meets the target" : "MISSES the target");
    std::fflush(stdout);
}

void BM_FirstScanWithIntake(benchmark::State &state)
{
    bench::PhotoTree &tree = photoTree();
    if (!tree.ensure()) {
        state.SkipWithError("the photo tree could not be written");
        return;
    }
    bench::printBaseline("BM_FirstScanWithIntake",
                         "`find <tree> -type f -print0 | xargs -0 -P4 openssl dgst -sha256 -r` then a plain 4-thread "
                         "QImageReader decode of every photo, with one `exiftool -j -r` and the import's tags "
                         "beside them, all over the same tree");
    const double limit = bench::timeLimitSeconds(1800);
    const std::shared_ptr<SqlDatabaseFactory> mainCatalog = SqlDatabaseFactory::installed();
    double ours = 0, baseline = 0, baselineWithoutMetadata = 0;
    double exifToolOurs = 0, exifToolBaseline = 0;
    int round = 0;
    const bool baselineOnly = qEnvironmentVariableIsSet("KV_BENCH_BASELINE_ONLY");
    for (auto _ : state) {
        state.PauseTiming();
        // A catalog of its own, empty but for the source: the photos are all new.
        DatabaseHelper::instance().resetForTesting();
        SqlDatabaseFactory::install(
            std::make_shared<SqlDatabaseFactory>(workDir().filePath(QStringLiteral("intake_%1").arg(round++))));
        DatabaseHelper::instance().photoIndex().addPhotoSource(QStringLiteral("Pictures"), tree.root(),
                                                               QStringLiteral("local_folder"));
        // KV_BENCH_INTAKE_ONLY=duplicates or =metadata times one step of the intake alone.
        const QString only = qEnvironmentVariable("KV_BENCH_INTAKE_ONLY");
        if (only == u"duplicates")
            DatabaseHelper::instance().setSetting(QStringLiteral("photo_analysis_metadata"), QStringLiteral("false"));
        else if (only == u"metadata")
            DatabaseHelper::instance().setSetting(QStringLiteral("photo_analysis_duplicates"), QStringLiteral("false"));
        // Both the baseline and ours read the files from the page cache: one read of them
        // all first, untimed.
        runParallelDigest(tree.root());
        // The metadata read runs beside the digest and the decode, as the intake's does.
        const auto baselineStart = std::chrono::steady_clock::now();
        std::optional<ExifToolBaseline> metadata;
        if (only != u"duplicates")
            metadata.emplace(tree.root());
        const auto [digestSeconds, digested] = runParallelDigest(tree.root());
        const auto [decodeSeconds, decoded] = runPlainDecode(tree);
        if (metadata)
            metadata->finish();
        const double baselineSeconds = seconds(baselineStart);
        baseline += baselineSeconds;
        baselineWithoutMetadata += digestSeconds + decodeSeconds;
        if (metadata)
            exifToolBaseline += metadata->processorSeconds;
        std::printf("BM_FirstScanWithIntake: baseline over %d photos: %.2f s (digest %.2f s + decode %.2f s, "
                    "exiftool beside them: processor time %.2f s)\n",
                    tree.photos(), baselineSeconds, digestSeconds, decodeSeconds,
                    metadata ? metadata->processorSeconds : 0.0);
        std::fflush(stdout);
        if (digested != tree.photos() || decoded != tree.photos() || (metadata && metadata->rows != tree.photos())) {
            state.SkipWithError("the baseline did not read every photo");
            return;
        }
        // KV_BENCH_BASELINE_ONLY=1 stops here: the outside measurement of the real program
        // takes its baseline from this run over the same tree.
        if (baselineOnly) {
            state.ResumeTiming();
            state.SetIterationTime(baselineSeconds);
            continue;
        }
        // The page as the shell opens it, with the installed engines; the user opens it,
        // lets its start-up settle and presses "Rescan Photo Library".
        auto page = [] {
            PhotosScreenServices services;
            services.analysisEngines = installedPhotoAnalysisEngines();
            return std::make_unique<PhotosScreenState>(std::move(services));
        }();
        page->load();
        runEventsUntil([&page] { return !page->library.loading; });
        runEventsFor(4000);
        state.ResumeTiming();

        // The gallery asks for the photos in view after every change it is told of, as the
        // page's widget does: what the UI thread spends on the lists shows.
        QObject::connect(page.get(), &PhotoLibraryState::regionsChanged, page.get(),
                         [&page] { page->filtering().photosInView(false); });
        const quint64 sortsBefore = page->filtering().sortsMade();
        const double uiBefore = threadProcessorSeconds();
        const double childrenBefore = childProcessorSeconds();
        const auto start = std::chrono::steady_clock::now();
        bool finished = false;
        // When each step ended: the scan itself, and each notice of the intake.
        bool scanned = false;
        QObject::connect(page.get(), &PhotoLibraryState::changed, page.get(), [&] {
            if (!scanned && page->scan.scanStatus.startsWith(QStringLiteral("Scan complete"))) {
                scanned = true;
                std::printf("BM_FirstScanWithIntake: at %.2f s: %s\n", seconds(start),
                            qPrintable(page->scan.scanStatus));
            }
        });
        QObject::connect(page.get(), &PhotoLibraryState::message, page.get(), [&](const QString &text) {
            std::printf("BM_FirstScanWithIntake: at %.2f s: %s\n", seconds(start), qPrintable(text));
        });
        {
            const bench::Watchdog watchdog(limit, [&, base = baselineSeconds] {
                bench::printRatio("BM_FirstScanWithIntake", limit / base, 0,
                                  "AT LEAST: the scan and its intake did not finish within the time limit of "
                                      + QString::number(limit).toStdString() + " s");
                printResident("when the time limit passed");
            });
            page->scanning().scanLibrary(true, [&finished] { finished = true; });
            runEventsUntil([&finished] { return finished; });
        }
        const double s = seconds(start);
        state.SetIterationTime(s);
        ours += s;
        // The import's ExifTool sessions have ended with it: their time is the children's.
        const double exifToolSeconds = childProcessorSeconds() - childrenBefore;
        exifToolOurs += exifToolSeconds;
        std::printf("BM_FirstScanWithIntake: the scan and its intake took %.2f s; its ExifTool processes used %.2f s "
                    "of processor time; the UI thread %.2f s, in which the gallery's list was sorted %llu times\n",
                    s, exifToolSeconds, threadProcessorSeconds() - uiBefore,
                    qulonglong(page->filtering().sortsMade() - sortsBefore));
        printResident("when the intake was done");

        state.PauseTiming();
        const qsizetype fingerprinted = DatabaseHelper::instance().fingerprints().getPhotoFingerprints().size();
        const qsizetype imported = DatabaseHelper::instance().photoMetadata().getPhotoMetadataImportVersions().size();
        if (page->library.indexedPhotos.size() != tree.photos()
            || fingerprinted != (only == u"metadata" ? 0 : tree.photos())
            || imported != (only == u"duplicates" ? 0 : tree.photos())) {
            std::printf("BM_FirstScanWithIntake: indexed %lld, fingerprinted %lld, metadata read %lld of %d\n",
                        qlonglong(page->library.indexedPhotos.size()), qlonglong(fingerprinted), qlonglong(imported),
                        tree.photos());
            state.SkipWithError("the intake did not index, fingerprint and read every photo");
            return;
        }
        // The page stays open, idle, as the user leaves it; then the user goes elsewhere.
        runEventsFor(5000);
        printResident("5 s after the intake, the page open");
        page.reset();
        runEventsFor(2000);
        printResident("after the page was closed");
        DatabaseHelper::instance().resetForTesting();
        SqlDatabaseFactory::install(mainCatalog);
        state.ResumeTiming();
    }
    if (baselineOnly)
        return;
    state.counters["ratio"] = ours / baseline;
    std::printf("BM_FirstScanWithIntake: against the digest and the decode alone (no metadata read): ratio %.3f\n",
                ours / baselineWithoutMetadata);
    if (exifToolBaseline > 0)
        bench::printRatio("BM_FirstScanWithIntake (ExifTool processor time)", exifToolOurs / exifToolBaseline, 1.2,
                          "the intake's ExifTool processes against one `exiftool -j -r` with the same tags");
    bench::printRatio("BM_FirstScanWithIntake", ours / baseline, 3.0, "every photo indexed, fingerprinted and read");
}

} // namespace

BENCHMARK(BM_FirstScanWithIntake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListAndStat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Rescan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    // The scan's debug lines go to standard error; keep the table readable.
    if (!qEnvironmentVariableIsSet("KV_BENCH_VERBOSE"))
        std::freopen("/dev/null", "w", stderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
