#pragma once

#include "book_pages/fan_chart_geometry.h"
#include "models/family_person.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QSizeF>

class QPainter;

// Draws the fan chart on its square: the background, the rings of segments (one per
// possible ancestor, alternating and mirrored fills), each ancestor's name and life span
// along the arc of its segment, the centre disc, and the Keldmark style's inset outlines
// and diamonds. The portrait cards are laid over it by the page.
namespace fan_chart_painter {

const QColor kBackground(0x07, 0x1C, 0x30);
const QColor kPanel(0x10, 0x2A, 0x40);
const QColor kGold(0xC9, 0xA6, 0x5A);
const QColor kText(0xF3, 0xE9, 0xD1);

void paint(QPainter &painter, const QSizeF &size, int generations, const QHash<QString, FamilyPerson> &ancestors,
           fan_chart_geometry::Style style);
// Writes text along the circle of the given radius, centred on the middle angle, scaled
// down (to 58 % at most) to fit the sweep; returns the font scale used.
double drawCurvedText(QPainter &painter, const QPointF &centre, const QString &text, QFont font, const QColor &color,
                      double middleAngle, double largestSweep, double radius);
void drawDiamond(QPainter &painter, const QPointF &point, double size);

} // namespace fan_chart_painter
