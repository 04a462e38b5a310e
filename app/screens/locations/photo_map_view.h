#pragma once

#include "locations/photo_map_tiles.h"
#include "screens/common/canvas_drag.h"
#include "screens/locations/photo_map.h"

#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

// The tiled map of the photo map workspace: Web Mercator tiles painted with QPainter, the
// group markers clustered in screen space (closer than 32 pixels; each marker drawn, hit
// and clustered in the copy of the world nearest the camera, as the tiles repeat), the compass button
// "Reset north", the count chip and the attribution. The camera is the screen's own
// (PhotoMapCamera); the view moves it by drag, wheel, double click, Ctrl or right-button
// drag (rotation) and touchpad gestures, within zoom 2 to 18.
//
// A tap on a cluster reports the cluster first, then zooms to its markers' bounds with a
// 24-pixel margin, at most to zoom 13; when the markers share one position or the zoom
// cannot go further in, it spreads them around the cluster instead.
class PhotoMapView : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        QString key;
        double latitude = 0;
        double longitude = 0;
        int count = 1;
        QString toolTip;
    };
    // What lies under a screen position.
    struct Hit {
        enum Kind { None, Marker, Cluster } kind = None;
        QStringList markerKeys; // one key for a marker; a cluster's keys in marker order
    };

    static constexpr int kMarkerSize = 58;
    static constexpr int kClusterSize = 46;
    static constexpr double kFitMargin = 24;
    static constexpr int kOverlayInset = 16;

    PhotoMapView(MapTileSource &tiles, PhotoMapCamera &camera, QWidget *parent = nullptr);

    void setMarkers(const QList<Marker> &markers);
    void setCountText(const QString &text);

    // The camera, clamped to the zoom range and the projection.
    void setCamera(const PhotoMapCamera &camera);
    const PhotoMapCamera &camera() const { return m_camera; }
    void resetNorth();
    // From the camera's zoom, zooms out a whole step at a time, down to the least zoom, until
    // every marker stands inside the view clear of its edges and of the overlays at the top.
    // Done again as the view changes size, until the camera moves by other means.
    void fitMarkers();
    void zoomAround(double zoom, const QPointF &screenPosition);

    // Screen geometry (widget pixels).
    QPointF toScreen(double latitude, double longitude) const;
    // The clusters of the current zoom, as marker indexes.
    const QList<QList<int>> &clusters();
    QPointF clusterPosition(const QList<int> &members) const;
    Hit hitAt(const QPointF &position);
    // A tap or double tap at a screen position, as the mouse delivers it once the
    // double-click time has passed (tests call it directly).
    void tapAt(const QPointF &position);
    void doubleTapAt(const QPointF &position);
    // True while the markers of a cluster are spread around it.
    bool spread() const { return !m_spreadMembers.isEmpty(); }

signals:
    void markerTapped(const QString &key);
    void markerDoubleTapped(const QString &key);
    void clusterTapped(const QStringList &keys);
    void clusterDoubleTapped(const QStringList &keys);
    void cameraChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointF centerWorld() const;
    // A marker's world pixel at zoom 0, in the copy of the world nearest the camera.
    QPointF markerWorld(int index) const;
    QPointF worldToScreen(const QPointF &world) const;
    QPointF screenToWorld(const QPointF &screen) const;
    void moveCamera(const PhotoMapCamera &camera);
    void applyMarkerFit();
    void paintTiles(QPainter &painter);
    void paintMarkers(QPainter &painter);
    void paintAttribution(QPainter &painter);
    void tapCluster(const QList<int> &members);
    void spreadCluster(const QList<int> &members);
    QList<QPointF> spreadPositions() const;
    const QPixmap &markerFace(int count);
    const QPixmap &clusterFace(int count);
    void placeOverlays();

    MapTileSource &m_tiles;
    PhotoMapCamera &m_camera;
    QList<Marker> m_markers;
    QList<QPointF> m_markerWorld0; // world pixels at zoom 0
    QList<QList<int>> m_clusters;
    double m_clusterZoom = -1;
    QList<double> m_clusterCopies; // the world copy each marker was clustered in
    QList<int> m_spreadMembers;
    QPointF m_spreadCentre; // world pixels at zoom 0
    QHash<int, QPixmap> m_markerFaces;
    QHash<int, QPixmap> m_clusterFaces;
    QToolButton *m_compass;
    QLabel *m_countChip;
    // Mouse gestures.
    CanvasDrag m_drag;
    bool m_rotating = false;
    QTimer m_tapTimer;
    QPointF m_pendingTap;
    std::optional<double> m_fitZoom; // the zoom fitMarkers() started from, while it holds
};
