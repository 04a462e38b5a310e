/*
 * Maps asset paths to files of the coin image pack and tells whether the pack is there. Each
 * answer starts from coinPackDirectory(), so a change to that folder moves both the installed
 * check and the lookups.
 */
#include "services/coins/coin_image_pack_service.h"

#include "core/paths.h"
#include "core/standard_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <exception>

QString CoinImagePackService::coinPackDirectory()
{
    QString base;
    try {
        base = StandardFolders::localAppData();
    } catch (const std::exception &) {
        // An unresolved data folder is no error for callers; the empty base selects the current
        // folder below.
        base.clear();
    }
    if (base.isEmpty())
        base = QDir::currentPath();
    return paths::join({base, QStringLiteral("Keldmark Veyra"), QStringLiteral("Packages"), QStringLiteral("Coins"),
                        QStringLiteral("series")});
}

bool CoinImagePackService::isSupportedImage(const QString &path)
{
    for (const char *suffix : {".png", ".jpg", ".jpeg", ".webp"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool CoinImagePackService::isInstalled()
{
    const QString folder = coinPackDirectory();
    if (!QFileInfo(folder).isDir())
        return false;
    // Hidden and system entries are left out unless asked for. The system flag can also bring in
    // entries that are no regular files, hence the isFile() test below. Subfolders are not
    // searched.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QString entry = entries.next();
        if (isSupportedImage(entry) && entries.fileInfo().isFile())
            return true;
    }
    return false;
}

std::optional<QString> CoinImagePackService::fileForAsset(const QString &assetPath)
{
    QString path = assetPath.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "assets\coins\dime.png" becomes "dime.png" here, so assets with the same file name share one
    // image.
    const QString last = path.section(QLatin1Char('/'), -1);
    if (last.isEmpty())
        return std::nullopt;
    return paths::join(coinPackDirectory(), last);
}

std::optional<QString> CoinImagePackService::installedFileForAsset(const QString &assetPath)
{
    std::optional<QString> file = fileForAsset(assetPath);
    if (file && QFileInfo::exists(*file))
        return file;
    return std::nullopt;
}
