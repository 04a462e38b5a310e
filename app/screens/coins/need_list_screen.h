#pragma once

#include "screens/coins/coin_pages_state.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QListView;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QLabel;
class QuenmoorAppBar;

// The need list: every needed coin by series, with counts and a search. The sections and
// their coins are rows of one list view over the state's model, painted by a delegate, so
// tens of thousands of coins make no widget each. A row opens the coin's detail page;
// when it closes the list loads again.
class NeedListScreen : public QWidget {
    Q_OBJECT
public:
    // What Back does when the page is shown by the shell rather than in a route.
    std::function<void()> backWithoutRoute;
    explicit NeedListScreen(QWidget *parent = nullptr);
    NeedListState &state() { return *m_state; }
    void openCoin(const ImportedCoin &coin);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    NeedListState *m_state;
    bool m_loadedOnce = false;
    QuenmoorAppBar *m_bar;
    QToolButton *m_refresh;
    QStackedLayout *m_views;
    QLabel *m_error;
    QLabel *m_countLine;
    QLineEdit *m_search;
    QToolButton *m_clearSearch;
    QStackedLayout *m_listOrNone;
    QListView *m_list;
};
