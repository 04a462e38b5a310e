#pragma once

#include "models/sports_card.h"
#include "services/sports_cards_pro_price_provider.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

// What the lookup hands back when a price is clicked.
struct CardValueLookupResult {
    QString token; // the token as entered, trimmed; kept in memory only by the page
    double price = 0;
    QString sourceName = QStringLiteral("SportsCardsPro");
};

// "Look Up Value — <player>": searches the price guide with the user's token and closes
// with the clicked price.
class CardValueLookupDialog : public QDialog {
    Q_OBJECT

public:
    CardValueLookupDialog(const SportsCard &card, SportsCardsProPriceProvider &provider, const QString &token,
                          QWidget *parent = nullptr);

    const std::optional<CardValueLookupResult> &result() const { return m_result; }
    void search();

private:
    void refresh();

    SportsCardsProPriceProvider &m_provider;
    QLineEdit *m_token;
    QLineEdit *m_query;
    QPushButton *m_search;
    QStackedWidget *m_body;
    QLabel *m_error;
    QLabel *m_cardTitle;
    QLabel *m_setTitle;
    QLabel *m_noPrices;
    QListWidget *m_prices;
    std::optional<SportsCardPriceQuote> m_quote;
    QString m_errorText;
    bool m_busy = false;
    int m_searches = 0; // answers of an earlier search are dropped
    std::optional<CardValueLookupResult> m_result;
};
