// The identity check of a source scan.
//
//  - BM_OpensslDgstBaseline / BM_FullFileSha256: the byte identity of 2 GB of photo files
//    (128 files of 16,000,000 bytes; KV_BENCH_IDENTITY_FILES sets the count), once by
//    `openssl dgst -sha256` over the same files (the baseline: the same libcrypto digest we
//    use) and once by the streamed digest of the check; both must give the same digests;
//    "ratio" is ours over openssl's (target: within 1.2).
//  - BM_PlainStatBaseline / BM_UnchangedRescan: a rescan of 10,000 unchanged photos whose
//    identities are stored, against a plain stat of the same files (size and modified
//    time compared with the index); the check must skip all 10,000 without reading one,
//    and the stat must find all 10,000 unchanged; "ratio" is ours over the stats' (target:
//    within 1.5). As in a scan, the check reads its stored identities and the index while
//    the files' stats are read (the scan's listing), and then checks the listed photos.

#include "core/file_digest.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/photo_relocation_store.h"
#include "photo_library/photo_identity_check.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_report.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

const int kBigFiles = bench::sizeFromEnvironment("KV_BENCH_IDENTITY_FILES", 128);
constexpr qint64 kBigFileBytes = 16000000;
constexpr int kSmallFiles = 10000;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QStringList &bigFiles()
{
    static QStringList files;
    if (files.isEmpty()) {
        const QString folder = workDir().filePath(QStringLiteral("big"));
        QDir().mkpath(folder);
        std::mt19937_64 random(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < kBigFiles; ++i) {
            const QString path = QStringLiteral("%1/scan_%2.jpg").arg(folder).arg(i, 3, 10, QLatin1Char('0'));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            for (qint64 written = 0; written < kBigFileBytes;) {
                auto *words = reinterpret_cast<quint64 *>(block.data());
                for (qsizetype w = 0; w < block.size() / 8; ++w)
                    words[w] = random();
                const qint64 n = std::min<qint64>(block.size(), kBigFileBytes - written);
                file.write(block.constData(), n);
                written += n;
            }
            files.append(path);
        }
    }
    return files;
}

// `openssl dgst -sha256 -r` prints "<hex> *<path>" per file.
QStringList opensslDigests()
{
    QProcess process;
    process.start(QStringLiteral("openssl"),
                  QStringList{QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r")} + bigFiles());
    process.waitForFinished(-1);
    QStringList digests;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            digests.append(QString::fromLatin1(line.left(64)));
    return digests;
}

QStringList ourDigests()
{
    QStringList digests;
    for (const QString &file : bigFiles())
        digests.append(digest::fileSha256Hex(file));
    return digests;
}

void BM_OpensslDgstBaseline(benchmark::State &state)
{
    bigFiles();
    opensslDigests(); // the page cache holds the files from here on for both sides
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(opensslDigests());
        state.SetIterationTime(seconds(start));
    }
    state.SetBytesProcessed(state.iterations() * kBigFiles * kBigFileBytes);
}

void BM_FullFileSha256(benchmark::State &state)
{
    const QStringList expected = opensslDigests();
    if (expected.size() != kBigFiles) {
        state.SkipWithError("openssl dgst did not digest every file");
        return;
    }
    bench::printBaseline("BM_FullFileSha256", "`openssl dgst -sha256` over the same files (the same libcrypto digest)");
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const QStringList digests = ourDigests();
        const double s = seconds(start);
        ours += s;
        state.SetIterationTime(s);
        start = std::chrono::steady_clock::now();
        const QStringList baseline = opensslDigests();
        theirs += seconds(start);
        if (digests != baseline || digests != expected) {
            state.SkipWithError("the digests differ from openssl's");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBigFiles * kBigFileBytes);
    state.counters["ratio"] = ours / theirs;
    bench::printRatio("BM_FullFileSha256", ours / theirs, 1.2, "both sides gave the same digests");
}

// 10,000 indexed photos with their stored identities.
struct SmallLibrary {
    QList<CofraPhoto> photos;
};

SmallLibrary &smallLibrary()
{
    static SmallLibrary library;
    if (library.photos.isEmpty()) {
        QList<PhotoRelocationIdentityRecord> identities;
        for (int i = 0; i < kSmallFiles; ++i) {
            const QString folder = workDir().filePath(QStringLiteral("small/%1").arg(i / 100));
            if (i % 100 == 0)
                QDir().mkpath(folder);
            const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::number(i).repeated(20));
            file.close();
            const QFileInfo info(path);
            CofraPhoto photo;
            photo.filePath = path;
            photo.fileName = info.fileName();
            photo.extension = QStringLiteral(".jpg");
            photo.fileSize = info.size();
            photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
            library.photos.append(photo);
            identities.append({path, photo.fileSize, digest::fullFileSha256(path), QString()});
        }
        PhotoRelocationStore store = DatabaseHelper::instance().relocation();
        store.ensurePhotoRelocationIdentityTable();
        store.savePhotoRelocationIdentities(identities);
    }
    return library;
}

int plainStat(const QList<CofraPhoto> &photos)
{
    int unchanged = 0;
    for (const CofraPhoto &photo : photos) {
        struct stat status {};
        if (::stat(QFile::encodeName(photo.filePath).constData(), &status) != 0)
            continue;
        const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        if (status.st_size == photo.fileSize && modified == photo.modifiedMilliseconds)
            ++unchanged;
    }
    return unchanged;
}

void BM_PlainStatBaseline(benchmark::State &state)
{
    const SmallLibrary &library = smallLibrary();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainStat(library.photos));
        state.SetIterationTime(seconds(start));
    }
}

void BM_UnchangedRescan(benchmark::State &state)
{
    const SmallLibrary &library = smallLibrary();
    RelocationIdentityCheck check(DatabaseHelper::instance(), nullptr, nullptr);
    bench::printBaseline("BM_UnchangedRescan", "a plain stat() of the same files compared with the index");
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The scan reads the check's stored identities and the previous index while it lists
        // the folder, and hands over the stats it read; the check then adds its lookups.
        std::shared_ptr<PhotoIdentityPreparation> prepared;
        std::thread reader([&] {
            prepared = check.prepare();
            check.notePreviousIndex(prepared, library.photos);
        });
        benchmark::DoNotOptimize(plainStat(library.photos));
        reader.join();
        const std::optional<int> reconnected = check.runPrepared(prepared, library.photos, library.photos, 1,
                                                                 job::silentObserver());
        const double s = seconds(start);
        ours += s;
        state.SetIterationTime(s);
        start = std::chrono::steady_clock::now();
        const int unchanged = plainStat(library.photos);
        theirs += seconds(start);
        const PhotoIdentityCounters counters = check.lastCounters();
        if (!reconnected || counters.unchangedSkipped != kSmallFiles || counters.pixelDecodes != 0
            || unchanged != kSmallFiles) {
            state.SkipWithError("the rescan read files or the stats saw changes");
            return;
        }
    }
    state.counters["ratio"] = ours / theirs;
    bench::printRatio("BM_UnchangedRescan", ours / theirs, 1.5, "both found every file unchanged");
}

} // namespace

BENCHMARK(BM_OpensslDgstBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FullFileSha256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainStatBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UnchangedRescan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath(QStringLiteral("databases"))));
    if (!qEnvironmentVariableIsSet("KV_BENCH_VERBOSE"))
        std::freopen("/dev/null", "w", stderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
