/*
 * Works out angles, radii, text scales and boxes for two half-circle ancestry charts, keeping no
 * state between calls. Both charts take their angles from segmentMiddleAngle, one through binary
 * path keys and the other through generation and position. The book's functions need the BookFan
 * that bookFan returns, so that call comes first.
 */
#include "book_pages/fan_chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace fan_chart_geometry {

double segmentMiddleAngle(int index, int ring)
{
    // Segment 0 of ring 1 gives 0.5 * π / 2 - π = -3π/4, the upper left.
    return (double(index) + 0.5) * M_PI / std::pow(2.0, ring) - M_PI;
}

double segmentEdgeAngle(int border, int ring)
{
    return double(border) * M_PI / std::pow(2.0, ring) - M_PI;
}

double canvasSide(double availableWidth, double availableHeight)
{
    return std::max(std::min(availableWidth, availableHeight) * 1.32, 1050.0);
}

double ringWidth(double side, int generations)
{
    return side * 0.46 / generations;
}

double centreDiscDiameter(double d)
{
    return std::min(1.55 * d, 155.0);
}

QString segmentKey(int index, int ring)
{
    // Leading zeros carry the ring: index 2 in ring 3 is \"010\", while \"10\" would be ring 2.
    return QString::number(index, 2).rightJustified(ring, QLatin1Char('0'));
}

double middleAngle(const QString &key)
{
    const int ring = int(key.size());
    // The empty key counts as segment 0 of ring 0, which points straight up at -π/2.
    const int value = key.isEmpty() ? 0 : int(key.toLongLong(nullptr, 2));
    return segmentMiddleAngle(value, ring);
}

QPointF cardCentre(const QString &key, const QPointF &centre, double d)
{
    const double theta = middleAngle(key);
    const double r = (double(key.size()) + 0.3) * d;
    return centre + QPointF(r * std::cos(theta), r * std::sin(theta));
}

double cardSize(int ring)
{
    if (ring == 1)
        return 58;
    if (ring == 2 || ring == 3)
        return 50;
    return 42;
}

bool segmentUsesPanel(int index, int ring)
{
    const int count = 1 << ring;
    const bool even = index % 2 == 0;
    // Ring 2 gives true, false, false, true, so the two segments that meet at the top are alike.
    return index < count / 2 ? even : !even;
}

double curvedTextScale(double textWidth, double sweep, double radius)
{
    const double arc = sweep * radius;
    // Also keeps a zero width out of the division below.
    if (textWidth <= 0 || textWidth <= arc)
        return 1.0;
    return std::clamp(arc / textWidth, 0.58, 1.0);
}

double uprightRotation(double angle)
{
    double r = angle + M_PI / 2;
    while (r > M_PI)
        r -= 2 * M_PI;
    while (r <= -M_PI)
        r += 2 * M_PI;
    // A half turn brings the result into -π/2 to π/2: angle π/2 gives r = π, then 0.
    if (r > M_PI / 2)
        r -= M_PI;
    else if (r < -M_PI / 2)
        r += M_PI;
    return r;
}

Fit fit(double w, double h, double side)
{
    Fit f;
    // The cap of 1 prevents enlarging. Side 1050 in 525 by 700 gives scale 0.5 and pan (0, 87.5).
    f.scale = std::min({w / side, h / side, 1.0});
    f.pan = QPointF((w - side * f.scale) / 2, (h - side * f.scale) / 2);
    return f;
}

BookFan bookFan(const QSizeF &area, int generations)
{
    BookFan fan;
    // Written as negations so that NaN sizes are refused too.
    if (!(area.width() > 0) || !(area.height() > 0) || generations < 1)
        return fan;
    fan.centre = QPointF(area.width() / 2, area.height() - 24);
    fan.outerRadius = std::min(0.47 * area.width(), area.height() - 34);
    fan.generations = generations;
    fan.ringWidth = fan.outerRadius / generations;
    fan.empty = !(fan.outerRadius > 0);
    return fan;
}

QPointF bookFanLabelPoint(const BookFan &fan, int generation, int position)
{
    const double theta = segmentMiddleAngle(position, generation);
    const double r = (double(generation) + 0.5) * fan.ringWidth;
    return fan.centre + QPointF(r * std::cos(theta), r * std::sin(theta));
}

double bookFanTextLimit(const BookFan &fan)
{
    return std::max(1.7 * fan.ringWidth, 42.0);
}

QRectF bookFanRootBox(const BookFan &fan)
{
    const double w = fan.ringWidth;
    const QPointF b(fan.centre.x(), fan.centre.y() - 0.48 * w);
    return QRectF(b.x() - 0.8 * w, b.y() - 0.38 * w, 1.6 * w, 0.76 * w);
}

} // namespace fan_chart_geometry
