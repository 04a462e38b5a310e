/*
 * Scales a crop rectangle stored as fractions to the widget's pixels, so the same value fits a
 * preview of any size. The overlay holds its own copy of the painter: setPainter compares the new
 * one with that copy and requests an update only on a difference, and paintEvent later draws
 * whichever copy is held by then.
 */
#include "screens/photo_detail/freeform_crop_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace photo_detail {

namespace {

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

} // namespace

void FreeformCropPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A rectangle with no width or height, or with its edges swapped, counts as no rectangle and
    // falls through to the guide frame.
    if (rect && rect->right() - rect->left() > 0 && rect->bottom() - rect->top() > 0) {
        // With left 0.25 and right 0.75 on a 400 pixel wide area, the frame runs from x 100 to
        // 300.
        const QRectF r(QPointF(rect->left() * w, rect->top() * h), QPointF(rect->right() * w, rect->bottom() * h));
        QPainterPath outside;
        outside.addRect(QRectF(0, 0, w, h));
        QPainterPath inside;
        inside.addRect(r);
        // Subtracting the inner path leaves a ring, so the dimming never covers the chosen part.
        painter.fillPath(outside.subtracted(inside), withAlpha(Qt::black, kDimOpacity));

        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, kFrameWidth));
        painter.drawRect(r);

        painter.setPen(QPen(withAlpha(color, kThirdsOpacity), kThirdsWidth));
        // For a left edge of 100 and a width of 300, the vertical lines fall at 200 and 300.
        for (int i = 1; i <= 2; ++i) {
            const double x = r.left() + r.width() * i / 3.0;
            const double y = r.top() + r.height() * i / 3.0;
            painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        }

        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
            painter.drawEllipse(corner, kHandleRadius, kHandleRadius);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withAlpha(color, kGuideOpacity), kGuideWidth));
        painter.drawRect(
            QRectF(kGuideInset * w, kGuideInset * h, (1 - 2 * kGuideInset) * w, (1 - 2 * kGuideInset) * h));
    }
    painter.restore();
}

bool FreeformCropPainter::shouldRepaint(const FreeformCropPainter &previous) const
{
    return previous.rect != rect || previous.color != color;
}

FreeformCropOverlay::FreeformCropOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void FreeformCropOverlay::setPainter(const FreeformCropPainter &painter)
{
    // The comparison has to come before the assignment; afterwards both sides would be equal and
    // no update would ever be requested.
    const bool repaint = painter.shouldRepaint(m_painter);
    m_painter = painter;
    if (repaint) {
        ++m_repaintRequests;
        update();
    }
}

void FreeformCropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(painter, size());
}

} // namespace photo_detail
