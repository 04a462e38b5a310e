// The drawing routines that give designed pages their look without image files: the paper
// textures, the ornaments of a visual theme, the military continuation frame and heading,
// the clip of angled photo openings and the designer's outline of a selected opening.
// Each paints into the size it is given (the page box or an object's content area, in
// logical pixels) and keeps no state but its inputs; the densely speckled textures keep
// their painted picture per size, which is the same picture every paint of that size gives.
#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace page_designs {

// One stroked or filled shape of a decoration, in the painted size's coordinates.
struct DecorationShape {
    enum class Kind { Line, Rect, RoundedRect, Ellipse, Path };
    Kind kind = Kind::Line;
    QLineF line;       // Line
    QRectF rect;       // Rect, RoundedRect, Ellipse (circles are ellipses in a square)
    double radius = 0; // RoundedRect
    QPainterPath path; // Path
    QColor color;
    double width = 0;      // the stroke's width (0: the thinnest line the surface draws)
    bool filled = false;   // a fill instead of a stroke
    const char *part = ""; // what the shape belongs to: "border", "rule", "corner", "corner_oval", ...
};
using DecorationShapes = std::vector<DecorationShape>;

// The paper painter's shapes for a texture name; names it does not know (and "plain") give none.
DecorationShapes paperTextureShapes(const QString &texture, const QSizeF &size);
// Whether the texture is one of the speckled ones ("aged_paper", "watercolor", "leather", "marble").
bool isSpeckledTexture(const QString &texture);
// The ornaments of a visual theme; none when the width or the height is not above 0.
DecorationShapes editorialShapes(const QString &theme, const QSizeF &size);
// The military continuation page's frame and gold lines (its heading is separate).
DecorationShapes militaryContinuationShapes(const QSizeF &size);

// The heading of the military continuation page, laid out for a size.
struct ContinuationHeading {
    QString text;
    QFont font;
    QColor color;
    QRectF box; // centred across the page, at most 0.8 of its width, its top at 0.105 of its height
};
ContinuationHeading militaryContinuationHeading(const QSizeF &size);

// Strokes and fills the shapes with anti-aliasing; the painter's state is restored afterwards.
void paintShapes(QPainter &painter, const DecorationShapes &shapes);

// The paper painter: the texture over the whole size. Aged paper, watercolor and leather
// are painted once per texture and device size and drawn from that picture after that.
void paintPaperTexture(QPainter &painter, const QString &texture, const QSizeF &size);
// The editorial painter: the theme's ornaments.
void paintEditorialDetails(QPainter &painter, const QString &theme, const QSizeF &size);
// The military continuation painter: frame, gold lines and heading.
void paintMilitaryContinuation(QPainter &painter, const QSizeF &size);

// The chamfer clipper: the length k cut off each corner (the shorter side times the corner
// cut limited to 0 … 0.3, then k limited to 0 … 0.45 of the shorter side), and the outline of
// the rectangle with its four corners cut at 45 degrees.
double chamferCut(const QSizeF &size, double cornerCut);
QPainterPath chamferOutline(const QSizeF &size, double cornerCut);

// The selection outline of an angled opening: the chamfer outline stroked 2.5 wide with
// rounded joins.
void paintSelectionOutline(QPainter &painter, const QSizeF &size, double cornerCut, const QColor &color);

// Drops every cached texture picture (for tests and benchmarks that measure a first paint).
void clearPaperTextureCache();

} // namespace page_designs
