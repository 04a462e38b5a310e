#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// One item of a Google Drive listing, as the Drive API names its fields.
struct GoogleDriveItem {
    QString id;
    QString name;
    QString mimeType;
    QStringList parents; // folder ids
    QString size;        // decimal text; empty for folders and Google documents
    QString md5Checksum;
    QString webViewLink;
};

// The whole listed Drive: the id of the root folder (My Drive) and every item.
struct GoogleDriveBrowseResult {
    QString rootFolderId;
    QList<GoogleDriveItem> items;
};

// A local photo offered to the comparison.
struct DriveLocalPhotoCandidate {
    QString filePath;
    qint64 size = 0;
};

// One Drive photo with the local files that hold the same bytes (by size and MD5).
struct DriveCloudDuplicate {
    QString cloudName;
    QString webUrl;
    qint64 size = 0;
    QStringList localPaths; // in candidate order; never empty
};

struct DriveDuplicateScanResult {
    QList<DriveCloudDuplicate> duplicates; // by cloudName, code-unit order
};

// The Google Drive services of the duplicate review: the listing of the user's Drive
// (behind the sign-in) and the comparison of its photos with local files. Both block:
// call them off the UI thread. Callbacks run on the calling thread.
class GoogleDriveBrowserService {
public:
    using TextCallback = std::function<void(const QString &text)>;

    static constexpr const char *kFolderMimeType = "application/vnd.google-apps.folder";
    static constexpr const char *kDriveWebHost = "drive.google.com";

    virtual ~GoogleDriveBrowserService() = default;

    // Signs in when needed and lists the Drive. signInText receives what the user must do
    // to sign in (the sign-in link); status receives progress texts.
    virtual GoogleDriveBrowseResult browse(TextCallback signInText, TextCallback status) = 0;
    // Ends a browse that waits for the user's sign-in: it fails soon after. Any thread.
    virtual void cancel() {}

    // The Drive photos below the folders (walked through the items' parents, each folder
    // once) whose size and MD5 checksum equal those of local candidates of exactly that
    // size. Local files are hashed as they are now (streamed); files that are gone, have
    // another length or cannot be read do not match. progress gets "Checking local photo
    // <n> of <total>…" for the first, every 20th and the last file hashed.
    virtual DriveDuplicateScanResult scanCloudDuplicates(const QSet<QString> &folderIds,
                                                         const QList<GoogleDriveItem> &items,
                                                         const QList<DriveLocalPhotoCandidate> &candidates,
                                                         TextCallback progress);

    // The Drive web site's view link of a file id (the id percent-encoded).
    static QString viewLink(const QString &fileId);
    // Whether a link may be handed to the browser: https on the Drive web site.
    static bool isDriveWebLink(const QString &link);
    // The link of an item to open: its webViewLink when that is a Drive web link, else the
    // view link of its id (a listing's answer is not trusted to name what the browser opens).
    static QString webUrlOf(const GoogleDriveItem &item);
    // Whether the item counts as a photo: not a folder, and an image type or extension.
    static bool isPhoto(const GoogleDriveItem &item);
    // The photos below the folders, walked one after another in the given order, depth
    // first through the items' parents, each folder once: a photo in two walked folders
    // comes twice. Pointers into items.
    static QList<const GoogleDriveItem *> walkFolders(const QStringList &folderIds,
                                                      const QList<GoogleDriveItem> &items);
    // The lower-case hex MD5 of the file, or empty when it cannot be read.
    static QString fileMd5(const QString &path);
};
