#pragma once

#include "core/sql/sql_value.h"
#include "services/microsoft_account_link.h"
#include "services/onedrive_source_mapping.h"
#include "services/sync_outbox.h"
#include "services/sync_plan.h"

#include <QString>
#include <QStringList>

// The texts and tests the Sync & Storage page's panels draw from its loaded rows: the
// labels of providers, file locations and plan items, which connected source is a sync
// folder, and the panels' row limits. Pure functions.
namespace sync_storage {

// The panels draw at most this many rows, however many were loaded.
inline constexpr int kPendingRows = 25;
inline constexpr int kPlanRows = 12;
inline constexpr int kConflictRows = 10;
// Pending photos are decoded at this width for their thumbnails.
inline constexpr int kThumbnailDecodeWidth = 160;

// "local_folder", "onedrive", "google_drive" or "icloud", compared exactly.
bool isKnownProvider(const QString &providerKey);
// "Local Folder / This Computer", "OneDrive", "Google Drive", "iCloud"; any other non-empty
// key as it is; "Unknown Source" for an empty one. Keys compared exactly.
QString providerLabel(const QString &providerKey);
// The type line of a file location, on the key trimmed and lower-cased: "Cloud storage" for
// the cloud providers; for "local_folder" "External or network storage" when the root starts
// with two backslashes or a drive letter D to Z, a colon and a backslash, else "This
// computer"; "File location" for any other key.
QString simpleSourceTypeLabel(const QString &providerKey, const QString &rootPath);
// Whether a connected-source row is a sync folder's (by its capabilities, id, name or path).
bool isSyncFolderSource(const SqlRow &source);
// Whether a file location's row shows "WATCHING FOR CHANGES": an empty root, an unknown
// key, or a folder that exists at the root (asked of the file system at every call).
bool isSourceAvailable(const QString &providerKey, const QString &rootPath);

// The source line of a plan item: its source's name and provider label (once when equal),
// the label alone without a name, "Source not mapped" without either.
QString syncPlanProviderLabel(const SyncPlanItem &item);
// The text after the last "\" or "/".
QString fileNameFromPath(const QString &path);
// "Create", "Update", "Delete".
QString actionLabel(SyncPlanAction action);
// "Provider ready", "Needs mapping", "Needs connection", "Safety blocked", "Unsupported".
QString readinessLabel(SyncPlanReadiness readiness);
// The name of a plan item or pending entry: for photos the file name of the key, else the key.
QString entryName(const QString &entityType, const QString &localKey);
// The line under the plan's first rows when more items were planned, else "".
QString morePlannedLine(int itemCount);

// The message after an export of mobile captures.
QString exportMessage(const LocalFolderExportResult &result);

// This device's name ("This Computer" when none) and its detail line (platform and device
// id, each when not empty, joined by " • ").
QString deviceName(const SqlRow &device);
QString deviceDetail(const SqlRow &device);

// "OneDrive: " + drive name (or "Detected") + " • " + drive type when there is one.
QString oneDriveLine(const MicrosoftAccountSession &session);
// "Remote matching: n matched • n already linked • n not found • n errors".
QString remoteMatchLine(const OneDriveRemoteMatchResult &result);
// The count line of the OneDrive mapping panel.
QString oneDriveMappingLine(const OneDriveMappingResult &result);

} // namespace sync_storage
