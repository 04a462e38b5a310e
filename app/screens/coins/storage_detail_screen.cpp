/*
 * Builds the page for one storage location within one series and keeps it in step with a state
 * object made from the coins passed in. The constructor creates the header widgets empty, adds the
 * tabs and the list layout, and then hooks up the signals. A change in the state goes through
 * render(), which refreshes the gauge and counts and then the list, while a tab switch goes
 * straight to renderList(). Clicking a card opens that coin's page, and closing it asks the state
 * to reload.
 */
#include "screens/coins/storage_detail_screen.h"

#include "screens/coins/coin_detail_screen.h"
#include "screens/coins/coin_rules.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

StorageDetailScreen::StorageDetailScreen(const QString &storageLocation, const QString &series,
                                         const QList<ImportedCoin> &coins, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("StorageDetailScreen"));
    m_state = new StorageDetailState(storageLocation, series, coins, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar(this, storageLocation));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 16, 20, 0);
    body->setSpacing(12);
    QFrame *header = card(nullptr, 10);
    header->setObjectName(QStringLiteral("storageHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 16, 18, 16);
    headerRow->setSpacing(18);
    auto *tile = new QLabel;
    tile->setFixedSize(72, 72);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(css(gold(0.16))));
    tile->setPixmap(svgIcon(QStringLiteral("menu_book"), gold()).pixmap(36, 36));
    headerRow->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(capitals(storageLocation, gold(), 12));
    texts->addWidget(text(series, 24, 800, role(quenmoor::kCream)));
    auto *percentRow = new QHBoxLayout;
    // Starts empty, as does the counts label below; render() fills both, so the constructor must
    // call it before the page is shown.
    m_percent = text(QString(), 30, 800, role(quenmoor::kCream), false);
    m_percent->setObjectName(QStringLiteral("storagePercent"));
    percentRow->addWidget(m_percent);
    percentRow->addWidget(text(QStringLiteral("complete"), 13, 500, role(quenmoor::kSecondaryText), false), 0,
                          Qt::AlignBottom);
    percentRow->addStretch(1);
    texts->addLayout(percentRow);
    m_bar = new RateBar(0, 10);
    m_bar->setObjectName(QStringLiteral("storageBar"));
    texts->addWidget(m_bar);
    m_counts = text(QString(), 14, 600, role(quenmoor::kIvory), false);
    m_counts->setObjectName(QStringLiteral("storageCounts"));
    texts->addWidget(m_counts);
    headerRow->addLayout(texts, 1);
    body->addWidget(header);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("storageTabs"));
    // The order here is the contract with renderList(), which picks the coins by tab index: 1
    // owned, 2 needed, 3 untracked. Moving a tab means changing that switch too.
    for (const char *tab : {"All", "Owned", "Need", "Untracked"})
        m_tabs->addTab(QString::fromLatin1(tab));
    m_tabs->setExpanding(false);
    body->addWidget(m_tabs);
    outer->addLayout(body);
    auto *listHolder = new QWidget;
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(20, 10, 20, 20);
    m_list->setSpacing(8);
    // With stretch 1 the list takes all the height left under the header and tabs, and it scrolls
    // while they stay in place.
    outer->addWidget(scrollArea(listHolder), 1);

    // Connected after the tabs are added and m_list is set. QTabBar emits currentChanged when its
    // first tab is added, so an earlier connection would run renderList() on an unset layout.
    connect(m_tabs, &QTabBar::currentChanged, this, &StorageDetailScreen::renderList);
    connect(m_state, &StorageDetailState::changed, this, &StorageDetailScreen::render);
    render();
}

void StorageDetailScreen::render()
{
    const double rate = m_state->completionRate();
    m_percent->setText(coin_rules::percentText(rate));
    m_bar->setRate(rate);
    const qsizetype untracked = m_state->untracked().size();
    QString counts = QStringLiteral("%1 Owned    %2 Needed    %3 Total")
                         .arg(m_state->owned().size())
                         .arg(m_state->needed().size())
                         .arg(m_state->coins().size());
    // The untracked part appears only when there is something to report. With 3 owned, 2 needed, 6
    // coins and 1 untracked the line reads 3 Owned, 2 Needed, 6 Total, 1 Untracked; with no
    // untracked coins it ends after Total.
    if (untracked > 0)
        counts += QStringLiteral("    %1 Untracked").arg(untracked);
    m_counts->setText(counts);
    // The list shows the same state as the counts, so it is rebuilt with them; the selected tab is
    // left as it is.
    renderList();
}

void StorageDetailScreen::renderList()
{
    // Everything is rebuilt from scratch, stretches included; without this, the new cards would be
    // appended below the old ones.
    clearLayout(m_list);
    QList<ImportedCoin> coins;
    switch (m_tabs->currentIndex()) {
    case 1:
        coins = m_state->owned();
        break;
    case 2:
        coins = m_state->needed();
        break;
    case 3:
        coins = m_state->untracked();
        break;
    // Covers index 0, the tab with all coins, and also -1, which QTabBar reports when no tab is
    // current.
    default:
        coins = m_state->coins();
        break;
    }
    if (coins.isEmpty()) {
        // One stretch above and one below keep the message vertically centred in the free space.
        m_list->addStretch(1);
        QLabel *none = text(QStringLiteral("No coins in this section."), 15, 500, role(quenmoor::kSecondaryText));
        none->setObjectName(QStringLiteral("noCoinsInSection"));
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none);
        m_list->addStretch(1);
        return;
    }
    for (const ImportedCoin &coin : coins) {
        auto *cardFrame = new ClickableFrame;
        cardFrame->setObjectName(QStringLiteral("storageCoinCard"));
        cardFrame->setCursor(Qt::PointingHandCursor);
        // The selector names the card's object name because QLabel derives from QFrame: a plain
        // QFrame rule would also draw the border and fill around the labels inside.
        cardFrame->setStyleSheet(
            QStringLiteral("QFrame#storageCoinCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                .arg(css(role(quenmoor::kCardFill)), css(gold(0.28))));
        auto *row = new QHBoxLayout(cardFrame);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        auto *badge = new QLabel;
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        // The radius is half of the 40 pixel side, which turns the square label into a circle.
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(css(gold(0.16))));
        badge->setPixmap(pageIconPixmap(PageIcon::Coin, 22, gold()));
        row->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        const QString display = coin.displayName();
        // A coin without a display name falls back to its series, so the card still has a title.
        texts->addWidget(text(display.isEmpty() ? coin.series : display, 15, 700, role(quenmoor::kCream), false));
        // Trimming serves the test alone: a grade of blanks gets no line, while a real grade is
        // printed as stored.
        if (!coin.grade.trimmed().isEmpty())
            texts->addWidget(
                text(QStringLiteral("Grade: ") + coin.grade, 12, 400, role(quenmoor::kSecondaryText), false));
        row->addLayout(texts, 1);
        auto *status = new QVBoxLayout;
        status->setSpacing(2);
        // Owned wins over needed, so a coin that reports both is shown as owned, and one that
        // reports neither as untracked. Needed and untracked share one colour; the symbol and the
        // word tell them apart.
        const bool owned = coin.isOwned();
        const bool needed = !owned && coin.isNeeded();
        const QColor colour = owned ? gold() : role(quenmoor::kGreyBlue);
        QLabel *symbol = new QLabel;
        symbol->setPixmap(svgIcon(owned    ? QStringLiteral("check_circle")
                                  : needed ? QStringLiteral("circle_empty")
                                           : QStringLiteral("help_circle"),
                                  colour)
                              .pixmap(22, 22));
        status->addWidget(symbol, 0, Qt::AlignHCenter);
        QLabel *word = text(owned    ? QStringLiteral("Owned")
                            : needed ? QStringLiteral("Need")
                                     : QStringLiteral("Untracked"),
                            12, 600, colour, false);
        word->setObjectName(QStringLiteral("statusWord"));
        status->addWidget(word, 0, Qt::AlignHCenter);
        row->addLayout(status);
        // The coin is captured by value because the click comes long after the local list has gone
        // out of scope.
        connect(cardFrame, &ClickableFrame::clicked, this, [this, coin] { openCoin(coin); });
        m_list->addWidget(cardFrame);
    }
    // Takes up the spare height so that a few cards stay at the top instead of spreading out.
    m_list->addStretch(1);
}

void StorageDetailScreen::openCoin(const ImportedCoin &coin)
{
    // The callback runs later, when this page may already be destroyed; the guarded pointer is
    // null by then and the reload is skipped.
    QPointer<StorageDetailScreen> self(this);
    // The route's result is ignored: the coins are read again whether or not anything was edited.
    openRoute(this, new CoinDetailScreen(coin), [self](const QVariant &) {
        if (self)
            self->m_state->reload();
    });
}
