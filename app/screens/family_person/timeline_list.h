#pragma once

#include "screens/family_person/family_person_timeline.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

// The items of the life timeline: the date column, the circled icon with the line down to
// the next item, the title with the book mark and the edit button of a life event, the
// detail and the chips of the event's linked photos and documents. Painted by a delegate
// over a model, so a timeline of a thousand children's births costs only the items in
// view. The view is as tall as its items at its width and leaves scrolling to the page.
namespace timeline_list {

class Model : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setItems(QList<family_person_timeline::TimelineItem> items);
    const family_person_timeline::TimelineItem &item(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    // The title (DisplayRole), the detail (AccessibleDescriptionRole) and the date
    // (ToolTipRole is left empty; the date is UserRole).
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<family_person_timeline::TimelineItem> m_items;
};

// Where the parts of one item sit, relative to the item's rectangle.
struct ItemLayout {
    QRect date;
    QRect marker;
    QRect title;
    QRect book;      // empty when the event is not for the book
    QRect edit;      // empty for an item without a life event
    QRect detail;    // empty when the detail is blank
    QRect photos;    // the linked photos chip, or empty
    QRect documents; // the linked documents count, or empty
    int height = 0;
};

class Delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDateWidth = 116;
    static constexpr int kItemGap = 18;

    explicit Delegate(QListView *view);

    static ItemLayout layout(const family_person_timeline::TimelineItem &item, bool last, int width, const QFont &base);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The heights of every item at the width (computed once per width and model reset).
    int itemHeight(int row, int width) const;
    void forget();

private:
    QListView *m_view;
    mutable int m_width = -1;
    mutable QList<int> m_heights;
};

// A click on an item's edit button (or Return on the current item) edits its life event;
// a click on its photos chip shows the event's photos.
class View : public QListView {
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);

    void setItems(QList<family_person_timeline::TimelineItem> items);
    const Model *items() const { return m_model; }
    // The total height of the items at the width.
    int contentHeight(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editAsked(const FamilyLifeEvent &event);
    void photosAsked(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitHeight();

    Model *m_model;
    Delegate *m_delegate;
};

} // namespace timeline_list
