#pragma once

#include <QWidget>

#include <functional>

class QGridLayout;

// Children in rows of equal-width cells; the number of columns follows the widget's width
// through a function, and cells are spacing pixels apart in both directions.
class FlowGrid : public QWidget {
    Q_OBJECT

public:
    using Columns = std::function<int(int width)>;

    FlowGrid(int spacing, Columns columns, QWidget *parent = nullptr);

    // Cells of their own fixed width, packed at the start, in place of equal widths.
    void setPackedAtStart(bool packed) { m_packed = packed; }
    void addWidget(QWidget *widget);
    void clear();
    int columnCount() const { return m_columnCount; }
    // Lays the cells out for a width now (also before the widget is shown).
    void relayout(int width);

    // As narrow as the widest cell allows, so that the width decides the columns and not
    // the other way round.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QGridLayout *m_grid = nullptr;
    Columns m_columns;
    QList<QWidget *> m_cells;
    int m_columnCount = 0;
    bool m_packed = false;
};
