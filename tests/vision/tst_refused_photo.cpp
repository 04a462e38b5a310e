// A photo the decode guard refuses looks the same on every screen; a missing or damaged
// file stays the screen's own empty state.

#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A real JPEG whose frame header claims width x height pixels.
QByteArray jpegClaiming(int width, int height)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    // A JPEG frame header holds a length and a precision byte after its marker, then the height
    // and then the width, high byte first. 30000 is 0x7530, so it is stored as 0x75, 0x30. The
    // compressed data stays that of the 16x16 image.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width);
    return bytes;
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A failed open or a short write gives an empty path. On success the file is closed, and so
    // flushed, when it goes out of scope at the return, before the caller decodes it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

class TestRefusedPhoto : public QObject {
    Q_OBJECT

private slots:
    void decodeTellsRefusedFromMissing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("expectedSize"); // invalid: a null image
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused, box bound") << "huge" << QSize(300, 200) << QSize(300, 200) << true;
        // The bound fixes only the width, and the refused square still gets a 4:3 placeholder: 240
        // * 3 / 4 = 180.
        QTest::newRow("refused, width bound") << "huge" << vision::widthBound(240) << QSize(240, 180) << true;
        QTest::newRow("refused, no bound") << "huge" << QSize() << QSize(480, 360) << true;
        // The bound is an upper limit: a 16x16 photo is not enlarged to 64x64.
        QTest::newRow("plain photo") << "plain" << QSize(64, 64) << QSize(16, 16) << false;
        QTest::newRow("missing file") << "missing" << QSize(64, 64) << QSize() << false;
        QTest::newRow("not an image") << "text" << QSize(64, 64) << QSize() << false;
    }
    void decodeTellsRefusedFromMissing()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, bound);
        QFETCH(QSize, expectedSize);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        // The "missing" row matches no branch below, so it keeps this path, where nothing was
        // written.
        QString path = dir.filePath(QStringLiteral("missing.jpg"));
        if (kind == QLatin1String("huge"))
            path = write(dir, QStringLiteral("huge.jpg"), jpegClaiming(30000, 30000));
        else if (kind == QLatin1String("plain"))
            path = write(dir, QStringLiteral("plain.jpg"), jpegClaiming(16, 16));
        else if (kind == QLatin1String("text"))
            path = write(dir, QStringLiteral("text.jpg"), QByteArray("not a photo at all"));
        // Starting from a non-empty string shows that decode() clears it when nothing was refused.
        // An untouched string would fail the check for the plain, missing and text rows.
        QString refusal = QStringLiteral("left over");
        const QImage image = refused_photo::decode(path, bound, Qt::KeepAspectRatio, &refusal);
        if (!expectedSize.isValid()) {
            QVERIFY(image.isNull());
        } else {
            QCOMPARE(image.size(), expectedSize);
        }
        QCOMPARE(!refusal.isEmpty(), refused);
        if (refused) {
            // The size in the reason is the one claimed by the header, not the 16x16 that was
            // really encoded.
            QVERIFY2(refusal.contains(QStringLiteral("30000 x 30000")), qPrintable(refusal));
            // The placeholder is the one every screen draws for that reason at that size.
            QCOMPARE(image, refused_photo::placeholder(expectedSize, refusal));
        }
    }

    // Checks the placeholder without any file: the exact size, when the reason is drawn, and the
    // default size.
    void placeholderAndMessage()
    {
        const QImage small = refused_photo::placeholder(QSize(40, 30));
        QCOMPARE(small.size(), QSize(40, 30));
        QVERIFY(!small.isNull());
        // The reason makes a large placeholder differ from a bare one; a small one has no room.
        QVERIFY(refused_photo::placeholder(QSize(400, 300), QStringLiteral("Too big."))
                != refused_photo::placeholder(QSize(400, 300)));
        // At 100x80 the reason is left out, so both images are equal pixel for pixel.
        QCOMPARE(refused_photo::placeholder(QSize(100, 80), QStringLiteral("Too big.")),
                 refused_photo::placeholder(QSize(100, 80)));
        // The spaces around the reason are trimmed before it is joined to the fixed beginning.
        QCOMPARE(refused_photo::message(QStringLiteral(" The image has 1 x 2 pixels. ")),
                 QStringLiteral("This photo is not shown: The image has 1 x 2 pixels."));
        // An invalid size falls back to 480x360, the size decode() gives for a refused photo
        // without a bound.
        QCOMPARE(refused_photo::placeholder(QSize()).size(), QSize(480, 360));
    }
};

// Drawing text into an image needs the fonts of a GUI application, which the guiless main does not
// set up.
QTEST_MAIN(TestRefusedPhoto)
#include "tst_refused_photo.moc"
