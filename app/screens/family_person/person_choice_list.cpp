#include "screens/family_person/person_choice_list.h"

#include "screens/family_person/family_person_look.h"
#include "screens/family_tree/family_tree_look.h"
#include "theme/quenmoor_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace family_tree_look;

namespace person_choice_list {

void Model::reset(int count, RowSource source)
{
    beginResetModel();
    m_count = count;
    m_source = std::move(source);
    endResetModel();
}

int Model::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant Model::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_source(index.row()).title;
    if (role == Qt::ToolTipRole)
        return {};
    return {};
}

Qt::ItemFlags Model::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_count)
        return Qt::NoItemFlags;
    return m_source(index.row()).enabled ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable) : Qt::ItemNeverHasChildren;
}

namespace {

QFont font(const QFont &base, int pixelSize, int weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

Delegate::Delegate(Look look, QObject *parent) : QStyledItemDelegate(parent), m_look(look) {}

const QPixmap &Delegate::circledIcon(const QString &name) const
{
    const QString key = QStringLiteral("circle:") + name;
    auto it = m_pixmaps.find(key);
    if (it != m_pixmaps.end())
        return *it;
    QPixmap circle(72, 72);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(gold(0.14));
    painter.setPen(QPen(gold(0.55), 2));
    painter.drawEllipse(QRectF(1, 1, 70, 70));
    painter.drawPixmap(QRect(18, 18, 36, 36), family_person_look::pixmap(name, 36, gold()));
    painter.end();
    circle.setDevicePixelRatio(2.0);
    return *m_pixmaps.insert(key, circle);
}

const QPixmap &Delegate::mark(const QString &name, bool enabled) const
{
    const QString key = (enabled ? QStringLiteral("on:") : QStringLiteral("off:")) + name;
    auto it = m_pixmaps.find(key);
    if (it != m_pixmaps.end())
        return *it;
    return *m_pixmaps.insert(key, family_person_look::pixmap(name, 18, enabled ? gold() : gold(0.5)));
}

QSize Delegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return m_look == Look::Cards ? QSize(width, kCardHeight + kCardGap) : QSize(width, kDividedHeight);
}

void Delegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const Model *>(index.model());
    const Row row = model->row(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect box = option.rect;
    const bool hovered = (option.state & QStyle::State_MouseOver) && row.enabled;
    if (m_look == Look::Cards) {
        box.setHeight(kCardHeight);
        painter->setPen(QPen(gold(0.25), 1));
        painter->setBrush(QColor(quenmoor::kPanel));
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (hovered)
            painter->fillRect(box.adjusted(1, 1, -1, -1), gold(0.06));
        box.adjust(8, 4, -12, -4);
    } else {
        if (index.row() > 0) {
            painter->fillRect(QRectF(box.left(), box.top(), box.width(), 0.8), gold(0.2));
        }
        if (!row.enabled)
            painter->fillRect(box.adjusted(0, 1, 0, 0), QColor(0, 0, 0, 60));
        else if (hovered)
            painter->fillRect(box.adjusted(0, 1, 0, 0), gold(0.06));
        box.adjust(4, 2, -8, -2);
    }
    // The row's content: 10 pixels in, the 36-pixel icon, 12 pixels, the texts; the mark at the right.
    const QRect iconRect(box.left() + 10, box.top() + (box.height() - 36) / 2, 36, 36);
    painter->drawPixmap(iconRect, circledIcon(row.iconName));
    const QRect markRect(box.right() - 18, box.top() + (box.height() - 18) / 2, 18, 18);
    if (!row.mark.isEmpty())
        painter->drawPixmap(markRect, mark(row.mark, row.enabled));
    const int textLeft = iconRect.right() + 1 + 12;
    const int textWidth = markRect.left() - 10 - textLeft;
    const QFont titleFont = font(option.font, 15, 700);
    const QFont subtitleFont = font(option.font, 12, 400);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int textHeight = titleMetrics.height() + (row.subtitle.isEmpty() ? 0 : 2 + subtitleMetrics.height());
    int y = box.top() + (box.height() - textHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(row.enabled ? cream() : cream(0.6));
    painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, textWidth));
    if (!row.subtitle.isEmpty()) {
        y += titleMetrics.height() + 2;
        painter->setFont(subtitleFont);
        painter->setPen(QColor(quenmoor::kGreyBlue));
        painter->drawText(QRect(textLeft, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(row.subtitle, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

View::View(Look look, QWidget *parent) : QListView(parent)
{
    setItemDelegate(new Delegate(look, this));
    setMouseTracking(true);
    setUniformItemSizes(true);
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
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && (index.flags() & Qt::ItemIsEnabled))
        emit rowChosen(index.row());
}

void View::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()
        && (currentIndex().flags() & Qt::ItemIsEnabled)) {
        emit rowChosen(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace person_choice_list
