#pragma once

#include "book_pages/book_page_theme.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// Fitting a page's content to its page: the renderers of pages whose content grows with the
// family (profiles, group sheets) lay it out in one pass that either measures or draws, so
// what is measured is what is drawn. A pass never draws across the content's bottom: a text
// keeps the whole lines that fit (the last one ends in "…" when some are left), a picture or
// frame that does not fit whole is left out, and the pass notes that something was cut.
namespace page_fit {

// The smallest type scale a page goes down to before it shows fewer details.
inline constexpr qreal kFloorScale = 0.7;
inline constexpr qreal kScaleStep = 0.05;

// One thing a pass placed: its box and, for a text, the text as given.
struct Placed {
    QRectF box;
    QString text;
};

// What a page's pass placed on its content box, with the scale of its type and how many
// entries of a list were left out for want of room.
struct PageFit {
    QRectF content;
    qreal scale = 1;
    QList<Placed> placed;
    int leftOut = 0;
    bool cut = false; // some text, picture or frame did not fit whole

    // The lowest edge of everything placed (the content's top when nothing was).
    qreal bottom() const;
};

// The style at the scale of its own pixel size.
VeyraBookTheme::TextStyle scaled(const VeyraBookTheme::TextStyle &style, qreal scale);
// The height of one line of the style.
qreal lineStep(const VeyraBookTheme::TextStyle &style);

// One measuring or drawing pass over a content box (draws when the painter is set).
class Pass {
public:
    Pass(QPainter *painter, const QRectF &content, qreal scale);

    QPainter *painter() const { return m_painter; }
    bool drawing() const { return m_painter != nullptr; }
    qreal scale() const { return m_fit.scale; }
    // A length at the pass's scale.
    qreal s(qreal length) const { return length * m_fit.scale; }
    const QRectF &content() const { return m_fit.content; }
    // The height left below y.
    qreal roomBelow(qreal y) const { return m_fit.content.bottom() - y; }

    // A text block from the top of at (its left, top and width), wrapped, at most maxLines
    // lines (0 = any) and at most the lines that fit above the bottom. Returns the height
    // used, 0 when not even one line fits (then nothing is placed).
    qreal text(const QRectF &at, const QString &text, const VeyraBookTheme::TextStyle &style,
               Qt::Alignment alignment = Qt::AlignHCenter, int maxLines = 0);
    // The height of the text as text() would place it without a bottom.
    qreal measure(const QString &text, const VeyraBookTheme::TextStyle &style, qreal width, int maxLines = 0) const;
    // Whether a box fits above the bottom; when it does it is placed (and drawn by the
    // caller), when not the pass notes the cut.
    bool place(const QRectF &box, const QString &text = QString());
    // Notes entries of a list left out.
    void leaveOut(int count);

    PageFit result() const { return m_fit; }

private:
    QPainter *m_painter;
    PageFit m_fit;
};

// The largest scale from 1 down to the floor, in steps, at which a measuring pass cuts
// nothing; the floor when none does (at most five passes).
qreal fittingScale(const std::function<PageFit(qreal scale)> &measure);

// "…and 3 more".
QString andMoreText(int count);

} // namespace page_fit
