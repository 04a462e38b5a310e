#pragma once

#include "screens/search/veyra_search_workspace_state.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class FlowLayout;
class PhotoGrid;
class PhotoTile;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;
class VeyraGlobalSearchBar;

// The "Search All" page: the search bar, the hits of the shell's query as a photo grid and
// record cards, and the narrowing of the hits on the page. Photo hits open on top of the
// shell; every other hit goes back to the shell, which shows the page of its category.
class VeyraSearchWorkspace : public QWidget {
    Q_OBJECT

public:
    using OpenHit = std::function<void(const VeyraSearchHit &hit)>;
    using Search = std::function<void(const QString &query)>;
    // Shows the single-photo screen as a route over the shell with the photos and the
    // index of the one to show first; onClosed runs when the route ends.
    using PhotoRoute = std::function<void(QWidget *page, const QList<CofraPhoto> &photos, int index)>;

    VeyraSearchWorkspace(const QString &query, OpenHit onOpenHit, Search onSearch,
                         VeyraSearchWorkspaceState::Searcher searcher = {}, QWidget *parent = nullptr);

    // The shell's rebuild with its stored query.
    void setQuery(const QString &query);
    void setPhotoRoute(PhotoRoute route) { m_photoRoute = std::move(route); }

    // Opens a photo hit over the shell: the photo hits of the results whose files exist,
    // starting at the tapped one; "This photo file is not available." when it is gone.
    void openPhotoResult(const VeyraSearchHit &hit);

    VeyraSearchWorkspaceState &state() { return *m_state; }
    VeyraGlobalSearchBar *searchBar() const { return m_bar; }
    QLineEdit *filterField() const { return m_filterField; }
    QComboBox *sortSelector() const { return m_sort; }
    PhotoGrid *photoGrid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void rebuildHits();
    void rebuildChips();
    void arrangeFilterRow(int width);
    void requestImage(PhotoTile *tile, const QString &path);

    OpenHit m_onOpenHit;
    PhotoRoute m_photoRoute;
    Search m_onSearch;
    VeyraSearchWorkspaceState *m_state = nullptr;
    VeyraGlobalSearchBar *m_bar = nullptr;
    QLabel *m_heading = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_results = nullptr;
    QWidget *m_chipBox = nullptr;
    FlowLayout *m_chips = nullptr;
    QWidget *m_filterRow = nullptr;
    QWidget *m_filterBox = nullptr;
    QWidget *m_sortBox = nullptr;
    QLineEdit *m_filterField = nullptr;
    QComboBox *m_sort = nullptr;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_hits = nullptr;
    PhotoGrid *m_grid = nullptr;
    int m_filterRowWide = -1;
    // Tiles decoded at width 300, kept for the life of the page.
    QHash<QString, QImage> m_images;
    QHash<QString, QList<QPointer<PhotoTile>>> m_waiting;
};
