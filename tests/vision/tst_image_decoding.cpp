// Photo files are outside input: a few hundred bytes must not make a decoder allocate
// gigabytes or work for a minute.

#include "vision/image_decoding.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <zlib.h>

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
};

QTEST_GUILESS_MAIN(TestImageDecoding)
#include "tst_image_decoding.moc"
