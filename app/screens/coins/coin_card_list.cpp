/*
 * Shows a list of coins as painted cards and turns mouse clicks on them into callbacks. setCoins
 * fills a model with the texts and status the delegate paints, and keeps the coins themselves in a
 * parallel list in the same order, so a model row is also an index into that list. The delegate
 * and menuRect each work out where the menu button lies, and the tooltip and click handling rely
 * on menuRect, so both calculations have to change together. A click on the button opens the
 * status menu and one elsewhere on the card runs onOpen.
 */
#include "screens/coins/coin_card_list.h"

#include "screens/coins/coins_list_state.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"

#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

enum Roles { TitleRole = Qt::UserRole + 1, SubtitleRole, StatusRole };

class CoinCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is 62 for the card plus 8 for the gap below it, so 70 per row. The width of 1
    // asks for no room of its own, as the view stretches rows to the viewport.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {1, CoinCardList::kCardHeight + CoinCardList::kCardGap};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row includes the scroll room and the gap, so both are cut off before drawing: a 400
        // by 70 row leaves a card of 388 by 62. The half pixel centres the one-pixel pen on the
        // left and top pixels, which keeps those edges sharp under antialiasing.
        const QRectF card = QRectF(option.rect.adjusted(0, 0, -CoinCardList::kScrollRoom, -CoinCardList::kCardGap))
                                .adjusted(0.5, 0.5, 0, 0);
        const bool hover = option.state & QStyle::State_MouseOver;
        painter->setPen(QPen(quenmoor::gold(0.28), 1));
        painter->setBrush(quenmoor::role(hover ? quenmoor::kPanelHover : quenmoor::kCardFill));
        painter->drawRoundedRect(card, 3, 3);

        const QRectF badge(card.left() + 14, card.center().y() - 20, 40, 40);
        painter->setPen(Qt::NoPen);
        painter->setBrush(quenmoor::gold(0.16));
        painter->drawEllipse(badge);
        // Owned gets the tick and Need the star; every other status, Untracked included, falls
        // through to the empty circle.
        const QString status = index.data(StatusRole).toString();
        const QIcon icon = status == QLatin1String("Owned")
                               ? page_kit::svgIcon(QStringLiteral("check_circle"), quenmoor::gold())
                           : status == QLatin1String("Need")
                               ? pageIcon(PageIcon::Star, quenmoor::gold())
                               : page_kit::svgIcon(QStringLiteral("circle_empty"), quenmoor::gold());
        // Insets of 9 on each side leave a 22-pixel icon inside the 40-pixel circle.
        icon.paint(painter, badge.adjusted(9, 9, -9, -9).toRect());

        // The 48 pixels at the right are the menu button's 44-pixel offset plus 4 of clearance, so
        // a long title is elided before it reaches the button.
        const QRectF texts(badge.right() + 12, card.top() + 10, card.right() - badge.right() - 12 - 48,
                           card.height() - 20);
        QFont title = option.font;
        title.setPixelSize(15);
        title.setWeight(QFont::Bold);
        QFont subtitle = option.font;
        subtitle.setPixelSize(12);
        painter->setFont(title);
        painter->setPen(quenmoor::role(quenmoor::kCream));
        const QFontMetrics titleMetrics(title);
        painter->drawText(QRectF(texts.left(), texts.top(), texts.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight,
                                                  int(texts.width())));
        painter->setFont(subtitle);
        painter->setPen(quenmoor::role(quenmoor::kSecondaryText));
        const QFontMetrics subtitleMetrics(subtitle);
        painter->drawText(QRectF(texts.left(), texts.top() + titleMetrics.height() + 2, texts.width(),
                                 subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(index.data(SubtitleRole).toString(), Qt::ElideRight,
                                                     int(texts.width())));

        // Same offsets as menuRect, which decides where a click or tooltip counts as the button.
        const QRectF menu(card.right() - 44, card.center().y() - 16, 32, 32);
        page_kit::svgIcon(QStringLiteral("more_vert"), quenmoor::role(quenmoor::kIvory))
            .paint(painter, menu.adjusted(5, 5, -5, -5).toRect());
        // Undoes the font, pen, brush and render hint, as the view uses the same painter for the
        // rows that follow.
        painter->restore();
    }
};

} // namespace

// The view takes ownership of neither its model nor its delegate, so both get the list as parent
// and go away with it.
CoinCardList::CoinCardList(QWidget *parent) : QListView(parent), m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("coinCards"));
    setModel(m_model);
    setItemDelegate(new CoinCardDelegate(this));
    // Lets the view measure one row and reuse the result, which is what keeps very long lists
    // quick. It holds only as long as sizeHint gives the same size for every row.
    setUniformItemSizes(true);
    setMouseTracking(true);
    // Cards are not selectable; mouseReleaseEvent acts on clicks directly.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    setCursor(Qt::PointingHandCursor);
}

void CoinCardList::setCoins(const QList<ImportedCoin> &coins)
{
    m_coins = coins;
    // Deletes the old items too, since the model owns them.
    m_model->clear();
    QList<QStandardItem *> items;
    items.reserve(coins.size());
    for (const ImportedCoin &coin : coins) {
        auto *item = new QStandardItem;
        item->setData(CoinsListState::cardTitle(coin), TitleRole);
        item->setData(CoinsListState::cardSubtitle(coin), SubtitleRole);
        item->setData(coin.status, StatusRole);
        // Otherwise a double click would open the delegate's text editor over the card.
        item->setEditable(false);
        items.append(item);
    }
    // Adding the rows in one call makes the view handle a single insertion instead of one per
    // coin.
    m_model->invisibleRootItem()->appendRows(items);
}

QRect CoinCardList::menuRect(int row) const
{
    const QRect card = visualRect(m_model->index(row, 0)).adjusted(0, 0, -kScrollRoom, -kCardGap);
    return QRect(card.right() - 44, card.center().y() - 16, 32, 32);
}

// Builds a new menu on each call, which deletes itself on closing, so the caller shows it and
// keeps no pointer to it. A row out of range gives a menu for a default coin, because value() does
// not fail.
QMenu *CoinCardList::statusMenu(int row)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("statusMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const ImportedCoin coin = m_coins.value(row);
    const QList<QPair<QString, QString>> choices = {{QStringLiteral("Mark Needed"), QStringLiteral("Need")},
                                                    {QStringLiteral("Mark Owned"), QStringLiteral("Owned")},
                                                    {QStringLiteral("Mark Untracked"), QStringLiteral("Untracked")}};
    for (const auto &[label, status] : choices) {
        // The coin and the status are copied into the handler, so a setCoins call while the menu
        // is open cannot change which coin is meant. onStatus is looked up when a choice is made,
        // so it may be set after the menu is built.
        connect(menu->addAction(label), &QAction::triggered, this, [this, coin, status = status] {
            if (onStatus)
                onStatus(coin, status);
        });
    }
    return menu;
}

// Tooltips are answered here because the button is only painted and has no widget to carry one.
// Returning true ends the event, so the base class does not look for a tooltip of its own, and
// leaving the button area hides the text.
bool CoinCardList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid() && menuRect(index.row()).contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Change status"), viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void CoinCardList::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // The row comes from the model but is used on the separate coin list, hence the check against
    // that list's size.
    if (!index.isValid() || index.row() >= m_coins.size())
        return;
    const QRect menu = menuRect(index.row());
    // Tested before the card, since the button lies inside it and a click there must not open the
    // coin as well. popup() returns at once, and the menu lives on until it closes.
    if (menu.contains(event->position().toPoint())) {
        statusMenu(index.row())->popup(viewport()->mapToGlobal(menu.bottomLeft()));
        return;
    }
    // The 8-pixel gap under the card belongs to the row but not to the card, so a click there does
    // nothing.
    if (visualRect(index).adjusted(0, 0, 0, -kCardGap).contains(event->position().toPoint()) && onOpen)
        onOpen(m_coins.at(index.row()));
}
