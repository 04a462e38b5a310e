#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

// The rows of the area's person choosers (the relationship picker, the Known Person
// chooser): a circled icon, a bold title, a dimmer subtitle and a trailing mark, painted by
// a delegate over a model that asks for a row's texts only when the row is painted, so a
// list of many thousands of names costs only the rows in view.
namespace person_choice_list {

struct Row {
    QString iconName;
    QString title;
    QString subtitle;
    QString mark;
    bool enabled = true;
};

class Model : public QAbstractListModel {
    Q_OBJECT
public:
    using RowSource = std::function<Row(int row)>;

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows: count of them, each made by source when it is asked for.
    void reset(int count, RowSource source);
    Row row(int row) const { return m_source(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int m_count = 0;
    RowSource m_source;
};

// Cards: each row a framed panel with a gap below; Divided: plain rows with a divider
// between them, a disabled row shaded.
enum class Look { Cards, Divided };

class Delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 60;
    static constexpr int kCardGap = 8;
    static constexpr int kDividedHeight = 56;

    explicit Delegate(Look look, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const QPixmap &circledIcon(const QString &name) const;
    const QPixmap &mark(const QString &name, bool enabled) const;

    Look m_look;
    mutable QHash<QString, QPixmap> m_pixmaps;
};

// The view: uniform rows, no selection, per-pixel scrolling; a click on an enabled row
// (or Return on the current one) reports its position.
class View : public QListView {
    Q_OBJECT
public:
    View(Look look, QWidget *parent = nullptr);

signals:
    void rowChosen(int row);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace person_choice_list
