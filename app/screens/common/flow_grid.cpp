/*
 * Arranges child widgets in a grid whose column count the caller's function derives from the
 * width. Each resize ends in relayout, which rebuilds the grid only when that count changes. The
 * order of m_cells decides each cell's row and column.
 */
#include "screens/common/flow_grid.h"

#include <QGridLayout>
#include <QResizeEvent>

FlowGrid::FlowGrid(int spacing, Columns columns, QWidget *parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_columns(std::move(columns))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(spacing);
    m_grid->setSizeConstraint(QLayout::SetNoConstraint);
}

QSize FlowGrid::minimumSizeHint() const
{
    int width = 0;
    for (QWidget *cell : m_cells)
        width = std::max({width, cell->minimumSizeHint().width(), cell->minimumWidth()});
    return QSize(width, QWidget::minimumSizeHint().height());
}

void FlowGrid::addWidget(QWidget *widget)
{
    widget->setParent(this);
    m_cells.append(widget);
    // Before the first relayout the count is 0; the maximum avoids a division by zero and uses one
    // column.
    const int columns = std::max(1, m_columnCount);
    const int index = int(m_cells.size()) - 1;
    // With 3 columns the fifth cell, index 4, lands in row 1, column 1.
    m_grid->addWidget(widget, index / columns, index % columns);
}

void FlowGrid::clear()
{
    for (QWidget *cell : std::as_const(m_cells))
        delete cell;
    m_cells.clear();
}

void FlowGrid::relayout(int width)
{
    const int columns = std::max(1, m_columns(width));
    if (columns == m_columnCount)
        return;
    m_columnCount = columns;
    for (QWidget *cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    // The grid keeps its old columns: going from 4 to 2, the stretch left on columns 2 and 3 would
    // still claim space.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        m_grid->setColumnStretch(c, 0);
    for (int i = 0; i < m_cells.size(); ++i)
        m_grid->addWidget(m_cells[i], i / columns, i % columns);
    if (m_packed) {
        m_grid->setColumnStretch(columns, 1); // the empty column after the cells takes the rest
        return;
    }
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

void FlowGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(event->size().width());
}
