#pragma once

#include "models/cofra_photo.h"
#include "photo_library/photo_list.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PhotoAlbums;
class PhotoFolderCovers;
class PhotoFolderNavigation;
class PhotoGallery;
class PhotoHandoffs;
class PhotoLocationReview;
class PhotoPeopleReconciliation;
class PhotosScreenState;

// The operations the gallery's frame, grid and tiles hand to other concerns of the page:
// the Photo Trash and the duplicate tools, the catalog review's quick edits and bulk
// confirmations, albums, favourites, folder covers, the detail screens and the tools
// menu. Each default says in the page's message bar that the feature is not built yet,
// so every button of the gallery answers something.
class PhotoGalleryActions {
public:
    virtual ~PhotoGalleryActions() = default;

    // Where the defaults report, and the gallery whose concerns they use; the gallery
    // sets both.
    void setNotice(std::function<void(const QString &)> notice) { m_notice = std::move(notice); }
    void attach(PhotoGallery *gallery) { m_gallery = gallery; }

    // Trash and duplicates: by default the page's Photo Trash and duplicate tools
    // (defined with the trash moves).
    virtual void moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos);
    virtual void movePhotoToTrash(const CofraPhoto &photo);
    virtual void openPhotoTrash();
    virtual void openDuplicateTrash();
    virtual void refreshDuplicateTrashCountOnly();
    virtual void cancelPossibleDuplicateScan();
    virtual void findExactDuplicates();
    virtual void findPossibleDuplicates(bool visuallyIdenticalOnly);

    // Catalog review: by default the page's tile quick edits (defined with them).
    virtual void bulkSetPhotoConfirmation(bool confirm, bool dates);
    virtual void editPhotoTileMetadata(const CofraPhoto &photo, bool date);
    virtual void togglePhotoTileConfirmation(const CofraPhoto &photo, bool date);
    virtual void clearPhotoTileMetadata(const CofraPhoto &photo, bool date);
    // People Cleanup (defined with it); done runs once it has finished.
    void reconcilePeopleIdentities() { reconcilePeopleIdentities({}); }
    virtual void reconcilePeopleIdentities(std::function<void()> done);
    virtual void recoverLocationAssignments(); // the page's location recovery (photo_repair_actions.cpp)
    virtual void openMetadataWritePreview();   // the page's metadata write-back (photo_repair_actions.cpp)

    // Albums, favourites, covers and the other photo screens: by default the gallery's own
    // albums, covers and hand-offs (defined with the hand-offs).
    virtual void addSelectedToAlbum();
    virtual void toggleVeyraBookFavorite(const CofraPhoto &photo);
    virtual void setFolderCover(const CofraPhoto &photo);
    virtual void openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos);
    virtual void openBatchEditor();
    virtual void openWholeLibraryFaceScan();
    virtual void openPeople();
    // The single-photo screen's trash: answers whether the photo moved.
    virtual void trashPhotoFromDetails(const CofraPhoto &photo, std::function<void(bool)> done);
    // The people screen's trash: answers how many of the photos moved.
    virtual void movePeoplePhotosToTrash(const QList<CofraPhoto> &photos, std::function<void(int)> done);
    virtual void showAddPhotoSourceDialog() { notBuilt(QStringLiteral("Adding a photo source")); }
    virtual void showFaceRecognitionHealth() { notBuilt(QStringLiteral("Face Recognition Status")); }
    virtual void showVisualSearchTest() { notBuilt(QStringLiteral("Visual Search Status")); }
    virtual void openPhotoAnalysisSettings() { notBuilt(QStringLiteral("Photo Analysis Settings")); }

protected:
    void notBuilt(const QString &feature) const
    {
        if (m_notice)
            m_notice(feature + QStringLiteral(" is not built yet."));
    }

private:
    std::function<void(const QString &)> m_notice;
    PhotoGallery *m_gallery = nullptr;
};

// One button of the workspace navigation.
struct PhotoWorkspaceNavItem {
    QString key;
    QString label;
};

// What fills the page below the navigation.
enum class PhotoContentView {
    Content,   // the empty-library state or the folder content view
    Landing,   // the dashboard landing
    Workspace, // the view of the open workspace
};

// The gallery's view rules over the page state: workspaces and navigation, the content
// choice, the photos in view, the selection rules every photo grid of the page uses and
// the page's keyboard shortcuts. Headless; the page widgets call it and redraw on the
// state's rebuild.
class PhotoGallery {
public:
    explicit PhotoGallery(PhotosScreenState &state, std::shared_ptr<PhotoGalleryActions> actions = {});
    ~PhotoGallery();

    PhotoGalleryActions &actions() { return *m_actions; }
    PhotosScreenState &state() { return m_state; }
    // The gallery's concerns: folder navigation, the Pictures landing with its covers,
    // albums and favourites, and the hand-offs to the other photo screens.
    PhotoFolderNavigation &folders() { return *m_folders; }
    PhotoFolderCovers &covers() { return *m_covers; }
    PhotoAlbums &albums() { return *m_albums; }
    PhotoHandoffs &handoffs() { return *m_handoffs; }
    PhotoLocationReview &locationReview() { return *m_locationReview; }
    PhotoPeopleReconciliation &peopleReconciliation() { return *m_peopleReconciliation; }

    // The nine buttons of the navigation bar, in order.
    static QList<PhotoWorkspaceNavItem> workspaceNavigation();
    // The compact banner's title of a workspace key ("Photos" for any other key).
    static QString compactBannerTitle(const QString &workspace);

    // Opens a workspace: leaves selection mode first; any workspace but "photos" returns
    // to the top-level folder.
    void setPhotoWorkspace(const QString &key);
    // A press on one navigation button (people, duplicates, trash and favourites have
    // their own rules).
    void pressWorkspaceButton(const QString &key);

    bool showDedicatedPhotoGrid() const;
    PhotoContentView contentView() const;

    // The photos of the current view (see PhotoFiltering): the open folder's scope through
    // the search and every filter, in the chosen sort.
    QList<CofraPhoto> filteredPhotosInCurrentFolder();
    // The photos in the gallery's current sort.
    QList<CofraPhoto> sortedPhotos(QList<CofraPhoto> photos) const;

    // Selection.
    void handlePhotoSelectionClick(const CofraPhoto &photo, const PhotoList &photos, bool searchSelectionMode,
                                   Qt::KeyboardModifiers modifiers);
    void selectAllSearchResults(const PhotoList &results);
    void selectAllVisiblePhotos();
    void clearPhotoSelection();
    void toggleSelectionMode();
    void exitPhotoSelectionMode();
    // The number of photos of the list whose paths are selected.
    int selectedCount(const PhotoList &photos) const;
    // A choice of the right-click menu over the selection ("edit", "date_confirm", ...).
    void applySelectionMenuChoice(const QString &value);

    // The folder/grid switch: "Show Folders" when the grid shows, else "View Photos".
    void pressFolderGridSwitch();
    // Enter in the search field.
    void submitSearch(const QString &text);

    // A key press of the page (repeats and releases are never passed here). textEditing:
    // the focus is inside an editable text. Answers whether the key was handled.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool textEditing);

private:
    void selectionChanged();

    PhotosScreenState &m_state;
    std::shared_ptr<PhotoGalleryActions> m_actions;
    std::unique_ptr<PhotoFolderNavigation> m_folders;
    std::unique_ptr<PhotoFolderCovers> m_covers;
    std::unique_ptr<PhotoAlbums> m_albums;
    std::unique_ptr<PhotoHandoffs> m_handoffs;
    std::unique_ptr<PhotoLocationReview> m_locationReview;
    std::unique_ptr<PhotoPeopleReconciliation> m_peopleReconciliation;
};
