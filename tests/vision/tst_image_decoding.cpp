// Photo files are outside input: a few hundred bytes must not make a decoder allocate
// gigabytes or work for a minute.

#include "support/bounded_child.h"
#include "vision/image_decoding.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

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

// A real image whose header is changed to claim width x height pixels: a file of a few
// hundred bytes that the decoder's plan takes for a photo of that size.
QByteArray claimingSize(const char *format, int width, int height)
{
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, format);
    if (QByteArray(format) == "PNG") {
        const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height)) + bytes.mid(24, 5);
        return bytes.left(8) + chunk("IHDR", header) + bytes.mid(33);
    }
    // The JPEG's frame header: marker, length, precision, then height and width.
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width);
    return bytes;
}

QByteArray textChunkBomb()
{
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::darkGreen);
    return withChunkAfterHeader(pngBytes(small), chunk("iTXt", "key", 1600u * 1000 * 1000));
}

// What a child may map beyond what it holds when it starts: well under the 1.6 GB the text
// chunk claims.
constexpr qint64 kChildBudget = qint64(1024) << 20;

// In a child process of this test under a fixed address-space limit (where one can be set):
// decodes the file at path through every entry of the guard and prints what each answered.
int decodeUnderLimit(const QString &path)
{
    if (bounded_child::kAvailable && !bounded_child::limitAddressSpace(kChildBudget))
        return 3;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    QTextStream out(stdout);
    const auto report = [&out](const QImage &image, const QString &error) {
        out << (image.isNull() ? QStringLiteral("refused: ") + error : QStringLiteral("decoded")) << '\n';
    };
    QString error;
    report(vision::decodePhotoFile(path, {}, &error), error);
    report(vision::decodePhotoFile(path, vision::widthBound(320), &error), error);
    report(vision::decodePhotoBytes(bytes, QSize(120, 120), &error, Qt::KeepAspectRatioByExpanding), error);
    report(vision::decodeOriented(bytes, &error), error);
    return 0;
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

    // The plan is read from headers alone, so files that only claim a size show which path
    // a decode of that size takes and what it holds.
    void plansDecodesWithinTheHoldCeiling_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("reduction");
        QTest::addColumn<QSize>("shown");
        const QByteArray jpeg361 = claimingSize("JPEG", 19000, 19000);
        QTest::newRow("361 MP jpeg, thumbnail")
            << jpeg361 << vision::widthBound(320) << int(Qt::KeepAspectRatio) << true << 8 << QSize(320, 320);
        QTest::newRow("361 MP jpeg, screen")
            << jpeg361 << QSize(2560, 1440) << int(Qt::KeepAspectRatio) << true << 8 << QSize(1440, 1440);
        // Whole, it would hold gigabytes: read at a quarter of each side instead.
        QTest::newRow("361 MP jpeg, whole")
            << jpeg361 << QSize() << int(Qt::KeepAspectRatio) << true << 4 << QSize(4750, 4750);
        const QByteArray jpeg40 = claimingSize("JPEG", 8000, 5000);
        QTest::newRow("40 MP jpeg, cover")
            << jpeg40 << QSize(600, 600) << int(Qt::KeepAspectRatioByExpanding) << true << 8 << QSize(960, 600);
        const QByteArray png = claimingSize("PNG", 400, 300);
        QTest::newRow("png fits a width")
            << png << vision::widthBound(100) << int(Qt::KeepAspectRatio) << false << 1 << QSize(100, 75);
        QTest::newRow("png covers a box")
            << png << QSize(40, 40) << int(Qt::KeepAspectRatioByExpanding) << false << 1 << QSize(53, 40);
        QTest::newRow("never scaled up") << png << QSize(1000, 1000) << int(Qt::KeepAspectRatio) << false << 1
                                         << QSize(400, 300);
    }
    void plansDecodesWithinTheHoldCeiling()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, bound);
        QFETCH(int, mode);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const vision::DecodePlan plan = vision::planDecode(buffer, bound, Qt::AspectRatioMode(mode));
        QCOMPARE(buffer.pos(), qint64(0));
        QVERIFY(!plan.refusal);
        QTEST(plan.large, "large");
        QTEST(plan.reduction, "reduction");
        QTEST(plan.shownSize, "shown");
        QVERIFY2(plan.heldBytes <= vision::kMaximumDecodeHoldBytes, qPrintable(QString::number(plan.heldBytes)));
    }

    // What the plan says is what the decode hands back, upright.
    void decodesToThePlannedSize_data()
    {
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("size");
        QTest::newRow("whole") << QSize() << int(Qt::KeepAspectRatio) << QSize(60, 40);
        QTest::newRow("width") << vision::widthBound(30) << int(Qt::KeepAspectRatio) << QSize(30, 20);
        QTest::newRow("cover") << QSize(15, 15) << int(Qt::KeepAspectRatioByExpanding) << QSize(22, 15);
    }
    void decodesToThePlannedSize()
    {
        QFETCH(QSize, bound);
        QFETCH(int, mode);
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        QVERIFY(picture.save(path, "JPEG"));
        QString error;
        const QImage image = vision::decodePhotoFile(path, bound, &error, Qt::AspectRatioMode(mode));
        QVERIFY2(!image.isNull(), qPrintable(error));
        QTEST(image.size(), "size");
    }

    // The text chunk that claims 1.6 GB is refused by every entry of the guard, in a child
    // process that could not hold what the chunk claims.
    void refusesTheTextChunkBombUnderAMemoryLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bomb.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(textChunkBomb());
        file.close();
        const bounded_child::Outcome child = bounded_child::run({path});
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, 0);
        const QStringList lines = QString::fromUtf8(child.output).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(QLatin1String("refused: The PNG file is damaged")), qPrintable(line));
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (bounded_child::isChild(argc, argv))
        return decodeUnderLimit(bounded_child::childArguments(argc, argv).value(0));
    TestImageDecoding test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_image_decoding.moc"
