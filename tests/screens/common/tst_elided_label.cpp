// The elided label keeps the accents of capitals: names such as "Åsa Ürlinger" start at the
// label's top edge, and the ring and the dots rise above the ascent of the theme's face.

#include "screens/common/elided_text.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The number of pixels darker than mid-grey: the ink of black text on white.
int inked(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

} // namespace

class TestElidedLabel : public QObject {
    Q_OBJECT

private slots:
    void accentsOfTheFirstLineAreDrawn_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("text");
        QTest::newRow("Lato ring and dots") << QStringLiteral("Lato") << QStringLiteral("Åsa Ürlinger");
        QTest::newRow("Lato acute") << QStringLiteral("Lato") << QStringLiteral("Émile Åberg");
    }
    void accentsOfTheFirstLineAreDrawn()
    {
        QFETCH(QString, family);
        QFETCH(QString, text);
        ElidedLabel label(text, 13, QFont::Normal, Qt::black, 2);
        QFont font = label.font();
        font.setFamily(family);
        label.setFont(font);
        label.setAttribute(Qt::WA_DontShowOnScreen);
        label.setStyleSheet(QStringLiteral("background: white"));
        label.resize(400, label.heightForWidth(400));
        QImage shown(label.size(), QImage::Format_RGB32);
        shown.fill(Qt::white);
        label.render(&shown);

        // The same line with room to spare on every side: all of its ink.
        QImage whole(400, 80, QImage::Format_RGB32);
        whole.fill(Qt::white);
        QPainter painter(&whole);
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(QPointF(0, 40), text);
        painter.end();

        QVERIFY(inked(whole) > 0);
        QCOMPARE(inked(shown), inked(whole));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestElidedLabel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_elided_label.moc"
