/*
 * Paints the theme's own widgets with QPainter from stored colours and sizes; setters that change
 * how a widget is drawn store the value and call update(). The progress indicator adds a looping
 * animation whose value becomes the phase its paint code turns into an arc. The message bar is a
 * small state machine over its label, two buttons, a timer and the lasting flag: each way of
 * showing a message sets these first, then calls place(), shows the bar and raises it. It watches
 * its parent's events to stay positioned and on top.
 */
#include "theme/quenmoor_widgets.h"

#include "theme/quenmoor_theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- QuenmoorCard

QuenmoorCard::QuenmoorCard(QWidget *parent)
    : QFrame(parent), m_fill(QColor::fromRgba(0xF0081E33)), m_borderColor(quenmoor::gold(0.28))
{
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_StyledBackground, false);
}

void QuenmoorCard::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void QuenmoorCard::setBorder(double width, const QColor &color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void QuenmoorCard::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

void QuenmoorCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of the border would fall outside the widget and be
    // clipped. With the default 0.8 the path moves in by 0.4 on each side.
    const double inset = m_borderWidth / 2.0;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, m_radius, m_radius);
    painter.fillPath(path, m_fill);
    // Qt draws a pen of width 0 as a one-pixel line, so a border of width 0 has to be skipped here
    // to give none.
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        QPen pen(m_borderColor, m_borderWidth);
        painter.setPen(pen);
        // The painter has no brush set, so this strokes the outline only; a second fill would make
        // the translucent card more opaque.
        painter.drawPath(path);
    }
}

// ---------------------------------------------------------------- QuenmoorDivider

QuenmoorDivider::QuenmoorDivider(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), m_orientation(orientation), m_color(quenmoor::gold(0.2))
{
    // Only the thickness is fixed; the length is left to the layout.
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void QuenmoorDivider::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void QuenmoorDivider::setThickness(double thickness)
{
    m_thickness = thickness;
    update();
}

// The line is centred across the widget: at 0.8 in a height of 1 it starts at 0.1. Antialiasing
// turns that partial coverage into a fainter pixel row instead of rounding it to a whole one.
void QuenmoorDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_orientation == Qt::Horizontal)
        painter.fillRect(QRectF(0, (height() - m_thickness) / 2.0, width(), m_thickness), m_color);
    else
        painter.fillRect(QRectF((width() - m_thickness) / 2.0, 0, m_thickness, height()), m_color);
}

// ---------------------------------------------------------------- CircularProgressIndicator

CircularProgressIndicator::CircularProgressIndicator(QWidget *parent) : QWidget(parent), m_color(quenmoor::gold())
{
    setFixedSize(36, 36);
    m_spin.setStartValue(0.0);
    m_spin.setEndValue(1.0);
    m_spin.setDuration(1400);
    // A loop count of -1 repeats until stop() is called, which hideEvent() does, so a hidden
    // indicator causes no repaints.
    m_spin.setLoopCount(-1);
    connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toDouble();
        update();
    });
}

void CircularProgressIndicator::setStrokeWidth(double width)
{
    m_stroke = width;
    update();
}

void CircularProgressIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CircularProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_spin.start();
}

void CircularProgressIndicator::hideEvent(QHideEvent *event)
{
    m_spin.stop();
    QWidget::hideEvent(event);
}

// Maps the phase (0 to 1) to an arc. The sweep runs from 40 degrees at phase 0 to 270 at 0.5 and
// back to 40 at 1, while the start goes through -720 degrees, two whole clockwise turns. Both ends
// of the loop therefore draw the same arc and the restart does not show. At phase 0.25 the start
// is -180 and the sweep 155. In a 36 pixel widget, a stroke of 4 gives an inset of 4 and a ring 28
// wide.
void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // The stroke reaches half its width beyond the path, a square cap a little more: the
    // inset keeps the whole arc inside the widget.
    const double inset = m_stroke / 2.0 + (m_stroke >= 4.0 ? 2.0 : 1.0);
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows and shrinks while it turns.
    const double sweep = 40.0 + 230.0 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    const double start = -m_phase * 720.0;
    // drawArc() takes angles in sixteenths of a degree, positive counter-clockwise.
    painter.drawArc(ring, int(start * 16), int(sweep * 16));
}

// ---------------------------------------------------------------- QuenmoorMessageBar

QuenmoorMessageBar::QuenmoorMessageBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QuenmoorMessageBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(quenmoor::kCream));
    m_label->setPalette(palette);
    m_label->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Messages quote file names and other text of the user's: never read as markup.
    m_label->setTextFormat(Qt::PlainText);
    // Names such as "Åsa" start the message at the label's top edge, and the ring of a capital
    // rises above the ascent of Lato: part of the top margin moves into the label for it.
    const QFontMetricsF metrics(m_label->font());
    // tightBoundingRect() gives a negative top for ink above the baseline. If it is -21 and the
    // ascent is 19, accents is 2: the layout's top margin becomes 12 and the label's 2, so the
    // text stays 14 from the edge. The limit of 6 keeps at least 8 of the layout's margin.
    const int accents = std::clamp(int(std::ceil(-metrics.tightBoundingRect(QStringLiteral("\u00C5\u00DC\u00C9")).top()
                                                 - metrics.ascent())),
                                   0, 6);
    layout->setContentsMargins(16, 14 - accents, 16, 14);
    m_label->setContentsMargins(0, accents, 0, 0);
    layout->addWidget(m_label, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("messageBarAction"));
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setStyleSheet(QStringLiteral("QPushButton { color: #D4AF37; border: none; font-weight: 700; "
                                           "padding: 4px 12px; background: transparent; }"));
    // An explicit hide keeps the button from appearing along with the bar, and it is also what
    // lets place() leave it out of the width.
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        // The callback is moved out and the bar fully closed before it runs. The action can then
        // show a new message in this same bar without that message being refused as passing or
        // closed again afterwards.
        std::function<void()> action = std::move(m_onAction);
        m_onAction = nullptr;
        m_lasting = false;
        m_action->hide();
        hide();
        if (action)
            action();
    });
    // Aligned to the top, the buttons stay beside the first line when the text wraps.
    layout->addWidget(m_action, 0, Qt::AlignTop);
    m_dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { color: #F3E9D1; border: 1px solid rgba(212, 175, 55, 0.5); "
                                            "border-radius: 2px; padding: 4px 12px; background: transparent; }"));
    m_dismiss->hide();
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        m_lasting = false;
        m_onAction = nullptr;
        m_action->hide();
        hide();
    });
    layout->addWidget(m_dismiss, 0, Qt::AlignTop);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_lasting)
            hide();
    });
    // Watching the parent lets the bar follow its size and stay above children added later.
    parent->installEventFilter(this);
    hide();
}

// Does nothing while the bar is hidden, since each way of showing a message calls place() itself.
void QuenmoorMessageBar::refit()
{
    if (!isHidden())
        place();
}

QString QuenmoorMessageBar::text() const
{
    return m_label->text();
}

// A passing message that meets a visible lasting one is dropped, not queued.
void QuenmoorMessageBar::showMessage(const QString &text)
{
    // A lasting message is not pushed away by a passing one.
    if (m_lasting && !isHidden())
        return;
    m_lasting = false;
    m_dismiss->hide();
    m_action->hide();
    m_onAction = nullptr;
    m_label->setText(text);
    // place() measures the text and the buttons in view, so both must be settled before this call.
    place();
    // The qualified name is needed because the static show() of this class hides the one inherited
    // from QWidget.
    QWidget::show();
    raise();
    // Starting a running timer restarts it, so a replacing message gets its full four seconds.
    m_hideTimer.start(kDisplayMs);
}

void QuenmoorMessageBar::showLastingMessage(const QString &text)
{
    // Lasting messages add up so that none is lost: "A" followed by "B" reads as A, a blank line,
    // then B. A passing message is simply replaced.
    if (m_lasting && !isHidden() && !m_label->text().isEmpty())
        m_label->setText(m_label->text() + QStringLiteral("\n\n") + text);
    else
        m_label->setText(text);
    m_lasting = true;
    m_hideTimer.stop();
    m_dismiss->show();
    place();
    QWidget::show();
    raise();
}

// Neither yields to a lasting message nor joins it, but takes its place. Storing the new callback
// discards an earlier one without running it.
void QuenmoorMessageBar::showActionMessage(const QString &text, const QString &actionText, std::function<void()> action)
{
    m_label->setText(text);
    m_lasting = true;
    m_hideTimer.stop();
    m_onAction = std::move(action);
    m_action->setText(actionText);
    m_action->show();
    m_dismiss->show();
    place();
    QWidget::show();
    raise();
}

// Climbs from context itself through its parents, looking only at direct children, so the nearest
// enclosing bar wins. The climb also crosses window borders: a dialog without a bar finds the one
// of its parent window.
QuenmoorMessageBar *QuenmoorMessageBar::of(QWidget *context)
{
    if (!context)
        return nullptr;
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *bar = w->findChild<QuenmoorMessageBar *>(QString(), Qt::FindDirectChildrenOnly))
            return bar;
    }
    return nullptr;
}

bool QuenmoorMessageBar::show(QWidget *context, const QString &text)
{
    if (QuenmoorMessageBar *bar = of(context)) {
        bar->showMessage(text);
        // True means that a bar was found; the text itself may still have been dropped in favour
        // of a lasting message.
        return true;
    }
    return false;
}

bool QuenmoorMessageBar::eventFilter(QObject *watched, QEvent *event)
{
    // A child added to the parent is stacked above its siblings, so the bar has to be raised
    // again. The event is only observed, and the parent still receives it.
    if (watched == parent()
        && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)) {
        if (!isHidden()) {
            place();
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuenmoorMessageBar::place()
{
    // Floating: inset from the window's edges, near the bottom, at most 720 wide.
    QWidget *host = parentWidget();
    // A host 1000 wide gives 720, one of 500 gives 452 with 24 free on each side, and the bar
    // never gets narrower than 200.
    const int width = std::min(720, std::max(200, host->width() - 48));
    // The buttons' style sheets decide their size only once they are polished, and a label
    // measured against unpolished buttons runs under them. Every button in the row counts,
    // a caller's own as well as the bar's.
    const int spacing = std::max(0, layout()->spacing());
    // The 32 are the left and right margins. For a bar of 720 with one button 90 wide and a
    // spacing of 6, the label gets 688 - 96 = 592.
    int labelWidth = width - 32;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget *button = layout()->itemAt(i)->widget();
        if (!button || button == m_label
            || (button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        button->ensurePolished();
        labelWidth -= button->sizeHint().width() + spacing;
    }
    // The width is fixed before the height is asked for, because the height of wrapped text
    // depends on it.
    m_label->setFixedWidth(std::max(80, labelWidth));
    adjustSize();
    const int height = sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - 24, width, height);
}

void QuenmoorMessageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel of inset puts the 1 wide outline exactly on the outermost pixel row, so it
    // stays sharp.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.fillPath(path, QColor::fromRgba(0xFF0A2238));
    painter.setPen(QPen(quenmoor::gold(0.28), 1.0));
    painter.drawPath(path);
}

// ---------------------------------------------------------------- QuenmoorAppBar

QuenmoorAppBar::QuenmoorAppBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(56);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(16, 0, 12, 0);
    m_layout->setSpacing(8);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont font = QuenmoorTheme::dark().font(QuenmoorTextRole::TitleLarge, 700);
    // Replaces the size that the text role brings; the family and the requested weight are kept.
    font.setPixelSize(20);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    m_title->setFont(font);
    m_title->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    // The stretch gives the title all spare width, which pushes the actions to the right end.
    m_layout->addWidget(m_title, 1);
}

void QuenmoorAppBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString QuenmoorAppBar::title() const
{
    return m_title->text();
}

// Inserted before the title. The layout makes the widget a child of the bar, which then owns it;
// the same holds for addAction().
void QuenmoorAppBar::setLeading(QWidget *widget)
{
    m_layout->insertWidget(0, widget);
}

// Actions line up from left to right in the order of the calls.
void QuenmoorAppBar::addAction(QWidget *widget)
{
    m_layout->addWidget(widget);
}

void QuenmoorAppBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xF2071A2B));
}
