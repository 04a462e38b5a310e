#pragma once

#include "models/cofra_photo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PhotosScreenState;

// The operations the gallery's frame, grid and tiles hand to other concerns of the page:
// the Photo Trash and the duplicate tools, the catalog review's quick edits and bulk
// confirmations, albums, favourites, folder covers, the detail screens and the tools
// menu. Each default says in the page's message bar that the feature is not built yet,
// so every button of the gallery answers something.
class PhotoGalleryActions {
public:
    virtual ~PhotoGalleryActions() = default;

    // Where the defaults report; the gallery sets it.
    void setNotice(std::function<void(const QString &)> notice) { m_notice = std::move(notice); }

    // Trash and duplicates.
    virtual void moveSelectedSearchPhotosToTrash(const QList<CofraPhoto> &photos)
    {
        Q_UNUSED(photos)
        notBuilt(QStringLiteral("Photo Trash"));
    }
    virtual void movePhotoToTrash(const CofraPhoto &photo)
    {
        Q_UNUSED(photo)
        notBuilt(QStringLiteral("Photo Trash"));
    }
    virtual void openPhotoTrash() { notBuilt(QStringLiteral("Photo Trash")); }
    virtual void refreshDuplicateTrashCountOnly() {}
    virtual void cancelPossibleDuplicateScan() {}

    // Catalog review.
    virtual void bulkSetPhotoConfirmation(bool confirm, bool dates)
    {
        Q_UNUSED(confirm)
        Q_UNUSED(dates)
        notBuilt(QStringLiteral("Bulk confirmation"));
    }
    virtual void editPhotoTileMetadata(const CofraPhoto &photo, bool date)
    {
        Q_UNUSED(photo)
        notBuilt(date ? QStringLiteral("Changing a photo's date") : QStringLiteral("Changing a photo's location"));
    }
    virtual void togglePhotoTileConfirmation(const CofraPhoto &photo, bool date)
    {
        Q_UNUSED(photo)
        Q_UNUSED(date)
        notBuilt(QStringLiteral("Confirming a photo's metadata"));
    }
    virtual void clearPhotoTileMetadata(const CofraPhoto &photo, bool date)
    {
        Q_UNUSED(photo)
        Q_UNUSED(date)
        notBuilt(QStringLiteral("Removing a photo's metadata"));
    }
    virtual void reconcilePeopleIdentities() { notBuilt(QStringLiteral("People Cleanup")); }
    virtual void recoverLocationAssignments() { notBuilt(QStringLiteral("Recover Locations")); }

    // Albums, favourites, covers and the other photo screens.
    virtual void addSelectedToAlbum() { notBuilt(QStringLiteral("Albums")); }
    virtual void toggleVeyraBookFavorite(const CofraPhoto &photo)
    {
        Q_UNUSED(photo)
        notBuilt(QStringLiteral("Veyra Book favorites"));
    }
    virtual void setFolderCover(const CofraPhoto &photo)
    {
        Q_UNUSED(photo)
        notBuilt(QStringLiteral("Folder covers"));
    }
    virtual void openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos)
    {
        Q_UNUSED(photo)
        Q_UNUSED(photos)
        notBuilt(QStringLiteral("The photo detail screen"));
    }
    virtual void openBatchEditor() { notBuilt(QStringLiteral("The batch editor")); }
    virtual void showAddPhotoSourceDialog() { notBuilt(QStringLiteral("Adding a photo source")); }
    virtual void showFaceRecognitionHealth() { notBuilt(QStringLiteral("Face Recognition Status")); }
    virtual void openWholeLibraryFaceScan() { notBuilt(QStringLiteral("Scan Library for Faces")); }
    virtual void openPeople() { notBuilt(QStringLiteral("The People screen")); }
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

    PhotoGalleryActions &actions() { return *m_actions; }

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

    // Selection.
    void handlePhotoSelectionClick(const CofraPhoto &photo, const QList<CofraPhoto> &photos, bool searchSelectionMode,
                                   Qt::KeyboardModifiers modifiers);
    void selectAllSearchResults(const QList<CofraPhoto> &results);
    void selectAllVisiblePhotos();
    void clearPhotoSelection();
    void toggleSelectionMode();
    void exitPhotoSelectionMode();
    // The number of photos of the list whose paths are selected.
    int selectedCount(const QList<CofraPhoto> &photos) const;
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
};
