#pragma once

#include "screens/photos/photo_albums.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class FlowGrid;
class PhotoGallery;
class PhotoGridView;
class PhotoThumbnailCache;
class PhotosScreenState;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// One album card: the cover over the card's top (an album icon on dark ground without
// one, a broken-image icon when it cannot be read), the name, the count and a menu with
// "Rename" and "Delete Album". Width to height 1.05.
class PhotoAlbumCard : public QWidget {
    Q_OBJECT
public:
    PhotoAlbumCard(const PhotoAlbums::Card &card, PhotoThumbnailCache &thumbnails, QWidget *parent = nullptr);
    const PhotoAlbums::Card &card() const { return m_card; }

signals:
    void clicked();
    void renameRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PhotoAlbums::Card m_card;
    PhotoThumbnailCache &m_thumbnails;
    QToolButton *m_menu = nullptr;
};

// The albums workspace (the album list, or the open album with its header, selection bar
// and photo grid) and the favourites workspace. The sort menu comes from the page.
class PhotoAlbumsWorkspace : public QWidget {
    Q_OBJECT
public:
    using SortControl = std::function<QWidget *(QWidget *parent)>;
    PhotoAlbumsWorkspace(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails,
                         SortControl sortControl, QWidget *parent = nullptr);

    void refresh();

private:
    QWidget *buildList();
    QWidget *buildOpenAlbum();
    void refreshList();
    void refreshOpenAlbum(const QString &id);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    PhotoThumbnailCache &m_thumbnails;
    SortControl m_sortControl;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_list = nullptr;
    FlowGrid *m_cards = nullptr;
    QWidget *m_cardsArea = nullptr;
    QWidget *m_noAlbums = nullptr;
    QWidget *m_open = nullptr;
    QLabel *m_albumName = nullptr;
    QLabel *m_albumCount = nullptr;
    QWidget *m_sortSlot = nullptr;
    QPointer<QWidget> m_sort;
    QPushButton *m_select = nullptr;
    QToolButton *m_albumMenu = nullptr;
    QWidget *m_selectionBar = nullptr;
    QLabel *m_selected = nullptr;
    QPushButton *m_setCover = nullptr;
    QStackedWidget *m_albumContent = nullptr;
    PhotoGridView *m_grid = nullptr;
    QWidget *m_emptyAlbum = nullptr;
};

class PhotoFavoritesWorkspace : public QWidget {
    Q_OBJECT
public:
    PhotoFavoritesWorkspace(PhotosScreenState &state, PhotoGallery &gallery, PhotoThumbnailCache &thumbnails,
                            PhotoAlbumsWorkspace::SortControl sortControl, QWidget *parent = nullptr);

    void refresh();

private:
    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    PhotoAlbumsWorkspace::SortControl m_sortControl;
    QLabel *m_count = nullptr;
    QWidget *m_sortSlot = nullptr;
    QPointer<QWidget> m_sort;
    QStackedWidget *m_content = nullptr;
    PhotoGridView *m_grid = nullptr;
    QWidget *m_empty = nullptr;
};
