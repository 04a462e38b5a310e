#pragma once

#include "screens/coins/coins_list_state.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class QButtonGroup;
class QWidget;

// The coin list page: search, series chip, status segments, the category drop-down and one
// card per coin with its status menu; a card opens the coin's detail page.
class CoinsScreen : public QWidget {
    Q_OBJECT
public:
    // What Back does when the page is shown by the shell rather than in a route.
    std::function<void()> backWithoutRoute;
    explicit CoinsScreen(std::optional<QString> initialSeries = std::nullopt, QWidget *parent = nullptr);
    CoinsListState &state() { return *m_state; }
    class CoinCardList *cards() const { return m_cards; }
    // Opens the detail page; a saved coin reloads the list and says "Coin changes saved.".
    void openDetails(const ImportedCoin &coin);

private:
    void render();
    void renderList();

    CoinsListState *m_state;
    QLineEdit *m_search;
    QToolButton *m_clearSearch;
    QWidget *m_chip;
    QLabel *m_chipText;
    QButtonGroup *m_segments;
    QComboBox *m_category;
    QLabel *m_count;
    class QStackedLayout *m_listViews;
    class CoinCardList *m_cards;
    const ImportedCoin *m_shownCoins = nullptr;
    QStringList m_shownCategories;
};
