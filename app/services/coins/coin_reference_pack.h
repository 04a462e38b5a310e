#pragma once

#include "core/errors.h"

#include <QString>
#include <QUrl>

#include <atomic>

// Puts the optional coin reference image pack in place and takes it away again.
//
// A ZIP is unpacked entry by entry from disk into the staging folder "series_installing"
// beside the pack folder, each supported image under the last part of its name (a flat
// folder), and the staging folder then takes the pack folder's place by a rename, so the
// old pack stays whole until the new one is complete. The archive is refused, with the
// old pack kept, when an entry's name would leave the folder ("..", an absolute name, a
// drive) or the entry is a link, when an entry inflates past what its compressed size
// allows or past its declared size, or when the images add up past a fixed total.
//
// The download streams GET /packs/coin-reference-1.0.zip from the host in the preference
// "coin_image_pack_base_url" into "coin-reference-1.0-downloading.zip" beside the pack
// folder, which never outlives the download and its installation. Everything blocks: run
// it off the UI thread.
namespace coin_reference_pack {

inline constexpr const char *kBaseUrlKey = "coin_image_pack_base_url";
inline constexpr const char *kDefaultBaseUrl = "https://downloads.keldmarkveyra.com";
inline constexpr const char *kDownloadPath = "/packs/coin-reference-1.0.zip";

struct Locations {
    QString packFolder;
    QString stagingFolder; // "series_installing" beside the pack folder
    QString downloadFile;  // "coin-reference-1.0-downloading.zip" beside the pack folder
};
Locations locationsFor(const QString &packFolder);
// Around CoinImagePackService::coinPackDirectory().
Locations locations();

struct Limits {
    // No coin image comes near this.
    qint64 maxEntryBytes = 64LL * 1024 * 1024;
    // The pack is about 211 MB.
    qint64 maxTotalBytes = 1024LL * 1024 * 1024;
    // Deflate inflates at most about 1,032 times; a larger ratio is a crafted archive.
    qint64 maxInflationRatio = 1100;
    // The largest download accepted.
    qint64 maxDownloadBytes = 1024LL * 1024 * 1024;
};

// A download answered with another status than 200; the message names the status only.
class DownloadHttpError : public StateError {
public:
    DownloadHttpError(int status, QUrl url);
    int status() const { return m_status; }
    const QUrl &url() const { return m_url; }

private:
    int m_status;
    QUrl m_url;
};

// Every failure of installFromZip, with the text of what went wrong.
class InstallError : public StateError {
public:
    using StateError::StateError;
};

// Installs the images of the ZIP into packFolder: the number of images written (entries
// of the same last name overwrite one another and each counts). A failure leaves the old
// pack as it was, unless it comes at the final rename, and no staging folder.
int installFromZip(const QString &zipPath, const QString &packFolder, const Limits &limits = {});

// The download address: the base URL preference (default kDefaultBaseUrl) and the path.
QUrl downloadUrl();
// Streams the answer's body into target (replaced); nothing stays at target on failure.
// cancelled, when given, is looked at while the body arrives.
void download(const QUrl &url, const QString &target, const Limits &limits = {},
              const std::atomic_bool *cancelled = nullptr);

// Download & Install: makes the pack folder's parent, clears a staging folder and a
// download file left from before, downloads, installs (an InstallError when that fails)
// and deletes the download file in every case. The number of images installed.
int downloadAndInstall(const QUrl &url, const QString &packFolder, const Limits &limits = {},
                       const std::atomic_bool *cancelled = nullptr);

// Deletes the pack folder with its content when it exists.
void removePack(const QString &packFolder);

} // namespace coin_reference_pack
