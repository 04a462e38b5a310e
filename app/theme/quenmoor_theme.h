#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The colours every screen draws with. Values are #AARRGGBB; gold is the accent of
// outlines and highlights, cream the colour of titles and labels, ivory of body text.
namespace quenmoor {

inline constexpr QRgb kGold = 0xFFC9A65A;
inline constexpr QRgb kCream = 0xFFF3E9D1;
inline constexpr QRgb kIvory = 0xFFF4EFE5;
inline constexpr QRgb kGreyBlue = 0xFFB7C2C9;
inline constexpr QRgb kNavyDeep = 0xFF061421;
inline constexpr QRgb kCanvas = 0xFF061725;
inline constexpr QRgb kSidebar = 0xFF061725;

// The colour roles widgets name in their own style sheets, so that no widget spells a
// colour of the theme itself. Text:
inline constexpr QRgb kTitleText = kCream;
inline constexpr QRgb kBodyText = kIvory;
inline constexpr QRgb kSecondaryText = kGreyBlue;
inline constexpr QRgb kOnGold = 0xFF10283B; // text and icons on a gold button
// Surfaces:
inline constexpr QRgb kInputFill = 0xFF071A2B;  // input fields; the search workspace and the photo view's bar
inline constexpr QRgb kButtonFill = 0xFF123956; // buttons; a chosen tile
inline constexpr QRgb kCardFill = 0xF0081E33;   // the translucent fill of a card
inline constexpr QRgb kPanel = 0xFF0B2742;      // record cards and image placeholders
inline constexpr QRgb kPanelHover = 0xFF0F3050; // a record card under the pointer
inline constexpr QRgb kSearchBarFill = 0xFF15344B;
inline constexpr QRgb kGoldHover = 0xFFD6B56C; // a gold button under the pointer
inline constexpr QRgb kProgressTrack = 0xFF173044;

// The gold accent with its opacity set to opacity (0 to 1).
QColor gold(double opacity = 1.0);
// Any colour with its opacity set to opacity (0 to 1).
QColor withOpacity(QRgb color, double opacity);
// A colour of a role (alpha kept).
inline QColor role(QRgb color)
{
    return QColor::fromRgba(color);
}
// A colour as a style sheet value: rgba(r, g, b, a), alpha 0-255.
QString css(const QColor &color);
// The style sheet rule "color: ...;" of a text colour.
QString textColorSheet(const QColor &color);

} // namespace quenmoor

// The colour roles of the dark scheme. Roles the toolkit derives are filled in by
// QuenmoorTheme::dark() from these.
struct QuenmoorColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError;
    QColor surface, onSurface, surfaceContainerHighest, onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor background, onBackground;
};

// The text styles of the type scale, by role.
enum class QuenmoorTextRole {
    DisplayLarge,
    DisplayMedium,
    DisplaySmall,
    HeadlineLarge,
    HeadlineMedium,
    HeadlineSmall,
    TitleLarge,
    TitleMedium,
    TitleSmall,
    BodyLarge,
    BodyMedium,
    BodySmall,
    LabelLarge,
    LabelMedium,
    LabelSmall,
};

// One text style: the font (family, pixel size, weight, letter spacing) and its colour.
struct QuenmoorTextStyle {
    QFont font;
    QColor color;
};

// The application's one look: a dark navy and gold theme.
//
// dark() builds the whole theme anew at each call (it holds no state). apply() installs it
// on the application: the Fusion style, the palette, the per-class fonts and one generated
// style sheet; what a style sheet cannot draw (cards, dividers, the message bar, the
// circular progress indicator) are the custom-painted widgets of quenmoor_widgets.h,
// which take their colours from here. UI thread only.
class QuenmoorTheme {
public:
    static QuenmoorTheme dark();

    const QuenmoorColorScheme &colors() const { return m_colors; }

    // The fonts tried in order: the platform's UI font first, then bundled fallbacks.
    static QStringList fontFamilies();

    QuenmoorTextStyle textStyle(QuenmoorTextRole role) const;
    QFont font(QuenmoorTextRole role) const { return textStyle(role).font; }
    // A font of the scale with another weight (a heading drawn at weight 900 and the like).
    QFont font(QuenmoorTextRole role, int weight) const;

    QPalette palette() const;
    QString styleSheet() const;

    // Icons: size 20, colour #FFB7C2C9.
    static constexpr int kIconSize = 20;
    QColor iconColor() const { return QColor::fromRgba(quenmoor::kGreyBlue); }
    QColor dividerColor() const { return quenmoor::gold(0.2); }
    QColor canvasColor() const { return QColor::fromRgba(quenmoor::kCanvas); }

    // Installs the theme on the application (style, palette, fonts, style sheet).
    void apply(QApplication &application) const;

private:
    QuenmoorColorScheme m_colors;
};
