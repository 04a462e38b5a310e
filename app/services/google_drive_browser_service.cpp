#include "services/google_drive_browser_service.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QUrl>

#include <algorithm>

QString GoogleDriveBrowserService::viewLink(const QString &fileId)
{
    return QStringLiteral("https://%1/file/d/%2/view")
        .arg(QLatin1String(kDriveWebHost), QString::fromLatin1(QUrl::toPercentEncoding(fileId)));
}

bool GoogleDriveBrowserService::isDriveWebLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty()
           && url.host().compare(QLatin1String(kDriveWebHost), Qt::CaseInsensitive) == 0
           && (url.port() == -1 || url.port() == 443);
}

QString GoogleDriveBrowserService::webUrlOf(const GoogleDriveItem &item)
{
    if (isDriveWebLink(item.webViewLink))
        return item.webViewLink.trimmed();
    return viewLink(item.id);
}

bool GoogleDriveBrowserService::isPhoto(const GoogleDriveItem &item)
{
    if (item.mimeType == QLatin1String(kFolderMimeType))
        return false;
    if (item.mimeType.startsWith(QLatin1String("image/")))
        return true;
    static const QStringList extensions{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                        QStringLiteral(".webp"), QStringLiteral(".heic"), QStringLiteral(".heif"),
                                        QStringLiteral(".tif"),  QStringLiteral(".tiff"), QStringLiteral(".bmp")};
    return std::any_of(extensions.cbegin(), extensions.cend(),
                       [&](const QString &extension) { return item.name.endsWith(extension, Qt::CaseInsensitive); });
}

QString GoogleDriveBrowserService::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

DriveDuplicateScanResult GoogleDriveBrowserService::scanCloudDuplicates(
    const QSet<QString> &folderIds, const QList<GoogleDriveItem> &items,
    const QList<DriveLocalPhotoCandidate> &candidates, TextCallback progress)
{
    // The items below the folders: each folder walked once, each item kept once.
    QHash<QString, QList<const GoogleDriveItem *>> childrenOf;
    for (const GoogleDriveItem &item : items) {
        for (const QString &parent : item.parents)
            childrenOf[parent].append(&item);
    }
    QSet<QString> walked;
    QSet<QString> kept;
    QList<const GoogleDriveItem *> photos;
    QList<QString> pending(folderIds.cbegin(), folderIds.cend());
    std::sort(pending.begin(), pending.end());
    while (!pending.isEmpty()) {
        const QString folder = pending.takeFirst();
        if (walked.contains(folder))
            continue;
        walked.insert(folder);
        for (const GoogleDriveItem *child : childrenOf.value(folder)) {
            if (child->mimeType == QLatin1String(kFolderMimeType)) {
                pending.append(child->id);
            } else if (isPhoto(*child) && !kept.contains(child->id)) {
                kept.insert(child->id);
                photos.append(child);
            }
        }
    }

    // The Drive photos that can match, by size.
    QHash<qint64, QList<const GoogleDriveItem *>> photosBySize;
    for (const GoogleDriveItem *photo : photos) {
        if (photo->md5Checksum.trimmed().isEmpty())
            continue;
        bool numeric = false;
        const qint64 size = photo->size.trimmed().toLongLong(&numeric);
        if (numeric)
            photosBySize[size].append(photo);
    }
    QList<const DriveLocalPhotoCandidate *> toHash;
    for (const DriveLocalPhotoCandidate &candidate : candidates) {
        if (candidate.size > 0 && photosBySize.contains(candidate.size))
            toHash.append(&candidate);
    }

    // Each matching Drive photo, with its local paths in candidate order.
    QHash<const GoogleDriveItem *, QStringList> matches;
    const int total = int(toHash.size());
    for (int i = 0; i < total; ++i) {
        const int n = i + 1;
        if (progress && (n == 1 || n % 20 == 0 || n == total)) {
            progress(QStringLiteral("Checking local photo %1 of %2…").arg(n).arg(total));
            QThread::yieldCurrentThread();
        }
        const DriveLocalPhotoCandidate &candidate = *toHash.at(i);
        const QFileInfo info(candidate.filePath);
        if (!info.isFile() || info.size() != candidate.size)
            continue;
        const QString md5 = fileMd5(candidate.filePath);
        if (md5.isEmpty())
            continue;
        for (const GoogleDriveItem *photo : photosBySize.value(candidate.size)) {
            if (photo->md5Checksum.trimmed().toLower() == md5)
                matches[photo].append(candidate.filePath);
        }
    }

    DriveDuplicateScanResult result;
    for (const GoogleDriveItem *photo : photos) {
        const auto found = matches.constFind(photo);
        if (found == matches.constEnd())
            continue;
        DriveCloudDuplicate duplicate;
        duplicate.cloudName = photo->name.isEmpty() ? QStringLiteral("Photo") : photo->name;
        duplicate.webUrl = webUrlOf(*photo);
        duplicate.size = photo->size.trimmed().toLongLong();
        duplicate.localPaths = found.value();
        result.duplicates.append(duplicate);
    }
    std::stable_sort(result.duplicates.begin(), result.duplicates.end(),
                     [](const DriveCloudDuplicate &a, const DriveCloudDuplicate &b) {
                         return a.cloudName < b.cloudName;
                     });
    return result;
}
