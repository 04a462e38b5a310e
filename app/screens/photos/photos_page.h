#pragma once

#include "screens/photos/photo_gallery.h"
#include "screens/photos/photos_screen_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class PhotoAlbumsWorkspace;
class PhotoBanner;
class PhotoBreadcrumbBar;
class PhotoDashboardView;
class KnownPeopleScreen;
class PhotoDuplicatesWorkspace;
class PhotoLocationsWorkspace;
class PhotoFavoritesWorkspace;
class PhotoFolderTreeView;
class PhotoFoldersLanding;
class PhotoGridView;
class PhotoThumbnailCache;

// The Photos page of the shell: hosts the page state, starts its load and tells it when
// the first frame is on screen. While the library loads it shows only a progress circle;
// then the thin top bar (tools menu, rescan), the progress rows of the scan, the face
// pass and the duplicate scans, the error line, the banner, the workspace navigation and
// the view of the open workspace. The photos workspace has its toolbar, selection bar,
// folder list or photo grid; the other workspaces come from their own screens. It shows
// the "Photo Scan Diagnostic" dialog for scans that skipped something and handles the
// page's keys (Delete/Backspace, Control+A, Escape).
class PhotosPage : public QWidget {
    Q_OBJECT
public:
    explicit PhotosPage(PhotosScreenServices services = {}, std::shared_ptr<PhotoGalleryActions> actions = {},
                        QWidget *parent = nullptr);
    ~PhotosPage() override;

    PhotosScreenState &state() { return *m_state; }
    PhotoGallery &gallery() { return *m_gallery; }
    PhotoThumbnailCache &thumbnails() { return *m_thumbnails; }
    // The tools menu of the top bar (built once).
    QMenu *toolsMenu() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildFrame();
    QWidget *buildPhotosWorkspace();
    QWidget *buildFolderContent();
    QWidget *buildEmptyState();
    PhotoDashboardView *buildLanding();
    void refreshLanding();
    // Redraws the regions named (see PhotoRegion).
    void refresh(PhotoRegions regions);
    void refreshProgress();
    void refreshChrome();
    void refreshGallery();
    void refreshPhotosWorkspace();
    void refreshFolderContent();
    void showSelectionMenu(const QPoint &globalPos);
    // The confirm-or-unconfirm menu over the selection.
    QToolButton *bulkConfirmationMenu(QWidget *parent);
    bool textEditingFocused() const;

    PhotosScreenState *m_state;
    std::unique_ptr<PhotoGallery> m_gallery;
    PhotoThumbnailCache *m_thumbnails;
    bool m_firstFrameReported = false;
    bool m_refreshing = false;
    int m_scrollToTopRequests = 0;         // the last request of the state the grids followed
    std::optional<QString> m_navWorkspace; // the workspace the navigation buttons show

    QStackedWidget *m_pageStack = nullptr; // loading | frame
    QToolButton *m_tools = nullptr;
    QToolButton *m_rescan = nullptr;
    QWidget *m_scanRow = nullptr;
    QProgressBar *m_scanProgress = nullptr;
    QLabel *m_scanStatus = nullptr;
    QPushButton *m_cancelScan = nullptr;
    QWidget *m_faceRow = nullptr;
    QLabel *m_faceStatus = nullptr;
    QProgressBar *m_faceProgress = nullptr;
    QPushButton *m_facePause = nullptr;
    QWidget *m_duplicateRow = nullptr;
    QLabel *m_duplicateStatus = nullptr;
    QProgressBar *m_duplicateProgress = nullptr;
    QPushButton *m_duplicateCancel = nullptr;
    QLabel *m_error = nullptr;
    PhotoBanner *m_banner = nullptr;
    QWidget *m_navigation = nullptr;
    QList<QToolButton *> m_navButtons;
    QStackedWidget *m_content = nullptr;
    QWidget *m_emptyState = nullptr;
    QWidget *m_folderContent = nullptr;
    QWidget *m_photosWorkspace = nullptr;
    QLabel *m_otherWorkspace = nullptr;
    PhotoDashboardView *m_landing = nullptr;
    // Folder navigation, the folders landing, albums and favourites.
    PhotoFolderTreeView *m_folderTree = nullptr;
    PhotoFolderTreeView *m_contentTree = nullptr;
    PhotoBreadcrumbBar *m_breadcrumbs = nullptr;
    PhotoBreadcrumbBar *m_contentBreadcrumbs = nullptr;
    PhotoFoldersLanding *m_foldersLanding = nullptr;
    PhotoAlbumsWorkspace *m_albumsWorkspace = nullptr;
    PhotoFavoritesWorkspace *m_favoritesWorkspace = nullptr;
    PhotoDuplicatesWorkspace *m_duplicatesWorkspace = nullptr;
    PhotoLocationsWorkspace *m_locationsWorkspace = nullptr;
    QPointer<KnownPeopleScreen> m_peopleWorkspace;

    // The photos workspace.
    QLineEdit *m_search = nullptr;
    QPushButton *m_folderGridSwitch = nullptr;
    QToolButton *m_sort = nullptr;
    QToolButton *m_thumbnailFilter = nullptr;
    QWidget *m_selectionBar = nullptr;
    QLabel *m_selectionCount = nullptr;
    QWidget *m_folderSection = nullptr;
    QVBoxLayout *m_folderList = nullptr;
    QWidget *m_gridHeader = nullptr;
    QLabel *m_gridTitle = nullptr;
    QLabel *m_gridCount = nullptr;
    QPushButton *m_clearFilter = nullptr;
    QWidget *m_searchActions = nullptr;
    QLabel *m_searchActionsText = nullptr;
    QPushButton *m_selectAllResults = nullptr;
    QPushButton *m_batchEdit = nullptr;
    QToolButton *m_searchClearSelection = nullptr;
    PhotoGridView *m_grid = nullptr;
    PhotoList m_photosInView;

    // The folder content view.
    QLabel *m_folderTitle = nullptr;
    QToolButton *m_folderFilter = nullptr;
    QToolButton *m_folderSort = nullptr;
    QPushButton *m_selectToggle = nullptr;
    QWidget *m_folderSelectionBar = nullptr;
    QLabel *m_folderSelectionCount = nullptr;
    QPushButton *m_folderClearSelected = nullptr;
    QPushButton *m_folderEditSelected = nullptr;
    QToolButton *m_folderTrash = nullptr;
    PhotoGridView *m_folderGrid = nullptr;
    QWidget *m_folderCards = nullptr;
    QVBoxLayout *m_folderCardList = nullptr;
};
