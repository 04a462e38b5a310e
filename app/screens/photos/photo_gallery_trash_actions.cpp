// The gallery's default trash and duplicate actions: the page's own Photo Trash and
// duplicate tools.
#include "duplicates/photo_duplicate_tools.h"
#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"
#include "trash/photo_trash_moves.h"

// Without an attached gallery the call does nothing; otherwise it goes through the gallery's page
// state to that state's trash object. The void actions that follow take the same route, with the
// scan, find and cancel actions using duplicates() in place of trash().
void PhotoGalleryActions::moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos)
{
    if (m_gallery)
        m_gallery->state().trash().moveSelectedSearchPhotosToTrash(photos);
}

void PhotoGalleryActions::movePhotoToTrash(const CofraPhoto &photo)
{
    if (m_gallery)
        m_gallery->state().trash().movePhotoToTrash(photo);
}

void PhotoGalleryActions::openPhotoTrash()
{
    if (m_gallery)
        m_gallery->state().trash().openPhotoTrash();
}

void PhotoGalleryActions::openDuplicateTrash()
{
    if (m_gallery)
        m_gallery->state().trash().openDuplicateTrash();
}

void PhotoGalleryActions::refreshDuplicateTrashCountOnly()
{
    if (m_gallery)
        m_gallery->state().trash().refreshDuplicateTrashCountOnly();
}

void PhotoGalleryActions::cancelPossibleDuplicateScan()
{
    if (m_gallery)
        m_gallery->state().duplicates().cancelPossibleDuplicateScan();
}

void PhotoGalleryActions::findExactDuplicates()
{
    if (m_gallery)
        m_gallery->state().duplicates().findExactDuplicates();
}

void PhotoGalleryActions::findPossibleDuplicates(bool visuallyIdenticalOnly)
{
    if (!m_gallery)
        return;
    // Only this field is set from the argument; whatever else the options hold keeps its default.
    PhotoDuplicateTools::PossibleOptions options;
    options.visuallyIdenticalOnly = visuallyIdenticalOnly;
    m_gallery->state().duplicates().findPossibleDuplicates(options);
}

void PhotoGalleryActions::trashPhotoFromDetails(const CofraPhoto &photo, std::function<void(bool)> done)
{
    // The caller waits for an answer, so with no gallery it is told at once that the photo did not
    // move. done is called unchecked and must hold a function.
    if (!m_gallery) {
        done(false);
        return;
    }
    // The callback is handed on, so the trash side now has to answer.
    m_gallery->state().trash().trashPhotoFromDetails(photo, std::move(done));
}

void PhotoGalleryActions::movePeoplePhotosToTrash(const QList<CofraPhoto> &photos, std::function<void(int)> done)
{
    // As with the single photo, done still gets its answer: zero photos moved.
    if (!m_gallery) {
        done(0);
        return;
    }
    m_gallery->state().trash().movePeoplePhotosToTrash(photos, std::move(done));
}
