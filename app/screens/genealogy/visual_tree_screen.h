#pragma once

#include "screens/common/canvas_drag.h"
#include "screens/genealogy/visual_tree_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// The canvas of the visual tree: the layout's lines under its cards, painted with the
// view's pan and zoom (only what lies in view). Drag pans, the wheel zooms about the
// pointer (0.35 to 2.5), arrow keys pan, + and - zoom; a click selects a card's person and
// a double click makes it the focus.
class VisualTreeCanvas : public QWidget {
    Q_OBJECT
public:
    explicit VisualTreeCanvas(QWidget *parent = nullptr);

    void setLayoutData(visual_tree_layout::Layout layout, std::optional<qint64> focusId,
                       std::optional<qint64> selectedId);
    void setSelectedId(std::optional<qint64> id);
    void setView(double zoom, QPointF pan);
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // The card under a point of the widget, or nullptr.
    const visual_tree_layout::Node *nodeAt(const QPointF &point) const;
    // Paints every card and line, in view or not (benchmarks compare the two).
    void setPaintEverythingForTesting(bool on) { m_paintEverything = on; }
    // What the last frame drew: cards and straight line pieces.
    int lastPaintedCards() const { return m_paintedCards; }
    int lastPaintedLinePieces() const { return m_paintedPieces; }
    // Where a canvas point shows in the widget.
    QPointF toView(const QPointF &canvasPoint) const { return canvasPoint * m_zoom + m_pan; }

signals:
    void personClicked(const FamilyPerson &person);
    void personDoubleClicked(const FamilyPerson &person);
    // The user zoomed with the wheel or the keyboard.
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void zoomAbout(double zoom, const QPointF &anchor);
    void clampPan();
    void paintCard(class QPainter &painter, const visual_tree_layout::Node &node, const QStringList &nameLines) const;

    visual_tree_layout::Layout m_layout;
    // Each card's name in at most two lines, cut with an ellipsis (laid out once per layout).
    QList<QStringList> m_nameLines;
    std::optional<qint64> m_focusId;
    std::optional<qint64> m_selectedId;
    double m_zoom = 1.0;
    QPointF m_pan;
    CanvasDrag m_drag;
    bool m_paintEverything = false;
    int m_paintedCards = 0;
    int m_paintedPieces = 0;
};

// The page "Family Tree" around one person: the toolbar (history, row chips, zoom,
// Center, Find), the canvas and, while a person is selected, the inspector. Person hubs
// open through openPerson; the page reloads when the catalog's persons change.
class VisualTreeScreen : public QWidget {
    Q_OBJECT
public:
    using OpenPerson = std::function<void(const FamilyPerson &person)>;

    explicit VisualTreeScreen(const FamilyPerson &person, OpenPerson openPerson = {}, QWidget *parent = nullptr);

    VisualTreeState &state() { return *m_state; }
    VisualTreeCanvas *canvas() const { return m_canvas; }
    void centerTree();
    void findPerson();
    void openProfile(const FamilyPerson &person);
    QDialog *lastDialog() const { return m_lastDialog; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTitleRow();
    QWidget *buildToolbar();
    void rebuild();
    void rebuildInspector();

    VisualTreeState *m_state;
    OpenPerson m_openPerson;
    int m_shownLoad = -1;
    QStackedLayout *m_bodyStack = nullptr;
    VisualTreeCanvas *m_canvas = nullptr;
    QWidget *m_inspector = nullptr;
    QVBoxLayout *m_inspectorColumn = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QLabel *m_focusName = nullptr;
    QPushButton *m_grandparents = nullptr;
    QPushButton *m_grandchildren = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QPointer<QDialog> m_lastDialog;
};
