/*
 * Animates a group's height by reporting a size hint that is a fraction of the content's full
 * height. Each change of m_openness calls updateGeometry, which makes the surrounding layout ask
 * again and resize the group.
 */
#include "features/shell/collapsible_group.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

CollapsibleGroup::CollapsibleGroup(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    m_content->setParent(this);
    m_content->installEventFilter(this);
    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_openness = value.toDouble();
        updateGeometry();
    });
    // Hides the content only after a closing run ends. Calling stop() does not emit finished, so
    // an interrupted run skips this.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        m_content->setVisible(m_expanded);
        updateGeometry();
    });
    // Fixed makes the layout use exactly the hinted height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_content->hide();
}

int CollapsibleGroup::fullHeight() const
{
    if (m_content->layout() && m_content->layout()->hasHeightForWidth() && width() > 0)
        return m_content->layout()->totalHeightForWidth(width());
    return m_content->sizeHint().height();
}

QSize CollapsibleGroup::sizeHint() const
{
    // Rounds to the nearest pixel: 301 at 0.5 gives 151.
    return {m_content->sizeHint().width(), int(fullHeight() * m_openness + 0.5)};
}

QSize CollapsibleGroup::minimumSizeHint() const
{
    return sizeHint();
}

void CollapsibleGroup::setExpanded(bool expanded, bool animate)
{
    // A running animation passes, so a call with animate false can still jump to the end.
    if (expanded == m_expanded && m_animation.state() != QAbstractAnimation::Running)
        return;
    m_expanded = expanded;
    m_animation.stop();
    if (expanded)
        m_content->show();
    if (animate && isVisible()) {
        // Starts from the current openness, so reversing at 0.4 continues from there.
        m_animation.setStartValue(m_openness);
        m_animation.setEndValue(expanded ? 1.0 : 0.0);
        m_animation.start();
    } else {
        m_openness = expanded ? 1.0 : 0.0;
        m_content->setVisible(expanded);
        updateGeometry();
    }
}

void CollapsibleGroup::resizeEvent(QResizeEvent *event)
{
    // The content keeps its full height and is cut at the group's edge while it moves.
    m_content->setGeometry(0, 0, event->size().width(), fullHeight());
    QWidget::resizeEvent(event);
}

bool CollapsibleGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Also catches a nested group changing height, which lets the outer one follow.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        m_content->setGeometry(0, 0, width(), fullHeight());
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}
