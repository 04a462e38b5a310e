// Installing the coin reference image pack from its ZIP: a pack of 67 images, about
// 200 MB, unpacked flat into the staging folder and renamed over the pack. The baseline
// is `unzip -j` of the same file into a plain folder (the same entries, flattened); both
// results are compared byte for byte. Resident memory is read before and after each
// install: streaming entry by entry keeps its growth far below the archive's size.
//
// Target: within 1.3 times `unzip -j`, resident memory growing by under 50 MB.
#include "services/coins/coin_reference_pack.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kImages = 67;
constexpr qint64 kImageBytes = 3 * 1024 * 1024; // 67 x 3 MB: about 200 MB

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString zipPath()
{
    return workDir().filePath(QStringLiteral("coin-reference.zip"));
}

// Photos do not compress: the entries are random bytes, stored deflated as a real pack is.
void generatePack()
{
    QuaZip zip(zipPath());
    zip.open(QuaZip::mdCreate);
    QRandomGenerator random(7);
    QByteArray bytes(kImageBytes, Qt::Uninitialized);
    for (int i = 0; i < kImages; ++i) {
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("series/%1/coin_%2.png").arg(i % 5).arg(i)),
                  nullptr, 0, Z_DEFLATED, 1);
        file.write(bytes);
        file.close();
    }
    zip.close();
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QMap<QString, QByteArray> digests(const QString &folder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(&file);
        result.insert(QFileInfo(path).fileName(), hash.result());
    }
    return result;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_CoinPackInstall200MB(benchmark::State &state)
{
    const QString pack = workDir().filePath(QStringLiteral("Coins/series"));
    const QString plain = workDir().filePath(QStringLiteral("unzipped"));
    double ours = 0, baseline = 0, growth = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        auto start = std::chrono::steady_clock::now();
        const int count = coin_reference_pack::installFromZip(zipPath(), pack);
        const double seconds = secondsSince(start);
        growth = std::max(growth, residentMegabytes() - before);
        ours += seconds;
        state.SetIterationTime(seconds);

        QDir(plain).removeRecursively();
        start = std::chrono::steady_clock::now();
        const int exit = QProcess::execute(QStringLiteral("unzip"),
                                           {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-j"), zipPath(),
                                            QStringLiteral("-d"), plain});
        baseline += secondsSince(start);
        if (exit != 0 || count != kImages || digests(pack) != digests(plain))
            state.SkipWithError("the install and unzip -j differ");
    }
    const double n = double(state.iterations());
    state.counters["baseline_ms"] = baseline / n * 1000;
    state.counters["ratio"] = ours / baseline;
    state.counters["rss_growth_MB"] = growth;
    std::printf("Coin pack install of %d images (%.0f MB): baseline unzip -j %.0f ms, install %.0f ms\n", kImages,
                double(QFileInfo(zipPath()).size()) / (1 << 20), baseline / n * 1000, ours / n * 1000);
    std::printf("verdict: ratio %.2f (target at most 1.3), resident growth %.1f MB (target under 50): %s\n",
                ours / baseline, growth, ours / baseline <= 1.3 && growth < 50 ? "within" : "OVER");
}

} // namespace

BENCHMARK(BM_CoinPackInstall200MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    generatePack();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
