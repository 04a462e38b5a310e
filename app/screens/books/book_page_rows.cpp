/*
 * Draws a list of book pages as cards and turns mouse and keyboard input on them into two signals,
 * partActivated and rowDropped. Geometry works out where each part of a card lies, and both the
 * painting in Delegate and the hit testing in View go through it, so what is drawn and what can be
 * pressed agree. View never moves a row itself: it reports the wish and takes new rows through
 * setRows(), which finds the current row again by its key. Hover and focus are set on View, which
 * passes them on to Delegate before repainting.
 */
#include "screens/books/book_page_rows.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>

using book_page_list::Row;
using book_page_list::RowKind;

namespace book_page_rows {

// ---- Model ----

void Model::setRows(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Keys find a row again after the rows were replaced, when its number may have changed. The first
// match wins, and -1 means the row is gone.
int Model::rowOfKey(const QString &key) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).key == key)
            return int(i);
    return -1;
}

int Model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::AccessibleDescriptionRole:
    case DetailRole:
        return row.detail;
    case NumberRole:
        // position counts from 0 and the numbers shown count from 1, so position 4 shows as 5.
        return QString::number(row.position + 1);
    case KeyRole:
        return row.key;
    case PositionRole:
        return qlonglong(row.position);
    default:
        return {};
    }
}

// ---- Geometry ----

namespace {

constexpr int kIconSize = 20;
constexpr int kButtonIcon = 22;
constexpr int kNumberSize = 28;
constexpr int kCardRadius = 10;

QRect cardOf(const QRect &item, const Row &row)
{
    // The indent moves only the left edge; the right edge stays, so the buttons of indented and
    // plain rows line up.
    const int indent = row.indented ? Geometry::kIndent : 0;
    return QRect(item.left() + indent, item.top(), std::max(0, item.width() - indent), Geometry::kCardHeight);
}

// The buttons at the card's right, from the left: handle, toggle, edit, duplicate, remove.
QList<Part> buttonsOf(const Row &row)
{
    // The last three are on every row, so the list is never empty and has a first button for
    // Part::Body to stop at. Its order is also the order in which the keyboard walks the buttons.
    QList<Part> parts;
    if (row.draggable)
        parts.append(Part::Handle);
    if (row.chapterToggle)
        parts.append(Part::Toggle);
    parts.append({Part::Edit, Part::Duplicate, Part::Remove});
    return parts;
}

QRect buttonRect(const QRect &card, const QList<Part> &buttons, qsizetype which)
{
    const int spacing = 2;
    // right() of a QRect is the last pixel inside it, hence the + 1. Counting from the right keeps
    // Remove in one place however many buttons a row has: on a card 400 wide at x 0, right is 392,
    // and the first of four buttons starts at 392 - 4 * kButton - 6.
    const int right = card.right() + 1 - 8;
    const int fromRight = int(buttons.size() - which);
    const int left = right - fromRight * Geometry::kButton - (fromRight - 1) * spacing;
    return QRect(left, card.top() + (card.height() - Geometry::kButton) / 2, Geometry::kButton, Geometry::kButton);
}

QRect iconRectOf(const QRect &card)
{
    // The icon follows the number circle: 12 + 28 + 10 puts it 50 pixels from the card's left
    // edge.
    return QRect(card.left() + 12 + kNumberSize + 10, card.top() + (card.height() - kIconSize) / 2, kIconSize,
                 kIconSize);
}

QFont titleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont detailFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

QFont numberFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    return font;
}

QPixmap gripPixmap(const QColor &color, qreal ratio)
{
    // The pixmap holds real pixels while the painting below uses logical ones: at ratio 2 it is 44
    // by 44 pixels, still drawn on as 22 by 22.
    QPixmap pixmap(QSize(kButtonIcon, kButtonIcon) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Six dots at x 8 and 14 and y 5.5, 11 and 16.5, which centres them on 11, the middle of the
    // icon.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column)
            painter.drawEllipse(QPointF(8.0 + column * 6.0, 5.5 + row * 5.5), 1.7, 1.7);
    }
    return pixmap;
}

QPixmap copyPixmap(const QColor &color, qreal ratio)
{
    QPixmap pixmap(QSize(kButtonIcon, kButtonIcon) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifts the two sheets, which span 4 to 16 across and 3 to 17.5 down, to about the middle of
    // the 22 pixel icon.
    painter.translate(1, 1);
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(7.0, 6.5, 9.0, 11.0), 1.5, 1.5);
    QPainterPath back;
    back.moveTo(4.0, 14.0);
    back.lineTo(4.0, 4.5);
    back.quadTo(4.0, 3.0, 5.5, 3.0);
    back.lineTo(12.5, 3.0);
    painter.drawPath(back);
    return pixmap;
}

QIcon kindIcon(RowKind kind, const QColor &color)
{
    switch (kind) {
    case RowKind::BookCover:
        return pageIcon(PageIcon::OpenBook, color);
    case RowKind::ChapterCover:
        return pageIcon(PageIcon::Layers, color);
    case RowKind::BackCover:
        return page_kit::svgIcon(QStringLiteral("menu_book"), color);
    case RowKind::FanChart:
        return pageIcon(PageIcon::AccountTree, color);
    case RowKind::GroupSheet:
        return pageIcon(PageIcon::Groups, color);
    case RowKind::DesignPage:
        return pageIcon(PageIcon::EditNote, color);
    case RowKind::Collage:
        return pageIcon(PageIcon::PhotoLibrary, color);
    case RowKind::Story:
        return page_kit::svgIcon(QStringLiteral("auto_stories"), color);
    case RowKind::KeepsakeFeature:
        return pageIcon(PageIcon::Diamond, color);
    case RowKind::Document:
        return pageIcon(PageIcon::Document, color);
    // Leaves the switch for the person icon below, which also serves a number that matches no
    // kind.
    case RowKind::PersonProfile:
        break;
    }
    return pageIcon(PageIcon::Person, color);
}

QString partToolTip(const Row &row, Part part)
{
    switch (part) {
    case Part::Handle:
        return QStringLiteral("Drag to reorder");
    case Part::Toggle:
        return row.collapsed ? QStringLiteral("Expand chapter") : QStringLiteral("Collapse chapter");
    case Part::Edit:
        return QStringLiteral("Edit page");
    case Part::Duplicate:
        return QStringLiteral("Duplicate page");
    case Part::Remove:
        return QStringLiteral("Remove page");
    default:
        return {};
    }
}

} // namespace

QRect Geometry::part(const QRect &item, const Row &row, Part part)
{
    const QRect card = cardOf(item, row);
    const QList<Part> buttons = buttonsOf(row);
    switch (part) {
    case Part::None:
        return {};
    case Part::Card:
        return card;
    case Part::Number:
        return QRect(card.left() + 12, card.top() + (card.height() - kNumberSize) / 2, kNumberSize, kNumberSize);
    case Part::Body:
        // From the card's left edge to 4 pixels before the first button, number and icon included.
        return QRect(card.left(), card.top(), buttonRect(card, buttons, 0).left() - 4 - card.left(), card.height());
    default:
        break;
    }
    // A button the row does not have gives an empty rectangle, which contains no point, so it
    // cannot be hit.
    const qsizetype which = buttons.indexOf(part);
    return which < 0 ? QRect() : buttonRect(card, buttons, which);
}

QList<Part> Geometry::reachable(const Row &row)
{
    // The body comes first and the three fixed buttons always follow, so callers may index the
    // list without checking that it is empty.
    QList<Part> parts{Part::Body};
    parts.append(buttonsOf(row));
    parts.removeOne(Part::Handle); // dragged by the pointer; the keyboard moves a page with Ctrl+arrows
    return parts;
}

// ---- Delegate ----

void Delegate::setHover(int row, Part part)
{
    m_hoverRow = row;
    m_hoverPart = part;
}

const QPixmap &Delegate::cardPixmap(const QSize &size, bool hovered, qreal ratio) const
{
    // One picture per size, hover state and pixel ratio, shared by all rows of the same width.
    const QString key = QStringLiteral("card:%1x%2:%3:%4").arg(size.width()).arg(size.height()).arg(hovered).arg(ratio);
    if (auto it = m_pixmaps.constFind(key); it != m_pixmaps.cend())
        return *it;
    // Each new width while resizing adds pictures, so the store is emptied once it holds more than
    // 64; icons go too and are made again when next asked for. A returned reference is good only
    // until the next call that adds or clears, so use it at once.
    if (m_pixmaps.size() > 64)
        m_pixmaps.clear();
    QPixmap card(size * ratio);
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(quenmoor::gold(0.18), 1));
    painter.setBrush(quenmoor::role(hovered ? quenmoor::kPanelHover : quenmoor::kPanel));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius,
                            kCardRadius);
    painter.end();
    return *m_pixmaps.insert(key, card);
}

const QPixmap &Delegate::iconPixmap(const QString &name, qreal ratio) const
{
    const QString key = name + QLatin1Char(':') + QString::number(ratio);
    if (auto it = m_pixmaps.constFind(key); it != m_pixmaps.cend())
        return *it;
    const QColor buttonColor = quenmoor::role(quenmoor::kSecondaryText);
    QPixmap made;
    const auto fromIcon = [ratio](const QIcon &icon, int size) {
        QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    };
    // Names other than the six fixed ones are read as "kind:" and a number: for "kind:3", mid(5)
    // leaves 3, which is cast back to RowKind.
    if (name == QLatin1String("grip"))
        made = gripPixmap(buttonColor, ratio);
    else if (name == QLatin1String("copy"))
        made = copyPixmap(buttonColor, ratio);
    else if (name == QLatin1String("edit"))
        made = fromIcon(pageIcon(PageIcon::Pencil, buttonColor), kButtonIcon);
    else if (name == QLatin1String("remove"))
        made = fromIcon(pageIcon(PageIcon::Delete, buttonColor), kButtonIcon);
    else if (name == QLatin1String("expand"))
        made = fromIcon(pageIcon(PageIcon::ExpandMore, buttonColor), kButtonIcon);
    else if (name == QLatin1String("collapse"))
        made = fromIcon(pageIcon(PageIcon::ExpandLess, buttonColor), kButtonIcon);
    else
        made = fromIcon(kindIcon(RowKind(name.mid(5).toInt()), quenmoor::gold(0.9)), kIconSize);
    return *m_pixmaps.insert(key, made);
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for every row, which the uniform item sizes and fitHeight() depend
    // on. 400 stands in while the option has no width yet.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 400, Geometry::kRowHeight);
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const Model *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const Row &row = model->rowAt(index.row());
    const qreal ratio = painter->device()->devicePixelRatioF();
    const bool hovered = index.row() == m_hoverRow;
    const QRect card = Geometry::part(option.rect, row, Part::Card);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawPixmap(card.topLeft(), cardPixmap(card.size(), hovered, ratio));

    // The number in its circle.
    const QRect number = Geometry::part(option.rect, row, Part::Number);
    painter->setPen(QPen(quenmoor::gold(0.55), 1));
    painter->setBrush(quenmoor::gold(0.16));
    painter->drawEllipse(QRectF(number).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->setFont(numberFont());
    painter->setPen(quenmoor::role(quenmoor::kTitleText));
    painter->drawText(number, Qt::AlignCenter, QString::number(row.position + 1));

    const QRect icon = iconRectOf(card);
    painter->drawPixmap(icon.topLeft(), iconPixmap(QStringLiteral("kind:%1").arg(int(row.kind)), ratio));

    // The two lines of text between the icon and the buttons.
    const QRect body = Geometry::part(option.rect, row, Part::Body);
    const int textLeft = icon.right() + 1 + 10;
    // On a narrow card the buttons can reach past the text's start; the width then stops at 0.
    const int textWidth = std::max(0, body.right() - 6 - textLeft);
    const QFont title = titleFont();
    const QFont detail = detailFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics detailMetrics(detail);
    const int block = titleMetrics.height() + 2 + detailMetrics.height();
    const int top = card.top() + (card.height() - block) / 2;
    painter->setFont(title);
    painter->setPen(quenmoor::role(quenmoor::kTitleText));
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, textWidth));
    painter->setFont(detail);
    painter->setPen(quenmoor::role(quenmoor::kSecondaryText));
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, detailMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      detailMetrics.elidedText(row.detail, Qt::ElideRight, textWidth));

    // The buttons, the one under the pointer lit.
    for (Part part : buttonsOf(row)) {
        const QRect box = Geometry::part(option.rect, row, part);
        if (hovered && part == m_hoverPart) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(quenmoor::gold(0.14));
            painter->drawRoundedRect(QRectF(box), 6, 6);
        }
        QString name;
        switch (part) {
        case Part::Handle:
            name = QStringLiteral("grip");
            break;
        case Part::Toggle:
            name = row.collapsed ? QStringLiteral("expand") : QStringLiteral("collapse");
            break;
        case Part::Edit:
            name = QStringLiteral("edit");
            break;
        case Part::Duplicate:
            name = QStringLiteral("copy");
            break;
        default:
            name = QStringLiteral("remove");
            break;
        }
        painter->drawPixmap(box.left() + (box.width() - kButtonIcon) / 2, box.top() + (box.height() - kButtonIcon) / 2,
                            iconPixmap(name, ratio));
    }

    // The keyboard's place: the part in focus of the current row.
    if (option.state & QStyle::State_HasFocus) {
        // Focus on the body is drawn around the whole card, buttons included, with the card's own
        // corner radius.
        const QRect focus = Geometry::part(option.rect, row, m_focusPart == Part::Body ? Part::Card : m_focusPart);
        painter->setPen(QPen(quenmoor::gold(0.9), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(focus).adjusted(1, 1, -1, -1), m_focusPart == Part::Body ? kCardRadius : 6,
                                 m_focusPart == Part::Body ? kCardRadius : 6);
    }
    painter->restore();
}

// ---- View ----

View::View(QWidget *parent) : QListView(parent), m_model(new Model(this)), m_delegate(new Delegate(this))
{
    setObjectName(QStringLiteral("pageRows"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // Lets the list measure one row and use that for all, which holds only while sizeHint() gives
    // one height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and hovering would not light
    // anything.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    fitHeight();
}

void View::setRows(QList<Row> rows)
{
    const QModelIndex current = currentIndex();
    const QString key = current.isValid() ? m_model->rowAt(current.row()).key : QString();
    // A drag or press under way is dropped, since its row number was counted in the old rows and
    // mouseReleaseEvent() would look it up in the new ones.
    m_dragRow = -1;
    m_pressRow = -1;
    m_model->setRows(std::move(rows));
    setHover(-1, Part::None);
    fitHeight();
    if (const int row = key.isEmpty() ? -1 : m_model->rowOfKey(key); row >= 0) {
        // Kept because setCurrentIndex() can change m_focusPart through currentChanged(). If the
        // row has lost that part, such as the toggle, the focus goes to the body.
        const Part part = m_focusPart;
        setCurrentIndex(m_model->index(row));
        setFocusPart(Geometry::reachable(m_model->rowAt(row)).contains(part) ? part : Part::Body);
    }
}

void View::fitHeight()
{
    // Every row fits, so the list itself has nothing to scroll; an empty list keeps 1 pixel.
    setFixedHeight(std::max(1, m_model->rowCount() * Geometry::kRowHeight));
}

QSize View::sizeHint() const
{
    return QSize(QListView::sizeHint().width(), m_model->rowCount() * Geometry::kRowHeight);
}

QSize View::minimumSizeHint() const
{
    return QSize(200, m_model->rowCount() * Geometry::kRowHeight);
}

QRect View::partRect(int row, Part part) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return Geometry::part(visualRect(m_model->index(row)), m_model->rowAt(row), part);
}

std::pair<int, Part> View::partAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {-1, Part::None};
    const int row = index.row();
    // Buttons lie inside the card, so they are tried first; otherwise each press on one would
    // count as the body. The gaps between buttons do count as the body.
    for (Part part : buttonsOf(m_model->rowAt(row)))
        if (partRect(row, part).contains(point))
            return {row, part};
    if (partRect(row, Part::Card).contains(point))
        return {row, Part::Body};
    // Inside the item but outside its card, such as the indent: nothing to press there.
    return {row, Part::None};
}

QString View::toolTipAt(const QPoint &point) const
{
    const auto [row, part] = partAt(point);
    return row < 0 ? QString() : partToolTip(m_model->rowAt(row), part);
}

void View::setHover(int row, Part part)
{
    m_delegate->setHover(row, part);
    viewport()->setCursor(part == Part::Handle ? (m_dragRow >= 0 ? Qt::ClosedHandCursor : Qt::OpenHandCursor)
                          : part == Part::None ? Qt::ArrowCursor
                                               : Qt::PointingHandCursor);
    viewport()->update();
}

void View::setFocusPart(Part part)
{
    m_focusPart = part;
    m_delegate->setFocusPart(part);
    viewport()->update();
    // Only with the keyboard focus, so new rows do not scroll the page while the user works
    // elsewhere.
    if (hasFocus() && currentIndex().isValid())
        revealInPage(partRect(currentIndex().row(), Part::Card));
}

void View::activateSoon(int row, Part part)
{
    if (row < 0 || row >= m_model->rowCount() || part == Part::None || part == Part::Handle)
        return;
    // The action may open a dialog or replace the rows: it runs once the input event is
    // done with the view, and only while the row it was asked on is still there.
    const QString key = m_model->rowAt(row).key;
    // Only the key travels with the call, because row numbers may shift before it runs: asked on
    // row 5, with one row above it gone meanwhile, it is sent for row 4. The QPointer turns null
    // if the view is deleted first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view = QPointer<View>(this), key, part] {
            if (!view)
                return;
            const int now = view->m_model->rowOfKey(key);
            if (now >= 0)
                emit view->partActivated(now, part);
        },
        Qt::QueuedConnection);
}

int View::dropRowAt(int y) const
{
    // The result is a gap, not a row: 0 is above the first row and rowCount() below the last. With
    // three rows, a pointer between the centres of rows 1 and 2 gives 2. For row r, the gaps r and
    // r + 1 both leave it where it is.
    int row = 0;
    for (; row < m_model->rowCount(); ++row) {
        if (y < partRect(row, Part::Card).center().y())
            break;
    }
    return row;
}

void View::revealInPage(const QRect &viewportRect)
{
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(widget);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QPoint centre = viewport()->mapTo(area->widget(), viewportRect.center());
        // The margin is half the rectangle's height plus 8, so a 60 pixel strip asks for 38 pixels
        // above and below its centre.
        area->ensureVisible(centre.x(), centre.y(), 0, viewportRect.height() / 2 + 8);
        return;
    }
}

void View::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QListView::mousePressEvent(event);
    const auto [row, part] = partAt(event->position().toPoint());
    // Compared on release: only a press and a release on the same part count as a click.
    m_pressRow = row;
    m_pressPart = part;
    if (row >= 0 && part != Part::None) {
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(m_model->index(row));
        // The handle is no keyboard stop, so pressing it puts the focus on the body.
        setFocusPart(part == Part::Handle ? Part::Body : part);
    }
    if (part == Part::Handle) {
        m_dragRow = row;
        m_dropRow = row;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void View::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (m_dragRow >= 0) {
        const int drop = dropRowAt(point.y());
        if (drop != m_dropRow) {
            m_dropRow = drop;
            viewport()->update();
        }
        // A strip 60 pixels high around the pointer, so a drag near the edge scrolls the page
        // along.
        revealInPage(QRect(point - QPoint(0, 30), QSize(1, 60)));
        event->accept();
        return;
    }
    const auto [row, part] = partAt(point);
    setHover(row, part);
    event->accept();
}

void View::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QListView::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    if (m_dragRow >= 0) {
        // Copied first: m_dragRow is cleared so that setHover() gives the open hand again and
        // paintEvent() leaves out the line.
        const int row = m_dragRow;
        const int drop = dropRowAt(point.y());
        m_dragRow = -1;
        m_pressRow = -1;
        viewport()->update();
        setHover(partAt(point).first, partAt(point).second);
        const QString key = m_model->rowAt(row).key;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [view = QPointer<View>(this), key, row, drop] {
                // Stricter than a click: drop was counted in the rows as they stood, so the move
                // is given up if the row has since changed place.
                if (view && view->m_model->rowOfKey(key) == row)
                    emit view->rowDropped(row, drop);
            },
            Qt::QueuedConnection);
        event->accept();
        return;
    }
    const auto [row, part] = partAt(point);
    const bool same = row >= 0 && row == m_pressRow && part == m_pressPart;
    m_pressRow = -1;
    if (same)
        activateSoon(row, part);
    event->accept();
}

// Qt sends the second press of a quick pair as a double click only. The first release has cleared
// m_pressRow, so without this the second release would match nothing.
void View::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second click of a double click is one more click, as on a button.
    mousePressEvent(event);
}

void View::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (row < 0)
            break;
        const QList<Part> parts = Geometry::reachable(m_model->rowAt(row));
        const qsizetype at = std::max<qsizetype>(0, parts.indexOf(m_focusPart));
        // The ends do not wrap: Left on the body stays there, and so does Right on Remove.
        const qsizetype next = std::clamp<qsizetype>(at + (event->key() == Qt::Key_Right ? 1 : -1), 0,
                                                     parts.size() - 1);
        setFocusPart(parts.at(next));
        event->accept();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row >= 0)
            activateSoon(row, m_focusPart);
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (control) {
            if (row >= 0 && m_model->rowAt(row).draggable) {
                // Drops are given as gaps: row 4 moves up to gap 3 and down to gap 6, because gap
                // 5 is its own lower edge. At the ends this gives -1 or rowCount() + 1, which the
                // next line refuses.
                const int drop = event->key() == Qt::Key_Up ? row - 1 : row + 2;
                if (drop >= 0 && drop <= m_model->rowCount())
                    emit rowDropped(row, drop);
            }
            event->accept();
            return;
        }
        if (row < 0 && m_model->rowCount() > 0) {
            setCurrentIndex(m_model->index(0));
            event->accept();
            return;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The list stands at its full height: the page around it turns.
        event->ignore();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

bool View::focusNextPrevChild(bool next)
{
    // Tab walks the row's parts and then the next row's, as through one button after
    // another; past the last part of the list it leaves the list.
    const QModelIndex current = currentIndex();
    if (hasFocus() && current.isValid()) {
        int row = current.row();
        QList<Part> parts = Geometry::reachable(m_model->rowAt(row));
        // May be one before the first part or one past the last; that means moving to the
        // neighbouring row, where Shift+Tab enters at the last part and Tab at the first.
        qsizetype at = std::max<qsizetype>(0, parts.indexOf(m_focusPart)) + (next ? 1 : -1);
        if (at < 0 || at >= parts.size()) {
            row += next ? 1 : -1;
            if (row >= 0 && row < m_model->rowCount()) {
                parts = Geometry::reachable(m_model->rowAt(row));
                at = next ? 0 : parts.size() - 1;
                setCurrentIndex(m_model->index(row));
            }
        }
        // Beyond the first or last row this is false, and the base class moves the focus out of
        // the list.
        if (row >= 0 && row < m_model->rowCount()) {
            setFocusPart(parts.at(at));
            return true;
        }
    }
    return QListView::focusNextPrevChild(next);
}

void View::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // Up and Down keep the part, as from Edit to Edit. A toggle has no match on a row without one,
    // so the focus falls back to the body.
    if (!Geometry::reachable(m_model->rowAt(current.row())).contains(m_focusPart))
        m_focusPart = Part::Body;
    setFocusPart(m_focusPart);
}

bool View::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        // The part's rectangle goes along with the text, so the tooltip hides once the pointer
        // leaves that part.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(),
                               partRect(partAt(help->pos()).first, partAt(help->pos()).second));
        return true;
    }
    case QEvent::Leave:
        // During a drag the pointer may leave the list; the closed hand and the hover stay as they
        // are.
        if (m_dragRow < 0)
            setHover(-1, Part::None);
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void View::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_dragRow < 0 || m_model->rowCount() == 0)
        return;
    // Where the dragged row would land: a line in the gap before that row, or under the last.
    int y = 0;
    if (m_dropRow < m_model->rowCount())
        y = partRect(m_dropRow, Part::Card).top() - 4;
    else
        y = partRect(m_model->rowCount() - 1, Part::Card).bottom() + 2;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(quenmoor::gold());
    // Above the first row y comes out as -4 and is raised to 0, which keeps the line in view.
    painter.drawRoundedRect(QRectF(0, std::max(0, y), viewport()->width(), 3), 1, 1);
}

} // namespace book_page_rows
