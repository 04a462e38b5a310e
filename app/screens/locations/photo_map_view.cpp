/*
 * Draws a slippy map of square tiles with photo markers on top, and turns mouse, wheel, key and
 * gesture input into camera moves or marker signals. Markers are held as pixel positions in the
 * world at zoom 0; they are scaled by 2^zoom, grouped into clusters and rotated about the widget's
 * middle when painted or hit-tested. The drawing and the hit test read the same cluster cache and
 * ring positions, so what is seen is what can be tapped. Camera changes funnel through moveCamera,
 * which brings the values into range, closes a spread cluster on a zoom change and ends a pending
 * marker fit. Call setMarkers and setCamera before fitMarkers, since the fit reads the markers and
 * a camera move cancels it.
 */
#include "screens/locations/photo_map_view.h"

#include "locations/photo_map_geometry.h"
#include "screens/common/page_style.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Ground colour behind the tiles; kBlankTileLine outlines each square for which neither the tile
// nor a coarser one is at hand.
const QColor kBlankTile(0xDD, 0xD9, 0xCF);
const QColor kBlankTileLine(0xCF, 0xCA, 0xBE);
const QColor kMarkerFill(0x10, 0x28, 0x3B);
const QColor kGoldColour = QColor::fromRgba(quenmoor::kGold);
const QColor kClusterFill(0x1F, 0x5E, 0x8C);

// The compass of "Reset north": a needle that points to the map's north.
class CompassButton final : public QToolButton {
public:
    explicit CompassButton(QWidget *parent) : QToolButton(parent) {}
    // Repaints only on a real change, because moveCamera calls this on every pan step too, where
    // the rotation stays the same.
    void setRotation(double degrees)
    {
        if (m_rotation != degrees) {
            m_rotation = degrees;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(kGoldColour, 1.2));
        painter.setBrush(underMouse() ? QColor(0x15, 0x34, 0x4B) : kMarkerFill);
        painter.drawEllipse(box);
        painter.translate(box.center());
        painter.rotate(m_rotation);
        const double length = box.height() * 0.34;
        QPainterPath north;
        north.moveTo(0, -length);
        north.lineTo(5.5, 0);
        north.lineTo(-5.5, 0);
        north.closeSubpath();
        QPainterPath south;
        south.moveTo(0, length);
        south.lineTo(5.5, 0);
        south.lineTo(-5.5, 0);
        south.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE0, 0x5A, 0x4E));
        painter.drawPath(north);
        painter.setBrush(QColor::fromRgba(quenmoor::kIvory));
        painter.drawPath(south);
    }

private:
    double m_rotation = 0;
};

// Brings an angle into the range from 0 up to 360. std::fmod keeps the sign of its input, hence
// the extra step: 725 gives 5, while -90 stays -90 and becomes 270.
double normalisedDegrees(double degrees)
{
    double value = std::fmod(degrees, 360.0);
    if (value < 0)
        value += 360;
    return value;
}

} // namespace

PhotoMapView::PhotoMapView(MapTileSource &tiles, PhotoMapCamera &camera, QWidget *parent)
    : QWidget(parent), m_tiles(tiles), m_camera(camera), m_drag(QApplication::startDragDistance())
{
    setObjectName(QStringLiteral("photoMapView"));
    // Without tracking, move events arrive only while a button is held, and the hover cursor in
    // mouseMoveEvent would not change.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background before a paint, so every paintEvent must cover the
    // whole widget; the fillRect at the start of paintTiles does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
    m_compass = new CompassButton(this);
    m_compass->setObjectName(QStringLiteral("photoMapResetNorth"));
    m_compass->setFixedSize(44, 44);
    m_compass->setToolTip(QStringLiteral("Reset north"));
    m_compass->setCursor(Qt::PointingHandCursor);
    connect(m_compass, &QToolButton::clicked, this, &PhotoMapView::resetNorth);
    m_countChip = page_style::label(QString(), 13, QFont::DemiBold, QColor::fromRgba(quenmoor::kIvory), false, this);
    m_countChip->setObjectName(QStringLiteral("photoMapCount"));
    m_countChip->setStyleSheet(QStringLiteral("QLabel { background: rgba(6, 20, 33, 0.86); border: 1px solid "
                                              "rgba(201, 166, 90, 0.55); border-radius: 14px; padding: 5px 12px; }"));
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { tapAt(m_pendingTap); });
    // Closes the loading loop: a paint asks for missing tiles, an arriving one triggers a repaint,
    // and that repaint draws it and hands over a new list of what is still missing.
    connect(&m_tiles, &MapTileSource::tileReady, this, qOverload<>(&QWidget::update));
}

// Replaces all markers and projects each once at zoom 0, so that a zoom change only needs a
// multiplication. m_markerWorld0 runs parallel to m_markers, and cluster members are indexes into
// both, so the two must change together.
void PhotoMapView::setMarkers(const QList<Marker> &markers)
{
    m_markers = markers;
    m_markerWorld0.clear();
    m_markerWorld0.reserve(markers.size());
    for (const Marker &marker : markers)
        m_markerWorld0.append(map_geometry::project(marker.latitude, marker.longitude, 0));
    // moveCamera keeps the zoom at 2 or more, so -1 matches no camera and forces a new clustering.
    // The spread members are indexes into the old list and have to go as well.
    m_clusterZoom = -1;
    m_spreadMembers.clear();
    update();
}

// The chip's height is part of the room that applyMarkerFit leaves free at the top, so set the
// text before asking for a fit.
void PhotoMapView::setCountText(const QString &text)
{
    m_countChip->setText(text);
    m_countChip->adjustSize();
}

void PhotoMapView::setCamera(const PhotoMapCamera &camera)
{
    moveCamera(camera);
}

// Takes the current zoom as the closest one allowed and zooms out from there; the centre is not
// moved. With no markers or no size yet the request stays pending, and resizeEvent applies it
// later.
void PhotoMapView::fitMarkers()
{
    m_fitZoom = m_camera.zoom;
    applyMarkerFit();
}

void PhotoMapView::applyMarkerFit()
{
    if (!m_fitZoom || m_markers.isEmpty() || width() <= 0 || height() <= 0)
        return;
    // Clear of the edges by half a marker, and at the top of the count chip and the compass.
    const double half = kMarkerSize / 2.0;
    const QRectF room = QRectF(rect()).adjusted(half, kOverlayInset + m_countChip->height() + half, -half, -half);
    const auto allInside = [&] {
        for (const Marker &marker : m_markers) {
            if (!room.contains(toScreen(marker.latitude, marker.longitude)))
                return false;
        }
        return true;
    };
    // moveCamera resets m_fitZoom, so the starting zoom is copied first and put back at the end.
    // The fit thus survives its own moves and starts again from the same zoom at the next resize.
    const std::optional<double> start = m_fitZoom;
    PhotoMapCamera camera = m_camera;
    camera.zoom = *start;
    moveCamera(camera);
    // Zooms out a level at a time until all markers are inside or the minimum is reached: from 4
    // it tries 3 and then 2. Each try has to go through moveCamera because toScreen reads
    // m_camera, so cameraChanged is emitted for each.
    while (m_camera.zoom > photo_map::kMinZoom && !allInside()) {
        camera.zoom = std::max(photo_map::kMinZoom, m_camera.zoom - 1);
        moveCamera(camera);
    }
    m_fitZoom = start; // moving the camera here is not the user's
}

// The common path for camera changes. Callers may pass values out of range, such as a zoom of 19,
// a longitude of 190 or a rotation of -10; they are stored as 18, -170 and 350.
void PhotoMapView::moveCamera(const PhotoMapCamera &next)
{
    // Any move ends the automatic fit, so a later resize does not undo where the user has gone;
    // applyMarkerFit restores it after its own moves.
    m_fitZoom.reset();
    PhotoMapCamera camera = next;
    camera.zoom = std::clamp(camera.zoom, photo_map::kMinZoom, photo_map::kMaxZoom);
    camera.latitude = std::clamp(camera.latitude, -map_geometry::kMaxLatitude, map_geometry::kMaxLatitude);
    camera.longitude = std::remainder(camera.longitude, 360.0);
    camera.rotation = normalisedDegrees(camera.rotation);
    // Clusters depend on the zoom, so a spread one may no longer exist at the new zoom. Panning
    // and rotating leave it open.
    if (camera.zoom != m_camera.zoom)
        m_spreadMembers.clear();
    m_camera = camera;
    static_cast<CompassButton *>(m_compass)->setRotation(-camera.rotation);
    update();
    emit cameraChanged();
}

// Keeps centre and zoom, so a spread cluster stays open while the map turns back.
void PhotoMapView::resetNorth()
{
    PhotoMapCamera camera = m_camera;
    camera.rotation = 0;
    moveCamera(camera);
}

void PhotoMapView::zoomAround(double zoom, const QPointF &screenPosition)
{
    // The world position under the pointer stays where it is.
    const double target = std::clamp(zoom, photo_map::kMinZoom, photo_map::kMaxZoom);
    const QPointF under = screenToWorld(screenPosition);
    // The pointer's distance from the centre must be the same before and after. With the pointer
    // at world x 300, the centre at 200 and one level of zoom in, the point moves to 600 and the
    // centre to 600 - 100 = 500, still 100 apart.
    const QPointF centre = under * std::exp2(target - m_camera.zoom) - (under - centerWorld());
    const QPointF lonLat = map_geometry::unproject(centre, target);
    PhotoMapCamera camera = m_camera;
    camera.zoom = target;
    camera.latitude = lonLat.y();
    camera.longitude = lonLat.x();
    moveCamera(camera);
}

// In pixels of the world at the camera's current zoom, the unit that worldToScreen and
// screenToWorld work in; a position from another zoom must be scaled first.
QPointF PhotoMapView::centerWorld() const
{
    return map_geometry::project(m_camera.latitude, m_camera.longitude, m_camera.zoom);
}

// Rotates the offset from the camera's centre clockwise on screen by the camera's rotation, then
// places it relative to the widget's middle. paintTiles builds the same mapping with painter
// transforms, so a change here has to be made there too, or markers drift off the tiles.
QPointF PhotoMapView::worldToScreen(const QPointF &world) const
{
    const QPointF delta = world - centerWorld();
    const double radians = m_camera.rotation * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    return QPointF(width() / 2.0 + delta.x() * c - delta.y() * s, height() / 2.0 + delta.x() * s + delta.y() * c);
}

// The inverse of worldToScreen: the same rotation with the opposite sign, then the centre added
// back.
QPointF PhotoMapView::screenToWorld(const QPointF &screen) const
{
    const QPointF delta = screen - QPointF(width() / 2.0, height() / 2.0);
    const double radians = -m_camera.rotation * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    return centerWorld() + QPointF(delta.x() * c - delta.y() * s, delta.x() * s + delta.y() * c);
}

QPointF PhotoMapView::toScreen(double latitude, double longitude) const
{
    // In the copy of the world nearest the camera, as the markers are drawn.
    QPointF world = map_geometry::project(latitude, longitude, m_camera.zoom);
    const double size = map_geometry::kTileSize * std::exp2(m_camera.zoom);
    world.rx() += std::round((centerWorld().x() - world.x()) / size) * size;
    return worldToScreen(world);
}

// The result is in zoom 0 pixels, so callers multiply it by 2^zoom before worldToScreen. With the
// centre at x 0.7 and a marker at 255.3, the quotient is about -0.99, the copy is -1 and the
// marker stands at -0.7, just left of the centre.
QPointF PhotoMapView::markerWorld(int index) const
{
    // The world repeats every 256 pixels at zoom 0 (tiles wrap across the antimeridian): a
    // marker stands in the copy of the world nearest the camera's centre.
    const QPointF world = m_markerWorld0[index];
    const double centre = centerWorld().x() / std::exp2(m_camera.zoom);
    const double copy = std::round((centre - world.x()) / map_geometry::kTileSize);
    return QPointF(world.x() + copy * map_geometry::kTileSize, world.y());
}

// Returns the clusters as lists of marker indexes, worked out again only when the zoom or some
// marker's world copy has changed. Panning within the same copies and rotating change no distances
// between markers, so the cached result holds. The reference points at the cache, so do not keep
// it across a camera or marker change.
const QList<QList<int>> &PhotoMapView::clusters()
{
    QList<QPointF> world;
    world.reserve(m_markerWorld0.size());
    QList<double> copies;
    copies.reserve(m_markerWorld0.size());
    for (int i = 0; i < m_markerWorld0.size(); ++i) {
        world.append(markerWorld(i));
        copies.append(world.last().x() - m_markerWorld0[i].x());
    }
    if (m_clusterZoom != m_camera.zoom || copies != m_clusterCopies) {
        if (m_clusterZoom == m_camera.zoom)
            m_spreadMembers.clear(); // the camera crossed into another copy of the world
        const double scale = std::exp2(m_camera.zoom);
        for (QPointF &position : world)
            position *= scale;
        m_clusters = map_geometry::cluster(world);
        m_clusterZoom = m_camera.zoom;
        m_clusterCopies = std::move(copies);
    }
    return m_clusters;
}

// The mean of the members' positions, averaged at zoom 0 and then scaled: members at x 10 and 12
// at zoom 3 give 11 * 8 = 88. The list must not be empty, as its size is the divisor.
QPointF PhotoMapView::clusterPosition(const QList<int> &members) const
{
    QPointF sum;
    for (int member : members)
        sum += markerWorld(member);
    return worldToScreen(sum / double(members.size()) * std::exp2(m_camera.zoom));
}

QList<QPointF> PhotoMapView::spreadPositions() const
{
    QList<QPointF> positions;
    const QPointF centre = worldToScreen(m_spreadCentre * std::exp2(m_camera.zoom));
    const int count = int(m_spreadMembers.size());
    // The ring's circumference is 1.1 marker widths per member, so neighbours do not crowd each
    // other; small groups get at least 48 pixels of radius.
    const double radius = std::max(48.0, count * kMarkerSize / (2 * std::numbers::pi) * 1.1);
    for (int i = 0; i < count; ++i) {
        // Starts at the top and goes clockwise, as y grows downwards: four members stand at the
        // top, right, bottom and left. The ring is laid out on screen and does not turn with the
        // map.
        const double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / count;
        positions.append(centre + QPointF(std::cos(angle), std::sin(angle)) * radius);
    }
    return positions;
}

// Finds what lies under a widget position by testing in the reverse of the order paintMarkers
// draws: first the spread ring, then the clusters from last to first. Hits carry marker keys
// rather than indexes, in member order; a default Hit means bare map.
PhotoMapView::Hit PhotoMapView::hitAt(const QPointF &position)
{
    const auto within = [&](const QPointF &centre, double radius) {
        const QPointF delta = centre - position;
        return delta.x() * delta.x() + delta.y() * delta.y() <= radius * radius;
    };
    if (!m_spreadMembers.isEmpty()) {
        const QList<QPointF> positions = spreadPositions();
        for (qsizetype i = positions.size() - 1; i >= 0; --i) {
            if (within(positions[i], kMarkerSize / 2.0))
                return Hit{Hit::Marker, {m_markers[m_spreadMembers[i]].key}};
        }
    }
    // The last drawn lies on top.
    const QList<QList<int>> &groups = clusters();
    for (qsizetype i = groups.size() - 1; i >= 0; --i) {
        const QList<int> &members = groups[i];
        // The spread cluster is drawn as its ring instead of its circle, so its usual place must
        // not react. With nothing spread the list is empty and equals no cluster that has members.
        if (members == m_spreadMembers)
            continue;
        if (members.size() == 1) {
            if (within(worldToScreen(markerWorld(members.first()) * std::exp2(m_camera.zoom)), kMarkerSize / 2.0))
                return Hit{Hit::Marker, {m_markers[members.first()].key}};
        } else if (within(clusterPosition(members), kClusterSize / 2.0)) {
            Hit hit{Hit::Cluster, {}};
            for (int member : members)
                hit.markerKeys.append(m_markers[member].key);
            return hit;
        }
    }
    return {};
}

void PhotoMapView::tapAt(const QPointF &position)
{
    const Hit hit = hitAt(position);
    if (hit.kind == Hit::Marker) {
        emit markerTapped(hit.markerKeys.first());
        return;
    }
    if (hit.kind == Hit::Cluster) {
        for (const QList<int> &members : clusters()) {
            // The hit's keys are in member order, so comparing the first key with each cluster's
            // first marker finds the index list that tapCluster needs.
            if (!members.isEmpty() && m_markers[members.first()].key == hit.markerKeys.first()) {
                emit clusterTapped(hit.markerKeys);
                tapCluster(members);
                return;
            }
        }
    }
    // Reached when the tap met nothing. A tap on a marker of the ring returns earlier and leaves
    // the ring open.
    if (!m_spreadMembers.isEmpty()) {
        m_spreadMembers.clear();
        update();
    }
}

void PhotoMapView::doubleTapAt(const QPointF &position)
{
    const Hit hit = hitAt(position);
    if (hit.kind == Hit::Marker)
        emit markerDoubleTapped(hit.markerKeys.first());
    else if (hit.kind == Hit::Cluster)
        emit clusterDoubleTapped(hit.markerKeys);
    else
        zoomAround(std::round(m_camera.zoom) + 1, position);
}

// Zooms in so that the members fill the view, or fans them out in a ring when zooming would not
// help: they share one position, or the fitting zoom is no closer than the current one.
void PhotoMapView::tapCluster(const QList<int> &members)
{
    // Positions of the copies drawn, so a cluster across the antimeridian fits as one.
    QList<QPointF> lonLat;
    bool onePosition = true;
    for (int member : members) {
        lonLat.append(map_geometry::unproject(markerWorld(member), 0));
        // Takes the marker's own latitude instead of the one that has been through the projection
        // and back. The longitude stays that of the drawn copy and may lie beyond 180.
        lonLat.last().setY(m_markers[member].latitude);
        onePosition = onePosition && lonLat.last() == lonLat.first();
    }
    // The fit is measured in the unrotated plane, which holds for any rotation within the
    // margin only roughly; the map keeps its rotation.
    const double zoom = map_geometry::fitZoom(lonLat, QSizeF(size()), kFitMargin, photo_map::kClusterFitMaxZoom);
    // The small margin keeps a fit that differs from the current zoom only by rounding from
    // causing a move that changes nothing visible.
    if (onePosition || zoom <= m_camera.zoom + 1e-6) {
        spreadCluster(members);
        return;
    }
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (int member : members) {
        const QPointF world = markerWorld(member);
        left = std::min(left, world.x());
        right = std::max(right, world.x());
        top = std::min(top, world.y());
        bottom = std::max(bottom, world.y());
    }
    // The middle of the bounding box is taken in the projected plane, because halving latitudes
    // would put it off centre on screen. A longitude beyond 180 is wrapped by moveCamera.
    const QPointF centre = map_geometry::unproject(QPointF((left + right) / 2, (top + bottom) / 2), 0);
    PhotoMapCamera camera = m_camera;
    camera.zoom = zoom;
    camera.latitude = centre.y();
    camera.longitude = centre.x();
    moveCamera(camera);
}

void PhotoMapView::spreadCluster(const QList<int> &members)
{
    m_spreadMembers = members;
    QPointF sum;
    for (int member : members)
        sum += markerWorld(member);
    // Kept in zoom 0 pixels rather than screen pixels, so the ring follows the map while it is
    // panned or rotated.
    m_spreadCentre = sum / double(members.size());
    update();
}

// Draws the face for a photo count once and keeps it: a pin for a single photo, a numbered disc
// for more.
const QPixmap &PhotoMapView::markerFace(int count)
{
    auto it = m_markerFaces.find(count);
    if (it != m_markerFaces.end())
        return *it;
    const qreal ratio = devicePixelRatioF();
    // The pixmap has device pixels, twice as many per side at a ratio of 2, while the drawing
    // below keeps to logical units because of setDevicePixelRatio.
    QPixmap face(QSize(kMarkerSize, kMarkerSize) * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    if (count == 1) {
        // A place pin whose point is the marker's position at the face's centre.
        QPainterPath pin;
        const QPointF tip(kMarkerSize / 2.0, kMarkerSize / 2.0 + 2);
        const QPointF head(kMarkerSize / 2.0, 15);
        const double r = 11;
        // The outline runs from the tip up the left side, over the head in a half circle and down
        // the right side back to the tip; the negative sweep makes the arc pass over the top.
        pin.moveTo(tip);
        pin.cubicTo(tip + QPointF(-4, -8), head + QPointF(-r, 8), head + QPointF(-r, 0));
        pin.arcTo(QRectF(head.x() - r, head.y() - r, 2 * r, 2 * r), 180, -180);
        pin.cubicTo(head + QPointF(r, 8), tip + QPointF(4, -8), tip);
        painter.setPen(QPen(QColor(0, 0, 0, 90), 3));
        painter.drawPath(pin.translated(0, 1));
        painter.setPen(QPen(kMarkerFill, 1.6));
        painter.setBrush(kGoldColour);
        painter.drawPath(pin);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kMarkerFill);
        painter.drawEllipse(head, 4.2, 4.2);
    } else {
        const QRectF circle(7, 7, kMarkerSize - 14, kMarkerSize - 14);
        painter.setPen(QPen(QColor(0, 0, 0, 70), 4));
        painter.drawEllipse(circle.translated(0, 1));
        painter.setPen(QPen(kGoldColour, 2.2));
        painter.setBrush(kMarkerFill);
        painter.drawEllipse(circle);
        QFont font = this->font();
        font.setPixelSize(count >= 1000 ? 12 : 15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(quenmoor::kIvory));
        painter.drawText(circle, Qt::AlignCenter, QString::number(count));
    }
    // Ends the painting before the face is copied into the cache, so that the copy is not taken
    // from a pixmap still being drawn on.
    painter.end();
    return *m_markerFaces.insert(count, face);
}

// The number is that of the markers in the cluster, not of their photos: three markers with five
// photos each show 3.
const QPixmap &PhotoMapView::clusterFace(int count)
{
    auto it = m_clusterFaces.find(count);
    if (it != m_clusterFaces.end())
        return *it;
    const qreal ratio = devicePixelRatioF();
    QPixmap face(QSize(kClusterSize, kClusterSize) * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1.5, 1.5, kClusterSize - 3, kClusterSize - 3);
    painter.setPen(QPen(QColor::fromRgba(quenmoor::kIvory), 2.2));
    painter.setBrush(kClusterFill);
    painter.drawEllipse(circle);
    QFont font = this->font();
    font.setPixelSize(count >= 100 ? 13 : 15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, QString::number(count));
    painter.end();
    return *m_clusterFaces.insert(count, face);
}

void PhotoMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTiles(painter);
    paintMarkers(painter);
    paintAttribution(painter);
}

void PhotoMapView::paintTiles(QPainter &painter)
{
    painter.fillRect(rect(), kBlankTile);
    // Tiles exist for whole levels only, so the nearest one is used and stretched. Zoom 4.3 takes
    // level 4 at a scale of 2^0.3, about 1.23, which draws 256-pixel tiles about 315 wide. Above
    // kMaxNativeZoom the level stays put and the scale keeps growing.
    const int tileZoom = std::clamp(int(std::lround(m_camera.zoom)), 0, MapTileSource::kMaxNativeZoom);
    const double scale = std::exp2(m_camera.zoom - tileZoom);
    const double tileSize = map_geometry::kTileSize * scale;
    const int count = 1 << tileZoom;
    const QPointF centre = centerWorld();
    // Every tile within the circle around the view covers it at any rotation.
    const double reach = std::hypot(width(), height()) / 2 + 1;
    // Columns are not limited, since the world repeats sideways; rows are cut to the level's range
    // because nothing lies beyond its top and bottom.
    const int firstColumn = int(std::floor((centre.x() - reach) / tileSize));
    const int lastColumn = int(std::floor((centre.x() + reach) / tileSize));
    const int firstRow = std::max(0, int(std::floor((centre.y() - reach) / tileSize)));
    const int lastRow = std::min(count - 1, int(std::floor((centre.y() + reach) / tileSize)));

    painter.save();
    // From here until restore the painter works in world pixels at the camera's zoom, so tiles can
    // be placed by column and row. The markers painted afterwards need plain widget coordinates
    // again.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_camera.rotation);
    painter.translate(-centre);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1.0 || m_camera.rotation != 0);
    struct Wanted {
        MapTileSource::Key key;
        double distance;
    };
    QList<Wanted> wanted;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QRectF target(column * tileSize, row * tileSize, tileSize, tileSize);
            // The remainder of a negative column is negative in C++, so count is added before the
            // second one: with 16 columns, -1 becomes 15. The target keeps the unwrapped column
            // and so stays in its own copy of the world.
            const MapTileSource::Key key{tileZoom, ((column % count) + count) % count, row};
            const QImage image = m_tiles.tile(key);
            if (!image.isNull()) {
                painter.drawImage(target, image);
                continue;
            }
            wanted.append({key, std::hypot(target.center().x() - centre.x(), target.center().y() - centre.y())});
            // A coarser tile already at hand stands in, scaled up.
            bool covered = false;
            for (int up = 1; up <= 4 && tileZoom - up >= 0 && !covered; ++up) {
                const MapTileSource::Key parent{tileZoom - up, key.x >> up, key.y >> up};
                const QImage coarse = m_tiles.tile(parent);
                if (coarse.isNull())
                    continue;
                const int part = 1 << up;
                const double side = coarse.width() / double(part);
                // Cuts out the part of the coarser tile that covers this one. For x 13 two levels
                // up, the parent is 3, a side has 4 parts and 13 % 4 = 1; in a 256-pixel image
                // that part starts at 64 and is 64 wide.
                const QRectF source((key.x % part) * side, (key.y % part) * side, side, side);
                painter.drawImage(target, coarse, source);
                covered = true;
            }
            if (!covered) {
                painter.setPen(QPen(kBlankTileLine, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(target);
            }
        }
    }
    painter.restore();
    // Nearest to the centre first, so the tiles the user is most likely looking at head the list.
    std::sort(wanted.begin(), wanted.end(), [](const Wanted &a, const Wanted &b) { return a.distance < b.distance; });
    QList<MapTileSource::Key> keys;
    keys.reserve(wanted.size());
    for (const Wanted &each : wanted)
        keys.append(each.key);
    m_tiles.want(keys);
}

// Draws the clusters and single markers, then the spread ring above them. hitAt repeats these
// positions, sizes and this order in reverse, so change both together.
void PhotoMapView::paintMarkers(QPainter &painter)
{
    // Widened by a marker's size, so that a face whose centre is just outside the edge is still
    // drawn where it reaches in.
    const QRectF visible = QRectF(rect()).adjusted(-kMarkerSize, -kMarkerSize, kMarkerSize, kMarkerSize);
    const double scale = std::exp2(m_camera.zoom);
    for (const QList<int> &members : clusters()) {
        if (members == m_spreadMembers)
            continue;
        if (members.size() == 1) {
            const QPointF at = worldToScreen(markerWorld(members.first()) * scale);
            if (!visible.contains(at))
                continue;
            painter.drawPixmap(at - QPointF(kMarkerSize / 2.0, kMarkerSize / 2.0),
                               markerFace(m_markers[members.first()].count));
        } else {
            const QPointF at = clusterPosition(members);
            if (!visible.contains(at))
                continue;
            painter.drawPixmap(at - QPointF(kClusterSize / 2.0, kClusterSize / 2.0), clusterFace(int(members.size())));
        }
    }
    if (!m_spreadMembers.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = worldToScreen(m_spreadCentre * scale);
        const QList<QPointF> positions = spreadPositions();
        painter.setPen(QPen(QColor(0x10, 0x28, 0x3B, 200), 1.5));
        // The legs go first, so that the marker faces cover their outer ends.
        for (const QPointF &at : positions)
            painter.drawLine(centre, at);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kMarkerFill);
        painter.drawEllipse(centre, 4, 4);
        for (qsizetype i = 0; i < positions.size(); ++i)
            painter.drawPixmap(positions[i] - QPointF(kMarkerSize / 2.0, kMarkerSize / 2.0),
                               markerFace(m_markers[m_spreadMembers[i]].count));
    }
}

// Painted last, so that no marker can cover the credit that OpenStreetMap asks for wherever its
// map data is shown.
void PhotoMapView::paintAttribution(QPainter &painter)
{
    const QString text = QStringLiteral("© OpenStreetMap contributors");
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QSize textSize(metrics.horizontalAdvance(text), metrics.height());
    const QRect box(width() - textSize.width() - 14, height() - textSize.height() - 6, textSize.width() + 14,
                    textSize.height() + 6);
    painter.fillRect(box, QColor(255, 255, 255, 200));
    painter.setPen(QColor(0x22, 0x33, 0x44));
    painter.drawText(box, Qt::AlignCenter, text);
}

// The compass hangs on the right edge and must move with each change of width; the chip stays at
// the top left.
void PhotoMapView::placeOverlays()
{
    m_compass->move(width() - kOverlayInset - m_compass->width(), kOverlayInset);
    m_countChip->adjustSize();
    m_countChip->move(kOverlayInset, kOverlayInset);
}

void PhotoMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Comes before the fit, which reads the chip's height.
    placeOverlays();
    applyMarkerFit();
}

// The kind of drag is settled at the press and holds until the release: the right button, or any
// button with Control, rotates; otherwise the map pans.
void PhotoMapView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_rotating = event->button() == Qt::RightButton || (event->modifiers() & Qt::ControlModifier);
    m_drag.press(event->position());
}

void PhotoMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.pressed()) {
        const Hit hit = hitAt(event->position());
        setCursor(hit.kind == Hit::None ? Qt::OpenHandCursor : Qt::PointingHandCursor);
        return;
    }
    const std::optional<CanvasDrag::Move> moved = m_drag.move(event->position());
    if (!moved)
        return;
    PhotoMapCamera camera = m_camera;
    if (m_rotating) {
        const QPointF middle(width() / 2.0, height() / 2.0);
        const double before = std::atan2(moved->from.y() - middle.y(), moved->from.x() - middle.x());
        const double after = std::atan2(moved->to.y() - middle.y(), moved->to.x() - middle.x());
        // The change of the pointer's angle around the middle turns the map. Where the drag
        // crosses the left of the middle the angle jumps by a full turn, for example from 179 to
        // -179; the resulting -358 equals the true 2 once moveCamera has normalised it.
        camera.rotation += (after - before) * 180 / std::numbers::pi;
    } else {
        setCursor(Qt::ClosedHandCursor);
        // Shifts the centre by the drag's distance in world pixels, with the rotation taken into
        // account, so the grabbed point stays under the pointer.
        const QPointF centre = centerWorld() + screenToWorld(moved->from) - screenToWorld(moved->to);
        const QPointF lonLat = map_geometry::unproject(centre, m_camera.zoom);
        camera.latitude = lonLat.y();
        camera.longitude = lonLat.x();
    }
    moveCamera(camera);
}

void PhotoMapView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasTap = m_drag.releaseIsClick() && event->button() == Qt::LeftButton && !m_rotating;
    m_rotating = false;
    setCursor(Qt::OpenHandCursor);
    if (!wasTap)
        return;
    // A second click may follow: the tap waits for the double-click time, except on the
    // bare map, where it only closes a spread cluster.
    m_pendingTap = event->position();
    m_tapTimer.start(QApplication::doubleClickInterval());
}

void PhotoMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Drops the tap left waiting by the first click, so that it is not reported in addition to the
    // double tap.
    m_tapTimer.stop();
    doubleTapAt(event->position());
}

void PhotoMapView::wheelEvent(QWheelEvent *event)
{
    // A standard wheel notch is 120 units, which makes half a zoom level; finer devices send
    // smaller parts of it. A purely sideways scroll leaves the zoom alone but is accepted as well.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAround(m_camera.zoom + steps * 0.5, event->position());
    event->accept();
}

void PhotoMapView::keyPressEvent(QKeyEvent *event)
{
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the key works without Shift too.
    case Qt::Key_Equal:
        zoomAround(m_camera.zoom + 1, middle);
        return;
    case Qt::Key_Minus:
        zoomAround(m_camera.zoom - 1, middle);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool PhotoMapView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Only single markers have a tooltip; over a cluster or the bare map a tooltip still
        // showing is hidden.
        const Hit hit = hitAt(help->pos());
        if (hit.kind == Hit::Marker) {
            for (const Marker &marker : std::as_const(m_markers)) {
                if (marker.key == hit.markerKeys.first()) {
                    QToolTip::showText(help->globalPos(), page_style::plainToolTip(marker.toolTip), this);
                    return true;
                }
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        PhotoMapCamera camera = m_camera;
        switch (gesture->gestureType()) {
        case Qt::ZoomNativeGesture:
            // The gesture reports a relative change of scale, and the logarithm turns it into
            // levels: a value of 1 doubles the scale and adds one level, 0.1 adds about 0.14.
            zoomAround(m_camera.zoom + std::log2(1 + gesture->value()), gesture->position());
            return true;
        case Qt::RotateNativeGesture:
            camera.rotation += gesture->value();
            moveCamera(camera);
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}
