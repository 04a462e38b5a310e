/*
 * Declares a widget that keeps its view controls and price provider itself but leaves catalog data
 * to a separate state object, which state() exposes. The optional constructor arguments are an
 * image path and a callback.
 */
#pragma once

#include "models/sports_card.h"
#include "services/sports_cards_pro_price_provider.h"

#include <QWidget>

#include <functional>
#include <optional>

// Forward declarations are enough for members held as pointers; m_prices is held by value, so its
// full header is included above.
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class SportsCardsState;

// The sports cards page: the installed sets, the chosen set's tiles and card table, the
// add-set, detail and value dialogs and the quick-capture hand-off.
class SportsCardsScreen : public QWidget {
    Q_OBJECT

public:
    SportsCardsScreen(std::optional<QString> pendingImagePath = std::nullopt,
                      std::function<void()> onPendingImageAttached = {}, QWidget *parent = nullptr);

    // Dereferences m_state without a check. The member has no default initializer, so the
    // constructor must set it first.
    SportsCardsState &state() { return *m_state; }
    QTableWidget *table() const { return m_table; }

    void browseChecklists();
    void openCardDetails(const SportsCard &card);
    void lookupValue(const SportsCard &card);
    void searchEbay(const SportsCard &card);
    void removeSelectedSet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void fillTable();

    SportsCardsState *m_state;
    SportsCardsProPriceProvider m_prices;
    QStackedWidget *m_pages;
    QComboBox *m_sets;
    QPushButton *m_remove;
    QStackedWidget *m_content;
    QLabel *m_setTitle;
    QLabel *m_owned;
    QLabel *m_needed;
    QLabel *m_untracked;
    QLabel *m_completion;
    QLineEdit *m_search;
    QComboBox *m_status;
    QTableWidget *m_table;
    QLabel *m_footer;
    bool m_refreshing = false;
    bool m_greeted = false;
};
