#pragma once

#include "core/job.h"
#include "core/sql/sql_value.h"
#include "models/cofra_photo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The parts of the photo library page that live in other classes: relocation of moved
// photos, folder watching, automatic intake and the face and metadata backlogs, the
// background recognition embeddings and visual index, the organizer counts, the sync
// registration of sources and the scan's diagnostic dialog. Each is a small interface whose
// default does nothing (or reports at once), so the page's start-up and scans run whole
// with any of them missing. Methods marked "worker" run off the UI thread; all others run
// on the UI thread.

// Relinks photos of a scan that are verified moved copies of indexed photos whose files
// vanished (worker). Answers how many photos it reconnected, or nothing when the observer
// asked to cancel before one of its photos.
// What a check reads from the catalog before it runs, made by prepare() (see below).
struct PhotoIdentityPreparation;

class PhotoIdentityCheck {
public:
    virtual ~PhotoIdentityCheck() = default;
    // Reads what the check needs from the catalog before the scan's photos are known, so
    // that the scan can do it while it lists the folder (worker, any thread); nothing when
    // the check reads everything in run().
    virtual std::shared_ptr<PhotoIdentityPreparation> prepare() { return nullptr; }
    // Lets the preparation look up the previous index's photos ahead too, on prepare()'s
    // thread; runPrepared with the same list, unchanged since, then finds them looked up.
    virtual void notePreviousIndex(const std::shared_ptr<PhotoIdentityPreparation> &prepared,
                                   const QList<CofraPhoto> &previousIndex)
    {
        Q_UNUSED(prepared)
        Q_UNUSED(previousIndex)
    }
    // run() over what prepare() read (each preparation serves one run), or without one, as
    // run() reads itself.
    virtual std::optional<int> runPrepared(const std::shared_ptr<PhotoIdentityPreparation> &prepared,
                                           const QList<CofraPhoto> &scannedPhotos,
                                           const QList<CofraPhoto> &previousIndex, qint64 sourceId,
                                           job::Observer &observer)
    {
        Q_UNUSED(prepared)
        return run(scannedPhotos, previousIndex, sourceId, observer);
    }
    virtual std::optional<int> run(const QList<CofraPhoto> &scannedPhotos, const QList<CofraPhoto> &previousIndex,
                                   qint64 sourceId, job::Observer &observer)
    {
        Q_UNUSED(scannedPhotos)
        Q_UNUSED(previousIndex)
        Q_UNUSED(sourceId)
        if (observer.cancelled())
            return std::nullopt;
        return 0;
    }
};

// Asks the user whether a new photo of a scan is a copy of a cataloged one (UI thread): the
// dialog "Recover metadata for this photo?" offers each candidate path, best first, and
// "Keep separate". answered is called once, with the chosen path, or nothing for "Keep
// separate" or a closed dialog. The headless default keeps the photo separate at once.
class PhotoRecoveryPrompt {
public:
    virtual ~PhotoRecoveryPrompt() = default;
    virtual void askRecovery(const QString &newPath, const QStringList &candidates,
                             std::function<void(std::optional<QString>)> answered)
    {
        Q_UNUSED(newPath)
        Q_UNUSED(candidates)
        answered(std::nullopt);
    }
};

// Recursive folder watchers of the sources and the queued rescans they ask for.
class PhotoFolderWatching {
public:
    virtual ~PhotoFolderWatching() = default;
    // Watches exactly the given source rows (replacing earlier watchers).
    virtual void watchPhotoSources(const SqlRows &sources) { Q_UNUSED(sources) }
    // Runs the queued source rescans once nothing is busy.
    virtual void scheduleWatchedSourceRefresh() {}
    // Stops every watcher and debounce timer; called by the page's teardown.
    virtual void stopAll() {}
};

// Automatic intake of new and changed photos and the metadata and face backlogs.
class PhotoIntake {
public:
    virtual ~PhotoIntake() = default;
    // Imports what a scan found new or changed; calls done once (with the failure, if any).
    virtual void runAutomaticPhotoIntake(const QList<CofraPhoto> &newIndex, const QList<CofraPhoto> &previousIndex,
                                         std::function<void(std::exception_ptr)> done)
    {
        Q_UNUSED(newIndex)
        Q_UNUSED(previousIndex)
        done(nullptr);
    }
    virtual void runAutomaticMetadataBacklog() {}
    virtual void runAutomaticFaceBacklog() {}
};

// Background face-recognition embeddings: one batch each time its timer fires.
class PhotoBackgroundEmbeddings {
public:
    virtual ~PhotoBackgroundEmbeddings() = default;
    virtual void runBatch() {}
};

// Background visual-search index: one check each time its timer fires.
class PhotoVisualIndex {
public:
    virtual ~PhotoVisualIndex() = default;
    virtual void runCheck() {}
};

// How many entries the Photo Trash and the Duplicate Trash hold, read on a worker. The
// library does not know the trash folders: the page that composes the trash domain gives the
// reader; without one the trashes count as empty.
struct PhotoTrashEntryCounts {
    qint64 photoTrash = 0;
    qint64 duplicateTrash = 0;
};
using PhotoTrashEntryCounter = std::function<PhotoTrashEntryCounts()>;

// The organizer review counts of the gallery.
class PhotoOrganizerCounts {
public:
    virtual ~PhotoOrganizerCounts() = default;
    virtual void loadOrganizerCounts() {}
};

// Registers one photo source with the sync service (worker). Sources whose type has no
// sync provider, or whose id is not positive, are skipped by the implementation.
class PhotoSourceSyncRegistration {
public:
    virtual ~PhotoSourceSyncRegistration() = default;
    virtual void registerPhotoSource(const QString &displayName, const QString &rootPath, qint64 sourceId,
                                     const QString &sourceType)
    {
        Q_UNUSED(displayName)
        Q_UNUSED(rootPath)
        Q_UNUSED(sourceId)
        Q_UNUSED(sourceType)
    }
};

// Shows the "Photo Scan Diagnostic" dialog with a scan's report and calls closed once the
// user closed it. The headless default closes at once.
class PhotoScanDiagnosticPresenter {
public:
    virtual ~PhotoScanDiagnosticPresenter() = default;
    virtual void showScanDiagnostic(const QString &report, std::function<void()> closed)
    {
        Q_UNUSED(report)
        closed();
    }
};
