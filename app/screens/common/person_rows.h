#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QListView>
#include <QMargins>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// The person rows of the lists that choose or show people (the family tree's directory, the
// person hub's choosers, the book pickers): a circle at the left (a photo or an icon), a
// bold title with optional count badges after it, a dimmer subtitle under it and a trailing
// mark. A model asks for a row only when the view needs it and a delegate paints it in the
// look its list was given, so a list of many thousands of persons costs only the rows in view.
namespace person_rows {

// A small pill after the title: an icon, a count and the tool tip it shows.
struct Badge {
    QPixmap icon;
    QColor color;
    QString text;
    QString toolTip;
};

struct Row {
    QString title;
    QString subtitle;
    // What the circle shows: the first photo file that exists, else the icon (the look's
    // avatar function decides how).
    QStringList photos;
    // Where a cover crop of the shown photo centres (a confirmed face, fractions of the
    // photo); centred when unset.
    std::optional<QPointF> photoFocus;
    QString icon;
    QString mark;
    QList<Badge> badges;
    bool enabled = true;
    bool selected = false;
    bool hidden = false; // a row of no height
};

class Model : public QAbstractListModel {
    Q_OBJECT
public:
    using RowSource = std::function<Row(int row)>;
    // Extra item roles answered without making the row (ids and the like).
    using RoleSource = std::function<QVariant(int row, int role)>;

    using QAbstractListModel::QAbstractListModel;

    // Replaces the rows: count of them, each made by source when it is asked for.
    void reset(int count, RowSource source, RoleSource roles = {});
    // Tells the view that every row may look different (a mark moved), without a reset.
    void refreshAll();
    Row row(int row) const { return m_source(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int m_count = 0;
    RowSource m_source;
    RoleSource m_roles;
};

// How a list draws its rows. Sizes are logical pixels.
struct Look {
    enum class Divider { None, Between, Below };

    int rowHeight = 60;
    // Cards: each row a framed panel rowHeight - cardGap high with the gap below it.
    bool cards = false;
    int cardGap = 0;
    QMargins margins;     // the row's content inside its rect (inside the card)
    int avatarSize = 40;  // at the content's left, centred in height
    int textGap = 14;     // between the circle and the texts
    int lineGap = 2;      // between the title and the subtitle
    QSize trailing;       // the trailing box at the content's right, centred in height
    int markSize = 18;    // the mark drawn in the middle of the trailing box
    int textTrailGap = 8; // between the texts and the trailing box
    QFont titleFont;
    QFont subtitleFont;
    QColor titleColor;
    QColor disabledTitleColor;
    QColor subtitleColor;
    QColor hoverFill;
    QColor selectedFill;
    QColor disabledFill;
    Divider divider = Divider::None;
    QColor dividerColor;
    int dividerInset = 0;
    qreal dividerWidth = 1;
    QString trailingToolTip; // shown over the trailing box when set
    std::function<QPixmap(const Row &row, int size)> avatar;
    std::function<QPixmap(const Row &row, int size)> markPixmap;
};

// Where the parts of a row sit.
struct Layout {
    QRect content;
    QRect avatar;
    QRect title;
    QString elidedTitle;
    QRect subtitle;
    QRect trailing;
    QList<QRect> badges;
};

class Delegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit Delegate(Look look, QObject *parent = nullptr);

    const Look &look() const { return m_look; }
    Layout layout(const QRect &rect, const Row &row) const;
    QRect trailingRect(const QRect &rect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    // The card's frame, drawn once per size: stroking its antialiased outline anew for
    // every row costs more than all the rest of the row.
    const QPixmap &cardFrame(const QSize &size, qreal pixelRatio) const;

    // A text of a row, cut to its width and shaped once: the rows that stay in view when
    // the list repaints (a scroll, a narrower search keeping its first rows) are drawn
    // again without measuring or shaping their texts.
    struct ShapedText {
        QString elided;
        QList<QGlyphRun> runs; // placed with the line's top at 0
        qreal height = 0;      // the line's height
    };
    enum class TextRole { Title, Subtitle };
    const ShapedText &shaped(TextRole role, const QString &text, int width) const;
    void drawShaped(QPainter *painter, const QRect &rect, const ShapedText &shaped) const;

    Look m_look;
    mutable QPixmap m_cardFrame;
    mutable QHash<QString, ShapedText> m_shaped; // by role, width and text; bounded
};

// The view: uniform rows, no selection, per-pixel scrolling; a click on an enabled row
// (or Return on the current one) reports its position, a click on the trailing box of a
// look with a trailing tool tip asks for the row's menu instead.
class View : public QListView {
    Q_OBJECT
public:
    explicit View(Look look, QWidget *parent = nullptr);

    Delegate *rowDelegate() const { return m_delegate; }

signals:
    void rowChosen(int row);
    void rowMenuRequested(int row, const QPoint &globalPosition);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Delegate *m_delegate = nullptr;
};

// The first of the paths whose file exists, or an empty text.
QString firstExisting(const QStringList &paths);

} // namespace person_rows
