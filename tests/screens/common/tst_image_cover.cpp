// The cover crop every page paints its images with: centred, scaled to fill, never
// letterboxed.

#include "screens/common/image_cover.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// An image in three bands of red, green and blue, across (horizontal) or down.
QImage bands(int width, int height, bool across)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        if (across)
            p.fillRect(QRectF(width * i / 3.0, 0, width / 3.0, height), colors[i]);
        else
            p.fillRect(QRectF(0, height * i / 3.0, width, height / 3.0), colors[i]);
    }
    return image;
}

} // namespace

class TestImageCover : public QObject {
    Q_OBJECT

private slots:
    void cropsTheMiddle_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");
        // A wide image in a square keeps its middle band only, edge to edge.
        QTest::newRow("wide, left edge") << bands(300, 100, true) << QSize(90, 90) << QPoint(1, 45)
                                         << QColor(Qt::green);
        QTest::newRow("wide, right edge")
            << bands(300, 100, true) << QSize(90, 90) << QPoint(88, 45) << QColor(Qt::green);
        // A tall image in a square keeps its middle band, top to bottom.
        QTest::newRow("tall, top") << bands(100, 300, false) << QSize(90, 90) << QPoint(45, 1) << QColor(Qt::green);
        QTest::newRow("tall, bottom") << bands(100, 300, false) << QSize(90, 90) << QPoint(45, 88) << QColor(Qt::green);
        // A small image is scaled up until it fills the area: all three bands show.
        QTest::newRow("small, left") << bands(30, 30, true) << QSize(90, 90) << QPoint(5, 5) << QColor(Qt::red);
        QTest::newRow("small, right") << bands(30, 30, true) << QSize(90, 90) << QPoint(85, 85) << QColor(Qt::blue);
        // A wide area shows the middle rows of a square image.
        QTest::newRow("wide area") << bands(90, 90, false) << QSize(180, 30) << QPoint(90, 15) << QColor(Qt::green);
    }
    void cropsTheMiddle()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, area);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        QImage target(area, QImage::Format_RGB32);
        target.fill(Qt::white);
        {
            QPainter p(&target);
            drawImageCover(p, QRectF(QPointF(0, 0), area), image);
        }
        QCOMPARE(QColor(target.pixel(probe)), expected);
    }

    void nullImageOrEmptyAreaPaintsNothing()
    {
        QImage target(40, 40, QImage::Format_RGB32);
        target.fill(Qt::white);
        {
            QPainter p(&target);
            drawImageCover(p, QRectF(0, 0, 40, 40), QImage());
            drawImageCover(p, QRectF(10, 10, 0, 20), bands(30, 30, true));
        }
        for (const QPoint point : {QPoint(0, 0), QPoint(20, 20), QPoint(10, 15)})
            QCOMPARE(QColor(target.pixel(point)), QColor(Qt::white));
    }
};

QTEST_MAIN(TestImageCover)
#include "tst_image_cover.moc"
