/*
 * Supplies the look of the book pages as plain values and paints the two pieces that need more
 * than a colour or font. The serif styles are built by one helper and returned by value; sized and
 * weighted give changed copies, so a renderer can adapt a style without affecting others. The
 * decoration is likewise filled in first and painted by its own paint, in the order shadow, paper,
 * border, because each layer covers part of the one before.
 */
#include "book_pages/book_page_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

QStringList VeyraBookTheme::serifFamilies()
{
    return {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
            QStringLiteral("serif")};
}

VeyraBookTheme::PageDecoration VeyraBookTheme::pageDecoration()
{
    PageDecoration decoration;
    decoration.fill = QColor::fromRgba(kPaper);
    // The three stops are opaque, so the gradient hides the flat fill beneath it.
    decoration.gradient = {{0.0, QColor::fromRgba(kLightPaper)},
                           {0.58, QColor::fromRgba(kPaper)},
                           {1.0, QColor::fromRgba(kDeepPaper)}};
    decoration.borderWidth = 1.1;
    decoration.borderColor = QColor::fromRgba(kRule);
    // The alpha has to follow the colour, as assigning the colour sets it back to opaque.
    decoration.borderColor.setAlphaF(0.72f);
    decoration.radius = 4;
    decoration.shadowColor = QColor::fromRgba(0x16000000);
    decoration.shadowOffset = QPointF(0, 7);
    decoration.shadowBlur = 16;
    decoration.shadowSpread = 0;
    return decoration;
}

void VeyraBookTheme::PageDecoration::paint(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The blurred shadow as rings of falling opacity around the offset box.
    if (shadowColor.alpha() > 0 && shadowBlur > 0) {
        // The rings are drawn from the largest to the smallest and add up: the outer rim gets one
        // layer, the middle all eight, each at a quarter of the shadow's alpha. A blur of 16 grows
        // them by 8 down to 1 pixels, so with an offset of 7 the shadow reaches 15 below the page
        // and 1 above it.
        const int steps = 8;
        const QRectF box = rect.translated(shadowOffset)
                               .adjusted(-shadowSpread, -shadowSpread, shadowSpread, shadowSpread);
        for (int i = steps; i >= 1; --i) {
            const qreal grow = shadowBlur * i / steps / 2.0;
            QColor ring = shadowColor;
            ring.setAlphaF(float(shadowColor.alphaF() * 2.0 / steps));
            painter.setBrush(ring);
            painter.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        }
    }
    QPainterPath page;
    page.addRoundedRect(rect, radius, radius);
    painter.fillPath(page, fill);
    QLinearGradient gradientBrush(rect.topLeft(), rect.bottomRight());
    // The decoration must have stops, because Qt paints an empty list as black to white.
    gradientBrush.setStops(gradient);
    gradientBrush.setSpread(QGradient::PadSpread);
    painter.fillPath(page, gradientBrush);
    if (borderWidth > 0) {
        // A stroke lies half on each side of its line. Moving it in by half its width, 0.55 for
        // 1.1, keeps the border inside rect.
        const qreal half = borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(borderColor, borderWidth));
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    }
    painter.restore();
}

VeyraBookTheme::TextStyle VeyraBookTheme::TextStyle::sized(qreal pixelSize) const
{
    TextStyle style = *this;
    // Pixel sizes are whole and must be above zero, so 15.5 becomes 16 and 0.3 becomes 1.
    style.font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return style;
}

VeyraBookTheme::TextStyle VeyraBookTheme::TextStyle::weighted(int weight) const
{
    TextStyle style = *this;
    style.font.setWeight(QFont::Weight(weight));
    return style;
}

namespace {

// The application theme's style of a role: its pixel size, weight and letter spacing, in
// the book's serif family.
QFont serif(int pixelSize, int weight, qreal letterSpacing)
{
    QFont font;
    font.setFamilies(VeyraBookTheme::serifFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    // The spacing is in pixels, not relative to the font, so sized leaves it unchanged when the
    // letters grow or shrink.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Without hinting the letters are not fitted to the pixel grid, which helps text keep its
    // proportions when a page is painted at another scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

VeyraBookTheme::TextStyle VeyraBookTheme::displayTitle()
{
    QFont font = serif(kHeadlineMediumSize, QFont::Normal, 0.2);
    font.setItalic(true);
    // The lines of a wrapped title step by 28 times 1.15, or 32.2 pixels.
    return {font, QColor::fromRgba(kAccent), 1.15};
}

VeyraBookTheme::TextStyle VeyraBookTheme::sectionTitle()
{
    return {serif(kTitleMediumSize, QFont::Bold, 0.15), QColor::fromRgba(kInk), 1.0};
}

VeyraBookTheme::TextStyle VeyraBookTheme::subtitle()
{
    return {serif(kTitleMediumSize, QFont::Medium, 0.5), QColor::fromRgba(kBrown), 1.0};
}

VeyraBookTheme::TextStyle VeyraBookTheme::body()
{
    return {serif(kBodyLargeSize, QFont::Normal, 0.5), QColor::fromRgba(kInk), 1.45};
}

VeyraBookTheme::TextStyle VeyraBookTheme::applicationText(qreal pixelSize, int weight)
{
    // No family is set, so the application's default font applies.
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(QFont::Weight(weight));
    return {font, QColor::fromRgba(kInk), 1.0};
}

void VeyraBookTheme::paintDivider(QPainter &painter, const QRectF &rect)
{
    constexpr qreal kGap = 12;
    constexpr qreal kFlower = 18;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = rect.center().y();
    // A width of 342 leaves 150 for each line once the flower and both gaps are taken off. Below
    // 42 nothing is left, and the limit of 0 keeps the lines from running backwards.
    const qreal line = std::max<qreal>(0, (rect.width() - kFlower - 2 * kGap) / 2);
    const QColor rule = QColor::fromRgba(kRule);
    painter.setPen(QPen(rule, 1));
    painter.drawLine(QPointF(rect.left(), y), QPointF(rect.left() + line, y));
    painter.drawLine(QPointF(rect.right() - line, y), QPointF(rect.right(), y));
    // An outlined flower: five petals round an open centre.
    QColor accent = QColor::fromRgba(kAccent);
    // The outlines are drawn one by one at half opacity, so they look stronger where they cross.
    accent.setAlphaF(0.5f);
    painter.setPen(QPen(accent, 1.3));
    painter.setBrush(Qt::NoBrush);
    const QPointF centre(rect.center().x(), y);
    // A petal's radius of 4.86 is larger than its distance of 4.5 from the centre, so the petals
    // overlap in the middle.
    const qreal petal = kFlower * 0.27;
    for (int i = 0; i < 5; ++i) {
        // The first petal points up, as y grows downwards, and the others follow in steps of 72
        // degrees.
        const qreal angle = -M_PI / 2 + i * 2 * M_PI / 5;
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * (kFlower * 0.25);
        painter.drawEllipse(at, petal, petal);
    }
    painter.drawEllipse(centre, kFlower * 0.1, kFlower * 0.1);
    painter.restore();
}
