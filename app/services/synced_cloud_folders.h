#pragma once

#include "core/sql/sql_value.h"
#include "database/sync_store.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Cloud folders that a provider's own sync program keeps on this computer (OneDrive,
// Google Drive for desktop), offered on the settings page to connect as photo sources.
// Everything here is pure: detection takes the environment and the existence test as
// functions, and the connection rules work on the page's loaded rows. The paths are
// compared with the Windows rules of core/win_path.h on every platform.
namespace synced_cloud_folders {

inline constexpr const char *kOneDriveKey = "onedrive";
inline constexpr const char *kGoogleDriveKey = "googledrive";

// A candidate found on this computer.
struct DetectedCloudFolder {
    QString provider; // "onedrive" or "googledrive"
    QString label;    // shown to the user
    QString path;     // absolute

    bool operator==(const DetectedCloudFolder &other) const = default;
};

using Environment = std::function<QString(const QString &name)>;
using FolderExists = std::function<bool(const QString &path)>;

// The Windows rules: OneDrive, OneDriveConsumer and OneDriveCommercial, then "Google
// Drive" and "My Drive" in USERPROFILE (only when it is set), then "<L>:\My Drive" for the
// letters D to Z. Blank values and folders that do not exist give no candidate; two
// candidates naming the same folder of one provider (letter case aside) keep the later
// label. Sorted by provider and label, equal ones in the order found.
QList<DetectedCloudFolder> detectWindows(const Environment &environment, const FolderExists &exists);

// The same providers as their Linux sync clients keep them in the home folder: "OneDrive",
// "Google Drive", "GoogleDrive" and "My Drive". Same merging and order as on Windows.
QList<DetectedCloudFolder> detectInHome(const QString &homeFolder, const FolderExists &exists);

// This computer's candidates: the Windows rules over the process environment on Windows,
// the home folder's on other systems.
QList<DetectedCloudFolder> detectOnThisComputer();

// The detected folders of one provider, in the list's order.
QList<DetectedCloudFolder> detectedFor(const QList<DetectedCloudFolder> &detected, const QString &provider);

// A fixed 64-bit FNV-1a over the UTF-8 bytes of the text: the same number in every run.
quint64 stableHash(const QString &text);
// "<key>_local_<n>", n the stable hash of the folder's normalised Windows form, so that
// connecting the same folder again (by hand or as an existing source) replaces its row.
QString connectionSourceId(const QString &provider, const QString &folder);

// The capabilities a connection is stored with, in their fixed member order.
QString newSourceCapabilitiesJson();
QString existingSourceCapabilitiesJson();

// The connected-source row of a folder connected as a new photo source (labelled with the
// detected folder's label, or the tile's title for a folder picked by hand), and of a
// provider connected to an existing photo source (its name, or "Existing Photo Source").
ConnectedSourceFields newSourceConnection(const QString &provider, const QString &label, const QString &folder);
ConnectedSourceFields existingSourceConnection(const QString &provider, const QString &sourceDisplayName,
                                               const QString &sourceRootPath);
// The name of the photo source a connection adds: "<title> • Windows synced".
QString newPhotoSourceName(const QString &title);

// What a provider tile shows: a connection made up from an existing photo source, or a
// stored connected-source row.
struct CloudConnection {
    QString sourceId; // empty for an existing photo source
    QString providerType;
    QString displayName;
    QString rootPath;
    QString connectionStatus;
    bool existingPhotoSource = false;
};

// The first photo source (oldest first) with a root path that overlaps a detected folder
// of the provider; none when nothing of the provider was detected.
std::optional<SqlRow> existingPhotoSourceForProvider(const QString &provider,
                                                     const QList<DetectedCloudFolder> &detected,
                                                     const SqlRows &photoSources);
// The existing photo source's connection, else the first connected-source row of the
// provider with the status "connected", else none.
std::optional<CloudConnection> connectedCloud(const QString &provider, const QList<DetectedCloudFolder> &detected,
                                              const SqlRows &photoSources, const SqlRows &connectedSources);
// The first photo source whose non-empty root path overlaps the folder.
std::optional<SqlRow> overlappingPhotoSource(const QString &folder, const SqlRows &photoSources);

} // namespace synced_cloud_folders
