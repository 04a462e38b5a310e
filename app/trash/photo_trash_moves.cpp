/*
 * Carries photos from the library page into the two trashes and opens the dialogs that list them.
 * A gallery move goes from a question in m_prompts to moveBatch, run through the state's runner,
 * and its BatchOutcome returns to a callback that calls finishPhotoTrashMoves and reports to the
 * user. PhotoTrashStore does the file, manifest and index work, so the callbacks only adjust the
 * page's lists, counts and caches. The page may close while a question or a job is pending, so
 * they ask m_state.isOpen() before changing it, yet still run the caller's done.
 */
#include "trash/photo_trash_moves.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "photo_library/photo_collaborators.h"
#include "photo_library/photo_library_state.h"
#include "trash/photo_trash_dialog_state.h"

#include <QFileInfo>

namespace photo_trash_texts {

PhotoTrashPrompts::Question moveOne(const QString &fileName)
{
    return {QStringLiteral("Move photo to trash?"),
            QStringLiteral("\"%1\" will be removed from its source folder and moved to Keldmark Veyra Photo Trash.\n\n"
                           "You can restore it later. It will not be permanently deleted.")
                .arg(fileName),
            QStringLiteral("Move to Photo Trash")};
}

PhotoTrashPrompts::Question moveMany(int count)
{
    // One flag picks singular or plural for the photos and their folders alike. A count of 3 gives
    // the title "Move 3 photos to trash?" and the button "Move 3 to Photo Trash"; a count of 1
    // gives "Move 1 photo to trash?".
    const bool one = count == 1;
    return {QStringLiteral("Move %1 %2 to trash?").arg(count).arg(one ? u"photo" : u"photos"),
            QStringLiteral("The selected %1 will be removed from their source %2 and moved to Keldmark Veyra Photo "
                           "Trash.\n\nYou can restore them later. They will not be permanently deleted.")
                .arg(one ? u"photo" : u"photos", one ? u"folder" : u"folders"),
            QStringLiteral("Move %1 to Photo Trash").arg(count)};
}

QString batchReport(int moved, int failed)
{
    // With failures the noun is dropped so that both numbers read alike: 3 and 2 give "3 moved to
    // Photo Trash. 2 could not be moved.", while 1 and 0 give "1 photo moved to Photo Trash."
    if (failed > 0)
        return QStringLiteral("%1 moved to Photo Trash. %2 could not be moved.").arg(moved).arg(failed);
    return QStringLiteral("%1 %2 moved to Photo Trash.").arg(moved).arg(moved == 1 ? u"photo" : u"photos");
}

} // namespace photo_trash_texts

namespace {

// What a batch of moves did on the worker.
struct BatchOutcome {
    // Holds source paths, not trash paths, because the page knows its photos by the place they
    // came from.
    PhotoPathSet moved;
    int failed = 0;
    QString lastFailure; // the cause of the last photo that stayed in place
    QString fatal;       // why the whole batch stopped (its record or its confirmation failed)
};

// Moves the photos into the Photo Trash as one batch (trash_moves.h): their intents are
// recorded before the first file moves, and the manifest and the index rows of the moved
// photos follow in the step that confirms them.
BatchOutcome moveBatch(DatabaseHelper *db, const QList<CofraPhoto> &photos)
{
    // Touches only the database pointer and its own copies, never the page state, since it runs as
    // the job of the runner. Exceptions end here as outcome.fatal, so a refused batch reaches the
    // same callback as a finished one.
    BatchOutcome outcome;
    QList<PhotoTrashRequest> requests;
    requests.reserve(photos.size());
    for (const CofraPhoto &photo : photos)
        requests.append({photo.filePath, photo.fileName});
    try {
        const trash::BatchResult result = PhotoTrashStore(PhotoTrashStore::Kind::Photo, {}, db).moveIntoTrash(requests);
        for (const trash::PendingMove &move : result.moved)
            outcome.moved.insert(move.source);
        // Counted by subtraction, so photos that were never tried because the batch stopped early
        // count as well: 5 photos with 3 moved give 2 failed.
        outcome.failed = int(photos.size() - outcome.moved.size());
        if (!result.failures.isEmpty())
            outcome.lastFailure = result.failures.last().reason;
        outcome.fatal = result.stopped;
    } catch (const std::exception &error) {
        outcome.fatal = QString::fromUtf8(error.what());
        // The moved set is filled only after the store returns, so after an exception it is still
        // empty and the whole batch is reported as failed.
        outcome.failed = int(photos.size());
    }
    return outcome;
}

} // namespace

PhotoTrashMoves::PhotoTrashMoves(PhotoLibraryState &state)
    : m_state(state), m_prompts(std::make_shared<PhotoTrashPrompts>())
{}

void PhotoTrashMoves::setPrompts(std::shared_ptr<PhotoTrashPrompts> prompts)
{
    // A null argument puts the headless default back, so m_prompts is never null and the moves can
    // call it without a check.
    m_prompts = prompts ? std::move(prompts) : std::make_shared<PhotoTrashPrompts>();
}

void PhotoTrashMoves::movePhotoToTrash(const CofraPhoto &photo, std::function<void(bool)> done)
{
    // Wraps the optional callback so that each way out below can report its result without testing
    // for an empty function.
    const auto answer = [done](bool moved) {
        if (done)
            done(moved);
    };
    // Checked before the question, so the user is not asked about a file that is already gone. The
    // store checks again on its own, because the file can vanish while the question is open.
    if (!QFileInfo(photo.filePath).isFile()) {
        if (m_state.isOpen())
            emit m_state.message(QStringLiteral("The source photo could not be found."));
        answer(false);
        return;
    }
    m_prompts->confirm(photo_trash_texts::moveOne(photo.fileName), [this, photo, answer](bool yes) {
        // The answer may come long after the question, so the page is tested again; a yes given to
        // a closed page moves nothing and answers false.
        if (!yes || !m_state.isOpen()) {
            answer(false);
            return;
        }
        // The address is taken before the job starts, so the job captures the database alone and
        // not the page.
        DatabaseHelper *db = &m_state.db();
        m_state.runner().call<BatchOutcome>(
            &m_receiver, [db, photo] { return moveBatch(db, {photo}); },
            [this, photo, answer](BatchOutcome outcome) {
                // The page drops the photo before the message goes out, so whoever handles the
                // message finds lists that already lack it.
                if (!outcome.moved.isEmpty())
                    finishPhotoTrashMoves(outcome.moved);
                // Success is read from the set of moved paths rather than from the absence of an
                // error text. If the photo stayed, the file is looked up once more to tell a
                // vanished source from one that could not be moved.
                const bool moved = outcome.moved.contains(photo.filePath);
                if (m_state.isOpen()) {
                    if (moved)
                        emit m_state.message(
                            QStringLiteral("%1 moved to Photo Trash. The original location was saved for restoration.")
                                .arg(photo.fileName));
                    else if (!QFileInfo(photo.filePath).isFile())
                        emit m_state.message(QStringLiteral("The source photo could not be found."));
                    else
                        emit m_state.message(
                            QStringLiteral("Keldmark Veyra could not move this source file. The source "
                                           "may be read-only or unavailable.\n%1")
                                .arg(outcome.fatal.isEmpty() ? outcome.lastFailure : outcome.fatal));
                }
                answer(moved);
            },
            [this, answer](const QString &error) {
                if (m_state.isOpen())
                    emit m_state.message(QStringLiteral("Keldmark Veyra could not move this source file. The source "
                                                        "may be read-only or unavailable.\n%1")
                                             .arg(error));
                answer(false);
            });
    });
}

void PhotoTrashMoves::moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos, std::function<void()> done)
{
    QList<CofraPhoto> candidates;
    // Takes the overlap of the given photos and the selection, in the order given. A selected
    // photo that is not in the list stays where it is, and an empty overlap asks no question but
    // still runs done.
    for (const CofraPhoto &photo : photos)
        if (m_state.selection.selectedPhotoPaths.contains(photo.filePath))
            candidates.append(photo);
    if (candidates.isEmpty()) {
        if (done)
            done();
        return;
    }
    const int count = int(candidates.size());
    m_prompts->confirm(photo_trash_texts::moveMany(count), [this, candidates, done](bool yes) {
        if (!yes || !m_state.isOpen()) {
            if (done)
                done();
            return;
        }
        runSelectionMove(candidates, done);
    });
}

void PhotoTrashMoves::runSelectionMove(QList<CofraPhoto> candidates, std::function<void()> done)
{
    DatabaseHelper *db = &m_state.db();
    const auto finished = [done] {
        if (done)
            done();
    };
    m_state.runner().call<BatchOutcome>(
        &m_receiver, [db, candidates] { return moveBatch(db, candidates); },
        [this, finished](BatchOutcome outcome) {
            // The moved photos leave the page first; only then is the whole selection cleared,
            // which also deselects the photos that stayed in place. If the job itself fails, the
            // error callback below leaves the selection as it was.
            if (!outcome.moved.isEmpty())
                finishPhotoTrashMoves(outcome.moved);
            if (m_state.isOpen()) {
                m_state.selection.selectedPhotoPaths.clear();
                m_state.selection.searchSelectionMode = false;
                m_state.rebuild();
                QString report = photo_trash_texts::batchReport(int(outcome.moved.size()), outcome.failed);
                // Why photos stayed in place (a full disk, a read-only folder) is said too.
                const QString cause = outcome.fatal.isEmpty() ? outcome.lastFailure : outcome.fatal;
                if (outcome.failed > 0 && !cause.isEmpty())
                    report += QStringLiteral("\n%1").arg(cause);
                emit m_state.message(report);
            }
            finished();
        },
        [this, finished](const QString &error) {
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not move photos to Photo Trash: %1").arg(error));
            finished();
        });
}

void PhotoTrashMoves::movePeoplePhotosToTrash(const QList<CofraPhoto> &photos, std::function<void(int)> done)
{
    if (photos.isEmpty()) {
        done(0);
        return;
    }
    // The selection move hands back no number, so the result is measured on disk as files present
    // before minus files present after. Of 5 photos with 4 on disk and 3 moved, before is 4, after
    // is 1 and done gets 3. A refused question leaves both counts equal and gives 0. Unlike the
    // other moves, done must be set here.
    int before = 0;
    for (const CofraPhoto &photo : photos) {
        // The shared move below takes only selected photos, so these are selected first; the
        // callback takes the marks off again, whether the photos moved or not.
        m_state.selection.selectedPhotoPaths.insert(photo.filePath);
        before += QFileInfo(photo.filePath).isFile() ? 1 : 0;
    }
    moveSelectedSearchPhotosToTrash(photos, [this, photos, before, done] {
        int after = 0;
        for (const CofraPhoto &photo : photos) {
            m_state.selection.selectedPhotoPaths.remove(photo.filePath);
            after += QFileInfo(photo.filePath).isFile() ? 1 : 0;
        }
        done(before - after);
    });
}

void PhotoTrashMoves::finishPhotoTrashMoves(const PhotoPathSet &movedPaths, std::function<void()> done)
{
    // The rows went with the moves (see moveBatch); here the page lets go of the photos,
    // through the library model so that every screen that follows it drops them at once.
    if (movedPaths.isEmpty() || !m_state.isOpen()) {
        if (done)
            done();
        return;
    }
    // The first list is empty because nothing is added or changed; the second names the paths to
    // remove.
    m_state.model().updatePhotos({}, QStringList(movedPaths.cbegin(), movedPaths.cend()));
    for (const QString &path : movedPaths) {
        m_state.selection.selectedPhotoPaths.remove(path);
        m_state.locations.locationReviewSelection.remove(path);
    }
    // The count is raised by the number of moved paths instead of being read from the folder
    // again, so each batch must pass through here just once.
    m_state.counts.photoTrashCount += movedPaths.size();
    // The filtered list and the health counts were worked out with the moved photos still in them.
    // They must be dropped before the rebuild, or it could draw from stale values.
    m_state.selection.filteredPhotosKey.reset();
    m_state.selection.filteredPhotosCache.reset();
    m_state.health.healthCountsKey.reset();
    m_state.rebuild();
    ++m_state.selection.gridRefresh;
    m_state.rebuild();
    if (done)
        done();
}

QString PhotoTrashMoves::movePhotoFileToDuplicateTrash(const CofraPhoto &photo)
{
    // An empty result means there was no file to move, while a failed move throws from the store.
    // The Duplicate Trash has no index catalog, so the row of the photo stays and
    // reloadIndexedPhotos can show it again after a restore.
    if (!QFileInfo(photo.filePath).isFile())
        return {};
    return PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).moveIntoTrash(photo.filePath, photo.fileName);
}

QString PhotoTrashMoves::moveOneToPhotoTrash(DatabaseHelper &db, const CofraPhoto &photo)
{
    // Passing the database makes the store delete the index row when it confirms the move. The
    // empty data root selects the default folder.
    return PhotoTrashStore(PhotoTrashStore::Kind::Photo, {}, &db).moveIntoTrash(photo.filePath, photo.fileName);
}

void PhotoTrashMoves::openPhotoTrash()
{
    auto dialog = std::make_shared<PhotoTrashDialogState>(*this, PhotoTrashStore::Kind::Photo);
    // The entries are loaded before the dialog is shown, and the page is tested afterwards because
    // it may no longer be open. The closing callback holds the shared pointer too, so the dialog
    // state lives at least until that callback has run.
    dialog->refresh();
    if (!m_state.isOpen())
        return;
    m_prompts->showTrashDialog(dialog, [this, dialog] {
        dialog->close();
        if (m_state.isOpen())
            m_state.services().organizerCounts->loadOrganizerCounts();
    });
}

void PhotoTrashMoves::openDuplicateTrash()
{
    auto dialog = std::make_shared<PhotoTrashDialogState>(*this, PhotoTrashStore::Kind::Duplicate);
    dialog->refresh();
    if (!m_state.isOpen())
        return;
    m_prompts->showTrashDialog(dialog, [this, dialog] {
        dialog->close();
        if (m_state.isOpen())
            m_state.services().organizerCounts->loadOrganizerCounts();
    });
}

void PhotoTrashMoves::refreshDuplicateTrashCountOnly()
{
    // Listing the entries can settle interrupted moves and rewrite the manifest, so it is left to
    // the runner. A failure only writes a debug line and the page keeps its previous count.
    m_state.runner().call<qint64>(
        &m_receiver, [] { return qint64(PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries().size()); },
        [this](qint64 count) {
            if (!m_state.isOpen())
                return;
            m_state.counts.duplicateTrashCount = count;
            m_state.rebuild();
        },
        [](const QString &error) {
            PhotoLibraryState::debugLine(QStringLiteral("PHOTO TRASH"),
                                         QStringLiteral("Duplicate Trash count failed: %1").arg(error));
        });
}

void PhotoTrashMoves::reloadIndexedPhotos(std::function<void()> done)
{
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<QList<CofraPhoto>>(
        &m_receiver, [db] { return PhotoIndexStore(*db).getIndexedPhotos(); },
        [this, done](QList<CofraPhoto> photos) {
            if (m_state.isOpen()) {
                // The new list goes in before the filtered photos are cleared and the page is
                // rebuilt, so the rebuild filters the fresh rows. The callback done runs after
                // success, after failure and when the page has closed meanwhile.
                m_state.model().setPhotos(std::move(photos));
                m_state.clearFilteredPhotos();
                m_state.rebuild();
                m_state.services().organizerCounts->loadOrganizerCounts();
            }
            if (done)
                done();
        },
        [this, done](const QString &error) {
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not reload the photo list: %1").arg(error));
            if (done)
                done();
        });
}

PhotoTrashEntryCounts photoTrashEntryCounts()
{
    // Runs on the calling thread and does more than count: each listing takes its manifest lock
    // and first tries to settle interrupted moves.
    PhotoTrashEntryCounts counts;
    counts.photoTrash = PhotoTrashStore(PhotoTrashStore::Kind::Photo).entries().size();
    counts.duplicateTrash = PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries().size();
    return counts;
}
