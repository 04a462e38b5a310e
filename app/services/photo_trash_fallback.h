#pragma once

#include "core/json.h"

#include <QString>

#include <functional>

// The single-photo screen's own photo trash, used when the screen was opened without the
// photo library's trash action: "Photo Trash" in "Keldmark Veyra" under Documents, with a
// manifest ("photo_trash_manifest.json", a two-space indented JSON list of trash_path,
// original_path and trashed_at_milliseconds) in the library's Photo Trash format. Nothing
// else lists, restores or empties it. The photo's catalog record, index row and faces are
// left as they are.
namespace detail_photo_trash {

// The folder, created with its missing parents (StateError when it cannot be).
QString directory();
QString manifestFile();

// One entry per file in the folder (the manifest itself left out), by file name: the
// manifest's original path and time where it has an element for the file, else an empty
// original path and the file's modification time. An unreadable or malformed manifest
// counts as empty.
OrderedJson entries();
// Rewrites the manifest from the folder's entries with this move in place of any earlier
// entry for the same trash path.
void recordMove(const QString &originalPath, const QString &trashPath);
// The first free name for the file in the folder: "Garden.jpg", "Garden (2).jpg", ...
QString freeTrashPath(const QString &folder, const QString &fileName);

// The confirmation asked before the photo leaves its folder; the same the photo library's
// trash asks.
struct Confirmation {
    QString title;
    QString text;
    QString cancelLabel;
    QString confirmLabel;
};
Confirmation confirmation(const QString &fileName);

// The outcome of moving the shown photo: whether it moved and the message bar's text
// (empty when the user declined); messageSeconds is how long the bar stays.
struct Outcome {
    bool moved = false;
    QString message;
    int messageSeconds = 0;
};

// Moves the photo into the folder after confirm(fileName) answered true and records the
// move. A missing file is reported before anything is asked; a file-system failure is
// reported with its reason, and what was done before it stays done.
Outcome movePhoto(const QString &photoPath, const QString &fileName,
                  const std::function<bool(const QString &fileName)> &confirm);

} // namespace detail_photo_trash
