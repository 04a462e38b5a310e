#pragma once

#include "books/book_page_list_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

// The rows of a book's page list, painted: a model over the rows the list rules give, a
// delegate that draws each row (number, kind icon, title, details and the row's buttons)
// and a view that turns clicks, drags and keys on those painted parts into requests. A
// book of hundreds of pages costs one model reset and the rows in sight, never a widget
// per row.
namespace book_page_rows {

// The parts of a row a pointer or the keyboard can reach. Card is the row's whole card,
// Number its number circle; Body is the card less its buttons.
enum class Part { None, Card, Number, Body, Handle, Toggle, Edit, Duplicate, Remove };

enum Role {
    DetailRole = Qt::UserRole + 1, // the row's second line
    NumberRole,                    // the page number shown in the circle
    KeyRole,                       // "veyra-page-" and the page's id
    PositionRole,                  // the page's position in the book
};

class Model : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<book_page_list::Row> rows);
    const QList<book_page_list::Row> &rows() const { return m_rows; }
    const book_page_list::Row &rowAt(int row) const { return m_rows.at(row); }
    // The shown row carrying this key, or -1.
    int rowOfKey(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<book_page_list::Row> m_rows;
};

// Where the parts of a row sit inside its item rect (logical pixels).
struct Geometry {
    static constexpr int kRowHeight = 62; // a card of 56 and the gap under it
    static constexpr int kCardHeight = 56;
    static constexpr int kIndent = 34; // rows inside a chapter
    static constexpr int kButton = 32;

    static QRect part(const QRect &item, const book_page_list::Row &row, Part part);
    // The parts a row has, in the order the keyboard walks them.
    static QList<Part> reachable(const book_page_list::Row &row);
};

class Delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // What the view tells the delegate to draw over the rows.
    void setHover(int row, Part part);
    void setFocusPart(Part part) { m_focusPart = part; }

private:
    const QPixmap &cardPixmap(const QSize &size, bool hovered, qreal ratio) const;
    const QPixmap &iconPixmap(const QString &name, qreal ratio) const;

    int m_hoverRow = -1;
    Part m_hoverPart = Part::None;
    Part m_focusPart = Part::Body;
    mutable QHash<QString, QPixmap> m_pixmaps; // cards by size and state, icons by name; per ratio
};

// The view: rows of one fixed height at the list's full height (the page around it
// scrolls), no selection of its own. A click on a button asks for its action, a click
// elsewhere on a row for the preview; a press on a drag handle drags the row and the
// release asks for the drop. Keys: the arrows, Home and End move between rows, Left and
// Right (and Tab) between a row's buttons, Return or Space press the part in focus, and
// Ctrl+Up or Ctrl+Down move the page one row up or down.
class View : public QListView {
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);

    Model *rowsModel() const { return m_model; }
    // Replaces the rows, keeping the row in focus by its key.
    void setRows(QList<book_page_list::Row> rows);

    // A part of a shown row, in the viewport's coordinates; empty when the row has none.
    QRect partRect(int row, Part part) const;
    // The row and part under a point of the viewport.
    std::pair<int, Part> partAt(const QPoint &point) const;
    // The tool tip shown over a point of the viewport (empty when none).
    QString toolTipAt(const QPoint &point) const;
    // The row being dragged and the place among the rows before which it would land
    // (the number of rows below the last), or -1 when no drag runs.
    int draggedRow() const { return m_dragRow; }
    int dropRow() const { return m_dragRow >= 0 ? m_dropRow : -1; }
    Part focusPart() const { return m_focusPart; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A part pressed (by the pointer or the keyboard) on a shown row; comes from the event
    // loop after the input event, so a handler may replace the rows.
    void partActivated(int row, book_page_rows::Part part);
    // A shown row dropped before the row dropRow (the number of rows for the end).
    void rowDropped(int row, int dropRow);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void activateSoon(int row, Part part);
    void setFocusPart(Part part);
    void setHover(int row, Part part);
    int dropRowAt(int y) const;
    void revealInPage(const QRect &viewportRect);
    void fitHeight();

    Model *m_model = nullptr;
    Delegate *m_delegate = nullptr;
    Part m_focusPart = Part::Body;
    int m_pressRow = -1;
    Part m_pressPart = Part::None;
    int m_dragRow = -1;
    int m_dropRow = -1;
};

} // namespace book_page_rows
