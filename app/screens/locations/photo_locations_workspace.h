#pragma once

#include "locations/photo_location_review.h"
#include "models/cofra_photo.h"

#include <QAbstractScrollArea>
#include <QWidget>

class PhotoGallery;
class PhotosScreenState;
class PhotoThumbnailCache;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The tiles of the open location group, three per row, painted straight onto the
// viewport: the picture (190 high), the date row with its check and remove buttons and
// the location row with its own. Clicks select (Shift and Ctrl or Meta as the review
// says), a double click opens the photo.
class PhotoLocationTileGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    PhotoLocationTileGrid(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails,
                          QWidget *parent = nullptr);

    // The photos of the open group; a new group key starts at the top.
    void setPhotos(const QString &groupKey, const QList<CofraPhoto> &photos);

    enum class Part { None, Picture, DateText, DateCheck, DateRemove, LocationText, LocationCheck, LocationRemove };
    QRect tileRect(int index) const; // viewport coordinates
    int indexAt(const QPoint &point) const;
    Part partAt(int index, const QPoint &point) const;

    static constexpr int kColumns = 3;
    static constexpr int kPictureHeight = 190;
    static constexpr int kRowHeight = 30;
    static constexpr int kGap = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Layout {
        QRect card, picture, dateText, dateCheck, dateRemove, locationText, locationCheck, locationRemove;
    };
    Layout layoutTile(int index) const;
    int tileWidth() const;
    int tileHeight() const;
    void updateScrollBars();
    void run(int index, Part part, Qt::KeyboardModifiers modifiers);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    PhotoThumbnailCache &m_thumbnails;
    QString m_groupKey;
    QList<CofraPhoto> m_photos;
};

// The Locations workspace: the search, sort and category row, the list of location groups
// on the left and the open group with its buttons and tiles on the right. It keeps no state
// of its own; refresh() draws the review's build of the moment.
class PhotoLocationsWorkspace final : public QWidget {
    Q_OBJECT
public:
    PhotoLocationsWorkspace(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails,
                            QWidget *parent = nullptr);

    void refresh();
    // Draws the workspace and makes it the stack's page.
    void refreshInto(QStackedWidget *stack);

    PhotoLocationTileGrid *grid() const { return m_grid; }
    QListWidget *groupList() const { return m_groups; }

private:
    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    bool m_refreshing = false;
    PhotoLocationReviewView m_view;
    QLineEdit *m_search = nullptr;
    QToolButton *m_sort = nullptr;
    QToolButton *m_category = nullptr;
    QProgressBar *m_busy = nullptr;
    QListWidget *m_groups = nullptr;
    QLabel *m_noGroups = nullptr;
    QWidget *m_preview = nullptr;
    QLabel *m_noPreview = nullptr;
    QLabel *m_groupTitle = nullptr;
    QLabel *m_groupCount = nullptr;
    QPushButton *m_selectGroup = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_trash = nullptr;
    PhotoLocationTileGrid *m_grid = nullptr;
};
