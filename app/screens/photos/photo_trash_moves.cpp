/*
 * Moves photos into the trash stores and keeps the index, the page state and the messages to the
 * user in step. A move goes from a question to moveBatch on the runner, then to
 * finishPhotoTrashMoves, which takes the photos out of the page, and ends with the caller's
 * callback. The work on the runner gets a database pointer and copies of the photos, not the page.
 * The page may close while a question or the work is pending, so isOpen() is asked again before
 * messages and rebuilds.
 */
#include "screens/photos/photo_trash_moves.h"

#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_index_store.h"
#include "screens/photos/photo_collaborators.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photo_trash_dialog_state.h"
#include "screens/photos/photos_screen_state.h"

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
    const bool one = count == 1;
    return {QStringLiteral("Move %1 %2 to trash?").arg(count).arg(one ? u"photo" : u"photos"),
            QStringLiteral("The selected %1 will be removed from their source %2 and moved to Keldmark Veyra Photo "
                           "Trash.\n\nYou can restore them later. They will not be permanently deleted.")
                .arg(one ? u"photo" : u"photos", one ? u"folder" : u"folders"),
            QStringLiteral("Move %1 to Photo Trash").arg(count)};
}

// With failures, 3 and 2 give "3 moved to Photo Trash. 2 could not be moved."; without them, 1 and
// 0 give "1 photo moved to Photo Trash."
QString batchReport(int moved, int failed)
{
    if (failed > 0)
        return QStringLiteral("%1 moved to Photo Trash. %2 could not be moved.").arg(moved).arg(failed);
    return QStringLiteral("%1 %2 moved to Photo Trash.").arg(moved).arg(moved == 1 ? u"photo" : u"photos");
}

} // namespace photo_trash_texts

namespace {

// What a batch of moves did on the worker.
struct BatchOutcome {
    // A set, so a photo listed twice counts once in the report and in the trash count.
    PhotoPathSet moved;
    int failed = 0;
    QString lastFailure;   // the text of the last file-system failure
    QString fatal;         // a failure of another kind that ended the batch
    QString finishFailure; // the index rows could not be deleted
};

// Moves each photo into the Photo Trash, recording it at once; a StateError (the file
// system refused) counts the photo as failed, any other error ends the loop. The index
// rows of the moved photos go in one transaction in every case.
BatchOutcome moveBatch(DatabaseHelper *db, const QList<CofraPhoto> &photos)
{
    BatchOutcome outcome;
    const PhotoTrashStore trash(PhotoTrashStore::Kind::Photo);
    try {
        for (const CofraPhoto &photo : photos) {
            // Counted as failed without a failure text. movePhotoToTrash relies on that to tell a
            // vanished file from a refused move.
            if (!QFileInfo(photo.filePath).isFile()) {
                ++outcome.failed;
                continue;
            }
            try {
                trash.moveIntoTrash(photo.filePath, photo.fileName);
                outcome.moved.insert(photo.filePath);
            } catch (const StateError &error) {
                outcome.lastFailure = QString::fromUtf8(error.what());
                // A file that left its place (its record failed) still counts as moved.
                if (QFileInfo::exists(photo.filePath))
                    ++outcome.failed;
                else
                    outcome.moved.insert(photo.filePath);
            }
        }
    } catch (const std::exception &error) {
        // Photos moved before the error stay in outcome.moved, so their index rows are still
        // deleted below and the page can still let go of them.
        outcome.fatal = QString::fromUtf8(error.what());
    }
    // Has a try of its own: the files are already gone from their folders, so a failed deletion
    // must not lose the list of moved photos that the caller needs.
    if (!outcome.moved.isEmpty()) {
        try {
            PhotoIndexStore(*db).deleteIndexedPhotosByPath(QStringList(outcome.moved.cbegin(), outcome.moved.cend()));
        } catch (const std::exception &error) {
            outcome.finishFailure = QString::fromUtf8(error.what());
        }
    }
    return outcome;
}

} // namespace

PhotoTrashMoves::PhotoTrashMoves(PhotosScreenState &state)
    : m_state(state), m_prompts(std::make_shared<PhotoTrashPrompts>())
{}

// A null argument brings back the default prompts, so m_prompts can be used without a check
// everywhere else.
void PhotoTrashMoves::setPrompts(std::shared_ptr<PhotoTrashPrompts> prompts)
{
    m_prompts = prompts ? std::move(prompts) : std::make_shared<PhotoTrashPrompts>();
}

// Asks about one photo and moves it with the same moveBatch as a selection. done may be empty; it
// gets false when the file is missing or the user says no, and true when the photo counts as
// moved.
void PhotoTrashMoves::movePhotoToTrash(const CofraPhoto &photo, std::function<void(bool)> done)
{
    // Holds done by value, since the answer to the question and the result of the move can arrive
    // after this function has returned.
    const auto answer = [done](bool moved) {
        if (done)
            done(moved);
    };
    if (!QFileInfo(photo.filePath).isFile()) {
        if (m_state.isOpen())
            emit m_state.message(QStringLiteral("The source photo could not be found."));
        answer(false);
        return;
    }
    m_prompts->confirm(photo_trash_texts::moveOne(photo.fileName), [this, photo, answer](bool yes) {
        // Time may have passed since the question was put, so a page closed meanwhile counts as a
        // no and m_state.db() is not asked for.
        if (!yes || !m_state.isOpen()) {
            answer(false);
            return;
        }
        // Fetched here so that the work on the runner captures the pointer and the photo but not
        // this.
        DatabaseHelper *db = &m_state.db();
        m_state.runner().call<BatchOutcome>(
            &m_receiver, [db, photo] { return moveBatch(db, {photo}); },
            [this, photo, answer](BatchOutcome outcome) {
                // The page lets go of the photo first, so the message appears over a list that no
                // longer shows it.
                if (!outcome.moved.isEmpty())
                    finishPhotoTrashMoves(outcome.moved);
                const bool moved = outcome.moved.contains(photo.filePath);
                if (m_state.isOpen()) {
                    // The plain success text needs a move without any failure text. The last case
                    // is a file that vanished after the check at the start: moveBatch counted it
                    // as failed and left no text.
                    if (moved && outcome.finishFailure.isEmpty() && outcome.lastFailure.isEmpty())
                        emit m_state.message(
                            QStringLiteral("%1 moved to Photo Trash. The original location was saved for restoration.")
                                .arg(photo.fileName));
                    else if (!outcome.fatal.isEmpty() || !outcome.lastFailure.isEmpty())
                        emit m_state.message(
                            QStringLiteral("Keldmark Veyra could not move this source file. The source "
                                           "may be read-only or unavailable.\n%1")
                                .arg(outcome.fatal.isEmpty() ? outcome.lastFailure : outcome.fatal));
                    else if (!outcome.finishFailure.isEmpty())
                        emit m_state.message(
                            QStringLiteral("%1 moved to Photo Trash, but its index row stays until the "
                                           "next scan: %2")
                                .arg(photo.fileName, outcome.finishFailure));
                    else if (!moved)
                        emit m_state.message(QStringLiteral("The source photo could not be found."));
                }
                // Outside the isOpen() test, so the caller gets its answer even when the page has
                // closed.
                answer(!outcome.moved.isEmpty());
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

// Moves those of the given photos that are selected, in the order of the list. A selected photo
// that is not in the list is left alone. done may be empty and says nothing about the result.
void PhotoTrashMoves::moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos, std::function<void()> done)
{
    QList<CofraPhoto> candidates;
    for (const CofraPhoto &photo : photos)
        if (m_state.selection.selectedPhotoPaths.contains(photo.filePath))
            candidates.append(photo);
    if (candidates.isEmpty()) {
        if (done)
            done();
        return;
    }
    const int count = int(candidates.size());
    // The candidates are captured by value, so the photos moved are the ones counted in the
    // question, even if the selection changes while it is open.
    m_prompts->confirm(photo_trash_texts::moveMany(count), [this, candidates, done](bool yes) {
        if (!yes || !m_state.isOpen()) {
            if (done)
                done();
            return;
        }
        runSelectionMove(candidates, done);
    });
}

// The part after the yes. It expects candidates that were already filtered and confirmed, and
// calls done after success and failure alike.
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
            if (!outcome.moved.isEmpty())
                finishPhotoTrashMoves(outcome.moved);
            if (m_state.isOpen()) {
                // Selection mode ends even when some photos failed, so those have to be selected
                // again for another try. finishPhotoTrashMoves removed only the moved paths, which
                // is why the rest is cleared here.
                m_state.selection.selectedPhotoPaths.clear();
                m_state.selection.searchSelectionMode = false;
                m_state.rebuild();
                // When the batch ended early the report is built with 0 failures, so it says how
                // many photos went before the stop and adds the reason.
                if (!outcome.fatal.isEmpty())
                    emit m_state.message(
                        QStringLiteral("Moving to Photo Trash stopped after %1: %2")
                            .arg(photo_trash_texts::batchReport(int(outcome.moved.size()), 0), outcome.fatal));
                else
                    emit m_state.message(photo_trash_texts::batchReport(int(outcome.moved.size()), outcome.failed));
                if (!outcome.finishFailure.isEmpty())
                    PhotosScreenState::debugLine(
                        QStringLiteral("PHOTO TRASH"),
                        QStringLiteral("index rows stay until the next scan: %1").arg(outcome.finishFailure));
            }
            finished();
        },
        [this, finished](const QString &error) {
            // Nothing is cleared on this path, so the selection stays as it was.
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not move photos to Photo Trash: %1").arg(error));
            finished();
        });
}

// Goes through the selection move by selecting the photos first, as that function ignores photos
// that are not selected. done must be callable here, because it is not checked; it gets the number
// of files that left their folders.
void PhotoTrashMoves::movePeoplePhotosToTrash(const QList<CofraPhoto> &photos, std::function<void(int)> done)
{
    if (photos.isEmpty()) {
        done(0);
        return;
    }
    // Counts files on disk instead of trusting a result, since the selection move reports none. Of
    // 5 photos with 1 file already missing, before is 4; if one file could not be moved, after is
    // 1 and done gets 3. A no gives 0.
    int before = 0;
    for (const CofraPhoto &photo : photos) {
        m_state.selection.selectedPhotoPaths.insert(photo.filePath);
        before += QFileInfo(photo.filePath).isFile() ? 1 : 0;
    }
    moveSelectedSearchPhotosToTrash(photos, [this, photos, before, done] {
        int after = 0;
        for (const CofraPhoto &photo : photos) {
            // Undoes the temporary selection, which would otherwise stay after a no or a failure.
            m_state.selection.selectedPhotoPaths.remove(photo.filePath);
            after += QFileInfo(photo.filePath).isFile() ? 1 : 0;
        }
        done(before - after);
    });
}

// Changes page state only; no file or index row is touched. With nothing moved or the page closed
// it goes straight to done.
void PhotoTrashMoves::finishPhotoTrashMoves(const PhotoPathSet &movedPaths, std::function<void()> done)
{
    // The rows went with the moves (see moveBatch); here the page lets go of the photos.
    if (movedPaths.isEmpty() || !m_state.isOpen()) {
        if (done)
            done();
        return;
    }
    m_state.library.indexedPhotos.removeIf(
        [&movedPaths](const CofraPhoto &photo) { return movedPaths.contains(photo.filePath); });
    // Raised whenever the photo list is changed or replaced here, as reloadIndexedPhotos does too,
    // so that the new list can be told from the old one.
    ++m_state.catalog.indexedPhotosIdentity;
    for (const QString &path : movedPaths) {
        m_state.selection.selectedPhotoPaths.remove(path);
        m_state.locations.locationReviewSelection.remove(path);
    }
    // Adds the number of moved paths instead of reading the trash again, so calling this twice for
    // the same photos would count them twice.
    m_state.counts.photoTrashCount += movedPaths.size();
    // Results worked out from the old list are dropped before the first rebuild, or it could still
    // use the removed photos.
    m_state.selection.filteredPhotosKey.reset();
    m_state.selection.filteredPhotosCache.reset();
    m_state.health.healthCountsKey.reset();
    m_state.rebuild();
    ++m_state.selection.gridRefresh;
    m_state.rebuild();
    if (done)
        done();
}

// Runs in the caller's thread and touches neither the index nor the page, so both are left to the
// caller. An empty string means there was no file to move; an error from the trash store goes on
// to the caller.
QString PhotoTrashMoves::movePhotoFileToDuplicateTrash(const CofraPhoto &photo)
{
    if (!QFileInfo(photo.filePath).isFile())
        return {};
    return PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).moveIntoTrash(photo.filePath, photo.fileName);
}

// Fills the dialog state before it is shown. The closing callback holds the shared pointer, so the
// state lives at least until then, and the counts are loaded again because the trash may have
// changed meanwhile.
void PhotoTrashMoves::openPhotoTrash()
{
    auto dialog = std::make_shared<PhotoTrashDialogState>(*this, PhotoTrashStore::Kind::Photo);
    dialog->refresh();
    if (!m_state.isOpen())
        return;
    m_prompts->showTrashDialog(dialog, [this, dialog] {
        dialog->close();
        if (m_state.isOpen())
            m_state.services().organizerCounts->loadOrganizerCounts();
    });
}

// The same course as openPhotoTrash, on the duplicate store.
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

// Lists the duplicate trash on the runner and updates that one number on the page. On an error the
// old count stays and only a debug line is written.
void PhotoTrashMoves::refreshDuplicateTrashCountOnly()
{
    m_state.runner().call<qint64>(
        &m_receiver, [] { return qint64(PhotoTrashStore(PhotoTrashStore::Kind::Duplicate).entries().size()); },
        [this](qint64 count) {
            if (!m_state.isOpen())
                return;
            m_state.counts.duplicateTrashCount = count;
            m_state.rebuild();
        },
        [](const QString &error) {
            PhotosScreenState::debugLine(QStringLiteral("PHOTO TRASH"),
                                         QStringLiteral("Duplicate Trash count failed: %1").arg(error));
        });
}

// Replaces the page's photo list with the rows now in the index. done runs after success, after an
// error and also when the page has closed, so it can't be taken as a sign that the list is new.
void PhotoTrashMoves::reloadIndexedPhotos(std::function<void()> done)
{
    DatabaseHelper *db = &m_state.db();
    m_state.runner().call<QList<CofraPhoto>>(
        &m_receiver, [db] { return PhotoIndexStore(*db).getIndexedPhotos(); },
        [this, done](QList<CofraPhoto> photos) {
            if (m_state.isOpen()) {
                // The list, its identity and the cleared filter results change together before the
                // rebuild, so the page is not drawn from a mix of old and new.
                m_state.library.indexedPhotos = std::move(photos);
                ++m_state.catalog.indexedPhotosIdentity;
                m_state.clearFilteredPhotos();
                m_state.rebuild();
                m_state.services().organizerCounts->loadOrganizerCounts();
            }
            if (done)
                done();
        },
        [this, done](const QString &error) {
            // The old list stays in place on an error, so the page goes on showing what it had.
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not reload the photo list: %1").arg(error));
            if (done)
                done();
        });
}
