// Photo files are outside input: a few hundred bytes must not make a decoder allocate
// gigabytes or work for a minute.

#include "support/bounded_child.h"
#include "vision/image_decoding.h"
#include "vision/jpeg_rows.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <zlib.h>

#include <algorithm>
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

// A photo-like picture: a gradient with a few coloured blocks, so that every stage of the
// JPEG decode (colour conversion, chroma upsampling) shows in the pixels.
QImage busyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, ((x / 9 + y / 7) * 40) % 256));
    return picture;
}

QByteArray jpegBytes(const QImage &image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// The JPEG with an EXIF segment saying how the photo is turned (the orientation tag).
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff += QByteArray("\x01\0", 2);                   // one entry
    tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8); // orientation, SHORT, 1
    tiff += char(orientation) + QByteArray("\0\0\0", 3);
    tiff += QByteArray("\0\0\0\0", 4); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const quint16 length = quint16(payload.size() + 2);
    return jpeg.left(2) + QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload + jpeg.mid(2);
}

// Deflates rows into a zlib stream without holding them: each distinct run of rows is
// compressed once, flushed so that it refers to nothing before it, and its compressed bytes
// repeated.
class RowDeflater {
public:
    RowDeflater()
    {
        deflateInit2(&m_stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); // raw: header and sum are ours
        m_out = QByteArray("\x78\xda", 2);
    }
    ~RowDeflater() { deflateEnd(&m_stream); }

    // count copies of row.
    void rows(const QByteArray &row, qint64 count)
    {
        constexpr qint64 kRun = 64;
        const QByteArray run = row.repeated(int(std::min(count, kRun)));
        const QByteArray packed = deflated(run, Z_FULL_FLUSH);
        const uLong runSum = adler32(1, reinterpret_cast<const Bytef *>(run.constData()), uInt(run.size()));
        const qint64 runs = count / kRun;
        for (qint64 i = 0; i < std::max<qint64>(runs, 1); ++i) {
            m_out += packed;
            m_sum = adler32_combine(m_sum, runSum, run.size());
        }
        if (runs > 0 && count % kRun)
            rows(row, count % kRun);
    }

    QByteArray finish()
    {
        m_out += deflated({}, Z_FINISH);
        return m_out + bigEndian(quint32(m_sum));
    }

private:
    QByteArray deflated(const QByteArray &input, int flush)
    {
        QByteArray out;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        char buffer[65536];
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        return out;
    }

    z_stream m_stream{};
    QByteArray m_out;
    uLong m_sum = 1;
};

// A real PNG of width x height 8-bit RGB pixels, written in a few milliseconds: the left half
// red and the right half blue, every row after the first filtered "up" (all zeros); an
// interlaced one is all red, each of its seven passes made the same way.
// With alpha the pixels are RGBA, all opaque.
QByteArray largePng(int width, int height, bool interlaced, bool alpha = false)
{
    const QByteArray red = alpha ? QByteArray("\xff\x00\x00\xff", 4) : QByteArray("\xff\x00\x00", 3);
    const QByteArray blue = alpha ? QByteArray("\x00\x00\xff\xff", 4) : QByteArray("\x00\x00\xff", 3);
    const auto firstRow = [&](int pixels, int redPixels) {
        QByteArray row(1, '\0');
        for (int x = 0; x < pixels; ++x)
            row += x < redPixels ? red : blue;
        return row;
    };
    const auto zeroRow = [&](int pixels) {
        return QByteArray(1, '\2') + QByteArray(qsizetype(pixels) * red.size(), '\0');
    };
    RowDeflater deflater;
    if (!interlaced) {
        deflater.rows(firstRow(width, width / 2), 1);
        deflater.rows(zeroRow(width), height - 1);
    } else {
        // Adam7: each pass's first column and row, and its steps.
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &pass : passes) {
            const int columns = (width - pass[0] + pass[2] - 1) / pass[2];
            const int rows = (height - pass[1] + pass[3] - 1) / pass[3];
            if (columns <= 0 || rows <= 0)
                continue;
            deflater.rows(firstRow(columns, columns), 1);
            if (rows > 1)
                deflater.rows(zeroRow(columns), rows - 1);
        }
    }
    const QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height))
                              + QByteArray(alpha ? "\x08\x06\x00\x00" : "\x08\x02\x00\x00", 4)
                              + QByteArray(1, interlaced ? '\1' : '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflater.finish())
           + chunk("IEND", {});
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

// Decodes the file at path through every entry of the guard and prints what each answered.
int decodeThroughTheGuard(const QString &path)
{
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

// Decodes the file at path to fit width (0: whole) and prints its size and the colours of
// its left and right edges, or why it was refused.
int decodeScaled(const QString &path, int width)
{
    QString error;
    const QImage image = vision::decodePhotoFile(path, width > 0 ? vision::widthBound(width) : QSize(), &error);
    QTextStream out(stdout);
    if (image.isNull()) {
        out << "refused: " << error << '\n';
        return 0;
    }
    const auto colour = [&](int x) { return QColor(image.pixel(x, image.height() / 2)).name(); };
    out << image.width() << 'x' << image.height() << ' ' << colour(0) << ' ' << colour(image.width() - 1) << '\n';
    return 0;
}

// The resident memory of this process now, in bytes (VmRSS); -1 when unknown.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Decodes the photo at path as one pass of the program does ("oriented": the face pass and
// the visual index; "whole": the fingerprint) and prints the image's size, the photo's
// grid and the most memory the decode added to the process, in MB.
int decodePeak(const QString &path, const QString &kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    file.close();
    const qint64 before = residentBytes();
    QString error;
    QSize grid;
    const QImage image = kind == QLatin1String("oriented") ? vision::decodeOriented(bytes, &error, &grid)
                                                           : vision::decodePhotoBytes(bytes, {}, &error);
    const qint64 peak = bounded_child::peakResidentBytes();
    QTextStream out(stdout);
    if (image.isNull()) {
        out << "refused: " << error << '\n';
        return 0;
    }
    out << image.width() << 'x' << image.height() << ' ' << grid.width() << 'x' << grid.height() << ' '
        << int(image.format() == QImage::Format_RGB32) << ' ' << QColor(image.pixel(0, 0)).name() << ' '
        << (peak - before) / (1024 * 1024) << '\n';
    return 0;
}

// In a child process of this test under a fixed address-space limit (where one can be set):
// "guard <path>", "scaled <path> <width>" or "peak <path> <kind>".
int runChild(const QStringList &arguments)
{
    if (bounded_child::kAvailable && !bounded_child::limitAddressSpace(kChildBudget))
        return 3;
    if (arguments.value(0) == QLatin1String("peak"))
        return decodePeak(arguments.value(1), arguments.value(2));
    if (arguments.value(0) == QLatin1String("guard"))
        return decodeThroughTheGuard(arguments.value(1));
    if (arguments.value(0) == QLatin1String("scaled"))
        return decodeScaled(arguments.value(1), arguments.value(2).toInt());
    return 2;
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
        // Read row by row: it holds the image it hands back and a few rows.
        const QByteArray png360 = claimingSize("PNG", 20000, 18000);
        QTest::newRow("360 MP png, thumbnail")
            << png360 << vision::widthBound(320) << int(Qt::KeepAspectRatio) << true << 1 << QSize(320, 288);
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

    // A JPEG read whole goes straight from libjpeg into its image: the pixels, the format
    // and the orientation are those Qt's reader gives, for every caller of the decode.
    void aWholeJpegDecodesAsQtsReaderDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = busyPicture(61, 37);
        QTest::newRow("colour") << jpegBytes(picture);
        QTest::newRow("progressive") << jpegBytes(picture, true);
        QTest::newRow("grey") << jpegBytes(picture.convertToFormat(QImage::Format_Grayscale8));
        QTest::newRow("turned a quarter") << withOrientation(jpegBytes(picture), 6);
        QTest::newRow("mirrored and turned") << withOrientation(jpegBytes(picture), 5);
        QTest::newRow("upside down") << withOrientation(jpegBytes(picture), 3);
        const QByteArray whole = jpegBytes(busyPicture(64, 64));
        QTest::newRow("cut short") << whole.left(whole.size() * 2 / 3);
    }
    void aWholeJpegDecodesAsQtsReaderDoes()
    {
        QFETCH(QByteArray, bytes);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QImage expected = reader.read();
        QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
        QVERIFY(vision::decodeJpegDirect(bytes)); // taken by the direct path, not left to Qt's
        // As three bytes a pixel (grey ones too), as stored: Qt's image as stored, in RGB888.
        {
            QBuffer again(&bytes);
            again.open(QIODevice::ReadOnly);
            const QImage stored = QImageReader(&again).read().convertToFormat(QImage::Format_RGB888);
            const std::optional<QImage> rgb = vision::decodeJpegDirect(bytes, vision::JpegPixels::Rgb888);
            QVERIFY(rgb);
            QCOMPARE(rgb->format(), QImage::Format_RGB888);
            QVERIFY(*rgb == stored);
        }
        QString error;
        const QImage photo = vision::decodePhotoBytes(bytes, {}, &error);
        QVERIFY2(!photo.isNull(), qPrintable(error));
        QCOMPARE(photo.format(), expected.format());
        QCOMPARE(photo.size(), expected.size());
        QVERIFY(photo == expected);
        const QImage oriented = vision::decodeOriented(bytes, &error);
        QCOMPARE(oriented.format(), QImage::Format_RGB32);
        QVERIFY(oriented == expected.convertToFormat(QImage::Format_RGB32));
        // Read from a file as from memory.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("p.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        QVERIFY(vision::decodePhotoFile(file.fileName()) == expected);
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
        const bounded_child::Outcome child = bounded_child::run({QStringLiteral("guard"), path});
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, 0);
        const QStringList lines = QString::fromUtf8(child.output).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(QLatin1String("refused: The PNG file is damaged")), qPrintable(line));
    }

    // PNG photos above Qt's reader limit are read row by row, scaled as they are read, so a
    // 360-megapixel one (1.4 GB decoded whole) decodes in a child that cannot hold it whole.
    // An interlaced one must be read whole first: past the hold ceiling it is refused.
    void decodesLargePngsScaledUnderAMemoryLimit_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("answer");
        QTest::newRow("thumbnail") << 20000 << 18000 << false << 320 << QStringLiteral("320x288 #ff0000 #0000ff");
        // Whole, it is read at the size that fits the hold ceiling.
        QTest::newRow("whole") << 20000 << 18000 << false << 0 << QStringLiteral("12211x10990 #ff0000 #0000ff");
        QTest::newRow("interlaced within the ceiling")
            << 6000 << 6000 << true << 400 << QStringLiteral("400x400 #ff0000 #ff0000");
        QTest::newRow("interlaced past the ceiling")
            << 20000 << 18000 << true << 320
            << QStringLiteral("refused: The image has 20000 x 18000 pixels, more than this program decodes.");
    }
    void decodesLargePngsScaledUnderAMemoryLimit()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, interlaced);
        QFETCH(int, bound);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(largePng(width, height, interlaced));
        file.close();
        const bounded_child::Outcome child = bounded_child::run(
            {QStringLiteral("scaled"), path, QString::number(bound)});
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, 0);
        QTEST(QString::fromUtf8(child.output).trimmed(), "answer");
    }

    // A flat 361-megapixel PNG of a few MB (1.4 GB whole) costs the passes that decode it
    // far less than one whole copy: the face pass gets it reduced with the photo's whole
    // grid beside it, the fingerprint at the hold ceiling; with or without alpha, no second
    // copy for the conversion.
    void aVeryLargePngCostsLessThanOneWholeCopy_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        const QString reduced = QStringLiteral("8192x8192 19000x19000 1 #ff0000");
        QTest::newRow("oriented rgb") << false << QStringLiteral("oriented") << reduced;
        QTest::newRow("oriented rgba") << true << QStringLiteral("oriented") << reduced;
        QTest::newRow("whole rgb") << false << QStringLiteral("whole") << QStringLiteral("11585x11585 -1x-1 1 #ff0000");
    }
    void aVeryLargePngCostsLessThanOneWholeCopy()
    {
        QFETCH(bool, alpha);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(largePng(19000, 19000, false, alpha));
        file.close();
        const bounded_child::Outcome child = bounded_child::run({QStringLiteral("peak"), path, kind}, 600000);
        QVERIFY(child.finished);
        QCOMPARE(child.exitCode, 0);
        const QStringList answer = QString::fromUtf8(child.output).trimmed().split(u' ');
        QCOMPARE(answer.size(), 5);
        QTEST(answer.mid(0, 4).join(u' '), "answer");
        QVERIFY2(answer[4].toInt() < 600, qPrintable(answer[4] + QStringLiteral(" MB")));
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
        return runChild(bounded_child::childArguments(argc, argv));
    TestImageDecoding test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_image_decoding.moc"
