#pragma once

#include "models/cofra_photo.h"
#include "photo_library/photo_collaborators.h"
#include "photo_library/photo_library_types.h"
#include "trash/photo_trash_store.h"

#include <QObject>

#include <functional>
#include <memory>

class DatabaseHelper;
class PhotoLibraryState;
class PhotoTrashDialogState;

// The questions and the two trash dialogs of the photo library page. The headless
// default answers every question with no and opens no dialog (closed runs at once).
class PhotoTrashPrompts {
public:
    virtual ~PhotoTrashPrompts() = default;
    struct Question {
        QString title;
        QString text;
        QString confirmLabel;
    };
    // answer(true) only from the confirming action; Cancel or a dismissal answers false.
    virtual void confirm(const Question &question, std::function<void(bool)> answer)
    {
        Q_UNUSED(question)
        answer(false);
    }
    // Shows the dialog over its state until the user closes it.
    virtual void showTrashDialog(std::shared_ptr<PhotoTrashDialogState> dialog, std::function<void()> closed)
    {
        Q_UNUSED(dialog)
        closed();
    }
};

// Moving photos out of the library into the Photo Trash, the Duplicate Trash moves of the
// duplicate tools, and opening the two trash dialogs.
//
// A Photo Trash move is one batch of the trash (trash/trash_moves.h): the intents of all
// its photos are recorded before the first file moves, so a batch cut off anywhere keeps
// every original path; the manifest and the index rows of the moved photos follow in the
// step that confirms them, and the page's lists drop them through the library model.
// Nothing else of a photo's catalog data is touched. File work runs on the page's worker;
// the page's fields change on the UI thread while the page is open.
class PhotoTrashMoves {
public:
    explicit PhotoTrashMoves(PhotoLibraryState &state);

    void setPrompts(std::shared_ptr<PhotoTrashPrompts> prompts);
    PhotoTrashPrompts &prompts() { return *m_prompts; }
    PhotoLibraryState &state() { return m_state; }

    PhotoTrashStore photoTrash() const { return PhotoTrashStore(PhotoTrashStore::Kind::Photo); }
    PhotoTrashStore duplicateTrash() const { return PhotoTrashStore(PhotoTrashStore::Kind::Duplicate); }

    // One photo, after its own question; done(true) when it moved.
    void movePhotoToTrash(const CofraPhoto &photo, std::function<void(bool)> done = {});
    void trashPhotoFromDetails(const CofraPhoto &photo, std::function<void(bool)> done)
    {
        movePhotoToTrash(photo, std::move(done));
    }
    // The given photos that are selected, after one question; done when finished.
    void moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos, std::function<void()> done = {});
    // The People screen's photos: done(number of the photos whose file left its place).
    void movePeoplePhotosToTrash(const QList<CofraPhoto> &photos, std::function<void(int)> done);
    // Deletes the index rows of the moved paths in one transaction and drops them from
    // the page's lists; done when finished.
    void finishPhotoTrashMoves(const PhotoPathSet &movedPaths, std::function<void()> done = {});

    // The Duplicate Trash move of the duplicate reviews: the trash path, "" when the file
    // is gone. Synchronous (the reviews call it from their workers); throws StateError.
    static QString movePhotoFileToDuplicateTrash(const CofraPhoto &photo);
    // The Photo Trash move of one photo for screens that show no gallery (the single-photo
    // screen opened on its own): the same batch of one, its index row going with it. The
    // trash path; StateError with the cause when the file stayed in place.
    static QString moveOneToPhotoTrash(DatabaseHelper &db, const CofraPhoto &photo);

    // The two dialogs; the organizer counts are reloaded once each closes.
    void openPhotoTrash();
    void openDuplicateTrash();
    // Reads the Duplicate Trash and sets its count (rebuilding a lost manifest).
    void refreshDuplicateTrashCountOnly();
    // Re-reads the index after Duplicate Trash restores (their rows were kept).
    void reloadIndexedPhotos(std::function<void()> done = {});

private:
    void runSelectionMove(QList<CofraPhoto> candidates, std::function<void()> done);

    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoTrashPrompts> m_prompts;
    QObject m_receiver;
};

// The texts of the page's trash questions and reports.
namespace photo_trash_texts {
PhotoTrashPrompts::Question moveOne(const QString &fileName);
PhotoTrashPrompts::Question moveMany(int count);
QString batchReport(int moved, int failed);
} // namespace photo_trash_texts

// How many entries the Photo Trash and the Duplicate Trash hold (reads both manifests).
PhotoTrashEntryCounts photoTrashEntryCounts();
