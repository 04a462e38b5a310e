/*
 * Builds the widgets that the settings page is put together from, and turns a SettingsDialogSpec
 * into a real dialog. section() makes a card and hands back its column, into which the page puts
 * SettingTile rows. A press on a row ends in trigger(), which runs the stored action if there is
 * one and the row is enabled. Buttons, tiles and spinners are created without a parent and get one
 * when the caller adds them to a layout. openDialog() returns before the user has answered and
 * reports through its callback later.
 */
#include "screens/settings/settings_page_parts.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace page_style;

namespace settings_page {

namespace {

// The header card: the heading on the left, the backdrop's atmosphere image on the right
// 42 %, faint and faded towards the text.
class HeaderCard : public QFrame {
public:
    HeaderCard()
    {
        setObjectName(QStringLiteral("settingsHeaderCard"));
        // Loaded once here rather than at each repaint. If there is no image to load, m_image
        // stays null and paintEvent() draws just the fill and the outline.
        m_image = QImage(QuenmoorBackdrop::defaultAtmosphereImage());
        setMinimumHeight(112);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(22, 20, 22, 20);
        row->setSpacing(16);
        row->addWidget(iconBadge(QStringLiteral("gear"), false), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        auto *heading = label(QStringLiteral("Settings & Safekeeping"), 26, 800, QColor::fromRgba(kCream), false);
        heading->setObjectName(QStringLiteral("settingsHeading"));
        texts->addWidget(heading);
        texts->addWidget(
            label(QStringLiteral("Protect your archive. Keep control of your collection."), 15, 400, secondary()));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel: the 0.8 wide outline, centred on 0.5, then covers 0.1 to 0.9
        // and is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 6, 6);
        painter.fillPath(shape, QColor::fromRgba(quenmoor::kCardFill));
        if (!m_image.isNull()) {
            painter.save();
            painter.setClipPath(shape);
            // For a card 1000 wide, box runs from 0.5 to 999.5 and is 999 wide, so the image area
            // is 419.58 wide and starts at 579.92.
            const QRectF area(box.right() - box.width() * 0.42, box.top(), box.width() * 0.42, box.height());
            // The fade is composed in an image of its own, because DestinationIn would also thin
            // out the card fill if it were used straight on the widget.
            QImage faded(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            {
                QPainter inner(&faded);
                // Scaled to cover the area, then centred, so the overhang is cropped evenly. An
                // 800 x 400 image in a 400 x 112 area becomes 400 x 200 and is drawn at y = (112 -
                // 200) / 2 = -44, losing 44 at the top and at the bottom.
                const QSizeF scaled = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
                const QRectF target((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2,
                                    scaled.width(), scaled.height());
                inner.drawImage(target, m_image);
                // DestinationIn keeps the picture's colours and multiplies their alpha by the
                // gradient's: nothing shows at the left edge, half strength at 30 % of the width,
                // full strength from 60 % on.
                inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                QLinearGradient fade(0, 0, area.width(), 0);
                fade.setColorAt(0, QColor(0, 0, 0, 0));
                fade.setColorAt(0.6, QColor(0, 0, 0, 255));
                inner.fillRect(faded.rect(), fade);
            }
            // Set between save and restore, so that neither the opacity nor the clip reaches the
            // outline drawn below.
            painter.setOpacity(0.28);
            painter.drawImage(area.topLeft(), faded);
            painter.restore();
        }
        painter.setPen(QPen(gold(0.28), 0.8));
        painter.drawPath(shape);
    }

private:
    QImage m_image;
};

} // namespace

QColor secondary()
{
    return QColor::fromRgba(quenmoor::kSecondaryText);
}

QLabel *iconBadge(const QString &icon, bool round, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(quenmoorIcons::icon(icon, QColor::fromRgba(kGold), 22).pixmap(22, 22));
    // Half the 40 pixel side as radius gives a circle, 8 a rounded square. One arg call fills in
    // both colours, and the radius then takes %3, the lowest marker left.
    badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
                             .arg(css(QColor::fromRgba(quenmoor::kPanel)), css(gold(0.35)))
                             .arg(round ? 20 : 8));
    return badge;
}

QWidget *chevron()
{
    auto *label = new QLabel;
    label->setPixmap(pageIconPixmap(PageIcon::ChevronRight, 20, secondary()));
    label->setFixedSize(22, 22);
    return label;
}

QPushButton *textButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(buttonText(text));
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    // A press gives no focus: a button that hides (busy, connected) would hand its focus on
    // and scroll the page to the next one.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; padding: 6px 12px; border: none; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(css(QColor::fromRgba(kGold)), css(secondary())));
    return button;
}

QPushButton *actionButton(const QString &text, const QString &name, const QString &icon)
{
    auto *button = new QPushButton(buttonText(text));
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    if (!icon.isEmpty())
        button->setIcon(quenmoorIcons::icon(icon, QColor::fromRgba(quenmoor::kOnGold), 18));
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; font-weight: 700; border-radius: 6px; padding: 7px 14px; }"
            "QPushButton:hover { background: %3; }"
            "QPushButton:disabled { background: %4; color: %5; }")
            .arg(css(QColor::fromRgba(kGold)), css(QColor::fromRgba(quenmoor::kOnGold)),
                 css(QColor::fromRgba(quenmoor::kGoldHover)), css(QColor::fromRgba(quenmoor::kButtonFill)),
                 css(secondary())));
    return button;
}

CircularProgressIndicator *smallSpinner(const QString &name)
{
    auto *spinner = new CircularProgressIndicator;
    spinner->setObjectName(name);
    spinner->setFixedSize(22, 22);
    return spinner;
}

QFrame *headerCard()
{
    return new HeaderCard;
}

// line and trailing may be null. The trailing layout is made in either case, so controls can still
// be added through trailing() later. Widgets passed in become children of the tile through its
// layouts and are deleted with it.
SettingTile::SettingTile(const QString &icon, const QString &title, QLabel *line, QWidget *trailing,
                         std::function<void()> action)
    : m_action(std::move(action))
{
    setObjectName(QStringLiteral("settingTile"));
    setProperty("tileTitle", title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(14);
    row->addWidget(iconBadge(icon, false), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = label(title, 15, 700, QColor::fromRgba(kCream));
    texts->addWidget(m_title);
    if (line)
        texts->addWidget(line);
    row->addLayout(texts, 1);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(8);
    if (trailing)
        m_trailing->addWidget(trailing);
    row->addLayout(m_trailing);
    // Only a tile with an action answers the pointer.
    if (m_action) {
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#settingTile { border-radius: 6px; } #settingTile:hover { background: %1; }")
                          .arg(css(QColor::fromRgba(quenmoor::kPanel))));
    }
}

// The enabled test matters for callers that come here directly; Qt itself sends no mouse events to
// a disabled widget.
void SettingTile::trigger()
{
    if (m_action && isEnabled())
        m_action();
}

// The action runs on release inside the row, so a press can be called off by dragging away first.
// The base class handles the event after the action, so the tile has to outlive its own action.
void SettingTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        trigger();
    QFrame::mouseReleaseEvent(event);
}

QLabel *lineLabel(const QString &text, bool selectable)
{
    QLabel *line = label(text, 13, 400, secondary());
    // Plain text, so that a path or message containing < or & is not read as markup.
    line->setTextFormat(Qt::PlainText);
    if (selectable)
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return line;
}

// A card: title, subtitle, a divider, then its tiles (the returned layout).
QVBoxLayout *section(QWidget **card, const QString &title, const QString &subtitle, const QString &name)
{
    // Qualified because the parameter card hides the function of the same name. The new card goes
    // out through that parameter while the result is its inner column, so the caller has to place
    // the card itself in a layout.
    QFrame *frame = page_style::card(nullptr, 6);
    frame->setObjectName(name);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(4);
    column->addWidget(label(title, 19, 800, QColor::fromRgba(kCream)));
    column->addWidget(label(subtitle, 13, 400, secondary()));
    column->addSpacing(8);
    column->addWidget(new QuenmoorDivider);
    column->addSpacing(4);
    *card = frame;
    return column;
}

SettingTile *infoTile(const QString &icon, const QString &title, QLabel *value)
{
    // value is dereferenced here and must not be null, unlike the line given to a SettingTile
    // directly.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return new SettingTile(icon, title, value, nullptr, {});
}

// Button and choice handlers write their text into a shared string and then accept the dialog; the
// finished handler passes that string to answer. Escape or the window's close button leaves it
// empty. As only the text comes back, the buttons and choices of one spec need distinct texts to
// be told apart.
void openDialog(QWidget *parent, const SettingsDialogSpec &spec, std::function<void(const QString &)> answer)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(spec.objectName);
    dialog->setWindowTitle(spec.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(spec.width);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(css(QColor::fromRgba(quenmoor::kCanvas))));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    auto *title = label(spec.title, 20, 800, QColor::fromRgba(kCream));
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    auto chosen = std::make_shared<QString>();
    for (const SettingsDialogLine &line : spec.lines) {
        QLabel *text = nullptr;
        switch (line.style) {
        case SettingsDialogLine::Style::Plain:
            text = label(line.text, 14, 400, QColor::fromRgba(kIvory));
            break;
        case SettingsDialogLine::Style::Bold:
            text = label(line.text, 14, 700, QColor::fromRgba(kCream));
            break;
        case SettingsDialogLine::Style::Selectable:
            text = label(line.text, 13, 500, QColor::fromRgba(kGold));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setStyleSheet(text->styleSheet()
                                + QStringLiteral("background: %1; border-radius: 6px; padding: 8px;")
                                      .arg(css(QColor::fromRgba(quenmoor::kInputFill))));
            break;
        case SettingsDialogLine::Style::Heading:
            text = heading(line.text);
            break;
        case SettingsDialogLine::Style::Shield: {
            auto *note = new QWidget;
            auto *row = new QHBoxLayout(note);
            row->setContentsMargins(0, 4, 0, 4);
            row->addWidget(iconBadge(QStringLiteral("shield"), true), 0, Qt::AlignTop);
            QLabel *words = label(line.text, 13, 400, secondary());
            words->setTextFormat(Qt::PlainText);
            row->addWidget(words, 1);
            column->addWidget(note);
            // A shield note adds its own row and has to skip the lines after the switch, since
            // text is still null here and they would dereference it.
            continue;
        }
        }
        text->setTextFormat(Qt::PlainText);
        column->addWidget(text);
    }
    for (const SettingsDialogChoice &choice : spec.choices) {
        auto *entry = new QPushButton;
        entry->setObjectName(QStringLiteral("dialogChoice"));
        entry->setCursor(Qt::PointingHandCursor);
        entry->setText(choice.title + QLatin1Char('\n') + choice.detail);
        entry->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; color: %1; background: %2; border: 1px solid %3;"
                           " border-radius: 6px; padding: 10px 14px; } QPushButton:hover { background: %4; }")
                .arg(css(QColor::fromRgba(kCream)), css(QColor::fromRgba(quenmoor::kPanel)), css(gold(0.3)),
                     css(QColor::fromRgba(quenmoor::kPanelHover))));
        QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, chosen, title = choice.title] {
            *chosen = title;
            dialog->accept();
        });
        column->addWidget(entry);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int i = 0; i < spec.buttons.size(); ++i) {
        const QString text = spec.buttons.at(i);
        // The last button is the filled one, but only beside others. With Cancel and Remove
        // Package, i = 1 equals size - 1 and the size 2 exceeds 1, so Remove Package is primary; a
        // lone button has size 1 and stays a text button.
        const bool primary = i == spec.buttons.size() - 1 && spec.buttons.size() > 1;
        QPushButton *button = primary ? actionButton(text, QStringLiteral("dialogPrimary"))
                                      : textButton(text, QStringLiteral("dialogButton"));
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, chosen, text] {
            *chosen = text;
            dialog->accept();
        });
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // finished comes for accept and reject alike, so closing the dialog either way gives an
    // answer. With parent as the context object, the connection goes when parent is destroyed, and
    // answer is not called for a page that is gone.
    QObject::connect(dialog, &QDialog::finished, parent,
                     [chosen, answer = std::move(answer)](int) { answer(*chosen); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace settings_page
