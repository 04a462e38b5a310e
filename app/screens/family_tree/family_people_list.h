#pragma once

#include "models/family_person.h"
#include "screens/family_tree/family_tree_people_view.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class FamilyTreeState;

// The directory's rows: the visible persons of the page state, drawn by a delegate (a
// circular thumbnail, the name with its content badges, life span and birth place, and a
// trailing options button), so that a directory of thousands of persons stays light.
class FamilyPeopleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FamilyPeopleListModel(const FamilyTreeState &state, QObject *parent = nullptr);

    void setPeople(QList<FamilyPerson> people);
    const QList<FamilyPerson> &people() const { return m_people; }
    const FamilyTreeState &state() const { return m_state; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const FamilyTreeState &m_state;
    QList<FamilyPerson> m_people;
};

class FamilyPersonRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 66;
    static constexpr int kMenuWidth = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where the badges of a row sit (for tooltips).
    static QList<std::pair<QRect, QString>> badgeRects(const QStyleOptionViewItem &option, const QModelIndex &index);
    static QRect menuRect(const QRect &row);
};

// The list view: a click on a row opens the person, a click on its options button asks
// for the row's menu.
class FamilyPeopleListView : public QListView {
    Q_OBJECT
public:
    explicit FamilyPeopleListView(QWidget *parent = nullptr);

signals:
    void personActivated(const FamilyPerson &person);
    void personMenuRequested(const FamilyPerson &person, const QPoint &globalPosition);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
