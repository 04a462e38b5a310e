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
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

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
    connect(m_search, &QLineEdit::textChanged, m_state, &NeedListState::setQuery);
    searchRow->addWidget(m_search, 1);
    m_clearSearch = iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kGreyBlue)), QStringLiteral("Clear"));
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);
    searchRow->addWidget(m_clearSearch);
    column->addLayout(searchRow);
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(16);
    column->addLayout(m_sections);
    column->addStretch(1);
    m_views->addWidget(scrollArea(content));

    connect(m_state, &NeedListState::changed, this, &NeedListScreen::render);
    render();
}

void NeedListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_state->load();
    }
}

void NeedListScreen::render()
{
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
    renderSections();
}

void NeedListScreen::renderSections()
{
    clearLayout(m_sections);
    const auto sections = m_state->sections();
    if (sections.isEmpty()) {
        QFrame *none = card();
        none->setObjectName(QStringLiteral("noNeededCoins"));
        auto *layout = new QVBoxLayout(none);
        layout->setContentsMargins(20, 22, 20, 22);
        layout->addWidget(
            text(QStringLiteral("No needed coins match your search."), 15, 500, role(quenmoor::kSecondaryText)));
        m_sections->addWidget(none);
        return;
    }
    for (const auto &[name, coins] : sections) {
        auto *header = new QHBoxLayout;
        QLabel *title = text(name, 20, 800, role(quenmoor::kCream), false);
        title->setObjectName(QStringLiteral("needSectionTitle"));
        header->addWidget(title, 1);
        header->addWidget(text(QString::number(coins.size()) + QStringLiteral(" needed"), 13, 500, gold(), false));
        m_sections->addLayout(header);
        QFrame *list = card(nullptr, 6);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < coins.size(); ++i) {
            if (i > 0)
                rows->addWidget(new QuenmoorDivider);
            const ImportedCoin coin = coins[i];
            auto *row = new ClickableFrame;
            row->setObjectName(QStringLiteral("needCoinRow"));
            row->setCursor(Qt::PointingHandCursor);
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(14, 10, 10, 10);
            layout->setSpacing(12);
            QLabel *icon = new QLabel;
            icon->setPixmap(svgIcon(QStringLiteral("circle_empty"), gold()).pixmap(20, 20));
            layout->addWidget(icon);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            const QString display = coin.displayName();
            QLabel *titleLabel = text(display.isEmpty() ? coin.series : display, 15, 700, role(quenmoor::kCream),
                                      false);
            titleLabel->setObjectName(QStringLiteral("needCoinTitle"));
            texts->addWidget(titleLabel);
            if (!coin.storageLocation.trimmed().isEmpty())
                texts->addWidget(text(coin.storageLocation, 12, 400, role(quenmoor::kSecondaryText), false));
            layout->addLayout(texts, 1);
            QLabel *chevron = new QLabel;
            chevron->setPixmap(pageIconPixmap(PageIcon::ChevronRight, 18, role(quenmoor::kGreyBlue)));
            layout->addWidget(chevron);
            connect(row, &ClickableFrame::clicked, this, [this, coin] { openCoin(coin); });
            rows->addWidget(row);
        }
        m_sections->addWidget(list);
    }
}

void NeedListScreen::openCoin(const ImportedCoin &coin)
{
    QPointer<NeedListScreen> self(this);
    openRoute(this, new CoinDetailScreen(coin), [self](const QVariant &) {
        if (self)
            self->m_state->load();
    });
}
