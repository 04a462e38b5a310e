#pragma once

#include "core/job.h"
#include "services/cloud_download.h"
#include "services/google_drive_browser_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The download of the photos under chosen Drive folders into the Drive import folder,
// "Keldmark Veyra/Google Drive Imports" in the Documents folder. Photos lie flat there,
// named "<id>_<name>" with both parts made safe; the index ".google_drive_imports.json"
// (a compact object: Drive id -> local path) is rewritten after every download, so an
// interrupted import keeps what it finished. A job: it reports progress with counts and
// stops between photos, or in the middle of one (whose temporary file is deleted), when
// cancelled. A download follows redirects only within the Drive API's address or to
// Google's content hosts, and the token goes to the Drive API's address alone.
struct DriveImportResult {
    QString folder;
    int imported = 0;
    int alreadyImported = 0;
    int failed = 0;
    bool cancelled = false;
    std::vector<job::ItemFailure> failures; // by Drive name
};

struct DriveImportOptions {
    QStringList folderIds; // in the order they were selected
    QList<GoogleDriveItem> items;
    QString importFolder; // empty: the Drive import folder
    // The Drive API's bearer token; none means the authorization has expired. The default
    // renews it from the stored refresh token.
    std::function<std::optional<QString>()> accessToken;
    cloud_download::Limits limits{30000, 60000, 120000, qint64(8) << 30};
};

namespace google_drive_import {

inline constexpr const char *kIndexFileName = ".google_drive_imports.json";
inline constexpr const char
    *kExpiredMessage = "Google Drive authorization expired. Reconnect Google Drive and try again.";

// "Keldmark Veyra/Google Drive Imports" under the Documents folder (not created).
QString defaultImportFolder();
// The local file name of a Drive file: the id with everything but A-Z, a-z, 0-9, "_" and
// "-" replaced by "_", "_", then the name ("photo" when empty) with <>:"/\|?* and control
// characters replaced by "_".
QString localFileName(const QString &id, const QString &name);

// Blocks: call it off the UI thread. Fails (throws) only before the first photo: no token
// (kExpiredMessage), the import folder cannot be made; every photo's failure is counted.
DriveImportResult run(const DriveImportOptions &options, job::Observer &observer);

} // namespace google_drive_import
