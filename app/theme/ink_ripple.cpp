#include "theme/ink_ripple.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDurationMs = 550;
// A faint fade needs no more than about 30 pictures a second: each repaints the widget under
// the ripple, and the animation's clock ticks twice as often.
constexpr int kFrameMs = 30;
// The most opaque the circle and the sparkles get (at the start of the fade).
constexpr int kCircleAlpha = 26;
constexpr int kSparkleAlpha = 70;

// Whether a ripple at this progress still paints any pixel: its brightest part, a sparkle
// at full twinkle, keeps an alpha above 0.
bool visibleAt(double progress)
{
    return int(std::max(kCircleAlpha, kSparkleAlpha) * (1.0 - progress)) > 0;
}

class RippleFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isEnabled() || widget->isWindow())
            return false;
        const bool wanted = qobject_cast<QAbstractButton *>(widget) || widget->property("inkRipple").toBool();
        if (!wanted)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            InkRipple::start(widget, mouse->position().toPoint());
        return false;
    }
};

} // namespace

void InkRipple::install(QApplication &application)
{
    static QPointer<QObject> filter;
    if (filter)
        return;
    filter = new RippleFilter(&application);
    application.installEventFilter(filter);
}

InkRipple *InkRipple::start(QWidget *target, const QPoint &origin)
{
    if (!target)
        return nullptr;
    return new InkRipple(target, origin);
}

InkRipple::InkRipple(QWidget *target, const QPoint &origin)
    : QWidget(target), m_origin(origin), m_seed(QRandomGenerator::global()->generate())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(target->rect());
    // The target may change size under the ripple (a label that turns bold when selected).
    target->installEventFilter(this);
    m_animation.setDuration(kDurationMs);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        // The last stretch of the fade draws nothing at all (every alpha rounds to 0): the
        // ripple ends there rather than repaint the widget under it for invisible frames.
        if (!visibleAt(m_progress)) {
            m_animation.stop();
            deleteLater();
            return;
        }
        if (m_lastFrame.isValid() && m_lastFrame.elapsed() < kFrameMs)
            return;
        m_lastFrame.start();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    raise();
    m_animation.start();
}

bool InkRipple::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void InkRipple::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 3, 3);
    painter.setClipPath(clip);

    const double reach = std::hypot(std::max(m_origin.x(), width() - m_origin.x()),
                                    std::max(m_origin.y(), height() - m_origin.y()));
    const double radius = reach * (0.2 + 0.8 * m_progress);
    const double fade = 1.0 - m_progress;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(kCircleAlpha * fade)));
    painter.drawEllipse(QPointF(m_origin), radius, radius);

    // The sparkles: a fixed scatter of points inside the circle, twinkling as it spreads.
    QRandomGenerator sparkles(m_seed);
    const int count = std::clamp(int(radius * radius / 90.0), 8, 220);
    for (int i = 0; i < count; ++i) {
        const double angle = sparkles.generateDouble() * 2 * M_PI;
        const double distance = std::sqrt(sparkles.generateDouble()) * radius;
        const double twinkle = 0.5 + 0.5 * std::sin(m_progress * 18.0 + i);
        painter.setBrush(QColor(255, 255, 255, int(kSparkleAlpha * fade * twinkle)));
        painter.drawEllipse(QPointF(m_origin.x() + std::cos(angle) * distance,
                                    m_origin.y() + std::sin(angle) * distance),
                            0.7, 0.7);
    }
}
