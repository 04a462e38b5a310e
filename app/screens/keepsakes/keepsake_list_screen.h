#pragma once

#include "screens/keepsakes/keepsake_list_state.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QScrollArea;
class QStackedLayout;

// The grid of keepsake tiles: rows of the fewest equal tiles at most 380 wide, 18 apart,
// margins 24 (100 at the bottom); tiles are built as they scroll into view.
class KeepsakeTileGrid : public QWidget {
    Q_OBJECT
public:
    KeepsakeTileGrid(double ratio, QScrollArea *scroll, QWidget *parent = nullptr);
    using TileFactory = std::function<QWidget *(int index)>;
    void setTiles(int count, TileFactory factory);
    int columnCount() const { return m_columns; }
    int builtCount() const;
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutTiles();

    double m_ratio;
    QScrollArea *m_scroll;
    int m_count = 0;
    TileFactory m_factory;
    QList<QWidget *> m_tiles;
    int m_columns = 1;
};

// AntiquesScreen, ValuablesScreen and PostcardsScreen: one design, three kinds.
class KeepsakeListScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the kind's editor for a record (none: add) and calls closed with its result.
    using EditorOpener = std::function<void(QWidget *from, const KeepsakeListState::Record *record,
                                            std::function<void(bool saved)> closed)>;

    explicit KeepsakeListScreen(KeepsakeListKind kind, EditorOpener opener = {}, QWidget *parent = nullptr);

    KeepsakeListState &state() { return *m_state; }
    void open(int index);
    void add();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *tile(int index);
    void openEditor(const KeepsakeListState::Record *record);

    KeepsakeListState *m_state;
    EditorOpener m_opener;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_errorPage;
    class QLabel *m_errorText;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    KeepsakeTileGrid *m_grid;
    QPushButton *m_fab;
};
