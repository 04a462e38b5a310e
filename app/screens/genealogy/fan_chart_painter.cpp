/*
 * Paints the fan on a square whose side is the width of the given size, working from the outermost
 * ring inwards and finishing with the centre disc. Each segment is filled and outlined, decorated
 * in the Keldmark style, and then labelled if the ancestors hold its key. Lengths are in the
 * chart's own units, so zoom and pixel density must already be in the painter's transform.
 * drawCurvedText() puts that transform back when it is done, but pen, brush and font stay changed,
 * so each drawing step sets the ones it needs.
 */
#include "screens/genealogy/fan_chart_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace geometry = fan_chart_geometry;

namespace fan_chart_painter {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Fractional pixel sizes through points (at the 96 dpi of logical pixels).
double pointsOf(double pixels)
{
    // For example, 10 pixels become 7.5 points.
    return pixels * 72.0 / 96.0;
}

double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

QRectF circle(const QPointF &c, double r)
{
    return {c.x() - r, c.y() - r, 2 * r, 2 * r};
}

// Qt's arcs run counter-clockwise for positive spans, with y up; ours grow clockwise on
// screen, so the angles change sign.
void arcTo(QPainterPath &path, const QPointF &c, double r, double start, double sweep)
{
    path.arcTo(circle(c, r), -degrees(start), -degrees(sweep));
}

// Sizes in logical pixels for a person's name and life span; they pass through pointsOf() before
// they reach a font.
struct FontSizes {
    double name;
    double span;
};

FontSizes fontSizes(int ring)
{
    // Segments get narrower in angle with each ring, so the text shrinks outwards; ring 4 and
    // beyond share the last sizes.
    switch (ring) {
    case 1:
        return {11.8, 8.8};
    case 2:
        return {10.8, 7.8};
    case 3:
        return {9.4, 7.1};
    default:
        return {8, 6.4};
    }
}

} // namespace

void drawDiamond(QPainter &painter, const QPointF &p, double s)
{
    QPainterPath path(p + QPointF(0, -s));
    path.lineTo(p + QPointF(s, 0));
    path.lineTo(p + QPointF(0, s));
    path.lineTo(p + QPointF(-s, 0));
    path.closeSubpath();
    painter.setBrush(kBackground);
    painter.setPen(QPen(withAlpha(kGold, 0.86), 1.15));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(kGold, 0.78));
    // The dot is 0.22 of the size but never under 1: a size of 4 would give 0.88 and is raised to
    // 1.
    const double r = std::max(0.22 * s, 1.0);
    painter.drawEllipse(p, r, r);
}

double drawCurvedText(QPainter &painter, const QPointF &c, const QString &rawText, QFont font, const QColor &color,
                      double alpha, double beta, double rho)
{
    const QString text = rawText.trimmed();
    if (text.isEmpty())
        return 1.0;
    // Sizes are logical pixels; a font without a size counts as 10.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : pointsOf(10);
    // A font set in pixels reports a negative point size and so ends up here with 7.5 points.
    font.setPointSizeF(size);
    // This full-size width only decides the scale. The layout below measures each character again
    // at the scaled size, because advances need not shrink in exact proportion.
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    const double scale = geometry::curvedTextScale(width, beta, rho);
    QFont final = font;
    final.setPointSizeF(size * scale);
    const QFontMetricsF metrics(final);
    // Characters, a surrogate pair counting as one.
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bounds test lets a lone high surrogate at the end of the text count as a single
        // character instead of reading past it.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            characters.append(text.mid(i, 2));
            ++i;
        } else {
            characters.append(text.mid(i, 1));
        }
    }
    double total = 0;
    QList<double> widths;
    for (const QString &ch : characters) {
        widths.append(metrics.horizontalAdvance(ch));
        total += widths.last();
    }
    // An arc length divided by the radius is an angle, so the text starts half its own angle
    // before the middle. A total of 100 at radius 200 spans 0.5 radians and starts 0.25 before
    // alpha. Text that is still too long at the smallest scale runs over equally on both sides.
    double angle = alpha - total / rho / 2;
    painter.setFont(final);
    painter.setPen(color);
    // Each character centred on the arc and lifted by one pixel: its top-left at
    // (-wc/2, -hc/2 - 1), drawn from its baseline.
    const double baseline = -metrics.height() / 2 - 1 + metrics.ascent();
    const QTransform base = painter.transform();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const double wc = widths.at(i);
        const double phi = angle + wc / rho / 2;
        // Each character starts again from the saved transform; otherwise the shifts and rotations
        // would add up along the text.
        QTransform t = base;
        t.translate(c.x() + rho * std::cos(phi), c.y() + rho * std::sin(phi));
        t.rotate(degrees(geometry::uprightRotation(phi)));
        painter.setTransform(t);
        painter.drawText(QPointF(-wc / 2, baseline), characters.at(i));
        angle += wc / rho;
    }
    painter.setTransform(base);
    return scale;
}

void paint(QPainter &painter, const QSizeF &size, int generations, const QHash<QString, FamilyPerson> &ancestors,
           geometry::Style style)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(QPointF(), size), kBackground);
    const QPointF c(size.width() / 2, size.height() / 2);
    const double d = geometry::ringWidth(size.width(), generations);
    const bool keldmark = style == geometry::Style::Keldmark;

    // Going inwards lets a ring's outline and diamonds lie over the edge of the ring outside it.
    // With 4 generations the rings are 3, 2 and 1, and the starting person is the disc.
    for (int ring = generations - 1; ring >= 1; --ring) {
        // Ring 3, for example, has 8 segments of 22.5 degrees each, which together fill the half
        // circle.
        const int count = 1 << ring;
        const double sigma = M_PI / count;
        const double inner = ring * d;
        const double outer = (ring + 1) * d;
        const FontSizes fonts = fontSizes(ring);
        for (int i = 0; i < count; ++i) {
            const double start = geometry::segmentEdgeAngle(i, ring);
            QPainterPath segment;
            // The outline follows the outer arc clockwise, steps in along the end edge and returns
            // on the inner arc with a negative sweep, so closing it draws the start edge.
            segment.moveTo(c + QPointF(outer * std::cos(start), outer * std::sin(start)));
            arcTo(segment, c, outer, start, sigma);
            segment.lineTo(c + QPointF(inner * std::cos(start + sigma), inner * std::sin(start + sigma)));
            arcTo(segment, c, inner, start + sigma, -sigma);
            segment.closeSubpath();
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(geometry::segmentUsesPanel(i, ring) ? kPanel : kBackground, 0.96));
            painter.drawPath(segment);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withAlpha(kGold, 0.48), 1.0));
            painter.drawPath(segment);
            if (keldmark) {
                // The inset moves in along the radius only and keeps the segment's full sweep. The
                // maximum holds the outer line at least 3.5 beyond the inner edge when a ring is
                // very thin.
                const double insetOuter = std::max(inner + 3.5, outer - 4);
                const double insetInner = inner + 4;
                QPainterPath inset;
                inset.moveTo(c + QPointF(insetOuter * std::cos(start), insetOuter * std::sin(start)));
                arcTo(inset, c, insetOuter, start, sigma);
                inset.lineTo(c + QPointF(insetInner * std::cos(start + sigma), insetInner * std::sin(start + sigma)));
                arcTo(inset, c, insetInner, start + sigma, -sigma);
                painter.setPen(QPen(withAlpha(kGold, 0.34), 0.7));
                painter.drawPath(inset);
                drawDiamond(painter, c + QPointF(outer * std::cos(start), outer * std::sin(start)),
                            ring <= 2 ? 3.5 : 2.8);
            }
            // Unknown ancestors keep their empty segment, so the fan has its full shape whatever
            // is known.
            const auto it = ancestors.constFind(geometry::segmentKey(i, ring));
            if (it == ancestors.constEnd())
                continue;
            QFont nameFont;
            nameFont.setWeight(QFont::ExtraBold);
            nameFont.setPointSizeF(pointsOf(fonts.name));
            // Name and life span run on two circles in the outer part of the ring. In ring 1 with
            // d = 100 the name lies at radius 168 and may take 0.68 of a quarter turn, about 179
            // units, before it is scaled down; the life span follows at 184.
            drawCurvedText(painter, c, it->displayName(), nameFont, kText, start + sigma / 2, 0.68 * sigma,
                           inner + 0.68 * d);
            const QString span = it->lifeSpan();
            if (!span.isEmpty()) {
                QFont spanFont;
                spanFont.setPointSizeF(pointsOf(fonts.span));
                drawCurvedText(painter, c, span, spanFont, withAlpha(kText, 0.68), start + sigma / 2, 0.6 * sigma,
                               inner + 0.84 * d);
            }
        }
    }
    // The disc's radius of 0.82 d stays inside ring 1, which begins at d; the Keldmark circle at
    // 0.88 d fits in the gap between them.
    painter.setBrush(kPanel);
    painter.setPen(QPen(kGold, 2.0));
    painter.drawEllipse(c, 0.82 * d, 0.82 * d);
    if (keldmark) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(kGold, 0.52), 1.0));
        painter.drawEllipse(c, 0.88 * d, 0.88 * d);
        drawDiamond(painter, c - QPointF(0, 0.88 * d), 4);
    }
}

} // namespace fan_chart_painter
