/*
 * Lays out and paints the texts, photos and icons of a page with a painter the caller supplies.
 * Measuring and drawing text both go through layOut, so a height from measureText matches what
 * drawText uses for the same text, style, width and line limit. Photos are placed either by
 * fittedRect, which shows the whole image, or through a source crop that fills the box. The
 * drawing functions save the painter's state and restore it before they return.
 */
#include "book_pages/book_page_painting.h"

#include "vision/cover_fit.h"

#include "vision/image_decoding.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace book_painting {

QImage loadPhotoFile(const QString &path, const QSize &bound)
{
    if (!photoFileExists(path))
        return {};
    // Expanding makes the decoded image cover the bound instead of fitting inside it, so a crop to
    // that box need not enlarge it. The path is trimmed here as in photoFileExists, so both look
    // at the same file.
    return vision::decodePhotoFile(path.trimmed(), bound, nullptr, Qt::KeepAspectRatioByExpanding);
}

bool photoFileExists(const QString &path)
{
    const QString trimmed = path.trimmed();
    return !trimmed.isEmpty() && QFileInfo(trimmed).isFile();
}

namespace {

struct Lines {
    QStringList texts;
    qreal widest = 0;
    qreal lineStep = 0;
    qreal ascent = 0;
};

Lines layOut(const QString &text, const VeyraBookTheme::TextStyle &style, qreal width, int maxLines)
{
    Lines lines;
    const QFontMetricsF metrics(style.font);
    // A line height of 1.0 means the font's own spacing; another value multiplies the pixel size,
    // so 16 pixels at 1.45 step by 23.2. That branch needs a font sized in pixels, as pixelSize()
    // is -1 for one sized in points.
    lines.lineStep = style.lineHeight == 1.0 ? metrics.lineSpacing() : style.font.pixelSize() * style.lineHeight;
    // The difference between step and font height is split evenly above and below the letters.
    // With a height of 18 and a step of 23.2, the baseline moves down by 2.6.
    lines.ascent = metrics.ascent() + (lines.lineStep - metrics.height()) / 2;
    // Empty text has no lines and so measures a height of 0.
    if (text.isEmpty())
        return lines;
    // A zero or negative width is raised to 1 pixel, so the text still wraps, at worst one
    // character to a line.
    const qreal limit = std::max<qreal>(1, width);
    QTextLayout layout(text, style.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(limit);
        const int start = line.textStart();
        // With maxLines 3, two wrapped lines are stored and the third pass takes everything from
        // its start onwards. With maxLines 1 this happens on the first pass. A limit of 0 never
        // gets here.
        if (maxLines > 0 && lines.texts.size() == maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis when it does not fit.
            QString rest = text.mid(start).simplified();
            rest = metrics.elidedText(rest, Qt::ElideRight, limit);
            lines.texts.append(rest);
            lines.widest = std::max(lines.widest, std::min(limit, metrics.horizontalAdvance(rest)));
            break;
        }
        // The blank at a wrap belongs to the line it ends; left in, it would shift centred and
        // right-aligned lines.
        const QString piece = text.mid(start, line.textLength()).trimmed();
        lines.texts.append(piece);
        lines.widest = std::max(lines.widest, std::min<qreal>(limit, line.naturalTextWidth()));
    }
    layout.endLayout();
    return lines;
}

// Only the top and the sides of the box count: lines are not clipped to its height, so the caller
// has to limit them.
void drawLines(QPainter &painter, const Lines &lines, const QRectF &box, const VeyraBookTheme::TextStyle &style,
               Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(style.font);
    painter.setPen(style.color);
    const QFontMetricsF metrics(style.font);
    qreal y = box.top();
    for (const QString &line : lines.texts) {
        const qreal w = metrics.horizontalAdvance(line);
        qreal x = box.left();
        if (alignment & Qt::AlignHCenter)
            x = box.left() + (box.width() - w) / 2;
        else if (alignment & Qt::AlignRight)
            x = box.right() - w;
        // drawText at a point takes the baseline, not the top of the line, hence the ascent.
        painter.drawText(QPointF(x, y + lines.ascent), line);
        y += lines.lineStep;
    }
    painter.restore();
}

} // namespace

TextBlock measureText(const QString &text, const VeyraBookTheme::TextStyle &style, qreal width, int maxLines)
{
    const Lines lines = layOut(text, style, width, maxLines);
    TextBlock block;
    block.size = QSizeF(lines.widest, lines.texts.size() * lines.lineStep);
    // The box keeps the width as it was passed, even where the layout raised it to 1.
    block.boxSize = QSizeF(width, block.size.height());
    return block;
}

qreal drawText(QPainter &painter, const QRectF &rect, const QString &text, const VeyraBookTheme::TextStyle &style,
               Qt::Alignment alignment, int maxLines)
{
    const Lines lines = layOut(text, style, rect.width(), maxLines);
    drawLines(painter, lines, rect, style, alignment);
    return lines.texts.size() * lines.lineStep;
}

void drawTextCentredAt(QPainter &painter, const QPointF &point, qreal widthLimit, const QString &text,
                       const VeyraBookTheme::TextStyle &style, int maxLines)
{
    const Lines lines = layOut(text, style, widthLimit, maxLines);
    const qreal height = lines.texts.size() * lines.lineStep;
    // The box is as wide as the widest line. For the point (100, 50), a width of 60 and a height
    // of 40, it starts at (70, 30).
    const QRectF box(point.x() - lines.widest / 2, point.y() - height / 2, lines.widest, height);
    drawLines(painter, lines, box, style, Qt::AlignHCenter);
}

QRectF fittedRect(const QSizeF &image, const QRectF &box)
{
    // An empty size would divide by zero below.
    if (image.isEmpty() || box.isEmpty())
        return {};
    // The smaller ratio lets both sides fit: 400 by 200 in a box of 100 by 100 scales by 0.25 to
    // 100 by 50, with 25 free above and below.
    const qreal scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * scale;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void drawImageFitted(QPainter &painter, const QRectF &box, const QImage &image)
{
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(QSizeF(image.size()), box), image);
    painter.restore();
}

void drawImageCovering(QPainter &painter, const QRectF &box, const QImage &image, std::optional<QPointF> focus)
{
    if (image.isNull() || box.isEmpty())
        return;
    // The part to show is in image pixels and gets stretched over the whole box, so the
    // proportions hold only if it has the shape of the box.
    const QRectF from = cover_fit::shownPart(box.size(), image.size(), focus);
    if (from.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, image, from);
    painter.restore();
}

void drawPersonIcon(QPainter &painter, const QPointF &centre, qreal size, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but stays at least 1.2 wide: size 28 gives 2, size 14 would
    // give 1 and gets 1.2.
    painter.setPen(QPen(color, std::max<qreal>(1.2, size / 14)));
    painter.setBrush(Qt::NoBrush);
    const qreal head = size * 0.19;
    painter.drawEllipse(QPointF(centre.x(), centre.y() - size * 0.17), head, head);
    QPainterPath body;
    const qreal w = size * 0.62;
    const QRectF shoulders(centre.x() - w / 2, centre.y() + size * 0.08, w, size * 0.56);
    body.moveTo(shoulders.left(), shoulders.top() + shoulders.height() / 2);
    // From 180 degrees a sweep of -180 runs clockwise over the top, from the left end to the
    // right. The path already stands at the arc's start, so no extra line appears, and closing it
    // draws the flat base.
    body.arcTo(shoulders, 180, -180);
    body.closeSubpath();
    painter.drawPath(body);
    painter.restore();
}

void drawHeartIcon(QPainter &painter, const QPointF &centre, qreal size, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max<qreal>(1.4, size / 12)));
    painter.setBrush(Qt::NoBrush);
    const qreal s = size * 0.42;
    const QPointF c = centre + QPointF(0, size * 0.04);
    QPainterPath heart;
    // Starts at the lower tip, climbs the left side to the notch and comes down the right. The
    // second curve mirrors the control points of the first in reverse order, so change both
    // together to keep the heart even.
    heart.moveTo(c + QPointF(0, s * 0.9));
    heart.cubicTo(c + QPointF(-s * 1.3, s * 0.1), c + QPointF(-s * 0.95, -s * 1.05), c + QPointF(0, -s * 0.45));
    heart.cubicTo(c + QPointF(s * 0.95, -s * 1.05), c + QPointF(s * 1.3, s * 0.1), c + QPointF(0, s * 0.9));
    painter.drawPath(heart);
    painter.restore();
}

void drawBrokenImageIcon(QPainter &painter, const QPointF &centre, qreal size, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max<qreal>(1.2, size / 16)));
    painter.setBrush(Qt::NoBrush);
    const qreal h = size * 0.38;
    const QRectF frame(centre.x() - h, centre.y() - h, 2 * h, 2 * h);
    QPainterPath path;
    // The left part of the frame stays open at the top and bottom, where the crack passes.
    path.moveTo(frame.left() + h * 0.9, frame.top());
    path.lineTo(frame.topLeft());
    path.lineTo(frame.bottomLeft());
    path.lineTo(frame.left() + h * 0.7, frame.bottom());
    path.moveTo(frame.left() + h * 1.2, frame.top());
    path.lineTo(frame.topRight());
    path.lineTo(frame.bottomRight());
    path.lineTo(frame.left() + h * 1.05, frame.bottom());
    // The crack runs from the top end of the left part to the bottom end of the right part, so its
    // ends must match those two points.
    path.moveTo(frame.left() + h * 0.9, frame.top());
    path.lineTo(frame.left() + h * 0.75, frame.top() + h * 0.8);
    path.lineTo(frame.left() + h * 1.1, frame.top() + h * 1.1);
    path.lineTo(frame.left() + h * 1.05, frame.bottom());
    painter.drawPath(path);
    painter.restore();
}

} // namespace book_painting
