// The coin reference image pack's ZIP, installed over a pack that holds one image. A ZIP
// that is refused leaves that pack as it was and no staging folder; one that is taken
// leaves a flat folder of supported images, and nothing is written beside the pack folder
// but the archive itself.

#include "fuzz_support.h"
#include "services/coins/coin_image_pack_service.h"
#include "services/coins/coin_reference_pack.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

[[noreturn]] void fault(const char *what)
{
    std::fprintf(stderr, "coin pack fault: %s\n", what);
    std::abort();
}

// Everything below folder, as paths relative to it.
QStringList everything(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(folder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::application<QCoreApplication>();
    static QTemporaryDir root;
    const QString zipPath = QDir(root.path()).filePath(QStringLiteral("pack.zip"));
    const QString packFolder = QDir(root.path()).filePath(QStringLiteral("series"));
    QDir(packFolder).removeRecursively();
    QDir().mkpath(packFolder);
    const QByteArray oldImage("old pack image");
    writeFile(QDir(packFolder).filePath(QStringLiteral("old.png")), oldImage);
    writeFile(zipPath, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    // Small limits, so that an archive that inflates far is refused early.
    coin_reference_pack::Limits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    bool installed = false;
    try {
        installed = coin_reference_pack::installFromZip(zipPath, packFolder, limits) > 0;
    } catch (const coin_reference_pack::InstallError &) {
    }

    const QStringList beside = everything(root.path());
    for (const QString &path : beside) {
        if (path != QLatin1String("pack.zip") && path != QLatin1String("series")
            && !path.startsWith(QLatin1String("series/")))
            fault("a file was left beside the pack folder");
    }
    if (installed) {
        for (const QString &path : everything(packFolder)) {
            const QFileInfo info(QDir(packFolder).filePath(path));
            if (path.contains(QLatin1Char('/')) || !info.isFile() || info.isSymLink()
                || !CoinImagePackService::isSupportedImage(path))
                fault("the installed pack holds something other than a flat folder of images");
        }
    } else {
        QFile old(QDir(packFolder).filePath(QStringLiteral("old.png")));
        if (everything(packFolder) != QStringList{QStringLiteral("old.png")} || !old.open(QIODevice::ReadOnly)
            || old.readAll() != oldImage)
            fault("a refused ZIP changed the old pack");
    }
    return 0;
}
