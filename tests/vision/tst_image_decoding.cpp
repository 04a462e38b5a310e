// Photo files are outside input: a few hundred bytes must not make a decoder allocate
// gigabytes or work for a minute.

#include "vision/image_decoding.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <atomic>
#include <thread>

namespace {

QByteArray bigEndian(quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray chunk(const char *type, const QByteArray &data, std::optional<quint32> claimedLength = std::nullopt)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())));
    return bigEndian(claimedLength.value_or(quint32(data.size()))) + typed + bigEndian(crc);
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real PNG with a chunk inserted after its header.
QByteArray withChunkAfterHeader(const QByteArray &png, const QByteArray &inserted)
{
    const int afterHeader = 8 + 8 + 13 + 4; // signature, IHDR
    return png.left(afterHeader) + inserted + png.mid(afterHeader);
}

} // namespace

class TestImageDecoding : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatCannotBeAPhoto_data()
    {
        QImage small(8, 6, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        const QByteArray png = pngBytes(small);
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("plain png") << png << false << true;
        // Not taken for a claim past the file; the decoder itself gives up on it.
        QTest::newRow("png cut short") << png.left(png.size() - 20) << false << false;
        QTest::newRow("text chunk claiming 1.6 GB")
            << withChunkAfterHeader(png, chunk("iTXt", "key", 1600u * 1000 * 1000)) << true << false;
        // A header that says 60000 x 60000 pixels in a file of a few dozen bytes.
        QByteArray header = bigEndian(60000) + bigEndian(60000) + QByteArray("\x08\x02\x00\x00\x00", 5);
        QTest::newRow("60000 x 60000 pixels") << QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
                                                     + chunk("IDAT", qCompress("row").mid(4)) + chunk("IEND", {})
                                              << true << false;
        QImage jpeg(16, 16, QImage::Format_RGB32);
        jpeg.fill(Qt::red);
        QByteArray jpegBytes;
        QBuffer buffer(&jpegBytes);
        buffer.open(QIODevice::WriteOnly);
        jpeg.save(&buffer, "JPEG");
        QTest::newRow("jpeg") << jpegBytes << false << true;
    }
    void refusesWhatCannotBeAPhoto()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);
        QFETCH(bool, decodes);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(vision::decodeRefusal(buffer).has_value(), refused);
        QCOMPARE(buffer.pos(), qint64(0));
        QString error;
        const QImage decoded = vision::decodeOriented(bytes, &error);
        QCOMPARE(!decoded.isNull(), decodes);
        if (refused)
            QVERIFY(error.contains(QLatin1String("PNG file is damaged")) || error.contains(QLatin1String("pixels")));
    }

    // A 35-megapixel photo (above what Qt's reader allocates) taken with the camera on its
    // side: decoded whole and turned upright, the left half of the sensor on top.
    void decodesPhotosAboveTheReaderLimit()
    {
        const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
        QVERIFY2(!exiftool.isEmpty(), "exiftool is installed by scripts/setup");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.jpg"));
        {
            QImage sensor(7000, 5000, QImage::Format_RGB32);
            sensor.fill(Qt::blue);
            for (int y = 0; y < sensor.height(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(sensor.scanLine(y));
                std::fill(row, row + 3500, qRgb(255, 0, 0));
            }
            QVERIFY(sensor.save(path, "JPEG", 80));
        }
        QProcess tag;
        tag.start(exiftool, {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-Orientation#=6"), path});
        QVERIFY(tag.waitForFinished(60000) && tag.exitCode() == 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const QImage image = vision::decodeOriented(file.readAll(), &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(5000, 7000));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QVERIFY(qRed(image.pixel(2500, 100)) > 200 && qBlue(image.pixel(2500, 100)) < 60);
        QVERIFY(qBlue(image.pixel(2500, 6900)) > 200 && qRed(image.pixel(2500, 6900)) < 60);
    }

    // Inside a scope, the bytes of one photo are decoded once however often they are asked
    // for (a copy of the array shares its buffer); other bytes are decoded anew, and a
    // failure is reported each time it is asked for.
    void aReuseScopeDecodesEachPhotoOnce()
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QByteArray first = pngBytes(picture);
        picture.fill(Qt::yellow);
        const QByteArray second = pngBytes(picture);
        vision::DecodeReuseScope reuse;
        const QByteArray shared = first;
        QCOMPARE(vision::decodeOriented(first).pixel(0, 0), QColor(Qt::darkCyan).rgb());
        QCOMPARE(vision::decodeOriented(shared).pixel(0, 0), QColor(Qt::darkCyan).rgb());
        QCOMPARE(reuse.decodes(), 1);
        QCOMPARE(vision::decodeOriented(second).pixel(0, 0), QColor(Qt::yellow).rgb());
        QCOMPARE(reuse.decodes(), 2);
        const QByteArray broken("not an image");
        QString error;
        QVERIFY(vision::decodeOriented(broken, &error).isNull());
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(vision::decodeOriented(broken, &error).isNull());
        QVERIFY(!error.isEmpty());
        QCOMPARE(reuse.decodes(), 3);
    }

    // Decodes share a budget of bytes: a second one that does not fit waits until the first
    // lets go, and one alone runs whatever its size.
    void decodesWaitForTheBudget()
    {
        vision::DecodeBudget budget(1000);
        {
            const vision::DecodeBudget::Hold huge(budget, 5000); // alone: runs
            QCOMPARE(budget.held(), qint64(5000));
        }
        std::optional<vision::DecodeBudget::Hold> first;
        first.emplace(budget, 600);
        std::atomic<bool> secondRan = false;
        std::thread second([&] {
            const vision::DecodeBudget::Hold hold(budget, 600);
            secondRan = true;
        });
        {
            const vision::DecodeBudget::Hold small(budget, 300); // fits beside the first
            QCOMPARE(budget.held(), qint64(900));
        }
        QTest::qWait(100);
        QVERIFY(!secondRan);
        first.reset();
        second.join();
        QVERIFY(secondRan);
        QCOMPARE(budget.held(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TestImageDecoding)
#include "tst_image_decoding.moc"
