#include "screens/common/clickable_frame.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

ClickableFrame::ClickableFrame(QWidget *parent) : QFrame(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_StyledBackground);
}

void ClickableFrame::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void ClickableFrame::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emitClickedSoon();
}

void ClickableFrame::emitClickedSoon()
{
    // What a click opens (a dialog with its own event loop) may rebuild the page and delete
    // this frame: the click is announced once the input event is done with the frame.
    // The call is delivered to the application, not to the frame, so a handler may
    // delete the frame.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [frame = QPointer<ClickableFrame>(this)] {
            if (frame)
                emit frame->clicked();
        },
        Qt::QueuedConnection);
}

void ClickableFrame::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emitClickedSoon();
        return;
    }
    QFrame::keyPressEvent(event);
}
