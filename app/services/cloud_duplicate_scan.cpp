/*
 * Finds local files whose content matches photos of a Drive listing, joined on byte size and MD5.
 * The listing is first reduced to distinct photos with a usable checksum and size, then the local
 * candidates of just those sizes are hashed, and finally each photo looks up its size and digest
 * among the results. Hashing is the costly step, so every cheaper test comes before it.
 */
#include "services/cloud_duplicate_scan.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace cloud_duplicate_scan {

DriveDuplicateScanResult run(const QStringList &folderIds, const QList<GoogleDriveItem> &items,
                             const QList<DriveLocalPhotoCandidate> &candidates,
                             const std::function<void(const QString &)> &progress)
{
    // The Drive photos by id, each once, in the order they were first collected.
    QList<const GoogleDriveItem *> photos;
    {
        QSet<QString> seen;
        for (const GoogleDriveItem *photo : GoogleDriveBrowserService::walkFolders(folderIds, items)) {
            if (photo->id.isEmpty() || seen.contains(photo->id))
                continue;
            seen.insert(photo->id);
            photos.append(photo);
        }
    }

    QHash<qint64, QList<const DriveLocalPhotoCandidate *>> candidatesBySize;
    for (const DriveLocalPhotoCandidate &candidate : candidates) {
        // A recorded size of zero or less joins no group, so an empty Drive file never counts as a
        // duplicate. The groups hold pointers into the caller's list, which must not change during
        // the run.
        if (candidate.size > 0)
            candidatesBySize[candidate.size].append(&candidate);
    }

    // The sizes to check, in the order of the Drive photos that ask for them.
    struct Keyed {
        const GoogleDriveItem *photo;
        qint64 size;
        QString md5;
    };
    QList<Keyed> keyed;
    QList<qint64> marked;
    QSet<qint64> markedSet;
    qint64 total = 0;
    for (const GoogleDriveItem *photo : photos) {
        const QString md5 = photo->md5Checksum.trimmed().toLower();
        bool numeric = false;
        const qint64 size = photo->size.trimmed().toLongLong(&numeric);
        if (md5.isEmpty() || !numeric)
            continue;
        keyed.append({photo, size, md5});
        const auto group = candidatesBySize.constFind(size);
        // Photos of equal size share one group: it is hashed and added to the total once, yet each
        // photo stays in keyed and can report its own match.
        if (group == candidatesBySize.constEnd() || markedSet.contains(size))
            continue;
        markedSet.insert(size);
        marked.append(size);
        total += group.value().size();
    }

    // The local paths by size and digest.
    QHash<qint64, QHash<QString, QStringList>> local;
    qint64 position = 0;
    for (const qint64 size : marked) {
        for (const DriveLocalPhotoCandidate *candidate : candidatesBySize.value(size)) {
            ++position;
            // With 45 files this reports at 1, 20, 40 and 45. The position also advances for files
            // skipped below, so it does reach the total.
            if (progress && (position == 1 || position % 20 == 0 || position == total)) {
                progress(QStringLiteral("Checking local photo %1 of %2…").arg(position).arg(total));
                QThread::yieldCurrentThread();
            }
            const QFileInfo info(candidate->filePath);
            // The file may have gone or changed since its size was recorded; a different length
            // rules out a match without reading it.
            if (!info.isFile() || info.size() != size)
                continue;
            const QString md5 = GoogleDriveBrowserService::fileMd5(candidate->filePath);
            if (!md5.isEmpty())
                local[size][md5].append(candidate->filePath);
        }
    }

    DriveDuplicateScanResult result;
    for (const Keyed &entry : keyed) {
        const QStringList paths = local.value(entry.size).value(entry.md5);
        if (paths.isEmpty())
            continue;
        DriveCloudDuplicate duplicate;
        duplicate.cloudName = entry.photo->name.isEmpty() ? QStringLiteral("Photo") : entry.photo->name;
        duplicate.webUrl = GoogleDriveBrowserService::webUrlOf(*entry.photo);
        duplicate.size = entry.size;
        duplicate.localPaths = paths;
        result.duplicates.append(duplicate);
    }
    // Photos of the same name keep the order in which the folders were walked.
    std::stable_sort(result.duplicates.begin(), result.duplicates.end(),
                     [](const DriveCloudDuplicate &a, const DriveCloudDuplicate &b) {
                         return a.cloudName < b.cloudName;
                     });
    return result;
}

} // namespace cloud_duplicate_scan
