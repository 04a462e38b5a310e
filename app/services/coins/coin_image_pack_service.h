#pragma once

#include <QString>

#include <optional>

// The optional coin reference image pack: a folder of series thumbnails that the settings
// page installs and removes. Keeps no state: every call looks at the file system anew, so
// an installed or removed pack takes effect at the next call. Thread-safe.
class CoinImagePackService {
public:
    // "Keldmark Veyra/Packages/Coins/series" below the local application data folder (the
    // current folder when that cannot be resolved); the folder need not exist.
    static QString coinPackDirectory();
    // At least one direct entry of the pack folder is a png, jpg, jpeg or webp file.
    static bool isInstalled();
    // Where the pack holds the image of an asset path: its last path part (either slash)
    // inside the pack folder; none for a blank path or one that ends with a slash.
    static std::optional<QString> fileForAsset(const QString &assetPath);
    // fileForAsset() when that file exists now.
    static std::optional<QString> installedFileForAsset(const QString &assetPath);
    static bool isSupportedImage(const QString &path);
};
