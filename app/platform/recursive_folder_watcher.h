#pragma once

#include <QString>

#include <functional>
#include <memory>

// Recursive watching of a folder tree: what was created, modified, deleted or moved, with
// the destination of a move. Qt's own file watcher neither watches below the folders it
// is given nor says what happened, so this is the platform's own layer:
//
//   Linux: inotify, one watch per folder. watch() watches the root itself and hands the
//     walk that watches every folder below it to a worker, so it returns at once however
//     large the tree; each folder is watched before it is listed, so a folder created
//     while the walk runs is either listed or reported (and then watched). Folders that
//     appear later (created or moved in) are watched as they appear, with their first
//     few dozen subfolders (the rest of a large tree moved in by the worker); a folder
//     moved out or deleted is dropped. A move inside
//     the tree arrives as one move (the kernel's two halves paired by their cookie); a
//     move whose other half lies outside the tree arrives as a delete (moved out) or a
//     create (moved in). A full event queue is reported as the error "rescan needed".
//   Windows: ReadDirectoryChangesW over the whole tree; a rename's old and new names
//     become one move.
//
// Events and errors are delivered on the thread that started the watch (it needs an
// event loop), in the order they happened, until the subscription is cancelled or
// destroyed; when the watched folder itself goes away the watch ends (ended is called
// once and nothing follows).
struct FolderWatchEvent {
    enum class Kind { Create, Modify, Delete, Move };
    Kind kind = Kind::Modify;
    QString path;
    QString destination; // a move's new path; empty otherwise
    bool isDirectory = false;

    // "create", "modify", "delete" or "move".
    static QString kindName(Kind kind);
};

struct FolderWatchHandlers {
    std::function<void(const FolderWatchEvent &)> event;
    std::function<void(const QString &message)> error;
    std::function<void()> ended;
    // Called once, when every folder that was below the root at the start is watched (Linux;
    // the Windows watch covers the whole tree from the start and never calls it).
    std::function<void()> ready;
};

// A running watch. Cancelling (or destroying) it stops every delivery at once, also from
// inside one of its own handlers.
class FolderWatchSubscription {
public:
    virtual ~FolderWatchSubscription() = default;
    virtual void cancel() = 0;
};

class RecursiveFolderWatcher {
public:
    virtual ~RecursiveFolderWatcher() = default;
    // Starts watching root and every folder below it (links are not followed). Raises a
    // StateError with the reason when the folder cannot be watched.
    virtual std::unique_ptr<FolderWatchSubscription> watch(const QString &root, FolderWatchHandlers handlers) = 0;
};

// The watcher of this platform (inotify on Linux, ReadDirectoryChangesW on Windows).
std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher();

// Runs one walk that adds watches below a root; it may run on any thread. The system
// watcher runs it on the worker pool; tests pass their own to hold or inspect it.
using FolderWalkRunner = std::function<void(std::function<void()> walk)>;
// The watcher of this platform with the walks run by runner (ignored where there is no walk).
std::shared_ptr<RecursiveFolderWatcher> systemFolderWatcher(FolderWalkRunner runner);
