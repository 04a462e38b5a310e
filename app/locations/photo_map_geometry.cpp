/*
 * Converts between geographic positions and pixels of a square world plane, picks the zoom that
 * shows a set of positions, and merges markers that lie close together. The functions share no
 * state. fitZoom measures with project at zoom 0, while cluster knows nothing of geography and
 * only needs points and radius in the same unit. Mind the order: project takes latitude first, but
 * points carry longitude in x.
 */
#include "locations/photo_map_geometry.h"

#include <QHash>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace map_geometry {

QPointF project(double latitude, double longitude, double zoom)
{
    const double size = kTileSize * std::exp2(zoom);
    // Mercator runs to infinity at the poles, so the clamp keeps y finite. Latitude 0, longitude 0
    // at zoom 0 gives (128, 128), and kMaxLatitude gives y close to 0.
    const double clamped = std::clamp(latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360 * size;
    const double y = (1 - std::log(std::tan(clamped) + 1 / std::cos(clamped)) / std::numbers::pi) / 2 * size;
    return {x, y};
}

QPointF unproject(const QPointF &worldPixel, double zoom)
{
    const double size = kTileSize * std::exp2(zoom);
    const double longitude = worldPixel.x() / size * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * worldPixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {longitude, latitude};
}

double fitZoom(const QList<QPointF> &lonLat, const QSizeF &view, double margin, double maxZoom)
{
    if (lonLat.isEmpty())
        return maxZoom;
    // Measured at zoom 0; every zoom step doubles the span.
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const QPointF &position : lonLat) {
        const QPointF pixel = project(position.y(), position.x(), 0);
        left = std::min(left, pixel.x());
        right = std::max(right, pixel.x());
        top = std::min(top, pixel.y());
        bottom = std::max(bottom, pixel.y());
    }
    const double width = std::max(view.width() - 2 * margin, 1.0);
    const double height = std::max(view.height() - 2 * margin, 1.0);
    const double spanX = right - left;
    const double spanY = bottom - top;
    double zoom = maxZoom;
    // One position, or several on one meridian, has no horizontal span; skipping the axis avoids a
    // division by zero. A span of 125 in 1000 usable pixels gives log2(8) = 3.
    if (spanX > 0)
        zoom = std::min(zoom, std::log2(width / spanX));
    if (spanY > 0)
        zoom = std::min(zoom, std::log2(height / spanY));
    return zoom;
}

QList<QList<int>> cluster(const QList<QPointF> &positions, double radius)
{
    QList<QList<int>> clusters;
    QList<QPointF> anchors;
    // Anchors by grid cell of the radius: a position's candidates lie in the 3 x 3 cells
    // around it.
    QHash<qint64, QList<int>> cells;
    const auto cellOf = [radius](double value) { return qint64(std::floor(value / radius)); };
    // The mask keeps a negative row's sign bits from spilling into the column's upper half.
    const auto cellKey = [](qint64 column, qint64 row) { return (column << 32) ^ (row & 0xffffffff); };
    const double radiusSquared = radius * radius;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        const QPointF &position = positions[i];
        const qint64 column = cellOf(position.x());
        const qint64 row = cellOf(position.y());
        int found = -1;
        for (qint64 dc = -1; dc <= 1; ++dc) {
            for (qint64 dr = -1; dr <= 1; ++dr) {
                const auto it = cells.constFind(cellKey(column + dc, row + dr));
                if (it == cells.constEnd())
                    continue;
                for (int candidate : *it) {
                    const QPointF delta = anchors[candidate] - position;
                    // Cells are visited by place, not by age, so the lowest index must win to keep
                    // "first cluster" true.
                    if (delta.x() * delta.x() + delta.y() * delta.y() < radiusSquared
                        && (found < 0 || candidate < found))
                        found = candidate;
                }
            }
        }
        if (found < 0) {
            found = int(clusters.size());
            clusters.append(QList<int>());
            anchors.append(position);
            cells[cellKey(column, row)].append(found);
        }
        clusters[found].append(int(i));
    }
    return clusters;
}

} // namespace map_geometry
