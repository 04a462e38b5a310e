#pragma once

#include "screens/coins/coin_pages_state.h"

#include <QDialog>
#include <QWidget>

class QVBoxLayout;

// The "Collection" tab of a series page: the summary, the albums and binders holding the
// series' coins, and the coins by status. Reads every coin when shown and after each
// closing of the coin dialog.
class SeriesCollectionTab : public QWidget {
    Q_OBJECT
public:
    explicit SeriesCollectionTab(const QString &seriesName, QWidget *parent = nullptr);
    CoinsReader &reader() { return *m_reader; }
    int reloadCounter() const { return m_reloadCounter; }
    // Shows the read-only coin dialog; its closing reloads the tab.
    void openCoin(const ImportedCoin &coin);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();

    QString m_seriesName;
    CoinsReader *m_reader;
    QVBoxLayout *m_content;
    int m_reloadCounter = 0;
};

// A read-only view of one coin with its front and back pictures and one line per field.
class CoinDetailDialog : public QDialog {
    Q_OBJECT
public:
    explicit CoinDetailDialog(const ImportedCoin &coin, QWidget *parent = nullptr);
    static QString titleFor(const ImportedCoin &coin);
};
