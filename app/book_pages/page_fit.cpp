/*
 * Lays content into a page's content box and records the outcome in one PageFit, using the same
 * arithmetic whether or not a painter is set. Texts and boxes each add to the placed list or raise
 * the cut flag, and fittingScale reads only that flag to choose between scales. A page is
 * therefore measured with passes that have no painter before one pass draws at the scale found.
 */
#include "book_pages/page_fit.h"

#include "book_pages/book_page_painting.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace page_fit {

namespace {

// Room for rounding: a box that ends this close below the bottom still fits.
constexpr qreal kSlack = 0.01;

} // namespace

qreal PageFit::bottom() const
{
    qreal y = content.top();
    for (const Placed &one : placed)
        y = std::max(y, one.box.bottom());
    return y;
}

VeyraBookTheme::TextStyle scaled(const VeyraBookTheme::TextStyle &style, qreal scale)
{
    // Qt reports a pixel size of -1 for a font set in points, so the point size stands in for it
    // then.
    const int size = style.font.pixelSize() > 0 ? style.font.pixelSize() : int(style.font.pointSizeF());
    return style.sized(std::max<qreal>(1, size * scale));
}

qreal lineStep(const VeyraBookTheme::TextStyle &style)
{
    return style.lineHeight == 1.0 ? QFontMetricsF(style.font).lineSpacing()
                                   : style.font.pixelSize() * style.lineHeight;
}

Pass::Pass(QPainter *painter, const QRectF &content, qreal scale) : m_painter(painter)
{
    m_fit.content = content;
    m_fit.scale = scale;
}

qreal Pass::measure(const QString &text, const VeyraBookTheme::TextStyle &style, qreal width, int maxLines) const
{
    return book_painting::measureText(text, style, width, maxLines).size.height();
}

qreal Pass::text(const QRectF &at, const QString &text, const VeyraBookTheme::TextStyle &style, Qt::Alignment alignment,
                 int maxLines)
{
    if (text.isEmpty())
        return 0;
    const qreal step = lineStep(style);
    // Whole lines only: 50 left at a step of 12 gives 4. The slack keeps a line that rounding
    // would drop, and a step of 0 never reaches the division.
    const int room = step > 0 ? int(std::floor((roomBelow(at.top()) + kSlack) / step)) : 0;
    const qreal whole = measure(text, style, at.width(), maxLines);
    int lines = maxLines;
    // The height is already measured under maxLines, so a text shortened by that limit alone does
    // not count as cut.
    if (whole > roomBelow(at.top()) + kSlack) {
        m_fit.cut = true;
        if (room <= 0)
            return 0;
        lines = maxLines > 0 ? std::min(maxLines, room) : room;
    }
    // A second measurement is needed only when the room lowered the line limit.
    const qreal height = lines == maxLines ? whole : measure(text, style, at.width(), lines);
    if (m_painter)
        book_painting::drawText(*m_painter, QRectF(at.left(), at.top(), at.width(), height), text, style, alignment,
                                lines);
    m_fit.placed.append({QRectF(at.left(), at.top(), at.width(), height), text});
    return height;
}

bool Pass::place(const QRectF &box, const QString &text)
{
    if (box.bottom() > m_fit.content.bottom() + kSlack) {
        m_fit.cut = true;
        return false;
    }
    m_fit.placed.append({box, text});
    return true;
}

void Pass::leaveOut(int count)
{
    m_fit.leftOut += count;
}

qreal fittingScale(const std::function<PageFit(qreal scale)> &measure)
{
    // Content shrinks with its type, so the steps are searched by halves: the first step
    // (the largest scale) whose pass cuts nothing.
    const int steps = int(std::lround((1.0 - kFloorScale) / kScaleStep));
    const auto scaleAt = [](int k) { return 1.0 - k * kScaleStep; };
    if (!measure(1.0).cut)
        return 1.0;
    // Scale 1 is already ruled out, so the search covers steps 1 to 6. It tries 0.85 first; if
    // that cuts, 0.75, and if that cuts too, 0.7.
    int low = 1;
    int high = steps;
    int found = steps;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (measure(scaleAt(mid)).cut) {
            low = mid + 1;
        } else {
            found = mid;
            high = mid - 1;
        }
    }
    // The floor also comes back when it still cuts, so the drawing pass must be ready to leave
    // things out.
    return found >= steps ? kFloorScale : scaleAt(found);
}

QString andMoreText(int count)
{
    return QStringLiteral("\u2026and %1 more").arg(count);
}

} // namespace page_fit
