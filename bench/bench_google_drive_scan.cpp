// The comparison of a Google Drive listing with the local photos of the library.
//
//  - BM_DriveScan: GoogleDriveBrowserService::scanCloudDuplicates over a generated library
//    of KV_BENCH_DRIVE_FILES local files (default 1,500; sizes between 64 and 512 KiB, so
//    that many share a size with some Drive photo) and a listing of as many Drive photos
//    in nested folders, half of them copies of local files. Beside it, the baseline: a
//    plain loop that hashes the same candidate files with QCryptographicHash (read whole)
//    and matches them by size and checksum, and the peer program `md5sum` over the same
//    files. Ours and the loop must report the same matches; "ratio" is our time over the
//    loop's (target: within 1.2), "md5sum_ratio" our time over md5sum's (reported only).

#include "bench_report.h"
#include "services/google_drive_browser_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Library {
    QTemporaryDir dir;
    QList<DriveLocalPhotoCandidate> candidates;
    QList<GoogleDriveItem> items;
    QSet<QString> folders;
};

class ScanOnly final : public GoogleDriveBrowserService {
public:
    GoogleDriveBrowseResult browse(TextCallback, TextCallback) override { return {}; }
};

Library &library()
{
    static Library made = [] {
        Library lib;
        const int files = bench::sizeFromEnvironment("KV_BENCH_DRIVE_FILES", 1500);
        QRandomGenerator random(20260101);
        lib.folders.insert(QStringLiteral("root"));
        for (int f = 0; f < 20; ++f) {
            GoogleDriveItem folder;
            folder.id = QStringLiteral("folder%1").arg(f);
            folder.name = folder.id;
            folder.mimeType = QString::fromLatin1(GoogleDriveBrowserService::kFolderMimeType);
            folder.parents = {f < 5 ? QStringLiteral("root") : QStringLiteral("folder%1").arg(f % 5)};
            lib.items.append(folder);
            lib.folders.insert(folder.id);
        }
        for (int i = 0; i < files; ++i) {
            // Sizes in steps of 4 KiB: many local files share a size with a Drive photo.
            const int size = (16 + int(random.bounded(112))) * 4096;
            QByteArray bytes(size, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
            const QString path = lib.dir.filePath(QStringLiteral("p%1/%2.jpg").arg(i % 50).arg(i));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            file.close();
            lib.candidates.append({path, size});
            GoogleDriveItem photo;
            photo.id = QStringLiteral("photo%1").arg(i);
            photo.name = QStringLiteral("IMG_%1.jpg").arg(i);
            photo.mimeType = QStringLiteral("image/jpeg");
            photo.parents = {QStringLiteral("folder%1").arg(i % 20)};
            photo.size = QString::number(size);
            // Half are copies of the local file; the others differ in their checksum.
            QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
            if (i % 2)
                digest[0] = char(digest[0] ^ 0x5A);
            photo.md5Checksum = QString::fromLatin1(digest.toHex());
            lib.items.append(photo);
        }
        return lib;
    }();
    return made;
}

// The baseline: hash each candidate that some Drive photo's size names, read whole.
QHash<QString, QStringList> plainLoop(const Library &lib)
{
    QHash<qint64, QList<const GoogleDriveItem *>> bySize;
    for (const GoogleDriveItem &item : lib.items)
        if (!item.md5Checksum.isEmpty())
            bySize[item.size.toLongLong()].append(&item);
    QHash<QString, QStringList> matches;
    for (const DriveLocalPhotoCandidate &candidate : lib.candidates) {
        const auto found = bySize.constFind(candidate.size);
        if (found == bySize.constEnd())
            continue;
        QFile file(candidate.filePath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString md5 = QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
        for (const GoogleDriveItem *item : found.value())
            if (item->md5Checksum == md5)
                matches[item->name].append(candidate.filePath);
    }
    return matches;
}

QHash<QString, QStringList> ours(const Library &lib)
{
    ScanOnly service;
    QHash<QString, QStringList> matches;
    for (const DriveCloudDuplicate &match :
         service.scanCloudDuplicates(lib.folders, lib.items, lib.candidates, {}).duplicates)
        matches.insert(match.cloudName, match.localPaths);
    return matches;
}

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DriveScan(benchmark::State &state)
{
    const Library &lib = library();
    bench::printBaseline("BM_DriveScan", "a plain QCryptographicHash loop over the same files; md5sum beside it");
    double oursSeconds = 0;
    double loopSeconds = 0;
    QHash<QString, QStringList> found;
    QHash<QString, QStringList> expected;
    for (auto _ : state) {
        oursSeconds += secondsOf([&] { found = ours(lib); });
        state.PauseTiming();
        loopSeconds += secondsOf([&] { expected = plainLoop(lib); });
        state.ResumeTiming();
    }
    if (found != expected || found.isEmpty()) {
        state.SkipWithError("our scan and the plain loop found different matches");
        return;
    }
    state.counters["matches"] = double(found.size());
    const double ratio = oursSeconds / loopSeconds;
    state.counters["ratio"] = ratio;
    bench::printRatio("BM_DriveScan", ratio, 1.2);

    const QString md5sum = QStandardPaths::findExecutable(QStringLiteral("md5sum"));
    if (md5sum.isEmpty())
        return;
    QStringList paths;
    for (const DriveLocalPhotoCandidate &candidate : lib.candidates)
        paths << candidate.filePath;
    const double peerSeconds = secondsOf([&] {
        QProcess peer;
        peer.start(md5sum, paths);
        peer.waitForFinished(-1);
    });
    const double peerRatio = (oursSeconds / double(state.iterations())) / peerSeconds;
    state.counters["md5sum_ratio"] = peerRatio;
    bench::printRatio("BM_DriveScan vs md5sum", peerRatio, 0);
}
BENCHMARK(BM_DriveScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
