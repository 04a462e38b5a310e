#pragma once

#include "models/family_person.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class QMenu;

// The rows of a relationships section (parents, spouses, children): the relative's avatar,
// the display name in bold, the label with the life span, and a trailing menu button with
// "Remove Relationship". The rows are painted by a delegate over a model, so a section of
// a thousand children costs only the rows in view. The view is as tall as its rows and
// leaves scrolling to the page around it.
namespace relative_list {

struct Row {
    FamilyPerson person;
    QString picture; // an existing profile photo, or empty for the person icon
    QString label;   // "Father", "Spouse", "Child"...
};

// The second line of a row: the label, then " • " and the life span when there is one.
QString subtitle(const QString &label, const FamilyPerson &person);

class Model : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows);
    const Row &row(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    // The display name (DisplayRole) and the subtitle (AccessibleDescriptionRole), made
    // when a row is asked for.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> m_rows;
};

class Delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    static constexpr int kRowGap = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The row's own panel inside its item rectangle (the gap below left out).
    static QRect panelRect(const QRect &item);
    // The trailing menu button of a row.
    static QRect menuRect(const QRect &item);
};

// A click on a row (or Return on the current one) opens the relative; a click on the menu
// button, a right click or the menu key opens the row's menu.
class View : public QListView {
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);

    void setRows(QList<Row> rows);
    const Model *rows() const { return m_model; }

    // Opens the row's menu at the global position and returns it (it deletes itself when
    // it closes).
    QMenu *openMenu(int row, const QPoint &globalPosition);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void opened(const FamilyPerson &person);
    void removeAsked(const FamilyPerson &person);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Model *m_model;
};

} // namespace relative_list
