#pragma once

#include "core/file_moves.h"
#include "core/json.h"

#include <QList>
#include <QString>

#include <functional>

// The one way files go into a trash folder and come back out, shared by every trash.
//
// A trash never loses where a file came from. Before any file moves, the batch's moves are
// written to a small journal beside the trash's manifest ("<manifest>.pending"), each with
// the manifest entry it will add or remove; then the files move; then the owner confirms
// the moves that happened (its manifest, written once, and its catalog rows), and the
// journal goes. A failure of the confirmation puts the moved files back. A process killed
// anywhere in between leaves the journal: before its next listing or move the trash settles
// each journalled move against the disk (a file that reached its target is confirmed, one
// still at its source is dropped, a copy left beside an intact source is removed) and
// confirms what happened, so the manifest and the catalog agree with the disk again.
namespace trash {

// One move of a batch: a file going into the trash (source: its place in the library,
// target: its name in the trash) or coming back out (source: the trash file). entry is the
// manifest entry the move adds (into the trash) or whose file it takes away.
struct PendingMove {
    QString source;
    QString target;
    bool intoTrash = true;
    OrderedJson entry = OrderedJson::object();

    QString trashPath() const { return intoTrash ? target : source; }
    QString libraryPath() const { return intoTrash ? source : target; }
};
using PendingMoves = QList<PendingMove>;

struct Settled;

// The journal of moves under way beside a manifest.
class MoveJournal {
public:
    explicit MoveJournal(const QString &manifestPath);

    QString path() const { return m_path; }
    static QString nameFor(const QString &manifestName);

    // The journalled moves; none when there is no journal. A journal that cannot be decoded
    // is kept aside under a dated name and reads as none.
    PendingMoves read() const;
    // Replaces the journal with these moves, durably; StateError with the cause.
    void write(const PendingMoves &moves) const;
    // Removes the journal (nothing when it is not there).
    void clear() const;
    // Removes what writes of the journal or the manifest cut off by a crash left beside
    // them (their temporary files). Called under the trash's lock, when no write is under way.
    void removeLeftovers() const;
    // What the disk says of the journalled moves (settle()), after the leftovers went; with
    // no journalled move, nothing (and the journal is gone). The owner confirms what was done
    // and then clears the journal.
    Settled settleAgainstDisk() const;

private:
    QString m_path;
    QString m_manifestName;
};

// What the disk says of journalled moves. Leftover temporary copies are removed; a whole
// copy at the target beside its intact source (the move stopped before the source went)
// is removed too, so that move counts as not done.
struct Settled {
    PendingMoves done;
    PendingMoves notDone;
};
Settled settle(const PendingMoves &moves);

struct MoveFailure {
    QString path;   // the file that did not move
    QString reason; // the cause, as the system gave it
};

struct BatchResult {
    PendingMoves moved;          // confirmed
    QList<MoveFailure> failures; // files that stayed where they were
    QString stopped;             // why the whole batch stopped early (its journal, an error that is not the
                                 // file system's refusal, its confirmation), or ""
};

enum class OnFailure { Continue, Stop };

// Runs a batch (see above): journal, moves, confirm(moved), journal cleared. The caller holds
// the trash's lock and has settled any older journal. A file the file system refuses
// (StateError) is a failure of its own; any other error ends the loop, and the files moved
// before it are confirmed. A throw of confirm puts every moved file back and makes the batch
// report no move, with the cause in stopped.
// mover moves one file (file_moves::moveFile with copying when empty); it throws on failure.
using Confirm = std::function<void(const PendingMoves &moved)>;
using Mover = std::function<void(const QString &from, const QString &to)>;
BatchResult runMoves(const MoveJournal &journal, const PendingMoves &planned, file_moves::Copying copying,
                     OnFailure onFailure, const Confirm &confirm, const Mover &mover = {});

// Whether path names an existing file lying directly in folder once links (of the path and
// of the folder) are followed. Restores and permanent deletions accept nothing else.
bool liesInFolder(const QString &path, const QString &folder);
// Whether path, as written, names a place directly in folder ("." and ".." resolved, links
// not followed): a missing file's entry may still be dropped on that ground.
bool namedInFolder(const QString &path, const QString &folder);

// Whether a file name in a trash folder is the trash's own bookkeeping (its manifest, the
// manifests kept aside, the journal, temporary writes and copies): listings leave them out.
bool isBookkeepingName(const QString &fileName, const QString &manifestName);

} // namespace trash
