#pragma once

#include "screens/common/canvas_drag.h"
#include "screens/genealogy/fan_chart_state.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

// The fan chart's canvas: the painter's square with the portrait cards laid over it, fitted
// into view once and then panned (drag, arrow keys) and zoomed (wheel, + and -) between
// 0.38 and 3. A click on a card or the centre disc opens that person.
class FanChartCanvas : public QWidget {
    Q_OBJECT
public:
    explicit FanChartCanvas(FanChartState &state, QWidget *parent = nullptr);

    double side() const;
    double zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    // Where a point of the square shows in the widget.
    QPointF toView(const QPointF &point) const { return point * m_zoom + m_pan; }
    // The one-time fit, on the first layout after the load.
    void fitOnce();
    // Draws the fan anew on every frame instead of from its picture (benchmarks).
    void setPaintDirectForTesting(bool on) { m_paintDirect = on; }
    // The person whose card or disc is at a point of the widget, or nullptr.
    const FamilyPerson *personAt(const QPointF &point) const;

signals:
    void personClicked(const FamilyPerson &person);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void zoomAbout(double zoom, const QPointF &anchor);
    void clampPan();
    void paintCards(class QPainter &painter, double side) const;

    FanChartState &m_state;
    bool m_fitted = false;
    double m_zoom = 1.0;
    QPointF m_pan;
    CanvasDrag m_drag;
    bool m_paintDirect = false;
    // The painted fan at the current scale, redrawn when the fan or the zoom changes, so a
    // pan only copies it.
    QPixmap m_fan;
    QString m_fanKey;
};

// The page "Fan Chart — <name>": the ancestors of one person as a half-circle fan of 3 to
// 5 generations, with the Photos, style and generations controls. A person opens its hub
// through openPerson; the page loads again when the catalog's persons change.
class FanChartScreen : public QWidget {
    Q_OBJECT
public:
    using OpenPerson = std::function<void(const FamilyPerson &person)>;

    explicit FanChartScreen(const FamilyPerson &person, OpenPerson openPerson = {}, QWidget *parent = nullptr);

    FanChartState &state() { return *m_state; }
    FanChartCanvas *canvas() const { return m_canvas; }

private:
    void rebuild();

    FanChartState *m_state;
    OpenPerson m_openPerson;
    QStackedLayout *m_body = nullptr;
    FanChartCanvas *m_canvas = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_photos = nullptr;
    QToolButton *m_styleMenu = nullptr;
    QToolButton *m_generationsMenu = nullptr;
};
