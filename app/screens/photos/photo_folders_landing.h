#pragma once

#include "photo_library/photo_folders.h"
#include "screens/common/page_icons.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FlowGrid;
class PhotoGallery;
class PhotoGridView;
class PhotoThumbnailCache;
class PhotosScreenState;
class QLabel;
class QPainter;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Replaces the widget in a slot (a widget with a layout) by a new one from the factory;
// the old one is deleted later, as it may be running the click that caused the refresh.
void replaceSlotWidget(QWidget *slot, QPointer<QWidget> &current, const std::function<QWidget *(QWidget *)> &factory);

// Paints a card of the landing and the albums: its frame, and over its upper part (all
// but captionHeight) the picture of path cover-fitted on a dark ground, or, when there is
// no path or the file cannot be read, the icon (broken when given and the file is
// broken). Returns the picture's rectangle.
QRectF paintPictureCard(QPainter &painter, const QRectF &card, double radius, int captionHeight,
                        PhotoThumbnailCache &thumbnails, const QString &path, PageIcon icon,
                        std::optional<PageIcon> brokenIcon, const QColor &iconColor, qreal devicePixelRatio);

// One card of the folders landing: the folder's cover (or first) photo over the card's
// upper part, a short accent rule, the name cut with an ellipsis and "<n> images".
// Clicks open the folder; the right button asks for the cover menu.
class PhotoFolderCard : public QWidget {
    Q_OBJECT
public:
    PhotoFolderCard(const PhotoFolder &folder, const QString &picturePath, PhotoThumbnailCache &thumbnails,
                    QWidget *parent = nullptr);

    const PhotoFolder &folder() const { return m_folder; }
    const QString &picturePath() const { return m_picturePath; }
    // "<count> images", or "<parent>  •  <count> images" below a parent folder.
    static QString countLine(const PhotoFolder &folder);

signals:
    void clicked();
    void coverMenuRequested(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PhotoFolder m_folder;
    QString m_picturePath;
    PhotoThumbnailCache &m_thumbnails;
    bool m_pressed = false;
};

// The Pictures folders landing of the dashboard (see PhotoFolderCovers for its rules): a
// header with the title, the count, the folder filter, the sort and the mode button; in
// photo mode the selection bar, the information line and a 620-pixel photo grid; in
// folder mode the folder cards. The cover menu and chooser open from a card's right
// button.
class PhotoFoldersLanding : public QWidget {
    Q_OBJECT
public:
    // Controls the page builds for it: the compact sort menu and the bulk confirmation
    // menu of the selection (each made anew at every refresh).
    struct Controls {
        std::function<QWidget *(QWidget *parent)> sortControl;
        std::function<QWidget *(QWidget *parent)> bulkConfirmationMenu;
    };

    PhotoFoldersLanding(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails,
                        Controls controls, QWidget *parent = nullptr);

    void refresh();
    PhotoGridView *grid() const { return m_grid; }

    // The cover menu at the pointer, and the chooser (both wait for the user).
    void showFolderCoverMenu(const PhotoFolder &folder, const QPoint &globalPos);
    void chooseFolderCover(const PhotoFolder &folder);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    PhotoThumbnailCache &m_thumbnails;
    Controls m_controls;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_filter = nullptr;
    QWidget *m_sortSlot = nullptr;
    QPointer<QWidget> m_sort;
    QPushButton *m_mode = nullptr;
    QWidget *m_selectionBar = nullptr;
    QLabel *m_selected = nullptr;
    QWidget *m_bulkSlot = nullptr;
    QPointer<QWidget> m_bulk;
    QLabel *m_information = nullptr;
    QStackedWidget *m_content = nullptr;
    PhotoGridView *m_grid = nullptr;
    QLabel *m_noPhotos = nullptr;
    FlowGrid *m_cards = nullptr;
    QWidget *m_noFolders = nullptr;
    QList<CofraPhoto> m_photos;
    int m_scrollRequests = 0;
};
