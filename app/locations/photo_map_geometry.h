#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

// The Web Mercator plane of the map's tiles and the screen-space clustering of its markers.
namespace map_geometry {

constexpr double kTileSize = 256;
constexpr double kMaxLatitude = 85.05112878;
constexpr double kClusterRadius = 32; // markers closer than this merge, in screen pixels

// The world pixel of a position at a (fractional) zoom: (0, 0) is the north-west corner
// of the world, 256 * 2^zoom pixels wide. Latitudes beyond the projection are clamped.
QPointF project(double latitude, double longitude, double zoom);
// The inverse, as (longitude, latitude).
QPointF unproject(const QPointF &worldPixel, double zoom);
// The largest zoom (not above maxZoom) at which the positions' bounds, given as
// (longitude, latitude) points, fit into a view of the size with margin pixels on every side.
double fitZoom(const QList<QPointF> &lonLat, const QSizeF &view, double margin, double maxZoom);

// Greedy clustering of screen positions in their order: each position joins the first
// cluster whose first position lies closer than radius, else starts a cluster of its own.
// Returns the clusters as lists of indexes, in order of their first position.
QList<QList<int>> cluster(const QList<QPointF> &positions, double radius = kClusterRadius);

} // namespace map_geometry
