/*
 * Checks the text styles, page decoration and divider that book pages draw with. One test first
 * compares style values and their order of size, then paints the decoration and a divider into a
 * black image and reads single pixels back. Black is used because a pixel the decoration missed
 * would stay dark.
 */
#include "book_pages/book_page_theme.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTest>

// The warm-paper look every book page shares.
class TestBookPageTheme : public QObject {
    Q_OBJECT
private slots:
    void theBookPageTheme()
    {
        const VeyraBookTheme::TextStyle title = VeyraBookTheme::displayTitle();
        QCOMPARE(title.color, QColor::fromRgba(0xFFA2874E));
        QVERIFY(title.font.italic());
        QCOMPARE(title.font.weight(), QFont::Normal);
        QCOMPARE(title.font.families().first(), QStringLiteral("Georgia"));
        // Georgia is not installed here: the named fallback serif is what is drawn.
        const QString drawn = QFontInfo(title.font).family();
        // QFontInfo reports the font that was matched, while families() holds the requested names,
        // so either outcome passes.
        QVERIFY2(drawn.contains(QStringLiteral("Serif")) || drawn == QStringLiteral("Georgia"), qPrintable(drawn));
        QCOMPARE(VeyraBookTheme::sectionTitle().font.weight(), QFont::Bold);
        QCOMPARE(VeyraBookTheme::sectionTitle().color, QColor::fromRgba(0xFF493A2D));
        QCOMPARE(VeyraBookTheme::subtitle().color, QColor::fromRgba(0xFF6A5138));
        QCOMPARE(VeyraBookTheme::body().lineHeight, 1.45);
        QVERIFY(title.font.pixelSize() > VeyraBookTheme::sectionTitle().font.pixelSize());
        QVERIFY(VeyraBookTheme::sectionTitle().font.pixelSize() >= VeyraBookTheme::body().font.pixelSize());

        const VeyraBookTheme::PageDecoration decoration = VeyraBookTheme::pageDecoration();
        QCOMPARE(decoration.gradient.size(), 3);
        QCOMPARE(decoration.gradient.at(1).first, 0.58);
        QCOMPARE(decoration.borderWidth, 1.1);
        QCOMPARE(decoration.radius, 4.0);
        QCOMPARE(decoration.shadowOffset, QPointF(0, 7));

        QImage page(240, 160, QImage::Format_ARGB32);
        page.fill(Qt::black);
        QPainter painter(&page);
        decoration.paint(painter, QRectF(20, 10, 200, 120));
        // The divider's middle is 60.5 + 18 / 2 = 69.5, the centre of pixel row 69, so a one-pixel
        // line fills that row instead of blending over two.
        VeyraBookTheme::paintDivider(painter, QRectF(30, 60.5, 180, 18)); // its lines on pixel row 69
        painter.end();
        QCOMPARE(page.pixelColor(60, 30).red() > 240, true);             // paper, not the black behind
        QCOMPARE(page.pixelColor(40, 69), QColor::fromRgba(0xFFC9B98F)); // the divider's line
    }
};

QTEST_MAIN(TestBookPageTheme)
#include "tst_book_page_theme.moc"
