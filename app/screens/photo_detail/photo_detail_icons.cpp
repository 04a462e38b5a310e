/*
 * Draws the screen's line icons in code from one set of coordinates, a 24 by 24 grid that the
 * painter scales to the requested size. detailIconPixmap renders one icon at one pixel ratio, and
 * detailIcon bundles two such renderings into a QIcon. A new icon therefore needs coordinates
 * within 0 to 24 and a case in the switch; without one the pixmap stays transparent.
 */
#include "screens/photo_detail/photo_detail_icons.h"

#include <QPainter>
#include <QPainterPath>

QPixmap detailIconPixmap(DetailIcon icon, int size, const QColor &color, qreal devicePixelRatio)
{
    // The pixmap is allocated in device pixels but painted in logical ones: size 48 at ratio 2
    // gives 96 by 96 pixels, and one grid unit covers 2 logical or 4 device pixels. The pen width
    // scales along.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case DetailIcon::Calendar:
    case DetailIcon::CalendarNote:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        if (icon == DetailIcon::CalendarNote) {
            p.drawLine(QPointF(7, 13.5), QPointF(17, 13.5));
            p.drawLine(QPointF(7, 17), QPointF(13, 17));
        }
        break;
    case DetailIcon::LocationPin: {
        QPainterPath pin;
        pin.moveTo(12, 21.5);
        pin.cubicTo(7, 15.5, 5, 12.5, 5, 9.5);
        // Starts at the left point (5, 9.5), where the curve before it ended, and the negative
        // sweep runs clockwise over the top to (19, 9.5).
        pin.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
        pin.cubicTo(19, 12.5, 17, 15.5, 12, 21.5);
        p.drawPath(pin);
        p.drawEllipse(QPointF(12, 9.5), 2.6, 2.6);
        break;
    }
    case DetailIcon::Face:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 10.5), 0.9, 0.9);
        p.drawEllipse(QPointF(15, 10.5), 0.9, 0.9);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock;
        // 200 to 340 degrees is the lower part, a smile.
        p.drawArc(QRectF(8, 10, 8, 6.5), 200 * 16, 140 * 16);
        break;
    // The plus is the vertical stroke here and the minus of ZoomOut, reached by falling through.
    case DetailIcon::ZoomIn:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        [[fallthrough]];
    case DetailIcon::ZoomOut:
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case DetailIcon::FitScreen:
        for (const QPointF &corner : {QPointF(4, 4), QPointF(20, 4), QPointF(20, 20), QPointF(4, 20)}) {
            // The arms point inwards: corner (20, 4) gets dx -4.5 and dy 4.5, so its line runs
            // (20, 8.5), (20, 4), (15.5, 4).
            const double dx = corner.x() < 12 ? 4.5 : -4.5;
            const double dy = corner.y() < 12 ? 4.5 : -4.5;
            p.drawPolyline(QPolygonF{corner + QPointF(0, dy), corner, corner + QPointF(dx, 0)});
        }
        p.drawRect(QRectF(8.5, 8.5, 7, 7));
        break;
    case DetailIcon::ChevronLeft:
        p.drawPolyline(QPolygonF{QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)});
        break;
    case DetailIcon::ChevronRight:
        p.drawPolyline(QPolygonF{QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)});
        break;
    case DetailIcon::PersonSearch:
        p.drawEllipse(QPointF(9.5, 7.5), 3.8, 3.8);
        p.drawArc(QRectF(2.5, 13.5, 14, 12), 30 * 16, 120 * 16);
        p.drawEllipse(QPointF(17, 16), 2.8, 2.8);
        p.drawLine(QPointF(19, 18), QPointF(21.5, 20.5));
        break;
    case DetailIcon::PersonRemove:
        p.drawEllipse(QPointF(9.5, 7.5), 3.8, 3.8);
        p.drawArc(QRectF(2.5, 13.5, 14, 12), 10 * 16, 160 * 16);
        p.drawLine(QPointF(15.5, 11), QPointF(21.5, 11));
        break;
    case DetailIcon::Close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    return pixmap;
}

QIcon detailIcon(DetailIcon icon, const QColor &color, int size)
{
    QIcon result;
    // Both have the same logical size; at size 24 they hold 24 and 48 pixels, for normal and
    // high-density screens.
    result.addPixmap(detailIconPixmap(icon, size, color, 1.0));
    result.addPixmap(detailIconPixmap(icon, size, color, 2.0));
    return result;
}
