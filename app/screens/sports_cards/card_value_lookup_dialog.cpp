/*
 * Asks a price provider for a card's values and lets the user pick one of the returned prices. The
 * constructor builds a stack of three pages and fills the query from the card; search clears the
 * last answer, starts a lookup and stores what its callback brings. The visible page and the
 * search button follow from the error text, the quote and the busy flag, which refresh reads.
 * Clicking a price stores the result and accepts the dialog.
 */
#include "screens/sports_cards/card_value_lookup_dialog.h"

#include "screens/common/page_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The dialog keeps a reference to the provider, not a copy, so the provider must outlive it.
CardValueLookupDialog::CardValueLookupDialog(const SportsCard &card, SportsCardsProPriceProvider &provider,
                                             const QString &token, QWidget *parent)
    : QDialog(parent), m_provider(provider)
{
    setObjectName(QStringLiteral("CardValueLookupDialog"));
    setWindowTitle(QStringLiteral("Look Up Value \u2014 ") + card.player);
    resize(660, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);
    QLabel *title = page_style::label(windowTitle(), 18, 700, page_style::role(quenmoor::kTitleText), false, this);
    // The card's texts are shown as plain text, so a "<" in a name isn't taken for markup.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    QLabel *line = page_style::label(card.year + QLatin1Char(' ') + card.brand + QStringLiteral(" #") + card.cardNumber,
                                     13, 500, page_style::role(quenmoor::kSecondaryText), false, this);
    line->setTextFormat(Qt::PlainText);
    layout->addWidget(line);

    const QColor secondary = page_style::role(quenmoor::kSecondaryText);
    layout->addWidget(page_style::label(QStringLiteral("SportsCardsPro API token"), 12, 600, secondary, false, this));
    m_token = new QLineEdit(token, this);
    m_token->setObjectName(QStringLiteral("tokenField"));
    m_token->setEchoMode(QLineEdit::Password);
    // The hints ask the input method not to store, predict or capitalize what is typed here.
    m_token->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    layout->addWidget(m_token);
    layout->addWidget(
        page_style::label(QStringLiteral("Used only for this running app session."), 11, 400, secondary, false, this));
    layout->addWidget(page_style::label(QStringLiteral("Search query"), 12, 600, secondary, false, this));
    // Year, brand, player and number are joined in that order, as in "1989 Brand Player #25"; the
    // user may edit the text before searching.
    m_query = new QLineEdit(card.year + QLatin1Char(' ') + card.brand + QLatin1Char(' ') + card.player
                                + QStringLiteral(" #") + card.cardNumber,
                            this);
    m_query->setObjectName(QStringLiteral("queryField"));
    layout->addWidget(m_query);
    m_search = new QPushButton(pageIcon(PageIcon::Search, page_style::role(quenmoor::kIvory)),
                               QStringLiteral("Search Prices"), this);
    m_search->setObjectName(QStringLiteral("searchPrices"));
    layout->addWidget(m_search, 0, Qt::AlignLeft);
    connect(m_search, &QPushButton::clicked, this, &CardValueLookupDialog::search);

    // The pages are added in the order refresh counts on: 0 the error, 1 the hint, 2 the answer.
    m_body = new QStackedWidget(this);
    m_error = page_style::label(QString(), 13, 500, QuenmoorTheme::dark().colors().error, true, m_body);
    m_error->setObjectName(QStringLiteral("lookupError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_body->addWidget(m_error);
    QLabel *idle = page_style::label(QStringLiteral("Search for current price-guide values, then click the "
                                                    "condition/grade you want to save to this card."),
                                     13, 400, secondary, true, m_body);
    idle->setAlignment(Qt::AlignCenter);
    m_body->addWidget(idle);
    auto *answer = new QWidget(m_body);
    auto *answerLayout = new QVBoxLayout(answer);
    answerLayout->setContentsMargins(0, 0, 0, 0);
    m_cardTitle = page_style::label(QString(), 15, 700, page_style::role(quenmoor::kTitleText), true, answer);
    m_setTitle = page_style::label(QString(), 11, 400, secondary, true, answer);
    m_noPrices = page_style::label(QStringLiteral("A card matched, but no current price fields were returned."), 13,
                                   400, secondary, true, answer);
    m_noPrices->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {m_cardTitle, m_setTitle})
        label->setTextFormat(Qt::PlainText);
    m_prices = new QListWidget(answer);
    m_prices->setObjectName(QStringLiteral("priceList"));
    answerLayout->addWidget(m_cardTitle);
    answerLayout->addWidget(m_setTitle);
    answerLayout->addWidget(m_noPrices);
    answerLayout->addWidget(m_prices, 1);
    m_body->addWidget(answer);
    layout->addWidget(m_body, 1);
    connect(m_prices, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The price comes from the item's data, not its text, so the label's wording and
        // two-decimal rounding don't affect it. The result is set before accept, as the caller
        // reads it once exec has returned.
        m_result = CardValueLookupResult{m_token->text().trimmed(), item->data(Qt::UserRole).toDouble()};
        accept();
    });

    layout->addWidget(page_style::label(QStringLiteral("Prototype note: SportsCardsPro price data is for "
                                                       "personal/internal testing here. A commercial/public release "
                                                       "would require provider permission."),
                                        11, 400, secondary, true, this));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(page_style::dialogButtons(nullptr, close));
    refresh();
}

void CardValueLookupDialog::search()
{
    // The button is disabled during a search, but this method is public and can also be called
    // directly.
    if (m_busy)
        return;
    m_busy = true;
    // With both cleared, refresh falls back to the hint page, so an old price can't be clicked
    // while the new answer is awaited.
    m_errorText.clear();
    m_quote.reset();
    refresh();
    // The number is raised before the lookup starts, so even an answer delivered at once finds the
    // matching value.
    const int generation = ++m_searches;
    QPointer<CardValueLookupDialog> self(this);
    m_provider.lookup(m_query->text(), m_token->text(),
                      [self, generation](const QString &error, const std::optional<SportsCardPriceQuote> &quote) {
                          // An answer is dropped when the dialog is gone or a later search has
                          // begun. The pointer is tested first because the second test reads
                          // through it.
                          if (!self || generation != self->m_searches)
                              return;
                          self->m_busy = false;
                          self->m_errorText = error;
                          self->m_quote = quote;
                          self->refresh();
                      });
}

void CardValueLookupDialog::refresh()
{
    m_search->setEnabled(!m_busy);
    m_search->setText(m_busy ? QStringLiteral("Searching\u2026") : QStringLiteral("Search Prices"));
    m_error->setText(m_errorText);
    // An error wins over a quote that came with it.
    if (!m_errorText.isEmpty()) {
        m_body->setCurrentIndex(0);
        return;
    }
    // Reached before the first search, during one, and after an answer with neither error nor
    // quote.
    if (!m_quote) {
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentIndex(2);
    m_cardTitle->setText(m_quote->cardTitle.isEmpty() ? QStringLiteral("Matched card") : m_quote->cardTitle);
    m_setTitle->setText(m_quote->setTitle);
    m_setTitle->setVisible(!m_quote->setTitle.isEmpty());
    m_noPrices->setVisible(m_quote->gradePrices.isEmpty());
    m_prices->setVisible(!m_quote->gradePrices.isEmpty());
    // Clearing deletes the items of the last answer, which would otherwise stay above the new
    // ones.
    m_prices->clear();
    for (const auto &[label, price] : m_quote->gradePrices) {
        // A price of 12.5 is shown as "$12.50", while the unrounded number goes into the item's
        // data for the click handler.
        auto *item = new QListWidgetItem(label + QStringLiteral("    $") + QString::number(price, 'f', 2), m_prices);
        item->setData(Qt::UserRole, price);
    }
}
