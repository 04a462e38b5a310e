#pragma once

#include "trash/trash_moves.h"

#include <QList>
#include <QString>

#include <functional>

class SqlExecutor;

// One trashed photo file: where it lies in the trash, where it came from ("" when that
// was not recorded) and when it was moved (milliseconds since the epoch).
struct PhotoTrashEntry {
    QString trashPath;
    QString originalPath;
    qint64 trashedAtMilliseconds = 0;
    bool operator==(const PhotoTrashEntry &) const = default;
};
using PhotoTrashEntries = QList<PhotoTrashEntry>;

// A photo file to move into a trash: its path and the file name it keeps there.
struct PhotoTrashRequest {
    QString path;
    QString fileName;
};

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
// change then fails with a StateError). Every write is durable (durable_file): a full disk
// leaves the old manifest whole. Every read-modify-write of a manifest holds a lock of that
// manifest, so changes made at the same time from different threads never drop an entry.
//
// Moves in and out go through the trash journal (trash_moves.h): the intent of a batch is
// recorded before its first file moves, and the journal left by an interrupted batch is
// settled before the next listing or change. A move into the Photo Trash takes the photo's
// index rows out of the catalog in the step that confirms it (the Duplicate Trash keeps
// them). Restores and permanent deletions accept only trash paths that resolve, links
// followed, to a file directly in the trash folder.
//
// Headless and synchronous; file-system failures raise StateError with the reason.
class PhotoTrashStore {
public:
    enum class Kind { Photo, Duplicate };

    // The trash of kind below the Documents folder; dataRoot overrides the folder that
    // holds both trashes (tests). catalog is where the Photo Trash takes moved photos' index
    // rows out; without one the application's catalog is used, except below a dataRoot of
    // the caller's own, where no rows are touched.
    explicit PhotoTrashStore(Kind kind, QString dataRoot = {}, SqlExecutor *catalog = nullptr);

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

    // Moves a file (file_moves::moveFile): a rename, else a verified copy before the
    // original goes. StateError with the cause on failure.
    static void moveFile(const QString &from, const QString &to);

    // Moves photo files into the trash under free names, as one batch: the intents are
    // recorded once, the files move, and the moved ones are confirmed with one manifest
    // write (and, for the Photo Trash, one transaction taking their index rows out). A file
    // that cannot move stays where it is and is reported with its cause; with Stop the batch
    // ends there. A confirmation that fails puts the moved files back and says why.
    trash::BatchResult moveIntoTrash(const QList<PhotoTrashRequest> &photos,
                                     trash::OnFailure onFailure = trash::OnFailure::Continue) const;
    // One photo file; its trash path. StateError with the cause when it did not move.
    QString moveIntoTrash(const QString &photoPath, const QString &fileName) const;

    // Settles what an interrupted move left in the journal (see above); the listing and
    // every change do this first, and the photo library does it when it opens.
    void settlePendingMoves() const;

    // Moves the entry's file back to its original place (or, for the Duplicate Trash, to
    // fallbackFolder when no original was recorded), never over a file there. The restored
    // path, or "" when the entry stays (no original, or its file is gone: then the entry is
    // dropped). A trash path that does not resolve into the trash folder is refused with a
    // StateError and nothing moves.
    QString restore(const PhotoTrashEntry &entry, const QString &fallbackFolder = {}) const;
    // Deletes the entry's file (when present) and drops the entry. Refuses (StateError)
    // a trash path that does not resolve to a file directly in the trash folder (an entry
    // whose file is gone is dropped when its path names the folder); false for an empty one.
    bool deletePermanently(const PhotoTrashEntry &entry) const;
    // Deletes the file of a trash path that lies directly in the folder (nothing when it is
    // already gone); StateError for a path elsewhere or a file that cannot be deleted.
    void deleteTrashFile(const QString &trashPath) const;

    // Test hooks of the file moves (file_moves::setRenameHook, setCopyHook).
    static void setRenameHook(std::function<bool(const QString &from, const QString &to)> hook);
    static void setCopyHook(std::function<void(const QString &copy)> hook);

private:
    struct Read;
    Read readManifest() const;
    PhotoTrashEntries listingLocked() const;
    void writeLocked(const PhotoTrashEntries &entries) const;
    void settleLocked() const;
    // What follows a confirmed batch: the manifest, then the Photo Trash's index rows.
    void confirmLocked(const trash::PendingMoves &arrived, const trash::PendingMoves &restored) const;
    void checkTrashPath(const QString &trashPath, const char *action) const;
    QString manifestName() const;
    bool isManifestFile(const QString &fileName) const;
    trash::MoveJournal journal() const;
    SqlExecutor *indexCatalog() const;

    Kind m_kind;
    QString m_dataRoot;
    bool m_ownRoot = false;
    SqlExecutor *m_catalog = nullptr;
};

// Splits a file name at its last dot: ("IMG_0001", ".jpg"), ("scan", "").
std::pair<QString, QString> photoTrashSplitName(const QString &fileName);
