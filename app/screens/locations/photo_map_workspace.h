#pragma once

#include "screens/locations/photo_map.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MapTileSource;
class PhotoMapPanelImages;
class PhotoGallery;
class PhotoMapView;
class PhotosScreenState;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;

// The gallery's map workspace: the placeholder "Photo Map" when no photo has a usable
// position, else the tiled map with the photos' group markers and, at its right, the side
// panel of the selection (one photo, or a group to page through). The points, groups and
// markers are worked out again at every redraw of the page; a selection redraws only the
// panel (the map's panel counter).
class PhotoMapWorkspace : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPhotoPanelWidth = 310;
    static constexpr int kGroupPanelWidth = 360;

    // tiles: the tile source to use; none: one of its own on the preference's server.
    PhotoMapWorkspace(PhotosScreenState &state, PhotoGallery &gallery, QWidget *parent = nullptr,
                      MapTileSource *tiles = nullptr);
    ~PhotoMapWorkspace() override;

    // The workspace of the page's content stack (made on first use), redrawn and shown.
    static PhotoMapWorkspace *showIn(QStackedWidget *content, PhotosScreenState &state, PhotoGallery &gallery);

    // A redraw of the page; entering: the workspace was not shown before, so the camera
    // starts over the points.
    void refresh(bool entering);

    PhotoMap &map() { return *m_map; }
    PhotoMapView *view() const { return m_view; }
    MapTileSource &tiles() { return *m_tiles; }

private:
    QWidget *buildPlaceholder();
    void rebuildPanel();
    QWidget *buildPhotoPanel(const CofraPhoto &photo);
    QWidget *buildGroupPanel();

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    std::unique_ptr<PhotoMap> m_map;
    MapTileSource *m_tiles;
    std::unique_ptr<MapTileSource> m_ownTiles;
    std::shared_ptr<PhotoMapPanelImages> m_images;
    QStackedLayout *m_stack;
    QWidget *m_placeholder;
    QWidget *m_body;
    PhotoMapView *m_view;
    QWidget *m_panelHost;
    QVBoxLayout *m_panelLayout;
    QPointer<QWidget> m_panel;
    bool m_hadPoints = false;
};
