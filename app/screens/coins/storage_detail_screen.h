#pragma once

#include "screens/coins/coin_pages_state.h"

#include <QWidget>

class QLabel;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;

namespace page_kit {
class RateBar;
}

// One storage location within one series: the gauge, counts and the coins by status in
// the tabs "All", "Owned", "Need" and "Untracked". A coin opens its detail page; when it
// closes the page reads the coins again.
class StorageDetailScreen : public QWidget {
    Q_OBJECT
public:
    StorageDetailScreen(const QString &storageLocation, const QString &series, const QList<ImportedCoin> &coins,
                        QWidget *parent = nullptr);
    StorageDetailState &state() { return *m_state; }
    QTabBar *tabs() const { return m_tabs; }
    void openCoin(const ImportedCoin &coin);

private:
    void render();
    void renderList();

    StorageDetailState *m_state;
    QLabel *m_percent;
    page_kit::RateBar *m_bar;
    QLabel *m_counts;
    QTabBar *m_tabs;
    QVBoxLayout *m_list;
};
