#pragma once

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPainter;

// The warm-paper look of every book page: the book palette, the page decoration, the four
// serif text styles and the ornamental divider. Stateless; whatever the application's dark
// theme looks like around it, a book page is paper with dark brown serif text.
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
    };
    static TextStyle displayTitle();
    static TextStyle sectionTitle();
    static TextStyle subtitle();
    static TextStyle body();
};

// The ornamental rule under page titles: a line over half the free width, a 12-pixel gap,
// an outlined flower in the accent colour at half opacity, a gap and a second line.
class VeyraBookDivider : public QWidget {
    Q_OBJECT
public:
    explicit VeyraBookDivider(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {240, 18}; }

    // Draws the rule across rect (centred vertically).
    static void paint(QPainter &painter, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
};
