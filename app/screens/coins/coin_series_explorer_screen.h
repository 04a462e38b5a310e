#pragma once

#include "screens/coins/coin_import_state.h"
#include "screens/coins/coin_series_explorer_state.h"
#include "screens/common/clickable_frame.h"
#include "services/coins/coin_series_library.h"

#include <QImage>

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// One series of the explorer: picture (from the coin image pack only), name, denomination
// and years, the completion and the counts line. Tapping it runs onOpen.
class SeriesCard : public ClickableFrame {
    Q_OBJECT
public:
    SeriesCard(const SeriesProgress &progress, std::function<void()> onOpen, QWidget *parent = nullptr);
    const SeriesProgress &progress() const { return m_progress; }
    QString percentText() const;
    QString countsText() const;
    bool showsPackImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SeriesProgress m_progress;
    const CoinSeriesReference *m_row;
    QImage m_image;
};

// Tiles at most 420 wide, 18 apart, width to height 1.15; as tall as its rows.
class SeriesGrid : public QWidget {
    Q_OBJECT
public:
    explicit SeriesGrid(QWidget *parent = nullptr);
    void setCards(const QList<QWidget *> &cards);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {900, heightForWidth(900)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int width);
    QList<QWidget *> m_cards;
};

// The coin series page of the shell: every reference series with the user's progress,
// a name search and a denomination filter, the workbook import and the need list.
class CoinSeriesExplorerScreen : public QWidget {
    Q_OBJECT
public:
    // What Back does when the page is shown by the shell rather than in a route.
    std::function<void()> backWithoutRoute;
    explicit CoinSeriesExplorerScreen(WorkbookChooser chooser = {}, QWidget *parent = nullptr);
    CoinSeriesExplorerState &state() { return *m_state; }

    void openSeries(const QString &seriesName);
    void importSpreadsheet();

    // Test seam: answers the mode dialog ("merge", "replace" or "" for none) in place of
    // the user; unset, the dialog is shown.
    std::function<QString(const CoinImportResult &)> modeChooser;

private:
    void render();
    void renderGrid();
    void askMode(const CoinImportResult &result, std::function<void(const QString &)> done);

    CoinSeriesExplorerState *m_state;
    WorkbookChooser m_chooser;
    QToolButton *m_import;
    QWidget *m_importRing;
    QToolButton *m_refresh;
    QStackedLayout *m_body;
    QLabel *m_error;
    QLineEdit *m_search;
    QToolButton *m_clearSearch;
    QComboBox *m_denomination;
    QLabel *m_shown;
    SeriesGrid *m_grid;
    QWidget *m_noMatch;
};
