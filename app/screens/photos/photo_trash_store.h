#pragma once

#include <QList>
#include <QString>

#include <functional>

// One trashed photo file: where it lies in the trash, where it came from ("" when that
// was not recorded) and when it was moved (milliseconds since the epoch).
struct PhotoTrashEntry {
    QString trashPath;
    QString originalPath;
    qint64 trashedAtMilliseconds = 0;
    bool operator==(const PhotoTrashEntry &) const = default;
};
using PhotoTrashEntries = QList<PhotoTrashEntry>;

// The two trash folders of the photo library, "Photo Trash" and "Duplicate Trash" in
// "KeldmarkVeyra_CodeTest_Data" under Documents, each with a JSON manifest of its files'
// original places ("photo_trash_manifest.json", "duplicate_trash_manifest.json": an
// array of {trash_path, original_path, trashed_at_milliseconds}, two-space indented).
//
// The Photo Trash trusts its folder (the manifest only annotates the files it lists); the
// Duplicate Trash trusts a readable manifest and is rebuilt from its folder only when the
// manifest is missing or cannot be decoded.
//
// A manifest is never lost: a manifest that does not decode (or whose top level is not
// an array) is kept beside it under a dated name ("<manifest name>.unreadable-<time>")
// before it is written anew; elements that are not entries are skipped; and when the file
// cannot be read at all, the listing still answers but nothing is written over it (a
// change then fails with a StateError). Every read-modify-write of a manifest holds a lock
// of that manifest, so changes made at the same time from different threads never drop an
// entry.
//
// Headless and synchronous; file-system failures raise StateError with the reason.
class PhotoTrashStore {
public:
    enum class Kind { Photo, Duplicate };

    // The trash of kind below the Documents folder; dataRoot overrides the folder that
    // holds both trashes (tests).
    explicit PhotoTrashStore(Kind kind, QString dataRoot = {});

    static QString defaultDataRoot();

    Kind kind() const { return m_kind; }
    // The trash folder, created with its parents when missing.
    QString directory() const;
    // The manifest's path inside the folder (the file itself is not created).
    QString manifestFile() const;

    // The listing: Photo Trash from the folder (newest-modified first), Duplicate Trash
    // from the manifest (most recently trashed first). The Duplicate Trash writes its
    // manifest when it rebuilds it.
    PhotoTrashEntries entries() const;
    void writeEntries(const PhotoTrashEntries &entries) const;
    // Adds the entry of trashPath (replacing an older one), stamped now.
    void recordMove(const QString &originalPath, const QString &trashPath) const;
    // Adds several moves in one write.
    void recordMoves(const PhotoTrashEntries &moves) const;
    void removeEntry(const QString &trashPath) const;
    void removeEntries(const QStringList &trashPaths) const;

    // The first free name for fileName in the folder: "a.jpg", "a (2).jpg", ...
    QString uniqueTrashPath(const QString &fileName) const;
    // The wanted path when free, else "<base> restored (<n>)<ext>" beside it.
    static QString uniqueRestorePath(const QString &path);

    // Renames from to to; when the file system refuses the rename, copies, checks that the
    // copy has the original's size and bytes, and deletes the original. A copy that does
    // not check out is removed and the original kept. StateError on failure.
    static void moveFile(const QString &from, const QString &to);

    // Moves a photo file into the trash under a free name and records it; the trash path.
    QString moveIntoTrash(const QString &photoPath, const QString &fileName) const;

    // Moves the entry's file back to its original place (or, for the Duplicate Trash, to
    // fallbackFolder when no original was recorded). The restored path, or "" when the
    // entry stays (no original, or its file is gone: then the entry is dropped).
    QString restore(const PhotoTrashEntry &entry, const QString &fallbackFolder = {}) const;
    // Deletes the entry's file (when present) and drops the entry. Refuses (StateError)
    // a trash path that does not lie directly in the trash folder; false for an empty one.
    bool deletePermanently(const PhotoTrashEntry &entry) const;
    // Deletes the file of a trash path that lies directly in the folder (nothing when it is
    // already gone); StateError for a path elsewhere or a file that cannot be deleted.
    void deleteTrashFile(const QString &trashPath) const;

    // Test hook: runs before every rename of moveFile; answering false makes the rename
    // count as refused by the file system. Empty: renames run as they are.
    static void setRenameHook(std::function<bool(const QString &from, const QString &to)> hook);
    // Test hook: runs after a copy and before its check; may change the copy.
    static void setCopyHook(std::function<void(const QString &copy)> hook);

private:
    struct Read;
    Read readManifest() const;
    PhotoTrashEntries listingLocked() const;
    void writeLocked(const PhotoTrashEntries &entries) const;
    QString manifestName() const;
    bool isManifestFile(const QString &fileName) const;

    Kind m_kind;
    QString m_dataRoot;
};

// Splits a file name at its last dot: ("IMG_0001", ".jpg"), ("scan", "").
std::pair<QString, QString> photoTrashSplitName(const QString &fileName);
