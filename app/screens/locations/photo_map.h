#pragma once

#include "models/cofra_photo.h"
#include "photo_library/photo_library_types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class PhotoGallery;
class PhotosScreenState;

// One photo on the map: at its assigned placement, else at the GPS position of its catalog
// location text.
struct PhotoMapPoint {
    bool assigned = false;
    QString label; // the placement's label; for a GPS point the friendly label, maybe ""
    CofraPhoto photo;
    double latitude = 0;
    double longitude = 0;
};

// The points of one group marker, as indexes into the point list, in point order.
struct PhotoMapGroup {
    QString key; // "assigned:<lat>:<lon>" (6 decimals) or "<column>:<row>"
    QList<int> points;
};

struct PhotoMapGrouping {
    int divisions = 20;
    QList<PhotoMapGroup> groups; // in order of first use
};

// A group as the map view draws it.
struct PhotoMapMarker {
    QString key; // "map-group:" + the group key
    double latitude = 0;
    double longitude = 0; // the group's first point
    QList<int> points;    // the group's points, in point order
    QString toolTip;
};

// Where the map looks; kept by the screen's map for as long as the page lives.
struct PhotoMapCamera {
    double latitude = 0;
    double longitude = 0;
    double zoom = 4;
    double rotation = 0; // degrees, clockwise
};

namespace photo_map {

constexpr int kStartDivisions = 20;
constexpr int kMaxGroups = 450;
constexpr double kMinCellDegrees = 0.000001;
constexpr double kMinZoom = 2;
constexpr double kMaxZoom = 18;
constexpr double kSingleZoom = 11;
constexpr double kManyZoom = 4;
constexpr double kClusterFitMaxZoom = 13;
constexpr double kTightClusterDegrees = 0.0002;

// A placement with finite coordinates in range and a label that is not blank.
bool usablePlacement(const PhotoMapPlacement &placement);
// The grid grouping: 20 divisions per axis, halved while more than 450 groups come out and
// the divisions are 2 or more (20, 10, 5, 2, 1). Assigned points group by their exact
// position only. Empty points give no groups.
PhotoMapGrouping groupPoints(const QList<PhotoMapPoint> &points);
// One marker per group, in the grouping's order; its photos are those of its points.
QList<PhotoMapMarker> markers(const QList<PhotoMapPoint> &points, const PhotoMapGrouping &grouping);
// The count chip: "1 mapped photo", "12 mapped photos".
QString countChipText(qsizetype count);
// The mean position; zoom 11 for exactly one point, else 4; rotation 0.
PhotoMapCamera initialCamera(const QList<PhotoMapPoint> &points);
// True when the positions lie within 0.0002 degrees of each other in both directions.
bool tightSpread(const QList<std::pair<double, double>> &positions);

} // namespace photo_map

// The photo map workspace's logic over the page state: the points and their groups for the
// current redraw, the side-panel selection (redrawn through the panel counter only), the
// panels' texts and paging, the marker and cluster gestures, and the hand-offs to the
// detail screen and the gallery. Headless; the map workspace widget draws it.
class PhotoMap : public QObject {
    Q_OBJECT
public:
    PhotoMap(PhotosScreenState &state, PhotoGallery &gallery, QObject *parent = nullptr);

    // Collects the points afresh, in index order.
    QList<PhotoMapPoint> mapPhotoPoints() const;
    // The points, groups and markers for one redraw of the workspace.
    void rebuild();
    const QList<PhotoMapPoint> &points() const { return m_points; }
    const PhotoMapGrouping &grouping() const { return m_grouping; }
    const QList<PhotoMapMarker> &markers() const { return m_markers; }
    // The photos of a marker of this redraw; empty for an unknown key.
    QList<CofraPhoto> markerPhotos(const QString &markerKey) const;

    PhotoMapCamera &camera() { return m_camera; }

    // Selection of the side panel; each adds 1 to the panel counter and emits panelRefresh.
    void selectMapPhoto(const std::optional<CofraPhoto> &photo);
    void selectMapPhotos(const QList<CofraPhoto> &photos);

    // Gestures of the view.
    void tapMarker(const QString &markerKey);
    void doubleTapMarker(const QString &markerKey);
    // A cluster's markers, in marker order.
    void tapCluster(const QStringList &markerKeys);
    void doubleTapCluster(const QStringList &markerKeys);

    // The group panel: its photos in the gallery's sort (the copy made at selection while
    // the group is the one selected), the current position, and a page turn.
    QList<CofraPhoto> sortedGroup() const;
    int groupIndex(const QList<CofraPhoto> &sorted) const;
    void showIndex(int index);

    // Texts of the panels.
    struct Position {
        bool assigned = false;
        double latitude = 0;
        double longitude = 0;
    };
    std::optional<Position> panelPosition(const CofraPhoto &photo) const;
    // The two small lines under the file name; empty without a position.
    QStringList coordinateLines(const CofraPhoto &photo) const;
    QString photoPanelHeading(const CofraPhoto &photo) const;
    QString groupPanelHeading(const QList<CofraPhoto> &sorted) const;

    // The detail screen over the whole index at the photo's position; nothing when the
    // photo is no longer indexed.
    void openMapPhoto(const CofraPhoto &photo);
    // "Show in Photos": the gallery with the file name in its search box.
    void showInPhotos(const CofraPhoto &photo);
    // "Browse all": the gallery, search unchanged.
    void browseAll();

signals:
    void panelRefresh();

private:
    QString friendlyLabel(const QString &path, double latitude, double longitude) const;
    struct ParsedGps {
        double latitude = 0;
        double longitude = 0;
        QString coordinateKey;
    };
    // The parsed position of a catalog location text, or null: worked out once per text.
    const ParsedGps *parsedGps(const QString &path) const;
    QString friendlyLabel(const QString &path, const ParsedGps &gps) const;
    // The GPS position of the photo's catalog location text, parsed once per text.
    std::optional<std::pair<double, double>> catalogGps(const QString &path) const;
    QList<CofraPhoto> photosOfMarkers(const QStringList &markerKeys) const;
    void bumpPanel();

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    PhotoMapCamera m_camera;
    QList<PhotoMapPoint> m_points;
    PhotoMapGrouping m_grouping;
    QList<PhotoMapMarker> m_markers;
    QHash<QString, int> m_markerByKey;
    mutable QHash<QString, std::optional<ParsedGps>> m_gpsByText;
};
