/*
 * Builds the application's dark look and installs it. dark() fills a colour scheme, and
 * textStyle(), palette() and styleSheet() combine it with the fixed colours of the quenmoor
 * namespace without touching the application. apply() then hands the results to QApplication in an
 * order that matters: widget style, palette, fonts, style sheet. Where palette and style sheet set
 * the same thing, the style sheet wins, so a colour used in both has to be changed in both.
 */
#include "theme/quenmoor_theme.h"

#include "theme/ink_ripple.h"

#include <QApplication>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace quenmoor {

QColor gold(double opacity)
{
    return withOpacity(kGold, opacity);
}

// The opacity replaces the alpha already in color instead of multiplying it. The clamp keeps the
// value inside the 0 to 1 that setAlphaF() accepts.
QColor withOpacity(QRgb color, double opacity)
{
    QColor c = QColor::fromRgba(color);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// Alpha goes out as a whole number from 0 to 255, a form Qt style sheets read, and not as the 0 to
// 1 fraction of web CSS: an opacity of 0.42 is written as 107.
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Having no selector, the declaration covers the widget it is set on and that widget's children,
// and there it beats the QWidget colour of the application's sheet.
QString textColorSheet(const QColor &color)
{
    return QStringLiteral("color: %1;").arg(css(color));
}

} // namespace quenmoor

namespace {

// fromRgba() keeps the top byte of the 0xAARRGGBB value as alpha; constructing a QColor from the
// QRgb directly would ignore it and give an opaque colour.
QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

using quenmoor::css;

// Style sheets draw whole-pixel borders only: a border thinner than a pixel is drawn one
// pixel wide with its opacity lowered in proportion, which looks the same on screen.
QString hairline(double width, const QColor &color)
{
    // A width of 0.8 with gold at 0.42 gives opacity 0.336 on a 1px border. From 1.0 up the colour
    // stays as it is and only the width is rounded.
    QColor c = color;
    if (width < 1.0)
        c.setAlphaF(float(c.alphaF() * width));
    // The lower bound matters below 0.5, where rounding gives 0 and the border would vanish.
    // Widths 0.8 and 1.0 both end as 1px, so an input field's border changes colour on focus
    // without moving its text.
    const int pixels = std::max(1, int(std::lround(width)));
    return QStringLiteral("%1px solid %2").arg(pixels).arg(css(c));
}

struct ScaleEntry {
    int pixelSize;
    int weight;
    double letterSpacing;
};

// The default dark type scale: pixel size, weight and letter spacing by role.
ScaleEntry baseScale(QuenmoorTextRole role)
{
    switch (role) {
    case QuenmoorTextRole::DisplayLarge:
        return {57, 400, -0.25};
    case QuenmoorTextRole::DisplayMedium:
        return {45, 400, 0};
    case QuenmoorTextRole::DisplaySmall:
        return {36, 400, 0};
    case QuenmoorTextRole::HeadlineLarge:
        return {32, 400, 0};
    case QuenmoorTextRole::HeadlineMedium:
        return {28, 400, 0};
    case QuenmoorTextRole::HeadlineSmall:
        return {24, 400, 0};
    case QuenmoorTextRole::TitleLarge:
        return {22, 400, 0};
    case QuenmoorTextRole::TitleMedium:
        return {16, 500, 0.15};
    case QuenmoorTextRole::TitleSmall:
        return {14, 500, 0.1};
    case QuenmoorTextRole::BodyLarge:
        return {16, 400, 0.5};
    case QuenmoorTextRole::BodyMedium:
        return {14, 400, 0.25};
    case QuenmoorTextRole::BodySmall:
        return {12, 400, 0.4};
    case QuenmoorTextRole::LabelLarge:
        return {14, 500, 0.1};
    case QuenmoorTextRole::LabelMedium:
        return {12, 500, 0.5};
    case QuenmoorTextRole::LabelSmall:
        return {11, 500, 0.5};
    }
    // Reached only by a value that matches no case above, and the same as BodyMedium. Leaving out
    // a default case lets the compiler warn when a new role has no entry.
    return {14, 400, 0.25};
}

QFont makeFont(int pixelSize, int weight, double letterSpacing)
{
    QFont font;
    font.setFamilies(QuenmoorTheme::fontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// A role colours several places at once, so look up its uses before changing it: primaryContainer,
// for example, is the background of selected text in input fields, of the selected menu entry and
// of selected list rows.
QuenmoorTheme QuenmoorTheme::dark()
{
    QuenmoorTheme theme;
    QuenmoorColorScheme &c = theme.m_colors;
    c.primary = rgba(0xFF7FAFDC);
    c.onPrimary = rgba(0xFF04111C);
    c.primaryContainer = rgba(0xFF0C3453);
    c.onPrimaryContainer = rgba(0xFFF3E9D1);
    c.secondary = rgba(0xFFC9A65A);
    c.onSecondary = rgba(0xFF181208);
    c.secondaryContainer = rgba(0xFF2D271B);
    c.onSecondaryContainer = rgba(0xFFF3E9D1);
    c.tertiary = rgba(0xFFF3E9D1);
    c.onTertiary = rgba(0xFF04111C);
    c.error = rgba(0xFFE36B4D);
    c.onError = rgba(0xFF2A0903);
    c.surface = rgba(0xFF0A2238);
    c.onSurface = rgba(0xFFF4EFE5);
    c.surfaceContainerHighest = rgba(0xFF0C2942);
    c.onSurfaceVariant = rgba(0xFFB7C2C9);
    c.outline = rgba(0xFF5A6D79);
    c.outlineVariant = rgba(0xFF304754);
    c.background = rgba(0xFF121212);
    c.onBackground = rgba(0xFFFFFFFF);
    return theme;
}

QStringList QuenmoorTheme::fontFamilies()
{
    // Segoe UI is the platform's font on Windows; Lato (fonts-lato) stands in elsewhere, with
    // its full range of weights, and DejaVu Sans covers every remaining glyph.
    return {QStringLiteral("Segoe UI"), QStringLiteral("Lato"), QStringLiteral("DejaVu Sans")};
}

// Starts from baseScale() and the on-surface colour, then overrides what differs; whatever a case
// leaves out stays as in the scale. TitleSmall goes from 14 px, weight 500, spacing 0.1 to 14 px,
// 700, 0.55 in gold, while BodyLarge changes only its colour and keeps 16 px, 400, 0.5.
QuenmoorTextStyle QuenmoorTheme::textStyle(QuenmoorTextRole role) const
{
    ScaleEntry entry = baseScale(role);
    QColor color = m_colors.onSurface;
    switch (role) {
    case QuenmoorTextRole::DisplayLarge:
    case QuenmoorTextRole::DisplayMedium:
    case QuenmoorTextRole::HeadlineLarge:
    case QuenmoorTextRole::HeadlineMedium:
    case QuenmoorTextRole::HeadlineSmall:
        color = rgba(quenmoor::kCream);
        entry.weight = 700;
        entry.letterSpacing = 0.15;
        break;
    case QuenmoorTextRole::TitleLarge:
        color = rgba(quenmoor::kCream);
        entry.weight = 700;
        entry.letterSpacing = 0.08;
        break;
    case QuenmoorTextRole::TitleMedium:
        color = rgba(quenmoor::kCream);
        entry.weight = 700;
        break;
    case QuenmoorTextRole::TitleSmall:
        color = rgba(quenmoor::kGold);
        entry.weight = 700;
        entry.letterSpacing = 0.55;
        break;
    case QuenmoorTextRole::BodyLarge:
    case QuenmoorTextRole::BodyMedium:
        color = rgba(quenmoor::kIvory);
        break;
    case QuenmoorTextRole::BodySmall:
        color = rgba(quenmoor::kGreyBlue);
        break;
    case QuenmoorTextRole::LabelLarge:
        color = rgba(quenmoor::kCream);
        entry.weight = 700;
        entry.letterSpacing = 0.18;
        break;
    // DisplaySmall, LabelMedium and LabelSmall end here and keep the plain scale with the
    // on-surface colour.
    default:
        break;
    }
    return {makeFont(entry.pixelSize, entry.weight, entry.letterSpacing), color};
}

QFont QuenmoorTheme::font(QuenmoorTextRole role, int weight) const
{
    QFont f = font(role);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QPalette QuenmoorTheme::palette() const
{
    const QuenmoorColorScheme &c = m_colors;
    QPalette p;
    const QColor cream = rgba(quenmoor::kCream);
    const QColor inputFill = rgba(quenmoor::kInputFill);
    // Disabled is filled here as well, so a role the second loop does not touch has the same
    // colour in all three groups; placeholder text, for one, stays at 0.58 when disabled. The
    // second loop must come after this one, which would otherwise overwrite its faded colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.surface);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, inputFill);
        p.setColor(group, QPalette::AlternateBase, c.surfaceContainerHighest);
        p.setColor(group, QPalette::ToolTipBase, rgba(0xFF0A2032));
        p.setColor(group, QPalette::ToolTipText, cream);
        p.setColor(group, QPalette::PlaceholderText, quenmoor::withOpacity(quenmoor::kGreyBlue, 0.58));
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::Button, rgba(quenmoor::kButtonFill));
        p.setColor(group, QPalette::ButtonText, cream);
        p.setColor(group, QPalette::BrightText, c.error);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::LinkVisited, c.primary.lighter(115));
        p.setColor(group, QPalette::Light, c.outline);
        p.setColor(group, QPalette::Midlight, c.outlineVariant);
        p.setColor(group, QPalette::Mid, c.outlineVariant);
        p.setColor(group, QPalette::Dark, rgba(quenmoor::kCanvas));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 160));
    }
    // Disabled content: the on-surface colours at 38 % opacity.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // Read from Active, which the loop above has set. The alpha is set rather than scaled, so
        // the result is 0.38 whatever alpha the active colour has.
        QColor disabled = p.color(QPalette::Active, role);
        disabled.setAlphaF(0.38f);
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

// Builds the whole sheet anew on each call. The order of the rules counts, because between rules
// of equal weight the later one wins: the ivory text of QWidget gives way to the colour of
// QPushButton or QToolButton further down.
QString QuenmoorTheme::styleSheet() const
{
    const QuenmoorColorScheme &c = m_colors;
    const QString cream = css(rgba(quenmoor::kCream));
    const QString ivory = css(rgba(quenmoor::kIvory));
    const QString greyBlue = css(rgba(quenmoor::kGreyBlue));
    const QString goldFull = css(quenmoor::gold());
    const QString disabledText = css(quenmoor::withOpacity(quenmoor::kIvory, 0.38));

    // Placeholders follow the order of each arg() list, and a number used twice gets the same
    // string, as %2 in the checkbox rules. A colour inserted in the middle of a list shifts the
    // numbers after it.
    QString s;
    s += QStringLiteral("QWidget { color: %1; }\n").arg(ivory);
    // Pages draw no background of their own, so the backdrop shows through.
    s += QStringLiteral("QAbstractScrollArea, QScrollArea { background: transparent; border: none; }\n"
                        "QAbstractScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }\n"
                        "QStackedWidget { background: transparent; }\n");
    s += QStringLiteral("QLabel { background: transparent; }\n");

    // Buttons. Outlined is the plain push button; "filled" and "text" by property.
    s += QStringLiteral("QPushButton { color: %1; background: transparent; border: %2; border-radius: 2px;"
                        " padding: 11px 14px; font-weight: 700; }\n"
                        "QPushButton:hover { background: %3; }\n"
                        "QPushButton:pressed { background: %4; }\n"
                        "QPushButton:disabled { color: %5; border: %6; }\n")
             .arg(goldFull, hairline(0.8, quenmoor::gold(0.42)), css(quenmoor::gold(0.08)), css(quenmoor::gold(0.16)),
                  css(quenmoor::gold(0.38)), hairline(0.8, quenmoor::gold(0.16)));
    // The selector reads the dynamic property buttonStyle when the widget is polished, so a later
    // change needs unpolish() and polish() to show. The bold weight still comes from the plain
    // QPushButton rule. The states are repeated because this base rule weighs as much as
    // QPushButton:hover and stands after it: without its own hover rule a filled button would not
    // change under the mouse.
    s += QStringLiteral("QPushButton[buttonStyle=\"filled\"] { color: %1; background: %2; border: %3;"
                        " border-radius: 2px; padding: 12px 15px; }\n"
                        "QPushButton[buttonStyle=\"filled\"]:hover { background: %4; }\n"
                        "QPushButton[buttonStyle=\"filled\"]:pressed { background: %5; }\n"
                        "QPushButton[buttonStyle=\"filled\"]:disabled { color: %6; background: %7; border: %8; }\n")
             .arg(cream, css(rgba(quenmoor::kButtonFill)), hairline(0.8, quenmoor::gold(0.36)), css(rgba(0xFF17466A)),
                  css(rgba(0xFF1B5079)), disabledText, css(quenmoor::withOpacity(quenmoor::kButtonFill, 0.5)),
                  hairline(0.8, quenmoor::gold(0.16)));
    // There is no pressed rule here: while the button is held under the mouse its hover fill
    // stays, as that rule outweighs QPushButton:pressed.
    s += QStringLiteral("QPushButton[buttonStyle=\"text\"] { color: %1; background: transparent; border: none;"
                        " border-radius: 2px; padding: 8px 12px; }\n"
                        "QPushButton[buttonStyle=\"text\"]:hover { background: %2; }\n"
                        "QPushButton[buttonStyle=\"text\"]:disabled { color: %3; }\n")
             .arg(goldFull, css(quenmoor::gold(0.08)), css(quenmoor::gold(0.38)));
    // Chips: checkable buttons with the property chip.
    s += QStringLiteral("QPushButton[chip=\"true\"] { color: %1; background: %2; border: %3; border-radius: 2px;"
                        " padding: 6px 10px; }\n"
                        "QPushButton[chip=\"true\"]:checked { background: %4; }\n")
             .arg(cream, css(rgba(0xFF0B253A)), hairline(0.8, quenmoor::gold(0.3)), css(rgba(0xFF223824)));
    // Icon buttons.
    s += QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 4px; padding: 4px;"
                        " color: %1; }\n"
                        "QToolButton:hover { background: %2; }\n"
                        "QToolButton:pressed { background: %3; }\n")
             .arg(greyBlue, css(QColor(255, 255, 255, 18)), css(QColor(255, 255, 255, 30)));

    // Text input.
    s += QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {"
                        " background: %1; color: %2; border: %3; border-radius: 2px; padding: 12px;"
                        " selection-background-color: %4; selection-color: %5; }\n"
                        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
                        " QDoubleSpinBox:focus, QDateEdit:focus, QComboBox:focus { border: %6; }\n"
                        "QComboBox::drop-down { border: none; width: 24px; }\n"
                        "QComboBox QAbstractItemView { background: %7; border: %8; }\n")
             .arg(css(rgba(quenmoor::kInputFill)), ivory, hairline(0.8, quenmoor::gold(0.28)), css(c.primaryContainer),
                  cream, hairline(1.0, quenmoor::gold()), css(c.surface), hairline(0.8, quenmoor::gold(0.3)));

    // Checkbox: corner radius 1, border 1 wide, gold at 0.58.
    s += QStringLiteral("QCheckBox { spacing: 8px; }\n"
                        "QCheckBox::indicator { width: 16px; height: 16px; border: %1; border-radius: 1px;"
                        " background: transparent; }\n"
                        "QCheckBox::indicator:checked { background: %2; border: 1px solid %2;"
                        " image: url(:/icons/check_mark.svg); }\n")
             .arg(hairline(1.0, quenmoor::gold(0.58)), css(c.primary));

    // Radio buttons: an outline ring, the primary colour with a centre dot when chosen.
    s += QStringLiteral(
             "QRadioButton { spacing: 8px; }\n"
             "QRadioButton::indicator { width: 18px; height: 18px; border-radius: 9px; border: 2px solid %1;"
             " background: transparent; }\n"
             "QRadioButton::indicator:checked { border: 2px solid %2; background: qradialgradient(cx: 0.5,"
             " cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %2, stop: 0.5 %2, stop: 0.56 transparent); }\n")
             .arg(css(c.outline), css(c.primary));

    // Progress indicator: gold on the linear track #FF173044.
    s += QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 0px; max-height: 4px;"
                        " min-height: 4px; text-align: center; color: transparent; }\n"
                        "QProgressBar::chunk { background: %2; }\n")
             .arg(css(rgba(quenmoor::kProgressTrack)), goldFull);

    // Popup menu, tooltip and dialog.
    s += QStringLiteral("QMenu { background: %1; border: %2; border-radius: 2px; padding: 4px 0px; }\n"
                        "QMenu::item { padding: 8px 20px; color: %3; background: transparent; }\n"
                        "QMenu::item:selected { background: %4; }\n"
                        "QMenu::separator { height: 1px; background: %5; margin: 4px 0px; }\n")
             .arg(css(c.surface), hairline(0.8, quenmoor::gold(0.3)), ivory, css(c.primaryContainer),
                  css(quenmoor::gold(0.2)));
    // Fill and text colour repeat ToolTipBase and ToolTipText of palette(); keep the two places in
    // step.
    s += QStringLiteral("QToolTip { background: %1; color: %2; border: %3; border-radius: 2px;"
                        " padding: 4px 8px; }\n")
             .arg(css(rgba(0xFF0A2032)), cream, hairline(0.8, quenmoor::gold(0.3)));
    // A dialog is a window of its own with no backdrop behind it, so it needs a fill; palette()
    // gives the same surface colour to Window.
    s += QStringLiteral("QDialog { background: %1; border: %2; border-radius: 3px; }\n")
             .arg(css(c.surface), hairline(0.8, quenmoor::gold(0.42)));

    // List tiles: dense, 12 horizontal and 2 vertical inner spacing.
    s += QStringLiteral("QListView, QTreeView, QTableView { background: transparent; border: none; color: %1;"
                        " outline: none; }\n"
                        "QListView::item, QTreeView::item { padding: 2px 12px; min-height: 32px; }\n"
                        "QListView::item:selected, QTreeView::item:selected { color: %2; background: %3; }\n"
                        "QHeaderView::section { background: %4; color: %2; border: none; padding: 6px 12px; }\n")
             .arg(ivory, cream, css(c.primaryContainer), css(rgba(quenmoor::kInputFill)));

    // Scroll bars: thin and dark.
    s += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n"
                        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n"
                        "QScrollBar::handle:vertical { background: %1; min-height: 30px; border-radius: 4px;"
                        " margin: 2px; }\n"
                        "QScrollBar::handle:horizontal { background: %1; min-width: 30px; border-radius: 4px;"
                        " margin: 2px; }\n"
                        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n"
                        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
             .arg(css(quenmoor::withOpacity(quenmoor::kGreyBlue, 0.35)));

    // Tabs and group boxes, for screens that use them.
    s += QStringLiteral("QTabBar::tab { background: transparent; color: %1; padding: 8px 16px; border: none; }\n"
                        "QTabBar::tab:selected { color: %2; border-bottom: 2px solid %3; }\n"
                        "QTabWidget::pane { border: none; }\n")
             .arg(greyBlue, cream, goldFull);
    return s;
}

void QuenmoorTheme::apply(QApplication &application) const
{
    // create() returns null when no such style is available, and the current style then stays.
    // setStyle() takes ownership of the object. It runs before setPalette() because switching the
    // style can reset the application's palette.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(palette());

    // The default text style is body medium; labels of buttons, tabs and chips are bold.
    QApplication::setFont(font(QuenmoorTextRole::BodyMedium));
    // Setting the general font clears the fonts set per class, so these have to follow it. Each
    // class name also covers its subclasses. The weight of 700 is repeated in the QPushButton rule
    // of the style sheet, while size and letter spacing come from here.
    QFont buttonFont = makeFont(14, 700, 0.2);
    QApplication::setFont(buttonFont, "QPushButton");
    QApplication::setFont(buttonFont, "QTabBar");
    QApplication::setFont(font(QuenmoorTextRole::BodyLarge), "QLineEdit");

    application.setStyleSheet(styleSheet());
    // install() keeps a single filter, so calling apply() again does not start two ripples per
    // press.
    InkRipple::install(application);
}
