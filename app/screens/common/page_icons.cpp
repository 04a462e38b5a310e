/*
 * Draws line icons from vector shapes and turns them into pixmaps and icons. drawIcon holds each
 * shape in grid units, with y growing downward; pageIconPixmap scales a painter so that the grid
 * fills the wanted size. pageIcon collects several such pixmaps in one QIcon and keeps it in a
 * static table, so a repeated request costs only a lookup.
 */
#include "screens/common/page_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace {

// Expects a painter already scaled to the 24-unit grid, and leaves its pen and brush changed. The
// switch has no default: a value added to PageIcon without a case here gives a fully transparent
// picture.
void drawIcon(QPainter &p, PageIcon icon, const QColor &color)
{
    // The width is in grid units and scales with the icon: at size 48 the stroke is 3.6 pixels
    // wide, at size 20 it is 1.5. Round caps and joins let separately drawn lines meet without
    // notches.
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The brush stays set for all that follows in the same icon, so hollow shapes have to be drawn
    // before this is called.
    const auto fill = [&](const QColor &c) { p.setBrush(c); };
    switch (icon) {
    case PageIcon::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // The circle's edge lies near (14.2, 14.2) on this diagonal, so the handle starts right at
        // the rim and does not show inside the lens.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case PageIcon::Add:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case PageIcon::FolderOpen:
        // The back of the folder is left open on purpose of shape: it ends at (19, 10.5), on the
        // top edge of the front flap drawn next.
        p.drawPolyline(
            QPolygonF{QPointF(3, 18), QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(19, 8), QPointF(19, 10.5)});
        p.drawPolygon(QPolygonF{QPointF(3, 19), QPointF(6.5, 10.5), QPointF(21.5, 10.5), QPointF(18, 19)});
        break;
    case PageIcon::Home:
        p.drawPolyline(QPolygonF{QPointF(3, 11.5), QPointF(12, 4), QPointF(21, 11.5)});
        p.drawPolyline(QPolygonF{QPointF(5.5, 10), QPointF(5.5, 20), QPointF(18.5, 20), QPointF(18.5, 10)});
        p.drawRect(QRectF(10, 14, 4, 6));
        break;
    case PageIcon::Image:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 1.5, 1.5);
        p.drawEllipse(QPointF(8.5, 9.5), 1.6, 1.6);
        p.drawPolyline(
            QPolygonF{QPointF(3.5, 17), QPointF(9, 12), QPointF(12.5, 15), QPointF(15.5, 12.5), QPointF(20.5, 17)});
        break;
    case PageIcon::Star:
    case PageIcon::StarFilled: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The
        // first angle is -90 degrees, which points up because y grows downward: i = 0 gives (12,
        // 3.6) and i = 5 gives the inner corner (12, 16.5). The centre is at 12.6 rather than 12
        // because a star reaches 9 units up but only about 7.3 down.
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? 9.0 : 3.9;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            star.append(QPointF(12 + radius * std::cos(angle), 12.6 + radius * std::sin(angle)));
        }
        // Both stars share outline and stroke, so switching between them does not change the size.
        if (icon == PageIcon::StarFilled)
            fill(color);
        p.drawPolygon(star);
        break;
    }
    case PageIcon::SearchList:
        // The two lower lines stop at x = 8 to keep clear of the lens, whose left edge is at 14.5
        // - 4.5 = 10.
        p.drawLine(QPointF(3, 6), QPointF(11, 6));
        p.drawLine(QPointF(3, 11), QPointF(8, 11));
        p.drawLine(QPointF(3, 16), QPointF(8, 16));
        p.drawEllipse(QPointF(14.5, 12.5), 4.5, 4.5);
        p.drawLine(QPointF(17.8, 15.8), QPointF(21, 19));
        break;
    case PageIcon::Clear:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    // The two pages mirror each other about x = 12: each x on the left becomes 24 - x on the
    // right, such as 9 and 15 or 3 and 21. A change to one page needs the same change in the
    // other.
    case PageIcon::OpenBook: {
        QPainterPath left, right;
        left.moveTo(12, 7);
        left.cubicTo(9, 5, 5, 5, 3, 6);
        left.lineTo(3, 19);
        left.cubicTo(5, 18, 9, 18, 12, 20);
        right.moveTo(12, 7);
        right.cubicTo(15, 5, 19, 5, 21, 6);
        right.lineTo(21, 19);
        right.cubicTo(19, 18, 15, 18, 12, 20);
        p.drawPath(left);
        p.drawPath(right);
        p.drawLine(QPointF(12, 7), QPointF(12, 20));
        break;
    }
    case PageIcon::PhotoLibrary:
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 1.5, 1.5);
        p.drawPolyline(QPolygonF{QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)});
        p.drawPolyline(
            QPolygonF{QPointF(9, 14), QPointF(12.5, 10), QPointF(15, 12.5), QPointF(16.5, 11), QPointF(19, 14)});
        break;
    case PageIcon::AccountTree:
        p.drawRect(QRectF(3, 3, 7, 5));
        p.drawRect(QRectF(14, 10, 7, 5));
        p.drawRect(QRectF(14, 17, 7, 4));
        // The trunk leaves the upper box at the middle of its bottom edge, x = 6.5, and the
        // branches meet the lower boxes at half their height, y = 12.5 and y = 19.
        p.drawPolyline(QPolygonF{QPointF(6.5, 8), QPointF(6.5, 19), QPointF(14, 19)});
        p.drawLine(QPointF(6.5, 12.5), QPointF(14, 12.5));
        break;
    case PageIcon::Inventory:
        p.drawRect(QRectF(3, 4, 18, 5));
        p.drawRect(QRectF(4.5, 9, 15, 11));
        p.drawLine(QPointF(9.5, 13), QPointF(14.5, 13));
        break;
    case PageIcon::Filter:
        p.drawPolygon(QPolygonF{QPointF(3, 5), QPointF(21, 5), QPointF(14, 13), QPointF(14, 20), QPointF(10, 18),
                                QPointF(10, 13)});
        break;
    case PageIcon::Reset: {
        // QPainter counts angles in sixteenths of a degree, counterclockwise from three o'clock.
        // This arc starts at 100 degrees and runs 290 to end at 30, which leaves a gap of 70
        // degrees at the upper right.
        p.drawArc(QRectF(4, 4, 16, 16), 100 * 16, 290 * 16);
        p.drawPolyline(QPolygonF{QPointF(5, 3), QPointF(8.5, 6), QPointF(5, 9)});
        break;
    }
    case PageIcon::ChevronRight:
        p.drawPolyline(QPolygonF{QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)});
        break;
    case PageIcon::ArrowForward:
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF{QPointF(13, 5), QPointF(20, 12), QPointF(13, 19)});
        break;
    case PageIcon::ArrowBack:
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF{QPointF(11, 5), QPointF(4, 12), QPointF(11, 19)});
        break;
    // This chevron and the next mirror each other about y = 12 and fill the same space, so an
    // arrow that toggles between them stays in place.
    case PageIcon::ExpandMore:
        p.drawPolyline(QPolygonF{QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)});
        break;
    case PageIcon::ExpandLess:
        p.drawPolyline(QPolygonF{QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)});
        break;
    case PageIcon::BrokenImage:
        // The picture is torn in two: the lower piece repeats the zigzag of the upper one 4 units
        // further down, which forms an even gap.
        p.drawPolyline(QPolygonF{QPointF(3, 13), QPointF(3, 3), QPointF(21, 3), QPointF(21, 11)});
        p.drawPolyline(QPolygonF{QPointF(3, 13), QPointF(8, 9), QPointF(12, 13), QPointF(16, 9), QPointF(21, 11)});
        p.drawPolyline(QPolygonF{QPointF(3, 17), QPointF(3, 21), QPointF(21, 21), QPointF(21, 15), QPointF(16, 13),
                                 QPointF(12, 17), QPointF(8, 13), QPointF(3, 17)});
        break;
    case PageIcon::ImageNotSupported:
        p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(6, 17), QPointF(10, 12), QPointF(13, 15), QPointF(15, 13), QPointF(18, 17)});
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case PageIcon::Compass:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Filled only after the ring is drawn, so that the ring stays hollow and just the needle
        // is solid.
        fill(color);
        p.drawPolygon(QPolygonF{QPointF(15.5, 8.5), QPointF(13.2, 13.2), QPointF(8.5, 15.5), QPointF(10.8, 10.8)});
        break;
    case PageIcon::Flag:
        p.drawLine(QPointF(5, 3), QPointF(5, 21));
        p.drawPolygon(QPolygonF{QPointF(5, 4), QPointF(18, 4), QPointF(15, 8.5), QPointF(18, 13), QPointF(5, 13)});
        break;
    case PageIcon::Lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 1.5, 1.5);
        // The box is 12 units high but only its upper half is drawn, from y = 3 to y = 9; the two
        // short lines carry the shackle on to the body at y = 10.
        p.drawArc(QRectF(8, 3, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10));
        p.drawLine(QPointF(16, 9), QPointF(16, 10));
        p.drawLine(QPointF(12, 14), QPointF(12, 17));
        break;
    // The right half mirrors the left about x = 12, with the curves in reverse order: the control
    // points (2, 13) and (3, 5) return as (22, 13) and (21, 5).
    case PageIcon::Heart: {
        QPainterPath path;
        path.moveTo(12, 20);
        path.cubicTo(2, 13, 3, 5, 8, 5);
        path.cubicTo(10, 5, 11.5, 6.5, 12, 8);
        path.cubicTo(12.5, 6.5, 14, 5, 16, 5);
        path.cubicTo(21, 5, 22, 13, 12, 20);
        p.drawPath(path);
        break;
    }
    case PageIcon::Layers:
        p.drawPolygon(QPolygonF{QPointF(12, 3), QPointF(21, 8), QPointF(12, 13), QPointF(3, 8)});
        // The lower sheets show only their front edges; the rest would be hidden under the sheet
        // above.
        p.drawPolyline(QPolygonF{QPointF(3, 12.5), QPointF(12, 17.5), QPointF(21, 12.5)});
        p.drawPolyline(QPolygonF{QPointF(3, 16.5), QPointF(12, 21.5), QPointF(21, 16.5)});
        break;
    // Both values give the same drawing, though pageIcon stores them under separate keys.
    case PageIcon::SweepDelete:
    case PageIcon::Delete:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9.5, 6), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6));
        p.drawPolyline(QPolygonF{QPointF(6, 6), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6)});
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    case PageIcon::EditNote:
        p.drawLine(QPointF(3, 6), QPointF(14, 6));
        p.drawLine(QPointF(3, 11), QPointF(11, 11));
        p.drawLine(QPointF(3, 16), QPointF(8, 16));
        p.drawPolygon(
            QPolygonF{QPointF(19, 8), QPointF(21, 10), QPointF(14, 17), QPointF(11.5, 17.5), QPointF(12, 15)});
        break;
    case PageIcon::Pencil:
        p.drawPolygon(QPolygonF{QPointF(16, 4), QPointF(20, 8), QPointF(8, 20), QPointF(4, 20), QPointF(4, 16)});
        p.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
        break;
    case PageIcon::PriceTag:
        p.drawPolygon(QPolygonF{QPointF(3, 3), QPointF(12, 3), QPointF(21, 12), QPointF(12, 21), QPointF(3, 12)});
        p.drawEllipse(QPointF(7.5, 7.5), 1.5, 1.5);
        break;
    case PageIcon::Feedback:
        p.drawPolygon(QPolygonF{QPointF(3, 4), QPointF(21, 4), QPointF(21, 17), QPointF(8, 17), QPointF(3, 21)});
        p.drawLine(QPointF(12, 7.5), QPointF(12, 11.5));
        // A single point takes the pen's round cap and shows as a dot 1.8 units wide, below the
        // line above it.
        p.drawPoint(QPointF(12, 14));
        break;
    case PageIcon::Review:
        p.drawPolygon(QPolygonF{QPointF(3, 4), QPointF(21, 4), QPointF(21, 17), QPointF(8, 17), QPointF(3, 21)});
        p.drawPolygon(QPolygonF{QPointF(12, 6.5), QPointF(13.3, 9.3), QPointF(16, 9.6), QPointF(14, 11.6),
                                QPointF(14.6, 14.4), QPointF(12, 13), QPointF(9.4, 14.4), QPointF(10, 11.6),
                                QPointF(8, 9.6), QPointF(10.7, 9.3)});
        break;
    case PageIcon::Send:
        p.drawPolygon(QPolygonF{QPointF(3, 4), QPointF(21, 12), QPointF(3, 20), QPointF(5.5, 12)});
        p.drawLine(QPointF(5.5, 12), QPointF(13, 12));
        break;
    case PageIcon::Camera:
        p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(8, 7), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(16, 7)});
        p.drawEllipse(QPointF(12, 13.5), 3.6, 3.6);
        break;
    case PageIcon::CameraRoll:
        p.drawRect(QRectF(3, 5, 13, 15));
        p.drawRect(QRectF(16, 8, 5, 9));
        p.drawPolyline(
            QPolygonF{QPointF(5, 17), QPointF(8.5, 12), QPointF(11, 15), QPointF(12.5, 13.5), QPointF(14, 17)});
        break;
    case PageIcon::Folder:
        p.drawPolygon(
            QPolygonF{QPointF(3, 6), QPointF(9, 6), QPointF(11, 8), QPointF(21, 8), QPointF(21, 19), QPointF(3, 19)});
        break;
    case PageIcon::Check:
        p.drawPolyline(QPolygonF{QPointF(4.5, 12.5), QPointF(9.5, 17.5), QPointF(19.5, 6.5)});
        break;
    case PageIcon::Shield:
        p.drawPolygon(
            QPolygonF{QPointF(12, 3), QPointF(20, 6), QPointF(20, 11), QPointF(12, 21), QPointF(4, 11), QPointF(4, 6)});
        p.drawPolyline(QPolygonF{QPointF(8.5, 11.5), QPointF(11, 14), QPointF(15.5, 9)});
        break;
    case PageIcon::Diamond:
        p.drawPolygon(QPolygonF{QPointF(7, 4), QPointF(17, 4), QPointF(21, 9), QPointF(12, 20), QPointF(3, 9)});
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawPolyline(QPolygonF{QPointF(9, 4), QPointF(8, 9), QPointF(12, 20), QPointF(16, 9), QPointF(15, 4)});
        break;
    case PageIcon::Coin:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 6), QPointF(12, 18));
        // Each arc covers 270 degrees, and the two meet at (12, 12) to form an S: the upper one
        // runs from its right side over the top and left to the bottom, the lower one from its
        // left side through the bottom and right to the top.
        p.drawArc(QRectF(9, 8, 6, 4), 0, 270 * 16);
        p.drawArc(QRectF(9, 12, 6, 4), 180 * 16, 270 * 16);
        break;
    case PageIcon::Baseball:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Both boxes reach beyond the grid, but only the side facing the middle is drawn: -60 to
        // 60 degrees of the left ellipse, 120 to 240 of the right one.
        p.drawArc(QRectF(-1.5, 5, 12, 14), -60 * 16, 120 * 16);
        p.drawArc(QRectF(14.5, 5, 12, 14), 120 * 16, 120 * 16);
        break;
    case PageIcon::Document:
        p.drawPolygon(QPolygonF{QPointF(5, 3), QPointF(14, 3), QPointF(19, 8), QPointF(19, 21), QPointF(5, 21)});
        p.drawPolyline(QPolygonF{QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)});
        p.drawLine(QPointF(8, 12.5), QPointF(16, 12.5));
        p.drawLine(QPointF(8, 16.5), QPointF(16, 16.5));
        break;
    case PageIcon::Groups:
        p.drawEllipse(QPointF(12, 8), 3, 3);
        p.drawArc(QRectF(6.5, 13, 11, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(5, 10), 2.2, 2.2);
        p.drawEllipse(QPointF(19, 10), 2.2, 2.2);
        // The outer shoulders each leave out the 30 degrees next to the middle figure, so that
        // they do not run into it.
        p.drawArc(QRectF(1, 14, 7, 7), 30 * 16, 150 * 16);
        p.drawArc(QRectF(16, 14, 7, 7), 0, 150 * 16);
        break;
    case PageIcon::Person:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        // The box reaches down to y = 28, outside the grid, but the upper half that is drawn ends
        // at y = 21.
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    }
}

} // namespace

// Size is in logical pixels: size 20 at a ratio of 1.5 gives 30 by 30 real pixels, while the
// painter still works in a 20 by 20 space.
QPixmap pageIconPixmap(PageIcon icon, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    // Has to be set before the painter begins, since the painter takes its coordinate scale from
    // the pixmap at that point.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, and the icons cover only part of it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);
    drawIcon(painter, icon, color);
    return pixmap;
}

QIcon pageIcon(PageIcon icon, const QColor &color)
{
    // Pages set their icons again on each refresh: each icon in each colour is drawn once
    // (the icons are made on the UI thread only).
    static QHash<std::pair<int, QRgb>, QIcon> drawn;
    // The key includes alpha, so a translucent shade gets its own entry. Entries are never
    // removed: the table grows with the number of different icon and colour pairs.
    const std::pair<int, QRgb> key(int(icon), color.rgba());
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    QIcon result;
    // These are drawn at a ratio of 1, and QIcon picks the one that suits the request; on a screen
    // with a ratio of 2, a 32-pixel icon can use the 64-pixel drawing.
    for (int size : {16, 18, 20, 24, 32, 48, 64})
        result.addPixmap(pageIconPixmap(icon, size, color));
    drawn.insert(key, result);
    return result;
}
