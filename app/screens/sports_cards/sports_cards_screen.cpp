/*
 * Shows the cards of one chosen set in a filterable table and offers status changes, an eBay
 * search, a price lookup, a detail dialog and removal of the set. The data lives in the state
 * object: the controls pass the user's input to it, and its change signal makes refresh copy the
 * current values back into the widgets. Two nested stacks decide what is visible, the outer one
 * for loading and the inner one for an empty collection. What a dialog returns is handed to the
 * state, which is asked to store it.
 */
#include "screens/sports_cards/sports_cards_screen.h"

#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/sports_cards/add_card_set_dialog.h"
#include "screens/sports_cards/card_detail_dialog.h"
#include "screens/sports_cards/card_value_lookup_dialog.h"
#include "screens/sports_cards/sports_cards_state.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These texts are both the filter box's entries and the values passed to the state, so a combo
// index stands for the filter at the same place here; refresh looks the index up in the same list.
const QStringList kStatuses{QStringLiteral("All"), QStringLiteral("Owned"), QStringLiteral("Need"),
                            QStringLiteral("Untracked")};

// The number's label is handed out through value so that refresh can rewrite it later; the tile
// owns both labels.
QFrame *statTile(const QString &label, QLabel **value, QWidget *parent)
{
    QFrame *tile = page_style::card(parent);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(16, 12, 16, 12);
    *value = page_style::label(QStringLiteral("0"), 26, 700, page_style::role(quenmoor::kTitleText), false, tile);
    layout->addWidget(*value);
    layout->addWidget(page_style::label(label, 12, 500, page_style::role(quenmoor::kSecondaryText), false, tile));
    return tile;
}

} // namespace

SportsCardsScreen::SportsCardsScreen(std::optional<QString> pendingImagePath,
                                     std::function<void()> onPendingImageAttached, QWidget *parent)
    : QWidget(parent),
      m_state(new SportsCardsState(std::move(pendingImagePath), std::move(onPendingImageAttached), this))
{
    setObjectName(QStringLiteral("SportsCardsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 18);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(page_style::label(QStringLiteral("Sports Cards"), 26, 700,
                                          page_style::role(quenmoor::kTitleText), false, this));
    titleRow->addStretch(1);
    auto *browse = new QPushButton(pageIcon(PageIcon::Add, page_style::role(quenmoor::kIvory)),
                                   QStringLiteral("Browse Checklists"), this);
    connect(browse, &QPushButton::clicked, this, &SportsCardsScreen::browseChecklists);
    titleRow->addWidget(browse);
    layout->addLayout(titleRow);

    // The outer stack holds the loading bar at 0 and the page itself at 1, the numbers refresh
    // uses.
    m_pages = new QStackedWidget(this);
    auto *loading = new QProgressBar(m_pages);
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedHeight(6);
    auto *loadingPage = new QWidget(m_pages);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(loading);
    loadingLayout->addStretch(1);
    m_pages->addWidget(loadingPage);

    auto *page = new QWidget(m_pages);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(12);
    auto *topRow = new QHBoxLayout;
    topRow->addWidget(
        page_style::label(QStringLiteral("My Sets"), 13, 600, page_style::role(quenmoor::kSecondaryText), false, page));
    m_sets = new QComboBox(page);
    m_sets->setObjectName(QStringLiteral("mySets"));
    m_sets->setMinimumWidth(380);
    topRow->addWidget(m_sets, 1);
    auto *add = new QPushButton(pageIcon(PageIcon::ArrowForward, page_style::role(quenmoor::kIvory)),
                                QStringLiteral("Add Set"), page);
    connect(add, &QPushButton::clicked, this, &SportsCardsScreen::browseChecklists);
    topRow->addWidget(add);
    m_remove = new QPushButton(pageIcon(PageIcon::Delete, page_style::role(quenmoor::kIvory)),
                               QStringLiteral("Remove Set"), page);
    m_remove->setObjectName(QStringLiteral("removeSet"));
    connect(m_remove, &QPushButton::clicked, this, &SportsCardsScreen::removeSelectedSet);
    topRow->addWidget(m_remove);
    pageLayout->addLayout(topRow);

    // The inner stack holds the invitation shown without sets at 0 and the set view with the table
    // at 1.
    m_content = new QStackedWidget(page);
    auto *empty = new QWidget(m_content);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(page_style::iconLabel(PageIcon::Baseball, 72, page_style::gold(0.85), empty), 0,
                           Qt::AlignHCenter);
    QLabel *emptyTitle = page_style::label(QStringLiteral("Build Your Sports Card Collection"), 22, 700,
                                           page_style::role(quenmoor::kTitleText), false, empty);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    QLabel *emptyText = page_style::label(QStringLiteral("Browse an online checklist, choose a set, and add its "
                                                         "complete master list to Keldmark Veyra."),
                                          14, 400, page_style::role(quenmoor::kSecondaryText), true, empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    auto *emptyBrowse = new QPushButton(pageIcon(PageIcon::Add, page_style::role(quenmoor::kIvory)),
                                        QStringLiteral("Browse Checklists"), empty);
    connect(emptyBrowse, &QPushButton::clicked, this, &SportsCardsScreen::browseChecklists);
    emptyLayout->addWidget(emptyBrowse, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(2);
    m_content->addWidget(empty);

    auto *sets = new QWidget(m_content);
    auto *setsLayout = new QVBoxLayout(sets);
    setsLayout->setContentsMargins(0, 0, 0, 0);
    setsLayout->setSpacing(12);
    m_setTitle = page_style::label(QString(), 16, 700, page_style::role(quenmoor::kCream), false, sets);
    m_setTitle->setTextFormat(Qt::PlainText);
    setsLayout->addWidget(m_setTitle);
    auto *tiles = new QHBoxLayout;
    // Each call fills the member passed by address, so all four must run before the first refresh
    // writes to those labels.
    tiles->addWidget(statTile(QStringLiteral("Owned"), &m_owned, sets));
    tiles->addWidget(statTile(QStringLiteral("Need"), &m_needed, sets));
    tiles->addWidget(statTile(QStringLiteral("Untracked"), &m_untracked, sets));
    tiles->addWidget(statTile(QStringLiteral("Completion"), &m_completion, sets));
    setsLayout->addLayout(tiles);
    auto *filterRow = new QHBoxLayout;
    m_search = new QLineEdit(sets);
    m_search->setObjectName(QStringLiteral("cardSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search player, card #, attributes, year..."));
    m_search->addAction(pageIcon(PageIcon::Search, page_style::role(quenmoor::kGreyBlue)), QLineEdit::LeadingPosition);
    filterRow->addWidget(m_search, 1);
    m_status = new QComboBox(sets);
    m_status->setObjectName(QStringLiteral("statusFilter"));
    m_status->addItems(kStatuses);
    filterRow->addWidget(m_status);
    setsLayout->addLayout(filterRow);
    // fillTable addresses the cells by number, so the order of the seven header texts must agree
    // with its columns 0 to 6.
    m_table = new QTableWidget(0, 7, sets);
    m_table->setObjectName(QStringLiteral("cardTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Card #"), QStringLiteral("Player"), QStringLiteral("Attributes"), QStringLiteral("Status"),
         QStringLiteral("Quick update"), QStringLiteral("Market Research"), QStringLiteral("Value")});
    m_table->verticalHeader()->hide();
    // Cells can't be typed in or selected; changes go through the row's buttons or the detail
    // dialog.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setShowGrid(false);
    // setStyleSheet replaces the whole sheet, which is why the later call starts from this one's
    // text and appends to it.
    m_table->setStyleSheet(QStringLiteral("QTableWidget::item { border-bottom: 1px solid %1; }")
                               .arg(quenmoor::css(page_style::gold(0.18))));
    // Player and attributes share the width the other columns leave over.
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setIconSize(QSize(22, 30));
    m_table->verticalHeader()->setDefaultSectionSize(44);
    // The cell controls are smaller than the page's buttons; a chosen segment is gold.
    m_table->setStyleSheet(m_table->styleSheet()
                           + QStringLiteral("QTableWidget QPushButton { padding: 3px 10px; min-height: 26px; }"
                                            "QTableWidget QPushButton:checked { background-color: %1; color: %2; }")
                                 .arg(quenmoor::css(page_style::role(quenmoor::kGold)),
                                      quenmoor::css(page_style::role(quenmoor::kOnGold))));
    setsLayout->addWidget(m_table, 1);
    m_footer = page_style::label(QString(), 12, 400, page_style::role(quenmoor::kSecondaryText), true, sets);
    setsLayout->addWidget(m_footer);
    m_content->addWidget(sets);
    pageLayout->addWidget(m_content, 1);
    m_pages->addWidget(page);
    layout->addWidget(m_pages, 1);

    // "activated" fires for the user's choice and not for changes made by code, so refresh can
    // clear and refill the box without sending a choice back to the state.
    connect(m_sets, &QComboBox::activated, this,
            [this](int index) { m_state->chooseSet(m_sets->itemData(index).toString()); });
    connect(m_status, &QComboBox::activated, this,
            [this](int index) { m_state->setStatusFilter(kStatuses.value(index)); });
    // textEdited likewise stays silent on setText, so refresh doesn't set off a search of its own.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setSearchText(text); });
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int) {
        // The clicked row is an index into the state's current list, which fillTable shows in the
        // same order; the bounds test protects the access through at.
        if (row >= 0 && row < m_state->cards().size())
            openCardDetails(m_state->cards().at(row));
    });
    connect(m_state, &SportsCardsState::changed, this, &SportsCardsScreen::refresh);
    connect(m_state, &SportsCardsState::message, this,
            [this](const QString &text, int milliseconds) { page_messages::show(this, text, milliseconds); });
    // The widgets take on the state's starting values first; the signals are already connected
    // when the load begins.
    refresh();
    m_state->loadSets();
}

void SportsCardsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A screen that is hidden and shown again gives the message once; without a pending image
    // there is nothing to announce.
    if (m_greeted || !m_state->pendingImagePath())
        return;
    // Set before the timer fires, so a second show event in between doesn't queue the message
    // twice.
    m_greeted = true;
    QPointer<SportsCardsScreen> self(this);
    // A delay of 0 lets the show event finish first; the message follows from the event loop.
    QTimer::singleShot(0, this, [self] {
        if (self)
            page_messages::show(self,
                                QStringLiteral("Quick Capture image ready. Select the matching card to attach it."),
                                4000);
    });
}

void SportsCardsScreen::refresh()
{
    const SportsCardsState &s = *m_state;
    m_pages->setCurrentIndex(s.loading() ? 0 : 1);
    m_sets->clear();
    for (const SqlRow &set : s.sets())
        m_sets->addItem(SportsCardsState::chooserLabel(set), set.text(u"source_key"));
    // Adding to an empty box makes its first item current, so the index is set explicitly: that of
    // the chosen set, or -1 for a blank box when nothing is chosen or the key isn't in the list.
    m_sets->setCurrentIndex(s.chosenKey() ? m_sets->findData(*s.chosenKey()) : -1);
    const std::optional<SqlRow> selected = s.selectedSet();
    // The remove button and the set title need a selected set, so both are hidden without one.
    m_remove->setVisible(selected.has_value());
    m_content->setCurrentIndex(s.sets().isEmpty() ? 0 : 1);
    m_setTitle->setText(selected ? SportsCardsState::setTitle(*selected) : QString());
    m_setTitle->setVisible(selected.has_value());
    m_owned->setText(QString::number(s.summary().value(QStringLiteral("owned"))));
    m_needed->setText(QString::number(s.summary().value(QStringLiteral("needed"))));
    m_untracked->setText(QString::number(s.summary().value(QStringLiteral("untracked"))));
    m_completion->setText(QString::number(SportsCardsState::completion(s.summary())) + QLatin1Char('%'));
    // The text is written only when it differs, because setText moves the cursor to the end and
    // would disturb someone typing in the middle of the field.
    if (m_search->text() != s.searchText())
        m_search->setText(s.searchText());
    // A filter that isn't in the list gives -1, which max turns into 0, the "All" entry.
    m_status->setCurrentIndex(std::max<qsizetype>(0, kStatuses.indexOf(s.statusFilter())));
    m_footer->setText(QString::number(s.summary().value(QStringLiteral("total")))
                      + QStringLiteral(" cards in this set \u2022 eBay opens current listings for market research; "
                                       "your recorded value remains separate."));
    fillTable();
}

void SportsCardsScreen::fillTable()
{
    const QList<SportsCard> &cards = m_state->cards();
    // A smaller count drops the surplus rows. The rows that stay are overwritten below, where
    // setItem and setCellWidget delete what the cell held before.
    m_table->setRowCount(int(cards.size()));
    for (int row = 0; row < cards.size(); ++row) {
        // This reference is good only while the list stays unchanged, so the button handlers below
        // capture the card by value; by the time of a click the state may hold a new list.
        const SportsCard &card = cards.at(row);
        m_table->setItem(row, 0, new QTableWidgetItem(card.cardNumber));
        auto *player = new QTableWidgetItem(card.player);
        // The image file can disappear while its path stays on the card; such a row simply gets no
        // icon.
        if (!card.imagePath.isEmpty() && QFileInfo::exists(card.imagePath))
            player->setIcon(QIcon(card.imagePath));
        m_table->setItem(row, 1, player);
        m_table->setItem(row, 2, new QTableWidgetItem(card.attributes));
        auto *status = new QTableWidgetItem(card.status);
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        m_table->setItem(row, 3, status);

        auto *segments = new QWidget(m_table);
        auto *segmentLayout = new QHBoxLayout(segments);
        segmentLayout->setContentsMargins(2, 2, 2, 2);
        segmentLayout->setSpacing(0);
        // The first text of a pair is shown, the second is the status that is compared, stored and
        // used in the object name. They differ for "Untracked", which is shown as a dash.
        const QList<std::pair<QString, QString>> choices{{QStringLiteral("Owned"), QStringLiteral("Owned")},
                                                         {QStringLiteral("Need"), QStringLiteral("Need")},
                                                         {QStringLiteral("\u2014"), QStringLiteral("Untracked")}};
        for (const auto &[text, value] : choices) {
            auto *segment = new QPushButton(text, segments);
            segment->setCheckable(true);
            segment->setChecked(card.status == value);
            segment->setObjectName(QStringLiteral("quick") + value);
            // The init capture "status = value" is needed because a C++17 lambda can't capture a
            // structured binding by name.
            connect(segment, &QPushButton::clicked, this, [this, card, status = value, segment] {
                // Qt has already toggled the button here, so its mark is put back to the card's
                // status. On a "Need" card, a click on "Owned" is unchecked again and asks for the
                // change, and the new mark comes with the next fill; a click on "Need" stays
                // checked and writes nothing. The reset comes before changeStatus because a refill
                // may delete this button.
                segment->setChecked(card.status == status);
                if (card.status != status)
                    m_state->changeStatus(card, status);
            });
            segmentLayout->addWidget(segment);
        }
        m_table->setCellWidget(row, 4, segments);

        auto *ebay = new QPushButton(QStringLiteral("eBay"), m_table);
        ebay->setIcon(pageIcon(PageIcon::ArrowForward, page_style::role(quenmoor::kIvory)));
        connect(ebay, &QPushButton::clicked, this, [this, card] { searchEbay(card); });
        m_table->setCellWidget(row, 5, ebay);

        auto *value = new QPushButton(m_table);
        // A value of 1234.5 reads "$1234.50". With or without a value, the button opens the same
        // lookup.
        if (card.value) {
            value->setText(QStringLiteral("$") + QString::number(*card.value, 'f', 2));
            QFont font = value->font();
            font.setBold(true);
            value->setFont(font);
            value->setFlat(true);
            value->setToolTip(card.valueSource.isEmpty()
                                  ? QStringLiteral("Click to refresh value")
                                  : card.valueSource + QStringLiteral(" \u2022 click to refresh"));
        } else {
            value->setText(QStringLiteral("Lookup"));
        }
        connect(value, &QPushButton::clicked, this, [this, card] { lookupValue(card); });
        m_table->setCellWidget(row, 6, value);
    }
    // These columns are sized last, since their width depends on the texts and buttons just filled
    // in.
    m_table->resizeColumnToContents(0);
    m_table->resizeColumnToContents(4);
    m_table->resizeColumnToContents(5);
    m_table->resizeColumnToContents(6);
}

void SportsCardsScreen::browseChecklists()
{
    // An empty answer means there is no set to install, so the state is left alone.
    const std::optional<SportsCardSetInstall> set = AddCardSetDialog::choose(this);
    if (set)
        m_state->install(*set);
}

void SportsCardsScreen::openCardDetails(const SportsCard &card)
{
    // The dialog edits the card cardForDetails returns, not the table's own; its search callback
    // works on a copy of the table's card.
    CardDetailDialog dialog(
        m_state->cardForDetails(card), [this, card] { searchEbay(card); }, {}, this);
    // result() is the dialog's own optional card and hides QDialog::result(), so the exit code is
    // taken from exec. The optional is tested before it is dereferenced.
    if (dialog.exec() == QDialog::Accepted && dialog.result())
        m_state->saveDetails(*dialog.result());
}

void SportsCardsScreen::lookupValue(const SportsCard &card)
{
    // The token field starts with the state's token, and an edited one reaches the state only
    // together with a clicked price.
    CardValueLookupDialog dialog(card, m_prices, m_state->priceGuideToken(), this);
    if (dialog.exec() == QDialog::Accepted && dialog.result())
        m_state->saveValue(card, dialog.result()->price, dialog.result()->token, dialog.result()->sourceName);
}

// Serves both the table's eBay button and the detail dialog's callback. A refused launch and a
// thrown standard exception end in the same message, so neither reaches the caller.
void SportsCardsScreen::searchEbay(const SportsCard &card)
{
    bool opened = false;
    try {
        opened = nativePlugins::urlLaunching()->launchUrl(SportsCardsState::ebaySearchUrl(card));
    } catch (const std::exception &) {
        opened = false; // no browser plugin: the same message as a browser that refused
    }
    if (!opened)
        page_messages::show(this, QStringLiteral("Could not open the eBay search."), 4000);
}

void SportsCardsScreen::removeSelectedSet()
{
    // The button is hidden without a selection, but the set is still tested here because the label
    // below dereferences it.
    const std::optional<SqlRow> set = m_state->selectedSet();
    if (!set)
        return;
    const QString label = SportsCardsState::setLabel(*set);
    page_style::askConfirmation(
        this,
        {QStringLiteral("removeCardSetDialog"), QStringLiteral("Remove Card Set?"),
         QStringLiteral("Remove \"%1\" from Keldmark Veyra?\n\nThis removes this set and its card records from your "
                        "collection. It does not affect any original photos or files on your computer.")
             .arg(label),
         QStringLiteral("Remove Set"), QStringLiteral("removeSetConfirm")},
        [self = QPointer<SportsCardsScreen>(this)](bool yes) {
            // Nothing is removed on a "no", or when the screen was destroyed before the answer
            // came.
            if (yes && self)
                self->m_state->removeSelectedSet();
        });
}
