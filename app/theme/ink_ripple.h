#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QApplication;

// The press feedback of buttons and tiles: a circle that spreads from the pressed point,
// textured with fine sparkles, and fades out.
//
// install() adds one application-wide event filter that starts a ripple on every press of
// an enabled button, and of any widget whose property "inkRipple" is true. A ripple is a
// child of the pressed widget, passes mouse events through and deletes itself when it has
// faded. UI thread only.
class InkRipple : public QWidget {
    Q_OBJECT
public:
    static void install(QApplication &application);
    // Starts a ripple on target at the point (in target's coordinates).
    static InkRipple *start(QWidget *target, const QPoint &origin);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    InkRipple(QWidget *target, const QPoint &origin);

    QPoint m_origin;
    double m_progress = 0.0;
    quint32 m_seed = 0;
    QVariantAnimation m_animation;
    QElapsedTimer m_lastFrame; // when the ripple was last repainted
};
