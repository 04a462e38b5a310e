/*
 * Shows a list whose rows are described by callbacks instead of stored items. The model keeps a
 * count and the functions, the delegate turns a row's description into rectangles and paints them,
 * and the view turns clicks and Return into signals. Painting, tool tips and click tests take
 * their rectangles from the same delegate methods, so what is drawn and what reacts stay in step.
 * The delegate also keeps shaped texts and one card frame between paints. Data that changes behind
 * the callbacks is not noticed: the owner calls refreshAll, or reset when the number of rows
 * changes.
 */
#include "screens/common/person_rows.h"

#include "theme/quenmoor_theme.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace person_rows {

// Views drop their indexes on a reset, so the current row is lost; refreshAll avoids that while
// the count is unchanged. With a count above 0 the source must be callable for rows 0 to count -
// 1, as it is called unchecked, while roles may be empty.
void Model::reset(int count, RowSource source, RoleSource roles)
{
    beginResetModel();
    m_count = count;
    m_source = std::move(source);
    m_roles = std::move(roles);
    endResetModel();
}

void Model::refreshAll()
{
    // An empty model has no first or last index to report.
    if (m_count > 0)
        emit dataChanged(index(0), index(m_count - 1));
}

int Model::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_count;
}

QVariant Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_source(index.row()).title;
    if (role >= Qt::UserRole && m_roles)
        return m_roles(index.row(), role);
    return {};
}

Qt::ItemFlags Model::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_count)
        return Qt::NoItemFlags;
    // A disabled row lacks ItemIsEnabled, the flag the view tests before it reports a click or
    // Return.
    return m_source(index.row()).enabled ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::ItemNeverHasChildren;
}

// The order of the paths is the order of preference. The disk is asked on each call, a folder
// counts as existing too, and the result is empty when nothing is found.
QString firstExisting(const QStringList &paths)
{
    for (const QString &path : paths)
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
    return {};
}

namespace {

constexpr int kBadgeHeight = 20;
constexpr int kBadgeSpacing = 6;

// Both layout, which measures badges, and paint, which draws them, must use this font, or the text
// would not fit its badge.
QFont badgeFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

Delegate::Delegate(Look look, QObject *parent) : QStyledItemDelegate(parent), m_look(std::move(look)) {}

// Needs no row, so the view can test a click with it alone. For cards the gap below the card is
// left out first: a row height of 72 with a gap of 8 centres the area within 64, less the margins.
QRect Delegate::trailingRect(const QRect &rect) const
{
    QRect box = rect;
    if (m_look.cards)
        box.setHeight(m_look.rowHeight - m_look.cardGap);
    const QRect content = box.marginsRemoved(m_look.margins);
    const QSize size = m_look.trailing;
    // QRect::right() is the last pixel inside, hence the + 1: content from 0 with a width of 100
    // ends at 99, and a trailing width of 24 starts at 76.
    return QRect(content.right() + 1 - size.width(), content.top() + (content.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Works from the outside in: the avatar at the left, the trailing area at the right, and the texts
// and badges in what remains between them. The result depends only on the look, the rectangle and
// the row, so helpEvent can repeat it and find the same places as paint.
Layout Delegate::layout(const QRect &rect, const Row &row) const
{
    Layout out;
    QRect box = rect;
    if (m_look.cards)
        box.setHeight(m_look.rowHeight - m_look.cardGap);
    out.content = box.marginsRemoved(m_look.margins);
    const QRect &content = out.content;
    out.avatar = QRect(content.left(), content.top() + (content.height() - m_look.avatarSize) / 2, m_look.avatarSize,
                       m_look.avatarSize);
    out.trailing = trailingRect(rect);
    const int textLeft = out.avatar.right() + 1 + m_look.textGap;
    const int textWidth = std::max(0, out.trailing.left() - m_look.textTrailGap - textLeft);

    const QFontMetrics titleMetrics(m_look.titleFont);
    const QFontMetrics subtitleMetrics(m_look.subtitleFont);
    const QFontMetrics badgeMetrics(badgeFont(m_look.subtitleFont));
    QList<int> widths;
    int badgesWidth = 0;
    for (const Badge &badge : row.badges) {
        // Padding, icon, gap, text and padding: a text 40 wide makes a badge of 74. The offsets 8
        // and 26 in paint rely on these parts.
        const int width = 8 + 14 + 4 + badgeMetrics.horizontalAdvance(badge.text) + 8;
        widths.append(width);
        badgesWidth += width + kBadgeSpacing;
    }
    // Badges keep their full width and the title gives way, down to 40 pixels. With a text width
    // of 300 and one badge of 74 plus its spacing of 6, the title may use 220.
    const int nameSpace = row.badges.isEmpty() ? textWidth : std::max(40, textWidth - badgesWidth);
    out.elidedTitle = shaped(TextRole::Title, row.title, nameSpace).elided;
    // Title and subtitle are centred as one block: heights of 18 and 15 with a gap of 2 make 35,
    // which starts 2 pixels down in a content height of 40. Without a subtitle the title is
    // centred alone.
    const int block = titleMetrics.height() + (row.subtitle.isEmpty() ? 0 : m_look.lineGap + subtitleMetrics.height());
    const int top = content.top() + (content.height() - block) / 2;
    // With badges the title's rectangle shrinks to the shortened text, so that the first badge
    // follows the name instead of standing at the far right.
    out.title = QRect(textLeft, top,
                      row.badges.isEmpty() ? textWidth : titleMetrics.horizontalAdvance(out.elidedTitle) + 2,
                      titleMetrics.height());
    out.subtitle = QRect(textLeft, out.title.bottom() + 1 + m_look.lineGap, textWidth, subtitleMetrics.height());
    int x = out.title.right() + 1 + 8;
    for (const int width : widths) {
        out.badges.append(QRect(x, top + 1, width, kBadgeHeight));
        x += width + kBadgeSpacing;
    }
    return out;
}

namespace {

// Lays the text out on one line; width and height receive the line's natural size.
void layOutLine(QTextLayout &layout, qreal *width, qreal *height)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // Far wider than a row, so the natural width is that of the whole text and shaped can
        // compare it with the space there is.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    *width = line.isValid() ? line.naturalTextWidth() : 0;
    *height = line.isValid() ? line.height() : 0;
}

} // namespace

// Returns the text cut to width together with its glyphs, from the cache when it can. The
// reference points into the hash and may be invalid after the next call, which can insert or
// clear, so use or copy it at once.
const Delegate::ShapedText &Delegate::shaped(TextRole role, const QString &text, int width) const
{
    constexpr qsizetype kShapedTexts = 2048;
    // The two numbers come first, so a colon inside the text cannot make two keys alike. The fonts
    // are not part of the key: entries are right only while the look's fonts stay the same.
    const QString key = QString::number(int(role)) + QLatin1Char(':') + QString::number(width) + QLatin1Char(':')
                        + text;
    if (auto it = m_shaped.constFind(key); it != m_shaped.cend())
        return *it;
    // Each new width adds entries while the window is resized, so the cache is bounded by starting
    // afresh when it is full.
    if (m_shaped.size() >= kShapedTexts)
        m_shaped.clear();
    const QFont &font = role == TextRole::Title ? m_look.titleFont : m_look.subtitleFont;
    ShapedText made;
    // A text that fits is shaped once; only a longer one is measured again to be cut.
    qreal natural = 0;
    QTextLayout whole(text, font);
    layOutLine(whole, &natural, &made.height);
    if (natural <= width) {
        made.elided = text;
        made.runs = whole.glyphRuns();
    } else {
        made.elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
        QTextLayout cut(made.elided, font);
        layOutLine(cut, &natural, &made.height);
        made.runs = cut.glyphRuns();
    }
    return *m_shaped.insert(key, made);
}

// Draws the text at the rect's left, centred in its height (as drawText with
// AlignLeft | AlignVCenter places it), in the painter's pen.
void Delegate::drawShaped(QPainter *painter, const QRect &rect, const ShapedText &shaped) const
{
    const QPointF origin(rect.left(), rect.top() + (rect.height() - shaped.height) / 2);
    for (const QGlyphRun &run : shaped.runs)
        painter->drawGlyphRun(origin, run);
}

// Cards of one list share a size, so one pixmap serves them while scrolling; a new width or
// another pixel ratio makes it anew. The reference holds only until the next call with another
// size.
const QPixmap &Delegate::cardFrame(const QSize &size, qreal pixelRatio) const
{
    if (m_cardFrame.deviceIndependentSize().toSize() == size && m_cardFrame.devicePixelRatio() == pixelRatio)
        return m_cardFrame;
    // Device pixels: a card of 400 by 64 at a ratio of 1.5 needs 600 by 96, while the painting
    // below stays in logical units.
    QPixmap frame(size * pixelRatio);
    frame.setDevicePixelRatio(pixelRatio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(quenmoor::gold(0.25), 1));
    painter.setBrush(QColor(quenmoor::kPanel));
    // Half a pixel inwards, the one-pixel border lies on whole pixels and inside the pixmap
    // instead of blurring over two.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.end();
    m_cardFrame = frame;
    return m_cardFrame;
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (const auto *model = qobject_cast<const Model *>(index.model()); model && model->row(index.row()).hidden)
        return {0, 0};
    // A size may be asked for before the option has a width; 400 then stands in.
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return QSize(width, m_look.rowHeight);
}

// Paints from back to front: card or row fill, avatar, mark, title, badges, subtitle and last a
// divider below. The model is cast without a check, so this delegate may only serve a Model.
void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const Model *>(index.model());
    const Row row = model->row(index.row());
    if (row.hidden)
        return;
    const Layout parts = layout(option.rect, row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const bool hovered = (option.state & QStyle::State_MouseOver) && row.enabled;
    if (m_look.cards) {
        const QRect card(rect.left(), rect.top(), rect.width(), m_look.rowHeight - m_look.cardGap);
        painter->drawPixmap(card.topLeft(), cardFrame(card.size(), painter->device()->devicePixelRatioF()));
        // One pixel inside the card, so the border stays visible under the pointer.
        if (hovered)
            painter->fillRect(card.adjusted(1, 1, -1, -1), m_look.hoverFill);
    } else {
        // Drawn at the top of each row but the first, so no line stands above the list or after
        // its last row.
        if (m_look.divider == Look::Divider::Between && index.row() > 0)
            painter->fillRect(QRectF(rect.left() + m_look.dividerInset, rect.top(),
                                     rect.width() - 2 * m_look.dividerInset, m_look.dividerWidth),
                              m_look.dividerColor);
        const QRect fill = m_look.divider == Look::Divider::Between ? rect.adjusted(0, 1, 0, 0) : rect;
        // Being disabled wins over being selected, and that over hovering; a fill colour that is
        // not set passes the choice on to the next case.
        if (!row.enabled && m_look.disabledFill.isValid())
            painter->fillRect(fill, m_look.disabledFill);
        else if (row.selected && m_look.selectedFill.isValid())
            painter->fillRect(rect, m_look.selectedFill);
        else if (hovered && m_look.hoverFill.isValid())
            painter->fillRect(fill, m_look.hoverFill);
    }
    if (m_look.avatar)
        painter->drawPixmap(parts.avatar, m_look.avatar(row, m_look.avatarSize));
    if (m_look.markPixmap && !row.mark.isEmpty()) {
        const QRect &box = parts.trailing;
        const QRect markRect(box.left() + (box.width() - m_look.markSize) / 2,
                             box.top() + (box.height() - m_look.markSize) / 2, m_look.markSize, m_look.markSize);
        painter->drawPixmap(markRect, m_look.markPixmap(row, m_look.markSize));
    }

    painter->setFont(m_look.titleFont);
    painter->setPen(row.enabled || !m_look.disabledTitleColor.isValid() ? m_look.titleColor
                                                                        : m_look.disabledTitleColor);
    // Role, text and width are those layout has just asked for, so the shaped title is already
    // cached. With badges the rectangle is narrower than the width used there, and the shortened
    // text is drawn directly.
    if (row.badges.isEmpty())
        drawShaped(painter, parts.title, shaped(TextRole::Title, row.title, parts.title.width()));
    else
        painter->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter, parts.elidedTitle);
    if (!row.badges.isEmpty()) {
        painter->setFont(badgeFont(m_look.subtitleFont));
        for (qsizetype i = 0; i < row.badges.size(); ++i) {
            const Badge &badge = row.badges.at(i);
            const QRect &box = parts.badges.at(i);
            QColor fill = badge.color;
            fill.setAlphaF(0.12);
            QColor border = badge.color;
            border.setAlphaF(0.48);
            painter->setPen(QPen(border, 1));
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            painter->drawPixmap(QRect(box.left() + 8, box.top() + 3, 14, 14), badge.icon);
            painter->setPen(badge.color);
            // 26 is the padding, icon and gap in front of the text. Taking off 30 leaves 4 pixels
            // to spare: a text 40 wide in a badge of 74 gets 44.
            painter->drawText(QRect(box.left() + 26, box.top(), box.width() - 30, box.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, badge.text);
        }
    }
    if (!row.subtitle.isEmpty()) {
        painter->setFont(m_look.subtitleFont);
        painter->setPen(m_look.subtitleColor);
        drawShaped(painter, parts.subtitle, shaped(TextRole::Subtitle, row.subtitle, parts.subtitle.width()));
    }
    if (m_look.divider == Look::Divider::Below)
        painter->fillRect(QRect(rect.left() + m_look.dividerInset, rect.bottom(),
                                rect.width() - 2 * m_look.dividerInset, int(m_look.dividerWidth)),
                          m_look.dividerColor);
    painter->restore();
}

bool Delegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    const auto *model = qobject_cast<const Model *>(index.model());
    if (event->type() == QEvent::ToolTip && model && index.isValid() && !m_look.trailingToolTip.isEmpty()) {
        // The trailing area is tested first, before the row is fetched and laid out for its
        // badges.
        if (trailingRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), m_look.trailingToolTip, view);
            return true;
        }
        const Row row = model->row(index.row());
        const Layout parts = layout(option.rect, row);
        for (qsizetype i = 0; i < row.badges.size(); ++i) {
            if (parts.badges.at(i).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), row.badges.at(i).toolTip, view);
                return true;
            }
        }
        // Between the parts a tip still showing is taken away, and returning true keeps the base
        // class from handling the event as well.
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The view is the delegate's parent because setItemDelegate does not take ownership.
View::View(Look look, QWidget *parent) : QListView(parent), m_delegate(new Delegate(std::move(look), this))
{
    setItemDelegate(m_delegate);
    setMouseTracking(true);
    setUniformItemSizes(true);
    // What looks selected comes from the row's own selected value, not from the view's selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
}

void View::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    // The trailing area acts as a menu button only when the look gives it a tool tip; without one
    // a click there chooses the row like any other. Both rectangle and point are in viewport
    // coordinates.
    if (!m_delegate->look().trailingToolTip.isEmpty() && m_delegate->trailingRect(visualRect(index)).contains(point))
        emit rowMenuRequested(index.row(), event->globalPosition().toPoint());
    else
        emit rowChosen(index.row());
}

void View::keyPressEvent(QKeyEvent *event)
{
    // Return on an enabled current row is used up here; every other key, and Return on a disabled
    // row, goes on to the list.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()
        && (currentIndex().flags() & Qt::ItemIsEnabled)) {
        emit rowChosen(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace person_rows
