#pragma once

#include "models/imported_coin.h"

#include <QListView>

#include <functional>

class QStandardItemModel;

// The coin cards of the coin list, painted by a delegate so that a list of tens of
// thousands of coins stays quick: a status badge, the title, the subtitle and a menu button
// ("Change status") at the right. Clicking the card runs onOpen, the menu button opens
// the status menu, whose choices run onStatus with "Need", "Owned" or "Untracked".
class CoinCardList : public QListView {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 62;
    static constexpr int kCardGap = 8;
    static constexpr int kScrollRoom = 12; // beside the cards, for the scroll bar

    explicit CoinCardList(QWidget *parent = nullptr);
    void setCoins(const QList<ImportedCoin> &coins);
    const QList<ImportedCoin> &coins() const { return m_coins; }
    // The card's menu button area, in viewport coordinates.
    QRect menuRect(int row) const;

    std::function<void(const ImportedCoin &)> onOpen;
    std::function<void(const ImportedCoin &, const QString &status)> onStatus;

    // The menu of a card's button, for the coin at row.
    class QMenu *statusMenu(int row);

protected:
    bool viewportEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<ImportedCoin> m_coins;
    QStandardItemModel *m_model;
};
