#pragma once

#include <QPointF>
#include <QString>

// The numbers of the fan chart: a half-circle fan over a square canvas, the starting
// person in a disc at the centre, ring n (1 = the parents) between radius n·d and (n+1)·d
// with 2^n segments. Path keys name the places: "" the starting person, "0" appended for
// the father, "1" for the mother. Angles grow clockwise on screen from -π (left) to 0.
namespace fan_chart_geometry {

enum class Style { Classic, Keldmark };

constexpr int kMinGenerations = 3;
constexpr int kMaxGenerations = 5;
constexpr double kMinZoom = 0.38;
constexpr double kMaxZoom = 3.0;
constexpr double kBoundaryMargin = 850;

// max(min(width, height)·1.32, 1050).
double canvasSide(double availableWidth, double availableHeight);
// side·0.46 / generations.
double ringWidth(double side, int generations);
// min(1.55·d, 155).
double centreDiscDiameter(double ringWidth);
// Segment i of ring n: i in base 2 with n digits.
QString segmentKey(int index, int ring);
// The middle angle of a key's segment.
double middleAngle(const QString &key);
// The centre of a key's card: c + (L + 0.3)·d·(cos θ, sin θ).
QPointF cardCentre(const QString &key, const QPointF &centre, double ringWidth);
// 58 for ring 1, 50 for rings 2 and 3, 42 beyond.
double cardSize(int ring);
// The fill of segment i of ring n: true for the panel colour. Neighbours alternate and the
// halves mirror each other.
bool segmentUsesPanel(int index, int ring);
// The font scale of a text of width W on an arc of sweep β at radius ρ: clamp(βρ/W, 0.58, 1).
double curvedTextScale(double textWidth, double sweep, double radius);
// A rotation for a character at angle φ that is never upside down.
double uprightRotation(double angle);

// The one-time fit: scale s = min(w/side, h/side, 1) and the pan that centres the square.
struct Fit {
    double scale = 1;
    QPointF pan;
};
Fit fit(double availableWidth, double availableHeight, double side);

} // namespace fan_chart_geometry
