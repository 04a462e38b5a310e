/*
 * Paints a checkable button as a sliding switch; QAbstractButton supplies the clicking and the
 * checked state, and paintEvent() derives colors and knob position from that state each time.
 */
#include "screens/faces/toggle_switch.h"

#include "theme/quenmoor_theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.38;
    const QRectF track(2, 4, width() - 4, height() - 8);
    painter.setPen(QPen(quenmoor::gold(isChecked() ? 1.0 : 0.5), 1));
    painter.setBrush(isChecked() ? quenmoor::gold(0.85 * opacity) : quenmoor::withOpacity(0xFF0B2742, opacity));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At the fixed size of 44 by 24 the knob is 20 wide. Its left edge is at 2 when off and at 44
    // - 20 - 2 = 22 when on, leaving 2 pixels free at either end.
    const double knob = height() - 4;
    const double x = isChecked() ? width() - knob - 2 : 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(quenmoor::withOpacity(isChecked() ? quenmoor::kNavyDeep : quenmoor::kCream, opacity));
    painter.drawEllipse(QRectF(x, 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(quenmoor::gold(0.6), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), height() / 2, height() / 2);
    }
}
