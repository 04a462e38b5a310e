/*
 * Shows a person's relatives as painted rows inside a page that does the scrolling. View::setRows
 * hands the rows to the model and fixes the view's height to fit them. The delegate paints from
 * the model, and its static rectangles serve both the painting and the view's hit tests, so the
 * drawn button and the clickable one coincide. Mouse and keyboard input ends in the opened signal
 * or in the row's menu, whose action leads to removeAsked. Both signals leave through a zero timer
 * with a copy of the person, because a handler may replace the view.
 */
#include "screens/family_person/relative_list.h"

#include "screens/family_person/family_person_look.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_theme.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>

using namespace family_tree_look;

namespace relative_list {

namespace {

constexpr int kAvatar = 36;

QFont font(const QFont &base, int pixelSize, int weight)
{
    // Starts from the given font, so its family and other traits carry over; only size and weight
    // change.
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The person icon in its gold circle, drawn once.
QPixmap personIcon()
{
    static const QString key = QStringLiteral("relative-row-person-icon");
    QPixmap cached;
    // The shared cache may drop the picture when it fills up; the next call then draws it again.
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Twice the size shown: 72 raw pixels, marked with the ratio 2 after painting, cover 36 in the
    // row. Setting the ratio earlier would scale the coordinates used here.
    QPixmap circle(kAvatar * 2, kAvatar * 2);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gold(0.14));
    painter.setPen(QPen(gold(0.55), 2));
    painter.drawEllipse(QRectF(1, 1, kAvatar * 2 - 2, kAvatar * 2 - 2));
    painter.drawPixmap(QRect(18, 18, 36, 36), iconPixmap(QStringLiteral("person"), 36, gold()));
    painter.end();
    circle.setDevicePixelRatio(2.0);
    QPixmapCache::insert(key, circle);
    return circle;
}

} // namespace

QString subtitle(const QString &label, const FamilyPerson &person)
{
    const QString span = person.lifeSpan();
    return span.isEmpty() ? label : label + QStringLiteral(" • ") + span;
}

// ---------------------------------------------------------------- model

void Model::setRows(QList<Row> rows)
{
    // The reset clears the view's current index, so the keys act on the first row until another
    // becomes current. References obtained from row() do not survive the assignment.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int Model::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.person.displayName();
    if (role == Qt::AccessibleDescriptionRole)
        return subtitle(row.label, row.person);
    return {};
}

// ---------------------------------------------------------------- delegate

QRect Delegate::panelRect(const QRect &item)
{
    return QRect(item.left(), item.top(), item.width(), kRowHeight);
}

QRect Delegate::menuRect(const QRect &item)
{
    const QRect panel = panelRect(item);
    // QRect::right() is the last covered pixel. In a panel 400 wide at 0 the button starts at 399
    // - 32 = 367, and (56 - 26) / 2 = 15 below the top.
    return QRect(panel.right() - 6 - 26, panel.top() + (panel.height() - 26) / 2, 26, 26);
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Panel and gap make 62 pixels, the same pitch from which View::setRows computes the view's
    // height.
    return QSize(std::max(option.rect.width(), 200), kRowHeight + kRowGap);
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast relies on the delegate being installed directly on a relative_list::Model, as View
    // does; a proxy model in between would break it.
    const Row &row = static_cast<const Model *>(index.model())->row(index.row());
    const QRect panel = panelRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(quenmoor::kPanel));
    painter->drawRoundedRect(QRectF(panel), 4, 4);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(panel.adjusted(1, 1, -1, -1), gold(0.06));
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(gold(0.55), 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel pen on pixel centres, which keeps the
        // antialiased frame sharp.
        painter->drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    // 4 pixels of frame and 10 of row margin, the 36-pixel picture, 12 pixels, the texts.
    const QRect avatarRect(panel.left() + 14, panel.top() + (panel.height() - kAvatar) / 2, kAvatar, kAvatar);
    painter->drawPixmap(avatarRect, row.picture.isEmpty() ? personIcon() : avatar(row.picture, kAvatar));
    const QRect menu = menuRect(option.rect);
    // The + 1 steps past the last pixel of the picture: with the panel at 0 it covers 14 to 49, so
    // the text starts at 62. In a panel 400 wide the text gets 367 - 10 - 62 = 295 pixels.
    const int textLeft = avatarRect.right() + 1 + 12;
    const int textWidth = menu.left() - 10 - textLeft;
    const QFont titleFont = font(option.font, 15, 700);
    const QFont subtitleFont = font(option.font, 12, 400);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const QString title = row.person.displayName();
    const QString second = subtitle(row.label, row.person);
    // The two lines are centred as one block; without a second line the title is centred alone.
    const int textHeight = titleMetrics.height() + (second.isEmpty() ? 0 : 2 + subtitleMetrics.height());
    int y = panel.top() + (panel.height() - textHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(cream());
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
    if (!second.isEmpty()) {
        y += titleMetrics.height() + 2;
        painter->setFont(subtitleFont);
        painter->setPen(QColor(quenmoor::kGreyBlue));
        painter->drawText(QRect(textLeft, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(second, Qt::ElideRight, textWidth));
    }
    // center() rounds down: for a button from 367 to 392 it gives 379, so the offset 8 places the
    // 18-pixel icon at 371 to 388, with 4 pixels free on both sides.
    painter->drawPixmap(QRect(menu.center().x() - 8, menu.center().y() - 8, 18, 18),
                        iconPixmap(QStringLiteral("more_vert"), 18, gold()));
    painter->restore();
}

bool Delegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // The menu button has no tooltip of its own, the row neither; a long name shows whole.
        const auto *model = static_cast<const Model *>(index.model());
        const QString title = model->row(index.row()).person.displayName();
        // Repeats the title font and text width of paint(), so the tooltip appears when the name
        // is elided there. A change to the row's layout has to be made in both places.
        if (!menuRect(option.rect).contains(event->pos())
            && QFontMetrics(font(option.font, 15, 700)).horizontalAdvance(title)
                   > menuRect(option.rect).left() - 10 - (option.rect.left() + 14 + kAvatar + 12)) {
            QToolTip::showText(event->globalPos(), title, view);
            return true;
        }
        // Clears a tooltip left from another row when this title fits or the pointer is over the
        // button.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------- view

View::View(QWidget *parent) : QListView(parent), m_model(new Model(this))
{
    setObjectName(QStringLiteral("relativeList"));
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // follow the pointer.
    setMouseTracking(true);
    // Lets the list reuse one row's size for all, which holds because sizeHint gives every row the
    // same height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Focus comes by Tab; a click on a row does not take it from another widget.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
}

void View::setRows(QList<Row> rows)
{
    m_model->setRows(std::move(rows));
    // As tall as its rows, without the gap below the last one.
    setFixedHeight(std::max(0, m_model->rowCount() * (Delegate::kRowHeight + Delegate::kRowGap) - Delegate::kRowGap));
    updateGeometry();
}

QSize View::sizeHint() const
{
    return QSize(400, height());
}

QSize View::minimumSizeHint() const
{
    return QSize(200, height());
}

QMenu *View::openMenu(int row, const QPoint &globalPosition)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("relativeMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(QStringLiteral("Remove Relationship"));
    remove->setData(QStringLiteral("remove"));
    // Reported from the event loop: the removal reloads the page, which replaces this view.
    connect(remove, &QAction::triggered, this, [this, person = m_model->row(row).person] {
        // The person was copied when the menu opened, so a later setRows cannot turn the removal
        // on another relative. The timer is bound to this view and does not fire once the view is
        // gone.
        QTimer::singleShot(0, this, [this, person] { emit removeAsked(person); });
    });
    menu->popup(globalPosition);
    return menu;
}

void View::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    setCursor(indexAt(event->position().toPoint()).isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void View::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The item rectangle includes the gap below the panel; a release in that gap opens nothing.
    if (!index.isValid() || !Delegate::panelRect(visualRect(index)).contains(at))
        return;
    // Tested before the row is opened, since the button lies inside the panel and would otherwise
    // count as a click on the row.
    if (Delegate::menuRect(visualRect(index)).contains(at)) {
        const QRect menu = Delegate::menuRect(visualRect(index));
        openMenu(index.row(), viewport()->mapToGlobal(menu.bottomLeft()));
        return;
    }
    // Reported from the event loop, never from inside the input event: opening a relative
    // may replace this view.
    QTimer::singleShot(0, this, [this, person = m_model->row(index.row()).person] { emit opened(person); });
}

void View::keyPressEvent(QKeyEvent *event)
{
    // With no current row the keys act on the first one. In an empty list that index is invalid
    // too, and the key goes to the base class.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : m_model->index(0, 0);
    if (current.isValid()) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            QTimer::singleShot(0, this, [this, person = m_model->row(current.row()).person] { emit opened(person); });
            return;
        }
        if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
            openMenu(current.row(), viewport()->mapToGlobal(Delegate::menuRect(visualRect(current)).bottomLeft()));
            return;
        }
    }
    // The base class moves the current row first, so the code below works with the new one.
    QListView::keyPressEvent(event);
    // The view does not scroll itself: the page brings the current row into view.
    if (!currentIndex().isValid())
        return;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget()) {
            const QRect row = visualRect(currentIndex());
            const QPoint top = viewport()->mapTo(area->widget(), row.topLeft());
            // Centre plus margin spans the whole item and 12 pixels more on either side: for 62
            // pixels, 31 + 12 = 43 up and down from the middle.
            area->ensureVisible(top.x(), top.y() + row.height() / 2, 0, row.height() / 2 + 12);
            break;
        }
    }
}

void View::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (event->reason() == QContextMenuEvent::Mouse) {
        if (index.isValid())
            openMenu(index.row(), event->globalPos());
        return;
    }
    // A request from the keyboard has no row under a pointer, so it takes the current or first row
    // and opens the menu below that row's button.
    const QModelIndex current = currentIndex().isValid() ? currentIndex() : m_model->index(0, 0);
    if (current.isValid())
        openMenu(current.row(), viewport()->mapToGlobal(Delegate::menuRect(visualRect(current)).bottomLeft()));
}

void View::wheelEvent(QWheelEvent *event)
{
    // The view shows all its rows: the page scrolls.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        // The nearest enclosing scroll area gets the event. With none around, the event is
        // ignored, so Qt can offer it to the parent widget.
        if (auto *area = qobject_cast<QScrollArea *>(up)) {
            QCoreApplication::sendEvent(area->viewport(), event);
            return;
        }
    }
    event->ignore();
}

} // namespace relative_list
