// The grid's thumbnails are decoded upright, as a camera's EXIF orientation asks, at the
// tile's width.

#include "screens/common/photo_thumbnail_cache.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Writes a real JPEG, tags it with exiftool and decodes it, so the test needs that program on the
// search path.
class TestPhotoThumbnailCache : public QObject {
    Q_OBJECT

private slots:
    void thumbnailsAreUpright_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QPoint>("redAt"); // where the sensor's left edge ends up, in tenths
        // The width is fixed at 240 and the height follows the upright shape: 800 x 600 gives 240
        // x 180. A quarter turn makes it 600 x 800, hence 240 x 320 in the rows for 6 and 8.
        QTest::newRow("as stored") << 1 << QSize(240, 180) << QPoint(1, 5);
        QTest::newRow("turned a quarter clockwise") << 6 << QSize(240, 320) << QPoint(5, 1);
        QTest::newRow("upside down") << 3 << QSize(240, 180) << QPoint(9, 5);
        QTest::newRow("turned a quarter anticlockwise") << 8 << QSize(240, 320) << QPoint(5, 9);
    }
    void thumbnailsAreUpright()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QFETCH(QPoint, redAt);
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        QVERIFY2(!exiftool.isEmpty(), "exiftool is installed by scripts/setup");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("camera.jpg"));
        // The sensor's pixels: blue, with its left fifth red.
        QImage sensor(800, 600, QImage::Format_RGB32);
        // The red strip, 160 of 800 pixels, marks one edge, so each of the four orientations puts
        // it on a different side.
        sensor.fill(Qt::blue);
        for (int y = 0; y < sensor.height(); ++y)
            for (int x = 0; x < 160; ++x)
                sensor.setPixel(x, y, qRgb(255, 0, 0));
        QVERIFY(sensor.save(path, "JPEG", 90));
        QProcess tag;
        // The # makes exiftool take the orientation as a number instead of a description.
        tag.start(exiftool, {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-Orientation#=%1").arg(orientation), path});
        QVERIFY(tag.waitForFinished(60000) && tag.exitCode() == 0);

        const QImage thumbnail = PhotoThumbnailCache::decode(path, 240);
        QCOMPARE(thumbnail.size(), shown);
        // Tenths become pixels: (1, 5) on 240 x 180 probes (24, 90), well inside the 48 pixels of
        // red.
        const QRgb red = thumbnail.pixel(thumbnail.width() * redAt.x() / 10, thumbnail.height() * redAt.y() / 10);
        // JPEG compression shifts colours slightly, so the checks use bounds instead of exact
        // values.
        QVERIFY2(qRed(red) > 200 && qBlue(red) < 60, qPrintable(QString::number(red, 16)));
        // The middle must be blue in every orientation, which rules out a picture that is red all
        // over.
        const QRgb middle = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2);
        QVERIFY(qBlue(middle) > 200 && qRed(middle) < 60);
    }
};

QTEST_MAIN(TestPhotoThumbnailCache)
#include "tst_photo_thumbnail_cache.moc"
