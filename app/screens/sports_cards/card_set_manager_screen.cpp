/*
 * Builds the page that lists the installed card sets and lets the user delete one or clean their
 * texts. The constructor lays out a header band and a stack of three pages, connects the state's
 * signals and only then starts the load. A change signal leads to a full rebuild of the list from
 * the state's rows. The buttons don't alter the list themselves: they ask the state, whose reload
 * brings the new rows back through the same signal.
 */
#include "screens/sports_cards/card_set_manager_screen.h"

#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/sports_cards/card_set_manager_state.h"
#include "theme/quenmoor_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

CardSetManagerScreen::CardSetManagerScreen(QWidget *parent) : QWidget(parent), m_state(new CardSetManagerState(this))
{
    setObjectName(QStringLiteral("CardSetManagerScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 18);
    layout->setSpacing(14);

    QFrame *band = page_style::card(this);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(18, 14, 18, 14);
    bandLayout->addWidget(page_style::iconLabel(PageIcon::Baseball, 34, page_style::gold(0.9), band));
    auto *titles = new QVBoxLayout;
    titles->addWidget(page_style::label(QStringLiteral("MANAGE CARD SETS"), 20, 700,
                                        page_style::role(quenmoor::kTitleText), false, band));
    titles->addWidget(page_style::label(QStringLiteral("Clean imported text or remove card sets you no longer want."),
                                        13, 400, page_style::role(quenmoor::kSecondaryText), true, band));
    bandLayout->addLayout(titles, 1);
    auto *clean = new QPushButton(quenmoorIcons::icon(QStringLiteral("cleaning"), page_style::role(quenmoor::kIvory)),
                                  QStringLiteral("Clean Text"), band);
    clean->setObjectName(QStringLiteral("cleanText"));
    connect(clean, &QPushButton::clicked, this, [this] { m_state->cleanExistingText(); });
    bandLayout->addWidget(clean);
    layout->addWidget(band);

    // The order of the addWidget calls on this stack fixes the numbers refresh picks from: 0
    // loading, 1 no sets, 2 the list.
    m_pages = new QStackedWidget(this);
    auto *loading = new QProgressBar(m_pages);
    // A minimum and maximum of 0 make Qt show a moving busy bar instead of a percentage.
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setFixedHeight(6);
    auto *loadingPage = new QWidget(m_pages);
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->addWidget(loading);
    loadingLayout->addStretch(1);
    m_pages->addWidget(loadingPage);
    QLabel *none = page_style::label(QStringLiteral("No card sets are installed."), 14, 400,
                                     page_style::role(quenmoor::kSecondaryText), false, m_pages);
    none->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(none);
    auto *listContent = new QWidget;
    m_list = new QVBoxLayout(listContent);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    m_pages->addWidget(page_style::scrollArea(listContent, m_pages));
    layout->addWidget(m_pages, 1);

    connect(m_state, &CardSetManagerState::changed, this, &CardSetManagerScreen::refresh);
    connect(m_state, &CardSetManagerState::message, this,
            [this](const QString &text, int milliseconds) { page_messages::show(this, text, milliseconds); });
    // Shows the state as it stands, which is loading at first, before the load begins. The signals
    // are connected above so that no change is missed.
    refresh();
    m_state->load();
}

void CardSetManagerScreen::refresh()
{
    m_pages->setCurrentIndex(m_state->loading() ? 0 : m_state->sets().isEmpty() ? 1 : 2);
    // Empties the layout before the new entries go in. A widget has to be deleted apart from its
    // layout item, which doesn't own it; for the closing stretch widget() is null, and deleting
    // null does nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *content = m_list->parentWidget();
    for (const SqlRow &set : m_state->sets()) {
        QFrame *entry = page_style::card(content);
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(14, 10, 10, 10);
        auto *text = new QVBoxLayout;
        QLabel *title = page_style::label(CardSetManagerState::title(set), 15, 700,
                                          page_style::role(quenmoor::kTitleText), true, entry);
        QLabel *sport = page_style::label(CardSetManagerState::sport(set), 12, 400,
                                          page_style::role(quenmoor::kSecondaryText), false, entry);
        for (QLabel *label : {title, sport}) {
            // These texts come from stored data, so a "<b>" in one is shown as typed instead of
            // being read as rich text.
            label->setTextFormat(Qt::PlainText);
            text->addWidget(label);
        }
        row->addLayout(text, 1);
        auto *remove = new QToolButton(entry);
        remove->setObjectName(QStringLiteral("deleteSet"));
        remove->setIcon(pageIcon(PageIcon::Delete, page_style::role(quenmoor::kCream)));
        remove->setToolTip(QStringLiteral("Delete set"));
        // The handler holds its own copy of the row, since a reload replaces the list this loop
        // runs over.
        connect(remove, &QToolButton::clicked, this, [this, set] {
            // deleteSet does nothing for a row without a key, so the user isn't asked about one
            // either.
            if (set.text(u"source_key").isEmpty())
                return;
            const QString label = CardSetManagerState::title(set);
            page_style::askConfirmation(
                this,
                {QStringLiteral("deleteCardSetDialog"), QStringLiteral("Delete card set?"),
                 QStringLiteral("Delete \u201C%1\u201D from Keldmark Veyra?\n\nThis removes the set catalog and your "
                                "saved status/details for cards in this set. This cannot be undone.")
                     .arg(label.isEmpty() ? QStringLiteral("this card set") : label),
                 QStringLiteral("Delete Set"), QStringLiteral("deleteSetConfirm"), 380,
                 pageIcon(PageIcon::Delete, page_style::role(quenmoor::kCream))},
                [self = QPointer<CardSetManagerScreen>(this), set](bool yes) {
                    // The answer arrives through a callback, and the screen may be gone by then;
                    // the QPointer is null in that case.
                    if (yes && self)
                        self->m_state->deleteSet(set);
                });
        });
        row->addWidget(remove);
        m_list->addWidget(entry);
    }
    // The stretch keeps a short list at the top of the page.
    m_list->addStretch(1);
}
