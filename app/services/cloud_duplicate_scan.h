#pragma once

#include "services/google_drive_browser_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The comparison of the Drive's photos with local files by byte size and MD5, from the
// sizes and checksums the listing carries: no request, no download. Only local files whose
// recorded size equals that of a Drive photo with a checksum, and whose length on disk
// still equals it, are read (streamed through MD5, each once).
namespace cloud_duplicate_scan {

// The photos below folderIds (walked in that order, each folder once) that have local
// copies; progress gets "Checking local photo <n> of <total>…" at the first, every 20th and
// the last file to check. Sorted by cloud name in code-unit order.
DriveDuplicateScanResult run(const QStringList &folderIds, const QList<GoogleDriveItem> &items,
                             const QList<DriveLocalPhotoCandidate> &candidates,
                             const std::function<void(const QString &)> &progress);

} // namespace cloud_duplicate_scan
