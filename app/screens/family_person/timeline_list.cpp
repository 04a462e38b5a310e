/*
 * Shows timeline items in a list view that is as tall as its content, with one static function,
 * Delegate::layout(), as the source of all geometry. Measuring, painting, tooltips and mouse hits
 * each call it with the same item, last flag, viewport width and font, so what is drawn is also
 * what reacts. New items go through View::setItems() into the model, then the cached heights are
 * dropped and the view's height is set again; a change of width takes the same last two steps.
 * Clicks and keys on a life event leave as signals from the event loop, while wheel turns and
 * keyboard moves are passed to the enclosing scroll area.
 */
#include "screens/family_person/timeline_list.h"

#include "screens/family_person/family_person_look.h"
#include "screens/family_person/family_timeline_card.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_theme.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

using namespace family_tree_look;
using family_person_timeline::TimelineItem;

namespace timeline_list {

namespace {

constexpr int kMarkerLeft = Delegate::kDateWidth + 10;
constexpr int kMarkerWidth = 34;
// The columns add up from the left: the date takes 116 pixels, the marker starts at 126 and the
// text at 170, so a view 600 wide leaves 430 for the text.
constexpr int kTextLeft = kMarkerLeft + kMarkerWidth + 10;
constexpr int kEditSize = 26;
constexpr int kChipHeight = 38;

QFont font(const QFont &base, int pixelSize, int weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The fonts of an item and their metrics, made once for the view's font.
struct Fonts {
    explicit Fonts(const QFont &base)
        : base(base), date(font(base, 13, 700)), title(font(base, 14, 700)), detail(font(base, 12, 500)),
          chip(font(base, 14, 700)), documents(font(base, 12, 600)), dateMetrics(date), titleMetrics(title),
          detailMetrics(detail), chipMetrics(chip), documentsMetrics(documents)
    {}
    // Members are initialised in the order of declaration, so the fonts must stay declared ahead
    // of the metrics that are built from them.
    QFont base, date, title, detail, chip, documents;
    QFontMetrics dateMetrics, titleMetrics, detailMetrics, chipMetrics, documentsMetrics;
};

const Fonts &fontsFor(const QFont &base)
{
    // Kept to the end of the run: fonts must not be destroyed after the application.
    static Fonts *fonts = nullptr;
    // There is one set at a time. Asking for another base font deletes the previous set, so a
    // returned reference must not be kept across a call with a different font.
    if (!fonts || fonts->base != base) {
        delete fonts;
        fonts = new Fonts(base);
    }
    return *fonts;
}

// The height of the text wrapped at width. Most texts of a timeline are short: when even a
// line of the font's widest glyphs would fit, the text is one line and is not laid out,
// which keeps a timeline of a thousand items from shaping every text at each width.
int wrappedHeight(const QFontMetrics &metrics, int width, const QString &text)
{
    // With a widest glyph of 20 pixels, 10 characters need at most 200 and skip the layout at a
    // width of 430, while 30 characters might need 600 and are measured. A line feed starts a
    // second line however short the text is. An empty text still counts as one line high.
    if (qint64(text.size()) * metrics.maxWidth() <= width && !text.contains(QLatin1Char('\n')))
        return metrics.height();
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text).height();
}

int photoCount(const TimelineItem &item)
{
    return item.lifeEvent ? int(item.lifeEvent->linkedPhotoPaths.size()) : 0;
}

int documentCount(const TimelineItem &item)
{
    return item.lifeEvent ? int(item.lifeEvent->linkedDocumentPaths.size()) : 0;
}

} // namespace

// ---------------------------------------------------------------- model

void Model::setItems(QList<TimelineItem> items)
{
    // The reset tells the view that every index it holds is void; changing m_items outside the
    // begin and end calls would leave it working with rows that may be gone.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int Model::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant Model::data(const QModelIndex &index, int role) const
{
    // An index past the end gives an empty value here, whereas item() expects a row that exists.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const TimelineItem &item = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return item.title;
    if (role == Qt::AccessibleDescriptionRole)
        return item.detail;
    if (role == Qt::UserRole)
        return item.date;
    return {};
}

// ---------------------------------------------------------------- delegate

Delegate::Delegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

// Stacks the parts downwards with a running y and leaves the rectangle of an absent part null,
// which callers use as the test for drawing or hitting it.
ItemLayout Delegate::layout(const TimelineItem &item, bool last, int width, const QFont &base)
{
    ItemLayout out;
    const Fonts &fonts = fontsFor(base);
    out.date = QRect(0, 0, kDateWidth, wrappedHeight(fonts.dateMetrics, kDateWidth, item.date));
    out.marker = QRect(kMarkerLeft, 0, kMarkerWidth, 32);
    // Below a width of 250 the text keeps 80 pixels and reaches past the right edge rather than
    // shrinking to nothing.
    const int textWidth = std::max(80, width - kTextLeft);
    int y = 4;

    // The title row: the title, then the book mark and the edit button right after it.
    int trailing = 0;
    const bool book = item.lifeEvent && item.lifeEvent->includeInVeyraBook;
    if (book)
        trailing += 6 + 16;
    if (item.lifeEvent)
        trailing += 6 + kEditSize;
    // The room for the title is what the trailing buttons leave. At a width of 600 with both the
    // book mark and the edit button, trailing is 22 + 32 = 54 and the title gets 376. A title that
    // fills this room puts the book mark at 552 and the edit button at 574, ending exactly at 600.
    const int titleRoom = std::max(40, textWidth - trailing);
    // Only an item with buttons after its title needs the title's own width.
    const int titleWidth = trailing > 0 ? std::min(titleRoom, fonts.titleMetrics.horizontalAdvance(item.title) + 1)
                                        : titleRoom;
    const int titleHeight = wrappedHeight(fonts.titleMetrics, titleRoom, item.title);
    // The title and its buttons are centred on the taller of them: a title 20 high beside the 26
    // pixel button moves down by 3.
    const int rowHeight = std::max(titleHeight, item.lifeEvent ? kEditSize : 0);
    out.title = QRect(kTextLeft, y + (rowHeight - titleHeight) / 2, titleRoom, titleHeight);
    int x = kTextLeft + titleWidth;
    if (book) {
        out.book = QRect(x + 6, y + (rowHeight - 16) / 2, 16, 16);
        // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the next
        // free position.
        x = out.book.right() + 1;
    }
    if (item.lifeEvent)
        out.edit = QRect(x + 6, y + (rowHeight - kEditSize) / 2, kEditSize, kEditSize);
    y += rowHeight;

    // A detail of nothing but white space takes neither height nor gap.
    if (!item.detail.trimmed().isEmpty()) {
        y += 4;
        const int h = wrappedHeight(fonts.detailMetrics, textWidth, item.detail);
        out.detail = QRect(kTextLeft, y, textWidth, h);
        y += h;
    }

    const int photos = photoCount(item);
    const int documents = documentCount(item);
    if (photos > 0 || documents > 0) {
        y += 4;
        int chipX = kTextLeft;
        int rowH = 0;
        if (photos > 0) {
            const QString text = family_person_timeline::countedNoun(photos, QStringLiteral("photo"));
            // The chip's text is drawn centred, so the extra 28 pixels become 14 on either side.
            out.photos = QRect(chipX, y, fonts.chipMetrics.horizontalAdvance(text) + 28, kChipHeight);
            chipX = out.photos.right() + 1 + 6;
            rowH = kChipHeight;
        }
        if (documents > 0) {
            const QString text = family_person_timeline::countedNoun(documents, QStringLiteral("document"));
            const QFontMetrics &metrics = fonts.documentsMetrics;
            const int h = metrics.height();
            // Beside a photos chip the document count is centred on the chip's 38 pixels: a text
            // 16 high starts 11 below the chip's top. Alone, it starts at y and the row is only as
            // tall as the text.
            const int top = rowH > 0 ? y + (rowH - h) / 2 : y;
            out.documents = QRect(chipX, top, metrics.horizontalAdvance(text) + 2, h);
            rowH = std::max(rowH, h);
        }
        y += rowH;
    }
    // The gap belongs to the item above it, so that item's connecting line can be drawn through
    // it. The last item has neither.
    if (!last)
        y += kItemGap;
    // The date and the marker may reach lower than the text. A plain item with a title 20 high
    // gives y = 4 + 20 + 18 = 42, but the marker needs 32 + 18 = 50, so the item is 50 high.
    out.height = std::max({y, out.date.height(), out.marker.height() + (last ? 0 : kItemGap)});
    return out;
}

void Delegate::forget()
{
    // A width of -1 matches no viewport, so the next itemHeight() measures again. This is needed
    // after new items too: the cache compares only the width and the number of rows and would miss
    // changed texts in a list of equal length.
    m_width = -1;
    m_heights.clear();
}

int Delegate::itemHeight(int row, int width) const
{
    const auto *model = static_cast<const Model *>(m_view->model());
    const int count = model->rowCount();
    // A miss measures all rows in one go, so the calls for the other rows at this width are plain
    // lookups. The model must be a Model, as the cast above is not checked.
    if (width != m_width || m_heights.size() != count) {
        m_width = width;
        m_heights.clear();
        m_heights.reserve(count);
        for (int i = 0; i < count; ++i)
            m_heights.append(layout(model->item(i), i == count - 1, width, m_view->font()).height);
    }
    return row >= 0 && row < count ? m_heights.at(row) : 0;
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The viewport's width is used here and in paint(), so that the texts wrap when drawn just as
    // they did when the height was measured.
    const int width = m_view->viewport()->width();
    return QSize(width, itemHeight(index.row(), width));
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const Model *>(index.model());
    const TimelineItem &item = model->item(index.row());
    const bool last = index.row() == model->rowCount() - 1;
    const QRect box = option.rect;
    const QFont base = m_view->font();
    const ItemLayout at = layout(item, last, m_view->viewport()->width(), base);
    painter->save();
    // The layout's rectangles are relative to the item, so the painter's origin moves to its top
    // left corner; the restore at the end undoes this for the next item.
    painter->translate(box.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);

    painter->setFont(fontsFor(base).date);
    painter->setPen(gold());
    painter->drawText(at.date, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, item.date);

    // The circle with the icon, and the line down to the next item.
    const int mx = at.marker.left();
    if (!last) {
        painter->setPen(QPen(gold(0.35), 1.2));
        // The line runs down the marker's middle, 17 of its 34 pixels, from below the circle to
        // the bottom of the item, where the next item begins.
        painter->drawLine(QPointF(mx + 17, 32), QPointF(mx + 17, box.height()));
    }
    painter->setPen(QPen(gold(0.7), 1.2));
    painter->setBrush(QColor(quenmoor::kPanel));
    // The circle spans 3 to 31 across and 2 to 30 down, so its centre is at 17, 16; the 16 pixel
    // icon at 9, 8 has the same centre.
    painter->drawEllipse(QRectF(mx + 3, 2, 28, 28));
    painter->drawPixmap(QRect(mx + 9, 8, 16, 16),
                        family_person_look::pixmap(family_timeline_card::iconName(item.icon), 16, gold()));

    painter->setFont(fontsFor(base).title);
    painter->setPen(cream());
    painter->drawText(at.title, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.title);
    if (!at.book.isEmpty())
        painter->drawPixmap(at.book, family_person_look::pixmap(QStringLiteral("menu_book"), 16, gold(0.8)));
    if (!at.edit.isEmpty()) {
        // The cursor is read at paint time and brought into item coordinates. The highlight
        // therefore follows the mouse only because mouseMoveEvent() asks for a repaint on each
        // move over an item.
        const QPoint mouse = m_view->viewport()->mapFromGlobal(QCursor::pos()) - box.topLeft();
        if ((option.state & QStyle::State_MouseOver) && at.edit.contains(mouse)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(255, 255, 255, 18));
            painter->drawRoundedRect(QRectF(at.edit), 4, 4);
        }
        painter->drawPixmap(QRect(at.edit.left() + 5, at.edit.top() + 5, 16, 16),
                            family_person_look::pixmap(QStringLiteral("pencil"), 16, gold()));
    }
    if (!at.detail.isEmpty()) {
        painter->setFont(fontsFor(base).detail);
        painter->setPen(QColor(quenmoor::kSecondaryText));
        painter->drawText(at.detail, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.detail);
    }
    if (!at.photos.isEmpty()) {
        painter->setPen(QPen(gold(0.42), 0.8));
        painter->setBrush(Qt::NoBrush);
        // Moving the edges in by half a pixel keeps the thin outline within the chip instead of
        // straddling its border.
        painter->drawRoundedRect(QRectF(at.photos).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        // Font and wording must match those in layout(), which sized the chip from them.
        painter->setFont(fontsFor(base).chip);
        painter->setPen(gold());
        painter->drawText(at.photos, Qt::AlignCenter,
                          family_person_timeline::countedNoun(photoCount(item), QStringLiteral("photo")));
    }
    if (!at.documents.isEmpty()) {
        painter->setFont(fontsFor(base).documents);
        painter->setPen(cream(0.8));
        painter->drawText(at.documents, Qt::AlignLeft | Qt::AlignVCenter,
                          family_person_timeline::countedNoun(documentCount(item), QStringLiteral("document")));
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(gold(0.45), 1));
        painter->setBrush(Qt::NoBrush);
        // The focus frame leaves out the date and marker columns: it starts at 166 and ends one
        // pixel short of the item's right edge, at 599 for a width of 600.
        painter->drawRoundedRect(QRectF(kTextLeft - 4, 0.5, box.width() - kTextLeft + 3, at.height - 1), 4, 4);
    }
    painter->restore();
}

bool Delegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const Model *>(index.model());
    const ItemLayout at = layout(model->item(index.row()), index.row() == model->rowCount() - 1,
                                 m_view->viewport()->width(), m_view->font());
    const QPoint inside = event->pos() - option.rect.topLeft();
    // A missing part has a null rectangle, which contains no point, so its presence needs no
    // separate test.
    if (at.book.contains(inside)) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Available for Veyra Book"), view);
        return true;
    }
    if (at.edit.contains(inside)) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Edit life event"), view);
        return true;
    }
    // Anywhere else on the item a tip still showing from the book mark or the button is taken
    // away.
    QToolTip::hideText();
    return true;
}

// ---------------------------------------------------------------- view

View::View(QWidget *parent) : QListView(parent), m_model(new Model(this)), m_delegate(new Delegate(this))
{
    setObjectName(QStringLiteral("timelineItems"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Without tracking, move events come only while a button is held, and neither the hand cursor
    // nor the button's highlight would follow the mouse.
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // A scroll bar would also narrow the viewport, which changes how texts wrap and with that the
    // height being fitted.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Item sizes depend on the width, so the items must be laid out again on each resize.
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
}

void View::setItems(QList<TimelineItem> items)
{
    m_model->setItems(std::move(items));
    // The order matters: the old heights have to go after the model has the new items and before
    // fitHeight() adds the heights up.
    m_delegate->forget();
    fitHeight();
}

// The first row asked for fills the delegate's cache and the rest are lookups; no items give 0.
// Asking for a width other than the viewport's replaces the cached heights, so the next size hint
// measures again.
int View::contentHeight(int width) const
{
    int total = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        total += m_delegate->itemHeight(row, width);
    return total;
}

void View::fitHeight()
{
    setFixedHeight(contentHeight(viewport()->width()));
    updateGeometry();
}

QSize View::sizeHint() const
{
    // The height is the one last fixed from the content, so the parent layout is told the same
    // value; 400 is merely a preferred width.
    return QSize(400, height());
}

QSize View::minimumSizeHint() const
{
    return QSize(200, height());
}

void View::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The items' heights follow the width (titles and details wrap).
    if (event->size().width() != event->oldSize().width()) {
        m_delegate->forget();
        const int wanted = contentHeight(viewport()->width());
        // Fixing the height causes another resize event, but its width is unchanged, so the
        // condition above ends the round there.
        if (wanted != height())
            setFixedHeight(wanted);
    }
}

void View::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    bool clickable = false;
    if (index.isValid()) {
        const ItemLayout parts = Delegate::layout(m_model->item(index.row()), index.row() == m_model->rowCount() - 1,
                                                  viewport()->width(), font());
        const QPoint inside = at - visualRect(index).topLeft();
        // Only the edit button and the photos chip react to a click; the document count is plain
        // text.
        clickable = parts.edit.contains(inside) || parts.photos.contains(inside);
        // Moving within one item can enter or leave the edit button, whose highlight is decided in
        // paint(), so the item is repainted.
        viewport()->update(visualRect(index));
    }
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void View::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return;
    const TimelineItem &item = m_model->item(index.row());
    // Without a life event there is neither an edit button nor a photos chip to hit.
    if (!item.lifeEvent)
        return;
    const ItemLayout parts = Delegate::layout(item, index.row() == m_model->rowCount() - 1, viewport()->width(),
                                              font());
    const QPoint inside = at - visualRect(index).topLeft();
    // Reported from the event loop: the editor's save reloads the page, which replaces this view.
    if (parts.edit.contains(inside))
        QTimer::singleShot(0, this, [this, event = *item.lifeEvent] { emit editAsked(event); });
    else if (parts.photos.contains(inside))
        QTimer::singleShot(0, this, [this, paths = item.lifeEvent->linkedPhotoPaths] { emit photosAsked(paths); });
}

void View::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // On an item without a life event, Return falls through to the base class like other keys.
    if (current.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (const TimelineItem &item = m_model->item(current.row()); item.lifeEvent) {
            // The life event is copied into the lambda because item refers into the model, which
            // may be refilled before the timer fires. Passing this as the context cancels the
            // report if the view is deleted first.
            QTimer::singleShot(0, this, [this, lifeEvent = *item.lifeEvent] { emit editAsked(lifeEvent); });
            return;
        }
    }
    if (current.isValid() && event->key() == Qt::Key_Space) {
        // Space stands for a click on the photos chip and is taken only when there are photos to
        // show.
        if (const TimelineItem &item = m_model->item(current.row());
            item.lifeEvent && !item.lifeEvent->linkedPhotoPaths.isEmpty()) {
            QTimer::singleShot(0, this, [this, paths = item.lifeEvent->linkedPhotoPaths] { emit photosAsked(paths); });
            return;
        }
    }
    // The base class moves the current item first; the code below then reads the new position.
    QListView::keyPressEvent(event);
    // The view does not scroll itself: the page brings the current item into view.
    if (!currentIndex().isValid())
        return;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget()) {
            const QRect item = visualRect(currentIndex());
            const QPoint top = viewport()->mapTo(area->widget(), item.topLeft());
            // The point is the item's middle and the margin half its height plus 12. An item 60
            // high at 200 gives the point 230 with a margin of 42, so 188 to 272 is brought into
            // view.
            area->ensureVisible(top.x(), top.y() + item.height() / 2, 0, item.height() / 2 + 12);
            break;
        }
    }
}

void View::wheelEvent(QWheelEvent *event)
{
    // The view shows all its items: the page scrolls.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            // The nearest scroll area handles the turn as if the mouse were over its own viewport.
            QCoreApplication::sendEvent(area->viewport(), event);
            return;
        }
    }
    event->ignore();
}

} // namespace timeline_list
