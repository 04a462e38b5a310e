/*
 * Shows the need list page: a delegate that paints the rows of NeedListModel, and the screen
 * around it. NeedListState holds the query, the loading and error state and the model; its
 * changed() leads to render(), which picks one of three stacked views. The rows are painted rather
 * than built as widgets, so the heights in sizeHint() and the positions in paint() have to be
 * changed together. The first load waits for the first show, and a return from a coin's page loads
 * again.
 */
#include "screens/coins/need_list_screen.h"

#include "screens/coins/coin_detail_screen.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

namespace {

constexpr int kSectionGap = 16; // above every section but the first
constexpr int kHeaderHeight = 40;
constexpr int kCardInset = 4; // inside the card, above its first row and below its last
// Width left unpainted at the right edge of each row.
constexpr int kScrollRoom = 12;

// Paints the need list's rows: a section's header (its name and "n needed"), and each
// coin as a row of the section's card, with a divider between rows.
class NeedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // sizeHint() and paint() both take their fonts from here with the same pixel sizes, so the
    // measured heights fit the painted text.
    static QFont font(const QFont &base, int pixelSize, int weight)
    {
        QFont f = base;
        f.setPixelSize(pixelSize);
        f.setWeight(QFont::Weight(weight));
        return f;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Asked for every row at each layout: the line heights are measured once.
        if (m_titleHeight == 0) {
            m_titleHeight = QFontMetrics(font(option.font, 15, 700)).height();
            m_storageHeight = QFontMetrics(font(option.font, 12, 400)).height();
        }
        // Row 0 needs no gap above it: it is 40 high, a later header 40 + 16 = 56. The width of 1
        // is nominal, as the list view stretches its rows to the viewport.
        if (index.data(NeedListModel::SectionRole).toBool())
            return {1, kHeaderHeight + (index.row() > 0 ? kSectionGap : 0)};
        // 20 is the space above and below the text together. With line heights of 18 and 15, a
        // coin with storage needs 20 + 18 + 2 + 15 = 55, or 63 with both insets when it is alone
        // in its section.
        int height = 20 + m_titleHeight;
        if (!index.data(NeedListModel::StorageRole).toString().isEmpty())
            height += 2 + m_storageHeight;
        if (index.data(NeedListModel::FirstInSectionRole).toBool())
            height += kCardInset;
        if (index.data(NeedListModel::LastInSectionRole).toBool())
            height += kCardInset;
        return {1, height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The font, pen and clip set here must not leak into the next row; the header branch
        // returns early and so needs its own restore().
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect rect = option.rect.adjusted(0, 0, -kScrollRoom, 0);
        if (index.data(NeedListModel::SectionRole).toBool()) {
            // Leaves out the gap above and 8 pixels below: a later header of 56 keeps 32 for its
            // text, as does the first of 40.
            const QRect line = rect.adjusted(0, index.row() > 0 ? kSectionGap : 0, 0, -8);
            const QString count = QString::number(index.data(NeedListModel::CountRole).toInt())
                                  + QStringLiteral(" needed");
            const QFont countFont = font(option.font, 13, 500);
            const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
            painter->setFont(countFont);
            painter->setPen(gold());
            painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter, count);
            const QFont titleFont = font(option.font, 20, 800);
            painter->setFont(titleFont);
            painter->setPen(role(quenmoor::kCream));
            // The count is measured first and the title gives up that width and 12 more, so a long
            // series name ends in an ellipsis before it reaches the count.
            const QRect title = line.adjusted(0, 0, -countWidth - 12, 0);
            painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(titleFont).elidedText(index.data(NeedListModel::TitleRole).toString(),
                                                                 Qt::ElideRight, title.width()));
            painter->restore();
            return;
        }
        const bool first = index.data(NeedListModel::FirstInSectionRole).toBool();
        const bool last = index.data(NeedListModel::LastInSectionRole).toBool();
        // The section's card: rounded at its first and last rows, open between them.
        const QRectF card = QRectF(rect).adjusted(0.5, first ? 0.5 : -10, -0.5, last ? -0.5 : 10);
        // On an open side the card reaches 10 pixels past the row, more than the corner radius of
        // 6, and the clip cuts that part off. What is left are straight sides that join those of
        // the next row, while the first and last rows keep their round corners.
        painter->setClipRect(rect);
        QPainterPath outline;
        outline.addRoundedRect(card, 6, 6);
        const bool hover = option.state & QStyle::State_MouseOver;
        painter->fillPath(outline, role(quenmoor::kCardFill));
        painter->setPen(QPen(gold(0.28), 0.8));
        painter->drawPath(outline);
        // The content area without the card's insets. sizeHint() added them for the first and last
        // row and they are taken off here, so icon and text sit alike in each row.
        const QRect row = rect.adjusted(1, first ? kCardInset : 0, -1, last ? -kCardInset : 0);
        if (hover)
            painter->fillRect(row, role(quenmoor::kPanelHover));
        // Drawn at the top of each row but the first, so three coins have two dividers. It comes
        // after the hover fill, which would otherwise cover it.
        if (!first) {
            painter->setPen(QPen(gold(0.2), 1));
            painter->drawLine(QPointF(rect.left() + 1, rect.top() + 0.5), QPointF(rect.right() - 1, rect.top() + 0.5));
        }
        painter->setClipping(false);

        const QRect icon(row.left() + 14, row.center().y() - 10, 20, 20);
        svgIcon(QStringLiteral("circle_empty"), gold()).paint(painter, icon);
        const QRect chevron(row.right() - 10 - 18, row.center().y() - 9, 18, 18);
        painter->drawPixmap(chevron, pageIconPixmap(PageIcon::ChevronRight, 18, role(quenmoor::kGreyBlue),
                                                    painter->device()->devicePixelRatioF()));
        const QString storage = index.data(NeedListModel::StorageRole).toString();
        const QFont titleFont = font(option.font, 15, 700);
        const QFont storageFont = font(option.font, 12, 400);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics storageMetrics(storageFont);
        // right() of a QRect is its last pixel, so 13 leaves a gap of 12: the text starts 14 + 20
        // + 12 = 46 pixels into the row.
        const int textLeft = icon.right() + 13;
        const int textWidth = chevron.left() - 12 - textLeft;
        // Title and storage are centred as one block: 18 + 2 + 15 = 35 starts 17 above the middle,
        // a title alone of 18 starts 9 above.
        const int textHeight = titleMetrics.height() + (storage.isEmpty() ? 0 : 2 + storageMetrics.height());
        int y = row.center().y() - textHeight / 2;
        painter->setFont(titleFont);
        painter->setPen(role(quenmoor::kCream));
        painter->drawText(QRect(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(NeedListModel::TitleRole).toString(), Qt::ElideRight,
                                                  textWidth));
        if (!storage.isEmpty()) {
            y += titleMetrics.height() + 2;
            painter->setFont(storageFont);
            painter->setPen(role(quenmoor::kSecondaryText));
            painter->drawText(QRect(textLeft, y, textWidth, storageMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              storageMetrics.elidedText(storage, Qt::ElideRight, textWidth));
        }
        painter->restore();
    }

private:
    // 0 means not measured yet. Both are mutable because sizeHint() is const and fills them on its
    // first call.
    mutable int m_titleHeight = 0;
    mutable int m_storageHeight = 0;
};

} // namespace

NeedListScreen::NeedListScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NeedListScreen"));
    m_state = new NeedListState(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = appBar(this, QStringLiteral("Need List"), &backWithoutRoute);
    m_refresh = iconButton(svgIcon(QStringLiteral("sync_arrows"), role(quenmoor::kCream)), QStringLiteral("Refresh"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, m_state, &NeedListState::load);
    m_bar->addAction(m_refresh);
    outer->addWidget(m_bar);
    auto *viewsHolder = new QWidget;
    // render() picks a view by the order of adding: 0 the ring, 1 the error text, 2 the content.
    m_views = new QStackedLayout(viewsHolder);
    outer->addWidget(viewsHolder, 1);

    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    m_views->addWidget(loading);
    m_error = text(QString(), 15, 500, role(quenmoor::kIvory));
    m_error->setObjectName(QStringLiteral("needListError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_views->addWidget(m_error);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(text(QStringLiteral("Coins I Need"), 26, 800, role(quenmoor::kCream)));
    m_countLine = text(QString(), 14, 500, role(quenmoor::kSecondaryText));
    m_countLine->setObjectName(QStringLiteral("needCountLine"));
    column->addWidget(m_countLine);
    column->addWidget(text(QStringLiteral("Search Need List"), 12, 500, role(quenmoor::kSecondaryText)));
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("needSearch"));
    m_search->setPlaceholderText(QStringLiteral("Series, year, mint, variety, binder..."));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kGreyBlue)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(inputSheet());
    // textChanged is also sent for clear(), so the clear button below reaches the state through
    // the line edit and needs no call of its own.
    connect(m_search, &QLineEdit::textChanged, m_state, &NeedListState::setQuery);
    searchRow->addWidget(m_search, 1);
    m_clearSearch = iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kGreyBlue)), QStringLiteral("Clear"));
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);
    searchRow->addWidget(m_clearSearch);
    column->addLayout(searchRow);

    auto *listHolder = new QWidget;
    m_listOrNone = new QStackedLayout(listHolder);
    QFrame *none = card();
    none->setObjectName(QStringLiteral("noNeededCoins"));
    auto *noneLayout = new QVBoxLayout(none);
    noneLayout->setContentsMargins(20, 22, 20, 22);
    noneLayout->addWidget(
        text(QStringLiteral("No needed coins match your search."), 15, 500, role(quenmoor::kSecondaryText)));
    auto *noneHolder = new QWidget;
    auto *noneColumn = new QVBoxLayout(noneHolder);
    noneColumn->setContentsMargins(0, 0, 0, 0);
    noneColumn->addWidget(none);
    noneColumn->addStretch(1);
    m_listOrNone->addWidget(noneHolder);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("needList"));
    // The view does not take ownership; the model stays with the state.
    m_list->setModel(&m_state->rows());
    m_list->setItemDelegate(new NeedRowDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setCursor(Qt::PointingHandCursor);
    // coinAt() is null for a header row, so a click on one does nothing.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const ImportedCoin *coin = m_state->rows().coinAt(index.row()))
            openCoin(*coin);
    });
    m_listOrNone->addWidget(m_list);
    column->addWidget(listHolder, 1);
    m_views->addWidget(content);

    connect(m_state, &NeedListState::changed, this, &NeedListScreen::render);
    render();
}

void NeedListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the page returns to view; only the first one loads.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_state->load();
    }
}

void NeedListScreen::render()
{
    // Loading is tested before the error, so a reload shows the ring even if an old error text is
    // still set.
    if (m_state->isLoading()) {
        m_bar->hide(); // only the ring while loading
        m_views->setCurrentIndex(0);
        return;
    }
    m_bar->show();
    if (!m_state->error().isEmpty()) {
        m_refresh->hide();
        m_error->setText(QStringLiteral("Could not load the Need List.\n\n") + m_state->error());
        m_views->setCurrentIndex(1);
        return;
    }
    m_refresh->show();
    m_views->setCurrentIndex(2);
    m_clearSearch->setVisible(!m_state->query().isEmpty());
    m_countLine->setText(m_state->countLine());
    // The model makes a header only for a section with a visible coin, so no rows means no match.
    m_listOrNone->setCurrentIndex(m_state->rows().rowCount() == 0 ? 0 : 1);
}

void NeedListScreen::openCoin(const ImportedCoin &coin)
{
    QPointer<NeedListScreen> self(this);
    // The result is not looked at: any return from the coin's page loads the list again, as a coin
    // changed there may no longer belong in it. The QPointer covers a screen destroyed in the
    // meantime.
    openRoute(this, new CoinDetailScreen(coin), [self](const QVariant &) {
        if (self)
            self->m_state->load();
    });
}
