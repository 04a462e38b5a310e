/*
 * Draws a sidebar entry and turns clicks and keys on it into one tap callback. Selection is the
 * state the rest hangs on: setSelected flips it, refresh restyles icon, text and trailing icon at
 * once, and the fade moves the highlight value that paintEvent turns into background and border.
 * The layout margins and the painted marker bar share the same inset numbers, so they have to
 * change together. A tap does not select the entry by itself; it runs the callback, and selection
 * comes in through setSelected.
 */
#include "features/shell/sidebar_item.h"

#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr QRgb kIdleIcon = 0xFF91A4B0;
constexpr QRgb kIdleLabel = 0xFFD6E0E7;
constexpr QRgb kSelectedFill = 0xFF0A2943;

// Mixes each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. Halfway
// from gold at alpha 0 to gold at alpha 0.44 the border has alpha 0.22.
QColor blend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

QColor SidebarItem::iconColor(bool selected)
{
    return selected ? quenmoor::gold() : QColor::fromRgba(kIdleIcon);
}

// An empty selectedIcon falls back to the plain icon, so refresh always has a name to draw. The
// labels must exist before the closing refresh, which writes into both of them.
SidebarItem::SidebarItem(const QString &icon, const QString &selectedIcon, const QString &label, bool compact,
                         QWidget *parent)
    : QWidget(parent), m_icon(icon), m_selectedIcon(selectedIcon.isEmpty() ? icon : selectedIcon), m_labelText(label),
      m_compact(compact)
{
    setObjectName(QStringLiteral("SidebarItem"));
    setProperty("inkRipple", true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);

    m_layout = new QHBoxLayout(this);
    // Inset 12 x 10 when compact, 14 x 12 otherwise; the marker bar sits in the left inset.
    const int horizontal = compact ? 12 : 14;
    const int vertical = compact ? 10 : 12;
    // The left margin is the inset, the 2 pixel marker bar and a 9 pixel gap: 14 + 2 + 9 = 25, or
    // 23 when compact.
    m_layout->setContentsMargins(horizontal + 2 + 9, vertical, horizontal, vertical);
    m_layout->setSpacing(11);
    m_iconLabel = new QLabel(this);
    const int iconSize = compact ? 18 : 20;
    m_iconLabel->setFixedSize(iconSize, iconSize);
    m_label = new QLabel(label, this);
    // Plain text keeps a label that holds markup characters from being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setMinimumWidth(0);
    // With the width hint ignored, a long label is cut off instead of forcing the sidebar wider.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_layout->addWidget(m_iconLabel);
    m_layout->addWidget(m_label, 1);

    m_fade.setDuration(200);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlight = value.toDouble();
        update();
    });
    refresh();
}

// The entry becomes the parent of the new element and drops the old one through the event loop, so
// the old one may still be finishing its own signal. Passing null just removes it.
void SidebarItem::setTrailing(QWidget *trailing)
{
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    if (m_trailing) {
        m_trailing->setParent(this);
        m_layout->addWidget(m_trailing);
    }
}

// The icon label is made on the first call and reused later, so repeated calls swap the picture
// without adding to the layout.
void SidebarItem::setTrailingIcon(const QString &icon)
{
    m_trailingIconName = icon;
    if (!m_trailingIcon) {
        m_trailingIcon = new QLabel(this);
        m_trailingIcon->setFixedSize(18, 18);
        m_layout->addWidget(m_trailingIcon);
    }
    refresh();
}

void SidebarItem::setSelected(bool selected)
{
    // An unchanged value stops here, so selectionChanged is emitted for real changes and a running
    // fade is not restarted.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_fade.stop();
    // Starting from the current highlight avoids a jump when selection flips mid-fade: at 0.6 it
    // runs from 0.6 back to 0.
    m_fade.setStartValue(m_highlight);
    m_fade.setEndValue(selected ? 1.0 : 0.0);
    // A hidden entry takes the end value directly, so it is already in its final look when it is
    // shown.
    if (isVisible())
        m_fade.start();
    else
        m_highlight = selected ? 1.0 : 0.0;
    refresh();
    emit selectionChanged(selected);
}

void SidebarItem::refresh()
{
    const int iconSize = m_compact ? 18 : 20;
    m_iconLabel->setPixmap(
        quenmoorIcons::pixmap(m_selected ? m_selectedIcon : m_icon, iconColor(m_selected), iconSize));
    QFont font = QuenmoorTheme::dark().font(QuenmoorTextRole::BodyMedium);
    font.setPixelSize(m_compact ? 13 : 14);
    font.setWeight(m_selected ? QFont::Bold : QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_selected ? 0.18 : 0.0);
    m_label->setFont(font);
    m_label->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(m_selected ? quenmoor::kTitleText : kIdleLabel)));
    if (m_trailingIcon)
        m_trailingIcon->setPixmap(quenmoorIcons::pixmap(m_trailingIconName, iconColor(m_selected), 18));
    setAccessibleDescription(m_selected ? QStringLiteral("selected") : QString());
}

void SidebarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_highlight > 0.0) {
        QPainterPath path;
        // The 0.4 inset is half of the 0.8 pen width, which keeps the border stroke inside the
        // widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 3, 3);
        // The start colour has the same red, green and blue as kSelectedFill with alpha 0, so the
        // fade changes opacity and not hue.
        painter.fillPath(path, blend(QColor(10, 41, 67, 0), QColor::fromRgba(kSelectedFill), m_highlight));
        painter.setPen(QPen(blend(quenmoor::gold(0.0), quenmoor::gold(0.44), m_highlight), 0.8));
        painter.drawPath(path);
    }
    // The marker bar: 2 wide, 18 high when compact (20 otherwise), gold when selected.
    if (m_selected) {
        // The bar follows m_selected rather than the highlight, so it appears at once. It is
        // centred vertically: in an entry 44 high, the 20 high bar starts at 12.
        const int barHeight = m_compact ? 18 : 20;
        const int left = m_compact ? 12 : 14;
        painter.fillRect(QRectF(left, (height() - barHeight) / 2.0, 2, barHeight), quenmoor::gold());
    }
}

void SidebarItem::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void SidebarItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs a left press and a left release, both on this entry; dragging off before letting
    // go cancels it.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (tapped && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// Return, Enter and Space run the same callback as a click and stop there. Without a callback they
// go on to the base class like other keys.
void SidebarItem::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}
