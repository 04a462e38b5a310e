#pragma once

#include <QWidget>

#include <memory>

class PhotoDashboard;
class PhotoGallery;
class PhotoSourcesRail;
class PhotoSourcesRailView;
class PhotosScreenState;
class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The dashboard landing of the photos page: the collection overview (two statistics and
// the five organisation meters) beside the search panel (search field, "Source" chooser,
// "Filters" menu), then the sources rail beside the Pictures folders landing. At 980 px and
// wider the overview and search share a row (7 to 4); at 900 px and wider the rail takes
// (width - 14) / 3 beside the folders; narrower, each pair stacks. A change of the source
// filter starts the list again at the top.
class PhotoDashboardView : public QWidget {
    Q_OBJECT
public:
    PhotoDashboardView(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent = nullptr);
    ~PhotoDashboardView() override;

    PhotoDashboard &dashboard() { return *m_dashboard; }
    PhotoSourcesRail &rail() { return *m_rail; }
    PhotoSourcesRailView *railView() const { return m_railView; }
    // Where the page puts the Pictures folders landing.
    QVBoxLayout *foldersSlot() const { return m_foldersSlot; }

    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildOverview();
    QWidget *buildSearch();
    int availableWidth() const;
    void arrange(int width);
    void refreshOverview();

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    std::unique_ptr<PhotoDashboard> m_dashboard;
    std::unique_ptr<PhotoSourcesRail> m_rail;
    bool m_refreshing = false;
    int m_sourceFilterGeneration = -1;

    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_topRow = nullptr;
    QBoxLayout *m_bottomRow = nullptr;
    QWidget *m_overview = nullptr;
    QWidget *m_search = nullptr;
    PhotoSourcesRailView *m_railView = nullptr;
    QWidget *m_folders = nullptr;
    QVBoxLayout *m_foldersSlot = nullptr;
    QLabel *m_photoCount = nullptr;
    QLabel *m_peopleCount = nullptr;
    QWidget *m_meterRow = nullptr;
    QLineEdit *m_searchField = nullptr;
    QComboBox *m_source = nullptr;
};
