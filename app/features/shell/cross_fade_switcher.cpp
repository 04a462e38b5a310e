/*
 * Swaps full-size child screens, fading between still pictures of the old and new one while both
 * widgets are hidden. The switcher becomes the parent of each screen it is given and deletes the
 * one it replaces, so callers must not reuse it.
 */
#include "features/shell/cross_fade_switcher.h"

#include <QLayout>
#include <QPainter>
#include <QResizeEvent>

CrossFadeSwitcher::CrossFadeSwitcher(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CrossFadeSwitcher"));
    m_fade.setDuration(kDurationMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &CrossFadeSwitcher::finishFade);
}

void CrossFadeSwitcher::switchTo(QWidget *screen)
{
    if (!screen || screen == m_current)
        return;
    // Completes a running fade first, so only one outgoing screen is pending. stop() emits no
    // finished signal, hence the direct call.
    if (isFading()) {
        m_fade.stop();
        finishFade();
    }
    screen->setParent(this);
    // Sized before the grab so that the picture matches the switcher.
    screen->setGeometry(rect());
    if (!m_current || !isVisible()) {
        // Nothing to fade from (or nothing on screen): show the new screen at once.
        if (m_current)
            m_current->deleteLater();
        m_current = screen;
        screen->show();
        emit switched(screen);
        return;
    }
    m_outgoing = m_current;
    m_current = screen;
    m_outgoingPicture = m_outgoing->grab();
    if (QLayout *layout = screen->layout())
        layout->activate();
    m_incomingPicture = screen->grab();
    // Hidden so that the live widgets do not cover the painted pictures.
    m_outgoing->hide();
    screen->hide();
    m_progress = 0.0;
    m_fade.start();
    update();
    // Emitted as the fade begins, while the new screen is still hidden; finishFade shows it.
    emit switched(screen);
}

void CrossFadeSwitcher::finishFade()
{
    if (m_outgoing)
        m_outgoing->deleteLater();
    m_outgoing = nullptr;
    m_outgoingPicture = QPixmap();
    m_incomingPicture = QPixmap();
    m_progress = 1.0;
    if (m_current) {
        m_current->setGeometry(rect());
        m_current->show();
    }
    update();
}

void CrossFadeSwitcher::resizeEvent(QResizeEvent *event)
{
    // Also applies during a fade, keeping the hidden screen at the right size.
    if (m_current)
        m_current->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void CrossFadeSwitcher::paintEvent(QPaintEvent *)
{
    if (!isFading())
        return;
    QPainter painter(this);
    auto centred = [this](const QPixmap &picture) {
        // Logical size, because a grab at ratio 2 holds twice the pixels each way. After a resize,
        // an 800 wide picture in a 1000 wide switcher starts at x = 100.
        const QSizeF size = picture.deviceIndependentSize();
        return QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0);
    };
    painter.setOpacity(1.0 - m_progress);
    painter.drawPixmap(centred(m_outgoingPicture), m_outgoingPicture);
    painter.setOpacity(m_progress);
    painter.drawPixmap(centred(m_incomingPicture), m_incomingPicture);
}
