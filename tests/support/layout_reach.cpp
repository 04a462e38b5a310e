/*
 * Walks a page's widget tree from the top down and collects one text line for each place where
 * geometry puts something out of reach. The recursion starts with the page as both the first
 * widget and the reference for visibility and names. At each widget it checks the direct children,
 * then the widgets its layout placed, then the tabs of a tab bar, and only then descends, so a
 * parent's faults come before those of its descendants. Nothing is shown or resized here, so the
 * caller must size the page and let its layouts settle first.
 */
#include "support/layout_reach.h"

#include <QAbstractScrollArea>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace {

constexpr int kSlack = 1; // rounding of fractional layouts

// Climbs from the widget to just below the page, so a nameless label inside an object named "form"
// gives "form/QLabel"; the page itself gives an empty string.
QString describe(const QWidget *widget, const QWidget *page)
{
    QStringList parts;
    for (const QWidget *w = widget; w && w != page; w = w->parentWidget())
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return parts.join(QLatin1Char('/'));
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widgets a layout places, its nested layouts included.
void layoutWidgets(const QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            out.append(w);
        else if (const QLayout *inner = item->layout())
            layoutWidgets(inner, out);
    }
}

// The scroll area whose view this widget is, if any.
const QAbstractScrollArea *scrollAreaOfViewport(const QWidget *widget)
{
    // A viewport is a direct child of its scroll area, so one step up is enough; the comparison
    // rules out the area's other children, such as its scroll bars.
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget ? widget->parentWidget() : nullptr);
    return area && area->viewport() == widget ? area : nullptr;
}

// Only a policy of always off counts as not scrolling; a bar shown as needed still lets the user
// get there.
bool scrolls(const QAbstractScrollArea *area, Qt::Orientation orientation)
{
    const Qt::ScrollBarPolicy policy = orientation == Qt::Horizontal ? area->horizontalScrollBarPolicy()
                                                                     : area->verticalScrollBarPolicy();
    return policy != Qt::ScrollBarAlwaysOff;
}

void walk(QWidget *widget, const QWidget *page, QStringList &faults)
{
    const QAbstractScrollArea *area = scrollAreaOfViewport(widget);
    // In the widget's own coordinates, the same ones its children's geometry() uses.
    const QRect bounds = widget->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
    const QList<QWidget *> children = widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // isVisibleTo() also works while the page itself is not on screen. Child windows are
        // skipped because their geometry is not relative to this widget.
        if (child->isWindow() || !child->isVisibleTo(page) || child->size().isEmpty())
            continue;
        const QRect geometry = child->geometry();
        if (area) {
            // Content of a scroll area: reachable in the directions the area scrolls.
            const bool wide = geometry.width() > widget->width() + kSlack;
            // Only sizes are compared, since scrolling moves content to negative positions. In a
            // view 300 high, content 301 high passes, while 302 needs vertical scrolling.
            const bool tall = geometry.height() > widget->height() + kSlack;
            if ((wide && !scrolls(area, Qt::Horizontal)) || (tall && !scrolls(area, Qt::Vertical)))
                faults.append(QStringLiteral("%1: %2 in a view of %3x%4 that does not scroll that way")
                                  .arg(describe(child, page), rectText(geometry))
                                  .arg(widget->width())
                                  .arg(widget->height()));
        } else if (!bounds.contains(geometry)) {
            faults.append(QStringLiteral("%1: %2 reaches past its parent (%3x%4)")
                              .arg(describe(child, page), rectText(geometry))
                              .arg(widget->width())
                              .arg(widget->height()));
        }
    }
    if (const QLayout *layout = widget->layout()) {
        QList<QWidget *> placed;
        layoutWidgets(layout, placed);
        // Widgets of nested layouts share the same parent widget, so their geometries can be
        // compared directly.
        placed.removeIf([page](QWidget *w) { return !w->isVisibleTo(page) || w->size().isEmpty(); });
        for (int i = 0; i < placed.size(); ++i) {
            for (int j = i + 1; j < placed.size(); ++j) {
                const QRect overlap = placed[i]->geometry() & placed[j]->geometry();
                // Both sides must exceed the slack: a shared strip 1 pixel wide and 50 high
                // passes, a 2x2 overlap does not.
                if (overlap.width() > kSlack && overlap.height() > kSlack)
                    faults.append(QStringLiteral("%1 overlaps %2 by %3")
                                      .arg(describe(placed[i], page), describe(placed[j], page), rectText(overlap)));
            }
        }
    }
    // With scroll buttons, tabs past the edge can still be brought into view.
    if (auto *tabs = qobject_cast<QTabBar *>(widget); tabs && !tabs->usesScrollButtons()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->rect().contains(tabs->tabRect(i)))
                faults.append(
                    QStringLiteral("%1: tab \"%2\" runs past the bar").arg(describe(tabs, page), tabs->tabText(i)));
        }
    }
    for (QWidget *child : children) {
        if (!child->isWindow() && child->isVisibleTo(page))
            walk(child, page, faults);
    }
}

} // namespace

QStringList unreachableWidgets(QWidget *page)
{
    QStringList faults;
    walk(page, page, faults);
    return faults;
}
