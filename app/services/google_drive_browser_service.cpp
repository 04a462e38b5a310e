/*
 * Works on a Drive listing that has already been fetched: it picks out the photos below chosen
 * folders, builds or checks the link to open for an item, and hashes local files. The listing is
 * flat, so walkFolders first indexes the items by parent and then descends from each start folder.
 * The duplicate scan itself only fixes the folder order and hands over to cloud_duplicate_scan. No
 * state is kept between calls.
 */
#include "services/google_drive_browser_service.h"

#include "services/cloud_duplicate_scan.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <vector>

QString GoogleDriveBrowserService::viewLink(const QString &fileId)
{
    // Both values go into one arg call because an encoded id may itself hold "%2": "a/b" becomes
    // "a%2Fb", which a second arg call would take for a placeholder.
    return QStringLiteral("https://%1/file/d/%2/view")
        .arg(QLatin1String(kDriveWebHost), QString::fromLatin1(QUrl::toPercentEncoding(fileId)));
}

bool GoogleDriveBrowserService::isDriveWebLink(const QString &link)
{
    // Strict parsing makes a malformed link invalid instead of repairing it into something else.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    // The host must match as a whole, so subdomains fail. Port -1 means that the link names none,
    // and 443 is the https default.
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty()
           && url.host().compare(QLatin1String(kDriveWebHost), Qt::CaseInsensitive) == 0
           && (url.port() == -1 || url.port() == 443);
}

QString GoogleDriveBrowserService::webUrlOf(const GoogleDriveItem &item)
{
    // The check ignores surrounding white space, so the link is returned trimmed too.
    if (isDriveWebLink(item.webViewLink))
        return item.webViewLink.trimmed();
    return viewLink(item.id);
}

bool GoogleDriveBrowserService::isPhoto(const GoogleDriveItem &item)
{
    // Tested first, because a folder named "trip.jpg" would pass the extension test below.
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

QList<const GoogleDriveItem *> GoogleDriveBrowserService::walkFolders(const QStringList &folderIds,
                                                                      const QList<GoogleDriveItem> &items)
{
    // An item with two parents is listed under both; one without parents is never reached. The
    // pointers require that items stays unchanged and alive while the result is used.
    QHash<QString, QList<const GoogleDriveItem *>> childrenOf;
    for (const GoogleDriveItem &item : items) {
        for (const QString &parent : item.parents)
            childrenOf[parent].append(&item);
    }
    // Shared by all start folders: a start already met below an earlier one adds nothing, and
    // folders that contain each other cannot loop.
    QSet<QString> walked;
    QList<const GoogleDriveItem *> photos;
    // Depth first without recursion: a deep Drive cannot overflow the stack.
    for (const QString &start : folderIds) {
        // One open folder: its children and the index of the next one to visit. The children
        // pointers stay valid because childrenOf is not changed after it is built.
        struct Frame {
            const QList<const GoogleDriveItem *> *children;
            qsizetype next;
        };
        static const QList<const GoogleDriveItem *> none;
        std::vector<Frame> stack;
        const auto enter = [&](const QString &folder) {
            if (walked.contains(folder))
                return;
            walked.insert(folder);
            const auto found = childrenOf.constFind(folder);
            stack.push_back({found == childrenOf.constEnd() ? &none : &found.value(), 0});
        };
        enter(start);
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next >= frame.children->size()) {
                stack.pop_back();
                continue;
            }
            // The index moves on before enter is called, since enter may grow the vector and leave
            // frame dangling. With children p1, folder B, p2 and a photo p3 in B, the order is p1,
            // p3, p2.
            const GoogleDriveItem *child = frame.children->at(frame.next++);
            if (child->mimeType == QLatin1String(kFolderMimeType))
                enter(child->id);
            else if (isPhoto(*child))
                photos.append(child);
        }
    }
    return photos;
}

QString GoogleDriveBrowserService::fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A read error part way gives false, so the hash of a partly read file is never returned as
    // the file's own.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

DriveDuplicateScanResult GoogleDriveBrowserService::scanCloudDuplicates(
    const QSet<QString> &folderIds, const QList<GoogleDriveItem> &items,
    const QList<DriveLocalPhotoCandidate> &candidates, TextCallback progress)
{
    // A set has no order of its own; each folder is walked once whatever the order.
    QStringList folders(folderIds.cbegin(), folderIds.cend());
    std::sort(folders.begin(), folders.end());
    return cloud_duplicate_scan::run(folders, items, candidates, progress);
}
