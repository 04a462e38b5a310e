/*
 * Builds the small styled widgets a page is put together from: bordered frames, headings, labels,
 * icons and buttons. Apart from a busy ring given a parent, new widgets start without one, so the
 * caller must add them to a layout, whose widget then owns them. The frame builders hand back two
 * things: the layout to fill as the return value, and the frame to place through the pointer
 * argument. Both kinds of button come from one builder, which records the kind in the property
 * "filled"; busyButton() reads it later to pick the matching padding and ring colour.
 */
#include "screens/sync_storage/sync_storage_parts.h"

#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sync_storage_parts {

QColor gold()
{
    // fromRgba() keeps the alpha byte of the constant, which the QColor constructor taking a QRgb
    // would ignore.
    return QColor::fromRgba(quenmoor::kGold);
}

QColor cream()
{
    return QColor::fromRgba(quenmoor::kCream);
}

QColor dim()
{
    return QColor(0xA9, 0xB6, 0xC4);
}

QColor rose()
{
    return QColor(0xE8, 0x8E, 0x9C);
}

// The rule selects the frame by its object name because QLabel is itself a QFrame: a bare QFrame
// rule would draw the border around each label inside as well. The name must therefore work as a
// stylesheet ID, without spaces, and frame must not be null.
QVBoxLayout *panel(QFrame **frame, const QString &objectName)
{
    auto *f = new QFrame;
    f->setObjectName(objectName);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(14, 28, 52, 215); border: 1px solid %2; "
                                    "border-radius: 4px; }")
                         .arg(objectName, quenmoor::css(quenmoor::gold(0.45))));
    auto *column = new QVBoxLayout(f);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    *frame = f;
    return column;
}

// The parameter is called iconName here because one called icon would hide the icon() function
// used below. An empty subtitle adds no label, so no blank line is left under the heading.
QWidget *sectionTitle(const QString &iconName, const QString &title, const QString &subtitle)
{
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(icon(iconName, 21, gold()), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    QLabel *heading = text(title, 14, 900, cream(), false);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    // Starts from the font text() has already set, so that the size and weight survive and only
    // the letter spacing changes.
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    heading->setFont(font);
    column->addWidget(heading);
    if (!subtitle.isEmpty()) {
        QLabel *line = text(subtitle, 12, 400, dim());
        line->setObjectName(QStringLiteral("sectionSubtitle"));
        column->addWidget(line);
    }
    row->addLayout(column, 1);
    return holder;
}

QLabel *text(const QString &value, int pixelSize, int weight, const QColor &color, bool wrap)
{
    auto *label = new QLabel(value);
    // Plain text keeps characters such as < and & in paths, names and error messages literal;
    // QLabel would otherwise guess whether the value is rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(quenmoor::css(color)));
    return label;
}

QLabel *icon(const QString &name, int size, const QColor &color)
{
    auto *label = new QLabel;
    label->setFixedSize(size, size);
    label->setPixmap(quenmoorIcons::icon(name, color, size).pixmap(size, size));
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

namespace {

// The buttons' inner space left and right, and the room the busy ring takes before the text.
constexpr int kFilledPadding = 16;
constexpr int kOutlinedPadding = 14;
constexpr int kRingSize = 15;
constexpr int kRingGap = 8;

QPushButton *button(const QString &iconName, const QString &label, const QString &objectName, bool filled)
{
    const QColor iconColor = filled ? quenmoor::role(quenmoor::kOnGold) : gold();
    auto *b = new QPushButton(iconName.isEmpty() ? QIcon() : quenmoorIcons::icon(iconName, iconColor, 18), label);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setFocusPolicy(Qt::TabFocus);
    // busyButton() relies on this property to tell the two kinds apart, so a button made elsewhere
    // would count as outlined there.
    b->setProperty("filled", filled);
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 3px; "
                                        "padding: 6px %5px; font-weight: 700; }"
                                        "QPushButton:hover { background: %3; }"
                                        "QPushButton:disabled { background: %4; }")
                             .arg(quenmoor::css(quenmoor::role(quenmoor::kOnGold)), quenmoor::css(quenmoor::gold()),
                                  quenmoor::css(quenmoor::role(quenmoor::kGoldHover)),
                                  quenmoor::css(quenmoor::gold(0.35)), QString::number(kFilledPadding)));
    else
        b->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %2; "
                                        "border-radius: 3px; padding: 6px %5px; font-weight: 700; }"
                                        "QPushButton:hover { background: %3; }"
                                        "QPushButton:disabled { color: %4; border-color: %4; }")
                             .arg(quenmoor::css(cream()), quenmoor::css(quenmoor::gold(0.6)),
                                  quenmoor::css(quenmoor::gold(0.12)), quenmoor::css(quenmoor::gold(0.3)),
                                  QString::number(kOutlinedPadding)));
    return b;
}

} // namespace

QPushButton *filledButton(const QString &iconName, const QString &label, const QString &objectName)
{
    return button(iconName, label, objectName, true);
}

QPushButton *outlinedButton(const QString &iconName, const QString &label, const QString &objectName)
{
    return button(iconName, label, objectName, false);
}

QWidget *busyRing(const QColor &color, QWidget *parent)
{
    auto *ring = new CircularProgressIndicator(parent);
    ring->setObjectName(QStringLiteral("busyRing"));
    ring->setFixedSize(kRingSize, kRingSize);
    ring->setStrokeWidth(2);
    ring->setColor(color);
    return ring;
}

QPushButton *busyButton(QPushButton *button, bool busy)
{
    if (!busy)
        return button;
    // Call this at most once for a button, since a widget takes only one layout and the one
    // holding the ring is installed here. For a filled button the ring covers 16 to 31 pixels from
    // the left and the text's area starts at 16 + 15 + 8 = 39; an outlined one gets 14 + 15 + 8 =
    // 37 as its left padding.
    button->setEnabled(false);
    button->setIcon(QIcon());
    const bool filled = button->property("filled").toBool();
    const int padding = filled ? kFilledPadding : kOutlinedPadding;
    // The ring sits in the button's own left padding, widened by the ring and a gap, so
    // that both lie inside the button and the text keeps its whole width.
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral("QPushButton { padding-left: %1px; }").arg(padding + kRingSize + kRingGap));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(padding, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(busyRing(filled ? quenmoor::role(quenmoor::kOnGold) : gold(), button), 0, Qt::AlignVCenter);
    row->addStretch(1);
    return button;
}

QHBoxLayout *box(QFrame **frame, const QString &objectName)
{
    auto *f = new QFrame;
    f->setObjectName(objectName);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255, 255, 255, 8); border: 1px solid %2; "
                                    "border-radius: 4px; }")
                         .arg(objectName, quenmoor::css(quenmoor::gold(0.3))));
    auto *row = new QHBoxLayout(f);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    *frame = f;
    return row;
}

QLabel *badge(const QString &value, const QColor &color)
{
    QLabel *label = text(value, 10, 800, color, false);
    // This replaces the whole stylesheet set by text(), so the colour has to be given again; the
    // same colour draws the border.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: 1px solid %1; border-radius: 9px; "
                                        "padding: 2px 8px;")
                             .arg(quenmoor::css(color)));
    return label;
}

} // namespace sync_storage_parts
