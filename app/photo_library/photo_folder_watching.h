#pragma once

#include "photo_library/photo_collaborators.h"
#include "photo_library/photo_library_types.h"
#include "platform/recursive_folder_watcher.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;

// Folder watching of the photo sources and the queue of source rescans it asks for, on
// the page state's watch fields (UI thread).
//
// Every source folder is watched recursively while the page is open; the watchers are
// reconciled with the source rows after the load and after every scan (a removed source
// or a vanished folder loses its watcher and its pending work).
//
// One source's events:
//
//   idle --event--> collecting: classified (a folder's timestamp and an image's modify
//     |              are ignored; image moves, deletes and creates are kept; anything else
//     |              marks the source for a full rescan); each kept event restarts the
//     |              source's 3-second timer
//     v  3 s without a further event
//   handled, unless a scan, the load or the queue is busy:
//     - one rename (a move, a delete plus a create, or a move with its own halves):
//       verified by one stat and one SHA-256 against the stored byte identity, then
//       applied by the catalog and on the page without a scan;
//     - deletes only, of indexed photos whose files are gone: hidden from the gallery;
//     - everything else: queued for a rescan
//     v
//   queued --> rescanning (one source at a time, without intake, keeping the view); while
//     a scan or the load runs the queue retries every 5 seconds.
//
// Catalog work and the hash run through the page's runner; the page changes only after
// the catalog accepted. Nothing of this is shown on screen: every outcome is a
// "PHOTO WATCH:" debug line. A page without a platform watcher (headless) watches nothing
// but still runs the queue.
class PhotoSourceWatching final : public PhotoFolderWatching, public std::enable_shared_from_this<PhotoSourceWatching> {
public:
    static constexpr qint64 kDebounceMs = 3000;
    static constexpr qint64 kRetryMs = 5000;

    PhotoSourceWatching(PhotoLibraryState &state, std::shared_ptr<RecursiveFolderWatcher> watcher);
    ~PhotoSourceWatching() override;

    void watchPhotoSources(const SqlRows &sources) override;
    void scheduleWatchedSourceRefresh() override;
    void stopAll() override;

    // Classifies one event of a source (none: a watcher error or its end).
    void queueWatchedSourceRefresh(qint64 sourceId, const std::optional<FolderWatchEvent> &event);
    // Handles the collected events of one source (its timer fired).
    void processWatchedSourceChanges(qint64 sourceId);
    // Applies one verified rename without a scan; done(true) when it was applied.
    void tryFastVerifiedPhotoRename(qint64 sourceId, const QString &oldPath, const QString &newPath,
                                    std::function<void(bool)> done);
    void drainWatchedSourceRefreshes();

    // The nine image extensions, compared in lower case.
    static bool isImagePath(const QString &path);

private:
    bool busy() const;
    void queueRescan(qint64 sourceId);
    void tryRenames(qint64 sourceId, QList<std::pair<QString, QString>> renames, std::function<void(bool)> done);
    void afterFastPath(qint64 sourceId, bool full, qsizetype moved, qsizetype created, PhotoPathSet deleted);
    void hideDeletedPhotos(qint64 sourceId, const PhotoPathSet &deleted);
    void drainNext();
    void finishDrain();
    void forget(qint64 sourceId);

    PhotoLibraryState &m_state;
    std::shared_ptr<RecursiveFolderWatcher> m_watcher;
    int m_fastRenamesRunning = 0;
};
