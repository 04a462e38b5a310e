#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The numbers of the ancestry fans: a half circle over a base line, the starting person at
// its centre, ring n (1 = the parents) between radius n·d and (n+1)·d with 2^n segments.
// Segment i of ring n is the place of an ancestor whose parents take segments 2i (the
// father) and 2i + 1 (the mother) of ring n + 1, so the father's line takes the left half.
// Angles grow clockwise on screen from -π (left) to 0 (right), y pointing down.
//
// Two fans use them: the genealogy view's interactive chart (a square canvas, a disc at the
// centre, cards at the place of each segment key) and the book's fan chart page (centred on
// the base line of the page area, names written at the middle of each sector).
namespace fan_chart_geometry {

// ---- the segments both fans share

// The middle angle of segment `index` of ring `ring`: -π + (index + 0.5)·π / 2^ring.
double segmentMiddleAngle(int index, int ring);
// The angle of the border between segments j - 1 and j of a ring (j from 0 to 2^ring).
double segmentEdgeAngle(int border, int ring);

// ---- the genealogy view's chart
//
// Path keys name the places: "" the starting person, "0" appended for the father, "1" for
// the mother; a key read in base 2 is its segment's index.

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

// ---- the book's fan chart page

// The chart over an area of the given size: centre C = (width / 2, height - 24), outer
// radius R = min(0.47·width, height - 34), ring width R / generations. Empty (nothing is
// drawn) when the width or the height is not above 0, or no radius is left.
struct BookFan {
    bool empty = true;
    QPointF centre;
    double outerRadius = 0;
    double ringWidth = 0;
    int generations = 0;
};
BookFan bookFan(const QSizeF &area, int generations);
// Where a placed ancestor's name is written: the middle of its sector, at radius
// (generation + 0.5)·ring width.
QPointF bookFanLabelPoint(const BookFan &fan, int generation, int position);
// The width limit of the sector texts: max(1.7·ring width, 42).
double bookFanTextLimit(const BookFan &fan);
// The starting person's box: centred at (C.x, C.y - 0.48·w), 1.6·w wide, 0.76·w high.
QRectF bookFanRootBox(const BookFan &fan);

} // namespace fan_chart_geometry
