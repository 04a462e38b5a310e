#include "screens/common/elided_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The lines of the text at a width, at most maxLines, the last one elided when needed.
QStringList layoutLines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (int(lines.size()) + 1 == maxLines) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The room a label keeps above its first line for the accents of capitals (Å, Ü, É), which
// rise above the ascent of some faces (Lato's by a fifth of its size): without it a widget
// that starts its text at its top edge cuts them off.
int accentRoom(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal top = -metrics.tightBoundingRect(QStringLiteral("\u00C5\u00DC\u00C9")).top();
    return int(std::ceil(std::max<qreal>(0, top - metrics.ascent())));
}

} // namespace

int drawElidedText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, int maxLines)
{
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    qreal y = rect.top();
    for (const QString &line : layoutLines(text, font, rect.width(), maxLines)) {
        painter.drawText(QPointF(rect.left(), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
    painter.restore();
    return int(std::ceil(y - rect.top()));
}

int elidedTextHeight(const QString &text, const QFont &font, int width, int maxLines)
{
    const auto lines = layoutLines(text, font, width, maxLines);
    return int(std::ceil(QFontMetricsF(font).lineSpacing() * std::max<qsizetype>(1, lines.size())));
}

ElidedLabel::ElidedLabel(const QString &text, int pixelSize, int weight, const QColor &color, int maxLines,
                         QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_maxLines(maxLines)
{
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    setFont(f);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

int ElidedLabel::heightForWidth(int width) const
{
    return accentRoom(font()) + elidedTextHeight(m_text, font(), width, m_maxLines);
}

QSize ElidedLabel::sizeHint() const
{
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
    return QSize(std::min(width, 600), heightForWidth(std::min(width, 600)));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(40, accentRoom(font()) + QFontMetrics(font()).lineSpacing());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color);
    drawElidedText(painter, rect().adjusted(0, accentRoom(font()), 0, 0), m_text, font(), m_maxLines);
}
