/*
 * Draws the coin list page and turns clicks and typing into calls on a CoinsListState. A control
 * calls the state, the state emits changed(), and render() writes the state back into the
 * controls, so the filters live in one place. This does not loop, because the filter controls are
 * connected through signals that setting a value from code does not send. The cards report through
 * callbacks: a new status goes to the state, an opened coin leads to the detail page, and a saved
 * coin reloads the list.
 */
#include "screens/coins/coins_screen.h"

#include "screens/coins/coin_card_list.h"
#include "screens/coins/coin_detail_screen.h"
#include "screens/coins/coin_widgets.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

namespace {

// A pair's position is the id of its button in m_segments, and second is the status handed to the
// state. The label may differ from the status: a click on id 1, "Needed", filters by "Need". "All"
// has nullopt, which means no status filter.
const QList<QPair<QString, std::optional<QString>>> &segments()
{
    static const QList<QPair<QString, std::optional<QString>>> values = {
        {QStringLiteral("All"), std::nullopt},
        {QStringLiteral("Needed"), QStringLiteral("Need")},
        {QStringLiteral("Owned"), QStringLiteral("Owned")},
        {QStringLiteral("Untracked"), QStringLiteral("Untracked")},
    };
    return values;
}

QString segmentSheet()
{
    return QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; padding: 6px 12px; }"
                          "QPushButton:checked { background: %3; color: %4; }")
        .arg(css(role(quenmoor::kIvory)), css(gold(0.45)), css(gold(0.25)), css(role(quenmoor::kCream)));
}

} // namespace

CoinsScreen::CoinsScreen(std::optional<QString> initialSeries, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CoinsScreen"));
    m_state = new CoinsListState(std::move(initialSeries), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = appBar(this, QStringLiteral("Coin Collection"), &backWithoutRoute);
    QToolButton *refresh = iconButton(svgIcon(QStringLiteral("sync_arrows"), role(quenmoor::kCream)),
                                      QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, m_state, &CoinsListState::load);
    bar->addAction(refresh);
    outer->addWidget(bar);

    auto *controls = new QWidget;
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(20, 14, 20, 8);
    column->setSpacing(10);
    auto *searchRow = new QHBoxLayout;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("coinSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search year, mint, variety, series, binder, or notes"));
    m_search->addAction(pageIcon(PageIcon::Search, role(quenmoor::kGreyBlue)), QLineEdit::LeadingPosition);
    m_search->setStyleSheet(inputSheet());
    // textEdited comes from the user's typing, not from setText() or clear(), so the text render()
    // writes does not start another search.
    connect(m_search, &QLineEdit::textEdited, m_state, &CoinsListState::setSearchText);
    connect(m_search, &QLineEdit::returnPressed, m_state, &CoinsListState::submitSearch);
    searchRow->addWidget(m_search, 1);
    m_clearSearch = iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kGreyBlue)), QStringLiteral("Clear search"));
    m_clearSearch->setObjectName(QStringLiteral("clearSearchButton"));
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        // clear() sends no textEdited, so the state has to be told separately; clearSearch() also
        // loads at once, without the pause.
        m_search->clear();
        m_state->clearSearch();
    });
    searchRow->addWidget(m_clearSearch);
    column->addLayout(searchRow);

    m_chip = new QFrame;
    m_chip->setObjectName(QStringLiteral("seriesChip"));
    m_chip->setStyleSheet(
        QStringLiteral("QFrame#seriesChip { border: 1px solid %1; border-radius: 14px; }").arg(css(gold(0.6))));
    auto *chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(10, 2, 4, 2);
    QLabel *chipIcon = new QLabel;
    chipIcon->setPixmap(pageIconPixmap(PageIcon::Coin, 16, gold(), devicePixelRatioF()));
    chipRow->addWidget(chipIcon);
    m_chipText = text(QString(), 13, 600, role(quenmoor::kCream), false);
    chipRow->addWidget(m_chipText);
    QToolButton *removeChip = iconButton(pageIcon(PageIcon::Clear, role(quenmoor::kGreyBlue)),
                                         QStringLiteral("Remove"));
    removeChip->setObjectName(QStringLiteral("removeSeriesChip"));
    removeChip->setIconSize(QSize(14, 14));
    connect(removeChip, &QToolButton::clicked, m_state, &CoinsListState::clearSeries);
    chipRow->addWidget(removeChip);
    column->addWidget(m_chip, 0, Qt::AlignLeft);

    // The status segments, then the category, Clear and the count; the second group wraps
    // under the first when the page is too narrow for both.
    auto *filterRow = new FlowLayout(nullptr, 16, 8);
    auto *segmentBox = new QWidget;
    auto *segmentRow = new QHBoxLayout(segmentBox);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    const PageIcon icons[] = {PageIcon::Check, PageIcon::Star, PageIcon::Check, PageIcon::Clear};
    for (int i = 0; i < segments().size(); ++i) {
        auto *segment = new QPushButton(segments()[i].first);
        segment->setObjectName(QStringLiteral("segment_") + segments()[i].first);
        segment->setCheckable(true);
        segment->setStyleSheet(segmentSheet());
        segment->setCursor(Qt::PointingHandCursor);
        if (i == 1)
            segment->setIcon(pageIcon(PageIcon::Star, role(quenmoor::kIvory)));
        else if (i == 2)
            segment->setIcon(pageIcon(PageIcon::Check, role(quenmoor::kIvory)));
        else if (i == 3)
            segment->setIcon(svgIcon(QStringLiteral("circle_empty"), role(quenmoor::kIvory)));
        Q_UNUSED(icons);
        m_segments->addButton(segment, i);
        segmentRow->addWidget(segment);
    }
    filterRow->addWidget(segmentBox);
    auto *categoryBox = new QWidget;
    auto *categoryRow = new QHBoxLayout(categoryBox);
    categoryRow->setContentsMargins(0, 0, 0, 0);
    categoryRow->setSpacing(0);
    // idClicked comes from a click and not from setChecked(), so render() can check a button
    // without causing a load.
    connect(m_segments, &QButtonGroup::idClicked, this,
            [this](int id) { m_state->setStatusFilter(segments()[id].second); });
    categoryRow->addWidget(text(QStringLiteral("Category"), 12, 500, role(quenmoor::kSecondaryText), false));
    categoryRow->addSpacing(6);
    m_category = new QComboBox;
    m_category->setObjectName(QStringLiteral("categoryFilter"));
    m_category->setFixedWidth(220);
    m_category->setStyleSheet(inputSheet());
    // activated is sent for a choice by the user, not for setCurrentIndex(), so render() can
    // restore the selection without a load. Item 0 is "All categories" and gives nullopt; the
    // others give their own text.
    connect(m_category, &QComboBox::activated, this, [this](int index) {
        m_state->setCategoryFilter(index <= 0 ? std::nullopt : std::optional<QString>(m_category->itemText(index)));
    });
    categoryRow->addWidget(m_category);
    categoryRow->addSpacing(12);
    QPushButton *clear = outlinedButton(pageIcon(PageIcon::Filter, role(quenmoor::kCream)), QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearFiltersButton"));
    connect(clear, &QPushButton::clicked, this, [this] {
        // Only the line edit is emptied by hand; the segments, the chip and the drop-down follow
        // in render() when clearFilters() loads.
        m_search->clear();
        m_state->clearFilters();
    });
    categoryRow->addWidget(clear);
    categoryRow->addSpacing(12);
    m_count = text(QString(), 13, 500, role(quenmoor::kSecondaryText), false);
    m_count->setObjectName(QStringLiteral("entryCount"));
    categoryRow->addWidget(m_count);
    filterRow->addWidget(categoryBox);
    column->addLayout(filterRow);
    outer->addWidget(controls);

    auto *listHolder = new QWidget;
    auto *listMargins = new QVBoxLayout(listHolder);
    listMargins->setContentsMargins(20, 6, 20, 12);
    // The order of the addWidget() calls below is the index renderList() uses: 0 the ring, 1 the
    // empty text, 2 the cards.
    m_listViews = new QStackedLayout;
    listMargins->addLayout(m_listViews);
    outer->addWidget(listHolder, 1);
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    m_listViews->addWidget(loading);
    QLabel *empty = text(QStringLiteral("No matching coin entries found.\nImport the workbook again to load every "
                                        "category."),
                         15, 500, role(quenmoor::kSecondaryText));
    empty->setObjectName(QStringLiteral("noCoins"));
    empty->setAlignment(Qt::AlignCenter);
    m_listViews->addWidget(empty);
    m_cards = new CoinCardList;
    m_cards->onOpen = [this](const ImportedCoin &coin) { openDetails(coin); };
    m_cards->onStatus = [this](const ImportedCoin &coin, const QString &status) {
        m_state->setCoinStatus(coin, status);
    };
    m_listViews->addWidget(m_cards);

    connect(m_state, &CoinsListState::changed, this, &CoinsScreen::render);
    connect(m_state, &CoinsListState::failed, this,
            [this](const QString &message) { page_messages::show(this, message); });
    // Has to come last: load() emits changed() before it returns, and render() then uses the
    // widgets built above.
    m_state->load();
}

void CoinsScreen::render()
{
    const CoinsListState &state = *m_state;
    m_clearSearch->setVisible(!state.searchText().isEmpty());
    // While the user types, the two texts are already equal; setText() would move the cursor to
    // the end and disturb an edit in the middle.
    if (m_search->text() != state.searchText())
        m_search->setText(state.searchText());
    m_chip->setVisible(state.showsSeriesChip());
    if (state.seriesFilter())
        m_chipText->setText(QStringLiteral("Series: ") + *state.seriesFilter());
    for (int i = 0; i < segments().size(); ++i) {
        // nullopt equals nullopt, so with no status filter the match is "All". The group is
        // exclusive, so checking this button unchecks the former one.
        if (segments()[i].second == state.statusFilter())
            m_segments->button(i)->setChecked(true);
    }
    // The items are rebuilt only when the categories differ, or while the box is still empty and
    // lacks even "All categories". clear() drops the selection, which the lines below set again.
    if (m_shownCategories != state.categories() || m_category->count() == 0) {
        m_shownCategories = state.categories();
        m_category->clear();
        m_category->addItem(QStringLiteral("All categories"));
        m_category->addItems(m_shownCategories);
    }
    // findText() gives -1 for a text that is not among the items; max raises it to 0, since -1
    // would leave the box blank. The first category is item 1, as item 0 is "All categories".
    const int index = state.categoryFilter() ? m_category->findText(*state.categoryFilter()) : 0;
    m_category->setCurrentIndex(std::max(0, index));
    m_count->setText(state.countText());
    renderList();
}

void CoinsScreen::renderList()
{
    const CoinsListState &state = *m_state;
    const int view = state.isLoading() ? 0 : state.coins().isEmpty() ? 1 : 2;
    m_listViews->setCurrentIndex(view);
    // A new list arrives as a new array; other changes (a keystroke) leave the cards alone.
    if (view == 2 && state.coins().constData() != m_shownCoins) {
        m_shownCoins = state.coins().constData();
        m_cards->setCoins(state.coins());
    }
}

void CoinsScreen::openDetails(const ImportedCoin &coin)
{
    // The page may be destroyed while the detail page is open; the callback then finds a null
    // pointer.
    QPointer<CoinsScreen> self(this);
    openRoute(this, new CoinDetailScreen(coin), [self](const QVariant &result) {
        // Only a result that holds a coin counts as a save; closing the detail page without one
        // leaves the list as it is.
        if (!self || !result.canConvert<ImportedCoin>() || result.isNull())
            return;
        // Reload, then say so once the list has landed.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(self->m_state, &CoinsListState::changed, self, [self, connection] {
            // load() sets loading before its first changed(), so that one passes by and the
            // message waits for a changed() with loading over. The connection sits in a shared_ptr
            // because the lambda needs it, yet connect() returns it only after the lambda was
            // made.
            if (self && !self->m_state->isLoading()) {
                // One message per save: without this, each later keystroke or reload would show it
                // again.
                QObject::disconnect(*connection);
                page_messages::show(self, QStringLiteral("Coin changes saved."), 4000);
            }
        });
        self->m_state->load();
    });
}
