/*
 * Supplies the building blocks the pages share: painted widgets, styled labels and buttons, the
 * opening of routes and dialogs, and a wheel filter for the whole application. The buttons are
 * made without a parent, so the caller's layout or widget has to take them over. installWheelRule
 * puts one WheelRule on qApp; for each wheel event it asks wheelControl which control is meant,
 * and passes the event to the surrounding scroll area when that control has no focus.
 */
#include "screens/common/page_kit.h"

#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"
#include "vision/refused_photo.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

using namespace page_style;

namespace page_kit {

// The rate is a fraction, clamped to 0 to 1 here and in setRate, so painting can rely on that
// range.
RateBar::RateBar(double rate, int thickness, QWidget *parent)
    : QWidget(parent), m_rate(std::clamp(rate, 0.0, 1.0)), m_thickness(thickness)
{
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RateBar::setRate(double rate)
{
    m_rate = std::clamp(rate, 0.0, 1.0);
    update();
}

void RateBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const double radius = track.height() / 2.0;
    painter.setBrush(role(quenmoor::kProgressTrack));
    painter.drawRoundedRect(track, radius, radius);
    if (m_rate <= 0)
        return;
    QRectF fill = track;
    // The fill is never narrower than it is high, which keeps its ends round: on a track 200 wide
    // and 8 high, a rate of 0.01 gives 8 instead of 2. A rate of 0 has returned above and shows
    // the bare track.
    fill.setWidth(std::max(track.height(), track.width() * m_rate));
    painter.setBrush(gold());
    painter.drawRoundedRect(fill, radius, radius);
}

PictureBox::PictureBox(QWidget *parent) : QWidget(parent) {}

void PictureBox::setImageFile(const QString &path)
{
    // The old picture goes first, so a blank path leaves the box with its symbol.
    m_image = QImage();
    if (!path.trimmed().isEmpty()) {
        m_image = refused_photo::decode(path.trimmed(), QSize(2048, 2048));
    }
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        // The symbol takes three quarters of the shorter side and at least 16 pixels: a box of 200
        // by 100 gives 75.
        const int size = std::max(16, std::min(width(), height()) * 3 / 4);
        const QPixmap symbol = pageIconPixmap(m_symbol, size, gold(), devicePixelRatioF());
        painter.drawPixmap(QRect((width() - size) / 2, (height() - size) / 2, size, size), symbol);
        return;
    }
    // In a 100 by 100 box, an image of 400 by 200 becomes 200 by 100 when covering, and starts at
    // x = -50 so that both sides are cut equally. Otherwise it becomes 100 by 50 and starts at y =
    // 25.
    const QSize scaled = m_image.size().scaled(size(), m_cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRect target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                       scaled.height());
    painter.setClipRect(rect());
    painter.drawImage(target, m_image);
}

QLabel *text(const QString &value, int pixelSize, int weight, const QColor &color, bool wrap)
{
    return label(value, pixelSize, weight, color, wrap);
}

QLabel *capitals(const QString &value, const QColor &color, int pixelSize)
{
    QLabel *result = text(value.toUpper(), pixelSize, 700, color, false);
    QFont font = result->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    result->setFont(font);
    return result;
}

QIcon svgIcon(const QString &name, const QColor &color)
{
    return quenmoorIcons::icon(name, color, 20);
}

QToolButton *iconButton(const QIcon &icon, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives the page a bar with a Back button. The fallback is passed as a pointer that is read only
// at the click, so the function it points to must live as long as the page, and may be assigned
// after this call.
QuenmoorAppBar *appBar(QWidget *page, const QString &title, const std::function<void()> *backWithoutRoute)
{
    auto *bar = new QuenmoorAppBar(title);
    auto *back = new QPushButton(QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("coinBackButton"));
    back->setIcon(pageIcon(PageIcon::ArrowBack, role(quenmoor::kCream)));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; }").arg(css(role(quenmoor::kCream))));
    // The page's own route is closed first; the fallback runs only when there is no route stack or
    // close returns false. With page as the context, the connection ends when the page is
    // destroyed.
    QObject::connect(back, &QPushButton::clicked, page, [page, backWithoutRoute] {
        RouteStack *routes = RouteStack::of(page);
        if (routes && routes->close(page))
            return;
        if (backWithoutRoute && *backWithoutRoute)
            (*backWithoutRoute)();
    });
    bar->setLeading(back);
    return bar;
}

QPushButton *outlinedButton(const QIcon &icon, const QString &labelText)
{
    auto *button = new QPushButton(icon, labelText);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                         "border-radius: 3px; padding: 6px 14px; }"
                                         "QPushButton:hover { background: %3; }"
                                         "QPushButton:disabled { color: %4; border-color: %4; }")
                              .arg(css(role(quenmoor::kCream)), css(gold(0.6)), css(gold(0.12)), css(gold(0.25))));
    return button;
}

QPushButton *filledButton(const QIcon &icon, const QString &labelText)
{
    auto *button = new QPushButton(icon, labelText);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(38);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 3px; "
                       "padding: 6px 16px; font-weight: 700; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:disabled { background: %4; }")
            .arg(css(role(quenmoor::kOnGold)), css(gold()), css(role(quenmoor::kGoldHover)), css(gold(0.35))));
    return button;
}

QString inputSheet()
{
    return QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox { background: %1; color: %2; border: 1px solid %3; "
                          "border-radius: 3px; padding: 6px 8px; }")
        .arg(css(role(quenmoor::kInputFill)), css(role(quenmoor::kIvory)), css(gold(0.35)));
}

// Takes over route in either case: it is pushed, or deleted when from has no route stack. The
// caller must not use route after false, and onClosed is then never called.
bool openRoute(QWidget *from, QWidget *route, std::function<void(const QVariant &)> onClosed)
{
    RouteStack *routes = RouteStack::of(from);
    if (!routes) {
        page_messages::show(from, QStringLiteral("This page cannot be opened here."));
        delete route;
        return false;
    }
    // Becomes null when the opening page is destroyed, so a result that arrives later is dropped
    // instead of reaching a callback that may refer to that page.
    QPointer<QWidget> guard(from);
    routes->push(route, [guard, onClosed = std::move(onClosed)](const QVariant &result) {
        if (guard && onClosed)
            onClosed(result);
    });
    return true;
}

// Returns at once, without waiting for an answer; what has to follow the dialog belongs in done.
// The dialog deletes itself when it closes.
void showInfo(QWidget *parent, const QString &objectName, const QString &title, const QString &message,
              const QString &button, std::function<void()> done)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(14);
    column->addWidget(label(title, 20, 700, role(quenmoor::kCream)));
    QLabel *body = label(message, 14, 400, role(quenmoor::kIvory));
    body->setObjectName(QStringLiteral("infoText"));
    body->setMinimumWidth(380);
    column->addWidget(body);
    auto *ok = filledButton(QIcon(), button);
    ok->setObjectName(QStringLiteral("infoButton"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    column->addLayout(row);
    // Tied to finished rather than to the button, so done also runs when the dialog is dismissed
    // with Escape.
    if (done)
        QObject::connect(dialog, &QDialog::finished, dialog, [done](int) { done(); });
    dialog->open();
}

// Deletes the widgets immediately, so a widget inside the layout must not call this from its own
// signal or event handler.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        // A nested layout is its own item. It is emptied first, because deleting a layout does not
        // delete the widgets it manages; the delete below then removes the layout itself.
        if (QLayout *child = item->layout())
            clearLayout(child);
        delete item;
    }
}

namespace {

bool isValueControl(const QWidget *widget)
{
    // Has to come first: a scroll bar is also a QAbstractSlider and would otherwise count as a
    // value control.
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QAbstractItemView *>(widget);
}

// The scroll area a control lies in (not the control itself when it is a list).
QAbstractScrollArea *enclosingScrollArea(QWidget *control)
{
    // Starts at the parent, since a list is a scroll area itself. The search ends at the window,
    // so a list in a popup is not linked to the page behind it.
    for (QWidget *w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

// Whether the wheel would move the list's content: its scroll bar in the wheel's direction
// is not yet at that end.
bool canScroll(const QAbstractItemView &list, const QWheelEvent &wheel)
{
    // The larger axis decides, and vertical wins a tie. An angle delta of (0, -120) means
    // downward, which is possible until the vertical bar reaches its maximum.
    const QPoint delta = wheel.angleDelta();
    const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
    const int step = vertical ? delta.y() : delta.x();
    if (step == 0)
        return false;
    const QScrollBar *bar = vertical ? list.verticalScrollBar() : list.horizontalScrollBar();
    if (!bar || bar->minimum() == bar->maximum())
        return false;
    // Scroll views follow the delta's sign (the inverted flag is for sliders that want the
    // wheel's own direction).
    return step < 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum();
}

// The focus may sit in a part of the control, such as the line edit of a spin box.
bool holdsFocus(const QWidget *control)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

// Installed on the application, this sees the events of other objects before they do. Returning
// false lets an event go on as usual; true means the control under the pointer never receives it.
class WheelRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            // Polished once the widget is in its place: a wheel no longer gives such a
            // control the focus (which would let the next notch change it).
            auto *widget = qobject_cast<QWidget *>(watched);
            // WheelFocus includes the bits of the weaker policies, so the whole mask is compared;
            // testing for any common bit would also match a control that takes focus by click
            // alone, and give it tab focus.
            if (widget && isValueControl(widget) && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus
                && enclosingScrollArea(widget))
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        QWidget *control = wheelControl(static_cast<QWidget *>(watched));
        // A control that has the focus keeps its wheel, so its value can still be changed that way
        // once it is selected.
        if (!control || holdsFocus(control))
            return false;
        QAbstractScrollArea *area = enclosingScrollArea(control);
        if (!area)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // A list's wheel scrolls the list and changes no choice: it keeps the wheel while it
        // can still move that way, and hands it to the panel once it is at its end.
        if (const auto *list = qobject_cast<const QAbstractItemView *>(control); list && canScroll(*list, *wheel))
            return false;
        QWidget *viewport = area->viewport();
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        // The event is rebuilt because its local position has to be in the viewport's coordinates;
        // the other values are carried over.
        QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        // The new event passes through this filter again. At a plain scroll area wheelControl
        // finds no control and the area scrolls; if the area is itself a list, the same rule is
        // applied to it in turn.
        QCoreApplication::sendEvent(viewport, &forwarded);
        return true;
    }
};

} // namespace

QWidget *wheelControl(QWidget *widget)
{
    // The widget under the pointer may be a part of the control: a list's viewport, a spin
    // box's or an editable combo box's line edit.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (isValueControl(w))
            return w;
        // Tested after isValueControl, because a list is both a control and a scroll area.
        if (w->isWindow() || qobject_cast<QAbstractScrollArea *>(w))
            return nullptr;
        // The search reaches no higher than the grandparent of the starting widget, so a control
        // further up does not claim the wheel of something nested deep inside it.
        if (w != widget && w != widget->parentWidget())
            return nullptr;
    }
    return nullptr;
}

void installWheelRule()
{
    // Repeated calls install the filter once. The pointer clears itself when the application, its
    // parent, is destroyed, and a call made before an application exists does nothing.
    static QPointer<WheelRule> installed;
    if (installed || !qApp)
        return;
    installed = new WheelRule(qApp);
    qApp->installEventFilter(installed);
}

} // namespace page_kit
