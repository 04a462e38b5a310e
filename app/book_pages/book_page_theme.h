#pragma once

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QPointF>
#include <QRectF>
#include <QStringList>

class QPainter;

// The warm-paper look of every book page: the book palette, the page decoration, the four
// serif text styles and the ornamental divider. Stateless; whatever the application's dark
// theme looks like around it, a book page is paper with dark brown serif text. Qt Gui only,
// so the page renderers draw without widgets.
class VeyraBookTheme {
public:
    // The book palette.
    static constexpr QRgb kPaper = 0xFFF7F1E3;
    static constexpr QRgb kLightPaper = 0xFFFCF8EE;
    static constexpr QRgb kDeepPaper = 0xFFF4EDDD;
    static constexpr QRgb kRule = 0xFFC9B98F;
    static constexpr QRgb kAccent = 0xFFA2874E;
    static constexpr QRgb kInk = 0xFF493A2D;
    static constexpr QRgb kBrown = 0xFF6A5138;

    // The pixel sizes the styles take from the application theme's type scale: medium
    // headline, medium title, large body and medium body.
    static constexpr int kHeadlineMediumSize = 28;
    static constexpr int kTitleMediumSize = 16;
    static constexpr int kBodyLargeSize = 16;
    static constexpr int kBodyMediumSize = 14;

    // The serif family of book pages, tried in order. Georgia and Times New Roman where
    // installed; Liberation Serif (Debian's fonts-liberation2, metrically Times New Roman)
    // is the fallback this program installs; then the system's serif.
    static QStringList serifFamilies();

    // The background box of a page, built anew on each call.
    struct PageDecoration {
        QColor fill;
        QGradientStops gradient; // from the top-left to the bottom-right corner
        qreal borderWidth = 0;
        QColor borderColor;
        qreal radius = 0;
        QColor shadowColor;
        QPointF shadowOffset;
        qreal shadowBlur = 0;
        qreal shadowSpread = 0;

        // Paints the shadow, the fill with its gradient and the border of a page whose
        // box is rect (the shadow falls outside it).
        void paint(QPainter &painter, const QRectF &rect) const;
    };
    static PageDecoration pageDecoration();

    // The four text styles: the application theme's medium headline, medium title, medium
    // title and large body at their sizes, in the serif family with the book's colour,
    // weight, slant, letter spacing and line height.
    struct TextStyle {
        QFont font;
        QColor color;
        qreal lineHeight = 1.0; // a multiple of the font size; 1.0 keeps the font's own

        // The same style at another pixel size or weight.
        TextStyle sized(qreal pixelSize) const;
        TextStyle weighted(int weight) const;
    };
    static TextStyle displayTitle();
    static TextStyle sectionTitle();
    static TextStyle subtitle();
    static TextStyle body();

    // A style of the application's own font (not a book style) at a size and weight, in ink.
    static TextStyle applicationText(qreal pixelSize, int weight = 400);

    // The ornamental rule under page titles across rect (centred vertically): a line over
    // half the free width, a 12-pixel gap, an outlined flower of 18 in the accent colour at
    // half opacity, a gap and a second line.
    static constexpr qreal kDividerHeight = 18;
    static void paintDivider(QPainter &painter, const QRectF &rect);
};
