#pragma once

#include "core/json.h"
#include "models/video_records.h"

#include <QList>
#include <QString>

#include <vector>

// The Video Trash: "Keldmark Veyra/Video Trash" in the documents folder, with the manifest
// "video_trash_manifest.json" that remembers where each file came from. Files are moved
// in and out by a rename only, each batch recorded in the trash's journal before its first
// file moves (trash/trash_moves.h); nothing here touches the catalog.
namespace video_trash {

using Entry = OrderedJson; // "originalPath", "trashPath", "movedAt", and members kept as found

// The trash folder, created when missing.
QString trashDirectory();
QString manifestFile();

// The manifest's object entries in order; none when it is missing or unreadable.
std::vector<Entry> readManifest();
// Rewrites the manifest (two-space indentation), flushed to disk; throws when it cannot.
void writeManifest(const std::vector<Entry> &entries);

// The free path for name in folder: name itself, else "stem (2).ext", "stem (3).ext", ...
QString uniqueTrashPath(const QString &folder, const QString &name);
// The free restore path: original, else "stem (Restored 2).ext", ...
QString uniqueRestorePath(const QString &original);

// Confirms what an interrupted move left in the trash's journal (the listing, the moves and
// the restores do this first).
void settlePendingMoves();

// Moves the videos into the trash, each at most once (by its lower-cased normalised path),
// skipping missing files and files that cannot be renamed there. The number moved.
int moveVideosToTrash(const QList<VideoFile> &videos);
// The entries whose trash file still exists; the manifest is rewritten with them.
std::vector<Entry> entriesStillThere();
// Back to the original folder (created when missing), under a "Restored" name when the
// old path is taken. False, changing nothing, on any failure.
bool restoreEntry(const Entry &entry);
// Deletes the trash file and its entries. False on failure.
bool deleteEntryPermanently(const Entry &entry);

// A member of an entry as text, absent as empty.
QString member(const Entry &entry, const char *name);

} // namespace video_trash
