/*
 * Coordinates the photo screen: it owns the helpers for folders, covers, albums, handoffs,
 * locations and people, and turns workspace buttons, clicks and keys into changes of the shared
 * PhotosScreenState. Methods follow one pattern: change fields of the state, then call rebuild(),
 * directly or through selectionChanged(). The view is not stored but worked out from those fields
 * by contentView() and showDedicatedPhotoGrid(). Work on the photos themselves, such as trashing
 * or batch editing, is passed to PhotoGalleryActions or a helper.
 */
#include "screens/photos/photo_gallery.h"

#include "locations/photo_location_review.h"
#include "photo_library/photo_filtering.h"
#include "photo_library/photo_folders.h"
#include "screens/photos/photo_albums.h"
#include "screens/photos/photo_folder_covers.h"
#include "screens/photos/photo_handoffs.h"
#include "screens/photos/photo_people_reconciliation.h"
#include "screens/photos/photos_screen_state.h"

#include <QPointer>

#include <algorithm>

// A null actions pointer is replaced by a plain PhotoGalleryActions, so m_actions can be used
// without checks. Several helpers receive this gallery while it is still being built; their
// constructors must not use a helper that is created further down.
PhotoGallery::PhotoGallery(PhotosScreenState &state, std::shared_ptr<PhotoGalleryActions> actions)
    : m_state(state), m_actions(actions ? std::move(actions) : std::make_shared<PhotoGalleryActions>())
{
    PhotosScreenState *target = &state;
    // The actions are shared and may outlive the state, so the notice handler holds a QPointer and
    // drops the message once the state is gone.
    QPointer<PhotosScreenState> guard(target);
    m_actions->setNotice([guard](const QString &text) {
        if (guard)
            emit guard->message(text);
    });
    m_folders = std::make_unique<PhotoFolderNavigation>(state);
    m_folders->setFilteredList(&state.filtering());
    m_covers = std::make_unique<PhotoFolderCovers>(state, *this);
    m_albums = std::make_unique<PhotoAlbums>(state, *this);
    m_handoffs = std::make_unique<PhotoHandoffs>(state, *this);
    m_locationReview = std::make_unique<PhotoLocationReview>(state);
    m_peopleReconciliation = std::make_unique<PhotoPeopleReconciliation>(state, *this);
    // Attached last, when the helpers exist, so the actions do not meet a half-built gallery.
    m_actions->attach(this);
}

PhotoGallery::~PhotoGallery()
{
    // Other owners can keep the actions alive after this object, so their pointer back to it is
    // taken away.
    m_actions->attach(nullptr);
}

// The keys are the values stored in view.workspace and compared throughout this code, so changing
// one here means changing those comparisons too. The labels are free to change.
QList<PhotoWorkspaceNavItem> PhotoGallery::workspaceNavigation()
{
    return {
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard")},
        {QStringLiteral("photos"), QStringLiteral("Photos")},
        {QStringLiteral("people"), QStringLiteral("People")},
        {QStringLiteral("locations"), QStringLiteral("Locations")},
        {QStringLiteral("map"), QStringLiteral("Map")},
        {QStringLiteral("albums"), QStringLiteral("Albums")},
        {QStringLiteral("favorites"), QStringLiteral("Favorites")},
        {QStringLiteral("duplicates"), QStringLiteral("Duplicates")},
        {QStringLiteral("trash"), QStringLiteral("Trash")},
    };
}

// Falls back to "Photos" for the dashboard and for unknown keys: "map" gives "Map", while
// "dashboard" gives "Photos".
QString PhotoGallery::compactBannerTitle(const QString &workspace)
{
    for (const PhotoWorkspaceNavItem &item : workspaceNavigation()) {
        if (item.key == workspace && item.key != QLatin1String("dashboard"))
            return item.label;
    }
    return QStringLiteral("Photos");
}

void PhotoGallery::setPhotoWorkspace(const QString &key)
{
    // A selection made outside selection mode is not cleared here. Leaving the mode rebuilds once
    // with the old workspace, before the rebuild below.
    if (m_state.view.selectionMode)
        exitPhotoSelectionMode();
    m_state.view.workspace = key;
    // An open folder survives only a move to "photos"; other workspaces start without one.
    if (key != QLatin1String("photos"))
        m_state.view.currentFolder.clear();
    m_state.rebuild();
}

void PhotoGallery::pressWorkspaceButton(const QString &key)
{
    // Trash is opened by the actions and leaves the current workspace as it is.
    if (key == QLatin1String("trash")) {
        m_actions->openPhotoTrash();
        return;
    }
    // Favorites does not pass through setPhotoWorkspace(): it also drops the dashboard filters and
    // the filtered photos, and it leaves selection mode as it was.
    if (key == QLatin1String("favorites")) {
        m_state.view.workspace = key;
        m_state.view.currentFolder.clear();
        m_state.view.dashboardFilters.clear();
        m_state.clearFilteredPhotos();
        m_state.rebuild();
        return;
    }
    setPhotoWorkspace(key);
    // Done after the switch, so the rebuild for the new workspace does not wait for the count.
    if (key == QLatin1String("duplicates"))
        m_actions->refreshDuplicateTrashCountOnly();
}

// True as soon as one thing narrows or widens the dashboard to a list of photos.
// pressFolderGridSwitch() resets these same five conditions to get back to the folders, so a
// condition added here must be reset there too.
bool PhotoGallery::showDedicatedPhotoGrid() const
{
    const PhotoViewFields &view = m_state.view;
    return view.showAllPhotosGrid || !m_state.selection.searchQuery.isEmpty() || !view.dashboardFilters.isEmpty()
           || view.selectedSourceId.has_value() || !view.currentFolder.isEmpty();
}

// The order of the tests decides. With no sources the answer is Content even in another workspace;
// next come other workspaces, then an open folder. On the dashboard without a folder, Landing is
// the usual answer, and Content comes back just in selection mode with no search text, filter,
// source or full grid.
PhotoContentView PhotoGallery::contentView() const
{
    const PhotoViewFields &view = m_state.view;
    if (m_state.library.photoSources.isEmpty())
        return PhotoContentView::Content;
    if (view.workspace != QLatin1String("dashboard"))
        return PhotoContentView::Workspace;
    if (!view.currentFolder.isEmpty())
        return PhotoContentView::Content;
    if (!view.selectionMode)
        return PhotoContentView::Landing;
    if (!m_state.selection.searchText.trimmed().isEmpty() || !view.dashboardFilters.isEmpty() || view.showAllPhotosGrid
        || view.selectedSourceId.has_value())
        return PhotoContentView::Landing;
    return PhotoContentView::Content;
}

QList<CofraPhoto> PhotoGallery::filteredPhotosInCurrentFolder()
{
    return m_state.filtering().filteredPhotosInCurrentFolder(showDedicatedPhotoGrid());
}

QList<CofraPhoto> PhotoGallery::sortedPhotos(QList<CofraPhoto> photos) const
{
    return m_state.filtering().sortedPhotos(photos);
}

// Common end of the selection methods; the counter is a change marker that others can compare with
// the number they last saw.
void PhotoGallery::selectionChanged()
{
    m_state.rebuild();
    ++m_state.selection.gridRefresh;
}

// Shift selects a range from the anchor, Ctrl or Meta toggles, and a plain click selects one
// photo. With photos A to E and the anchor on B, Shift on D selects B, C and D and moves the
// anchor to D, so a further Shift on E leaves D and E. In search selection mode a plain click
// toggles too.
void PhotoGallery::handlePhotoSelectionClick(const CofraPhoto &photo, const PhotoList &photos, bool searchSelectionMode,
                                             Qt::KeyboardModifiers modifiers)
{
    PhotoSelectionFields &selection = m_state.selection;
    const bool additive = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool range = modifiers & Qt::ShiftModifier;
    const auto indexOf = [&photos](const QString &path) -> qsizetype {
        for (qsizetype i = 0; i < photos.size(); ++i) {
            if (photos[i].filePath == path)
                return i;
        }
        return -1;
    };
    const qsizetype clicked = indexOf(photo.filePath);
    // A missing anchor, or one no longer in the list, gives -1, and the Shift click is then
    // handled like a click without Shift.
    const qsizetype anchor = range && selection.selectionAnchorPath ? indexOf(*selection.selectionAnchorPath) : -1;
    if (range && clicked >= 0 && anchor >= 0) {
        // Ctrl together with Shift adds the range to what is already selected.
        if (!additive)
            selection.selectedPhotoPaths.clear();
        // The anchor may lie before or after the clicked photo, so the loop runs from the smaller
        // index to the larger, both included.
        for (qsizetype i = std::min(clicked, anchor); i <= std::max(clicked, anchor); ++i)
            selection.selectedPhotoPaths.insert(photos[i].filePath);
        selection.selectionAnchorPath = photo.filePath;
    } else {
        PhotoSelectionOrder &selected = selection.selectedPhotoPaths;
        if (additive || searchSelectionMode) {
            // remove() reports whether the photo was selected, so one call both tests and
            // deselects; the insert happens when there was nothing to remove.
            if (!selected.remove(photo.filePath))
                selected.insert(photo.filePath);
        } else if (selected.size() == 1 && selected.contains(photo.filePath)) {
            // A plain click on the sole selected photo clears the selection; with more selected,
            // it narrows the selection to that photo.
            selected.clear();
        } else {
            selected = PhotoSelectionOrder{photo.filePath};
        }
        // An anchor without a selection would let a later Shift click stretch a range from a photo
        // that no longer looks selected.
        if (selected.isEmpty())
            selection.selectionAnchorPath.reset();
        else
            selection.selectionAnchorPath = photo.filePath;
    }
    selectionChanged();
}

// Replaces the selection by the results and turns search selection mode on. The first result
// becomes the anchor, so a following Shift click extends from the top of the list.
void PhotoGallery::selectAllSearchResults(const PhotoList &results)
{
    PhotoSelectionFields &selection = m_state.selection;
    selection.searchSelectionMode = true;
    selection.selectedPhotoPaths.clear();
    for (const CofraPhoto &photo : results)
        selection.selectedPhotoPaths.insert(photo.filePath);
    if (results.isEmpty())
        selection.selectionAnchorPath.reset();
    else
        selection.selectionAnchorPath = results.first().filePath;
    selectionChanged();
}

// Adds to the selection instead of replacing it, so photos selected elsewhere stay selected. An
// empty list leaves the anchor alone.
void PhotoGallery::selectAllVisiblePhotos()
{
    const QList<CofraPhoto> photos = filteredPhotosInCurrentFolder();
    for (const CofraPhoto &photo : photos)
        m_state.selection.selectedPhotoPaths.insert(photo.filePath);
    if (!photos.isEmpty())
        m_state.selection.selectionAnchorPath = photos.first().filePath;
    selectionChanged();
}

// Goes further than exitPhotoSelectionMode(): it also ends search selection mode, and it rebuilds
// even when nothing was selected.
void PhotoGallery::clearPhotoSelection()
{
    m_state.view.selectionMode = false;
    m_state.selection.searchSelectionMode = false;
    m_state.selection.selectedPhotoPaths.clear();
    m_state.selection.selectionAnchorPath.reset();
    selectionChanged();
}

void PhotoGallery::toggleSelectionMode()
{
    if (m_state.view.selectionMode) {
        exitPhotoSelectionMode();
        return;
    }
    m_state.view.selectionMode = true;
    // Entering the mode keeps photos that are already selected but forgets the anchor, so the
    // first Shift click acts on one photo.
    m_state.selection.selectionAnchorPath.reset();
    m_state.rebuild();
}

void PhotoGallery::exitPhotoSelectionMode()
{
    // With the mode off and nothing selected there is nothing to undo, and a needless rebuild is
    // saved.
    if (!m_state.view.selectionMode && m_state.selection.selectedPhotoPaths.isEmpty())
        return;
    m_state.view.selectionMode = false;
    m_state.selection.selectedPhotoPaths.clear();
    m_state.selection.selectionAnchorPath.reset();
    selectionChanged();
}

// Counts the selected photos within the given list, not the whole selection: with five selected
// and two of them in the list, the result is 2.
int PhotoGallery::selectedCount(const PhotoList &photos) const
{
    int count = 0;
    if (m_state.selection.selectedPhotoPaths.isEmpty())
        return 0;
    for (const CofraPhoto &photo : photos)
        count += m_state.selection.selectedPhotoPaths.contains(photo.filePath) ? 1 : 0;
    return count;
}

void PhotoGallery::applySelectionMenuChoice(const QString &value)
{
    if (value.isEmpty() || !m_state.isOpen())
        return;
    if (value == QLatin1String("edit"))
        m_actions->openBatchEditor();
    else
        m_actions->bulkSetPhotoConfirmation(value.endsWith(QLatin1String("_confirm")),
                                            value.startsWith(QLatin1String("date_")));
}

void PhotoGallery::pressFolderGridSwitch()
{
    PhotoViewFields &view = m_state.view;
    // Leaving the grid clears each condition of showDedicatedPhotoGrid(), as one left standing
    // would keep the grid open. The folder filter and the typed search text go back to their
    // defaults with them.
    if (showDedicatedPhotoGrid()) {
        view.showAllPhotosGrid = false;
        view.currentFolder.clear();
        view.folderFilter = QStringLiteral("all");
        m_state.selection.searchText.clear();
        m_state.selection.searchQuery.clear();
        view.dashboardFilters.clear();
        view.selectedSourceId.reset();
        m_state.clearFilteredPhotos();
    } else {
        view.showAllPhotosGrid = true;
    }
    m_state.selection.selectedPhotoPaths.clear();
    view.selectionMode = false;
    m_state.selection.searchSelectionMode = false;
    m_state.selection.selectionAnchorPath.reset();
    ++m_state.selection.gridRefresh;
    // Raised before the rebuild, so a refresh that follows from it already finds the new number
    // and scrolls to the top.
    ++view.galleryScrollToTopRequests;
    m_state.rebuild();
}

void PhotoGallery::submitSearch(const QString &text)
{
    m_state.filtering().submitPhotoSearch(text);
}

// Returns true when the key was used, so the caller can pass others on. Delete and Backspace are
// tried first, then the keys of the Locations workspace, then select all, and Escape last.
bool PhotoGallery::handleKey(int key, Qt::KeyboardModifiers modifiers, bool textEditing)
{
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const QString &workspace = m_state.view.workspace;
    // Turns paths into photos in library order. Paths that are no longer indexed drop out, so a
    // selection made up of such paths counts as empty and the key is not taken.
    const auto indexedWith = [this](const PhotoPathSet &paths) {
        QList<CofraPhoto> photos;
        for (const CofraPhoto &photo : m_state.library.indexedPhotos) {
            if (paths.contains(photo.filePath))
                photos.append(photo);
        }
        return photos;
    };
    // Backspace in a text field has to edit the text, so deleting photos is ruled out while typing
    // and when Ctrl or Meta is held.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !command && !textEditing) {
        if (workspace == QLatin1String("locations") && !m_state.locations.locationReviewSelection.isEmpty()
            && !m_state.locations.locationBatchBusy) {
            if (!indexedWith(m_state.locations.locationReviewSelection).isEmpty()) {
                m_locationReview->moveSelectionToTrash();
                return true;
            }
        } else if (workspace == QLatin1String("map") && m_state.locations.mapSelectedPhoto) {
            m_actions->movePhotoToTrash(*m_state.locations.mapSelectedPhoto);
            return true;
        } else if (workspace == QLatin1String("photos") || workspace == QLatin1String("albums")
                   || workspace == QLatin1String("favorites")) {
            const QList<CofraPhoto> photos = indexedWith(m_state.selection.selectedPhotoPaths);
            // With nothing to trash the method goes on and ends by returning false.
            if (!photos.isEmpty()) {
                m_actions->moveSelectedSearchPhotosToTrash(photos);
                return true;
            }
        }
    }
    // The Locations workspace's own selection; inside its search field the keys are the field's.
    if (workspace == QLatin1String("locations") && (key == Qt::Key_Escape || key == Qt::Key_A))
        return !textEditing && m_locationReview->handleGridKey(key, modifiers);
    if (command && (key == Qt::Key_A || key == 0x61)) {
        if (workspace == QLatin1String("albums") && m_state.albums.openAlbumId) {
            const auto album = m_state.albums.albums.constFind(*m_state.albums.openAlbumId);
            // The open album's id may no longer be in the map; that gives an empty list and the
            // key is left unused.
            const QList<CofraPhoto> photos = album == m_state.albums.albums.constEnd()
                                                 ? QList<CofraPhoto>()
                                                 : indexedWith(
                                                     PhotoPathSet(album->photoPaths.begin(), album->photoPaths.end()));
            if (photos.isEmpty())
                return false;
            // The album's photos are added to the current selection, and selection mode is
            // switched on, which selectAllVisiblePhotos() does not do.
            m_state.view.selectionMode = true;
            for (const CofraPhoto &photo : photos)
                m_state.selection.selectedPhotoPaths.insert(photo.filePath);
            selectionChanged();
            return true;
        }
        if (filteredPhotosInCurrentFolder().isEmpty())
            return false;
        selectAllVisiblePhotos();
        return true;
    }
    // Escape needs selected photos: in selection mode with none selected, it is not taken and the
    // mode stays on.
    if (key == Qt::Key_Escape && !m_state.selection.selectedPhotoPaths.isEmpty()) {
        exitPhotoSelectionMode();
        return true;
    }
    return false;
}
