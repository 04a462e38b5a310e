// A photo's ratio from its header: crafted JPEG and PNG bytes, the same result from the
// header alone as from the whole file, and the cache by path and modification time.

#include "book_pages/image_header_ratio.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <vector>

// Checks how a photo's width to height ratio is found from the first bytes of a JPEG or PNG,
// without decoding the picture. Small helpers build files piece by piece, and each crafted case
// goes through both the in-memory reader and the file reader, which must agree. Whatever gives no
// usable size yields 1.35, so callers always get a ratio. The last two tests cover the cache above
// the reader: an entry holds for a path and its modification time, and several threads may fill
// one cache together.
class TstImageHeaderRatio : public QObject {
    Q_OBJECT

private slots:
    void crafted_data();
    void crafted();
    void encodedByQt_data();
    void encodedByQt();
    void cacheByModificationTime();
    void cacheAcrossThreads();
};

namespace {

// The length is written high byte first and counts its own two bytes but not the marker, hence the
// + 2. It has 16 bits, so the content may be at most 65533 bytes; the longest one used here is
// 60000.
QByteArray segment(uchar marker, const QByteArray &content)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    const int length = int(content.size()) + 2;
    out.append(char(length >> 8));
    out.append(char(length & 0xFF));
    out.append(content);
    return out;
}

// A frame header: precision 8, height, width, one component.
QByteArray frame(uchar marker, int width, int height)
{
    // The height comes before the width, so a reader that swaps them returns the inverse ratio.
    // The content is 9 bytes long, which makes the written length 11.
    QByteArray content;
    content.append(char(8));
    content.append(char(height >> 8));
    content.append(char(height & 0xFF));
    content.append(char(width >> 8));
    content.append(char(width & 0xFF));
    content.append(QByteArray::fromHex("01011100"));
    return segment(marker, content);
}

QByteArray soi()
{
    return QByteArray::fromHex("FFD8");
}

// The filler keeps a frame clear of the end of the data, where a cut-off frame would not count,
// and holds no 0xFF that could pass for a marker.
QByteArray tail()
{
    return QByteArray(32, '\x11') + QByteArray::fromHex("FFD9");
}

// This writes the signature and the start of the header chunk, with both sizes as four bytes, high
// byte first. Neither a checksum nor image data follows, so a ratio from these 29 bytes shows that
// the header alone is enough.
QByteArray png(quint32 width, quint32 height)
{
    QByteArray out = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
    for (const quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    out.append(QByteArray::fromHex("0802000000"));
    return out;
}

} // namespace

void TstImageHeaderRatio::crafted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("expected");
    // A Huffman table whose bytes at the size offsets look like a size: 0x0100 by 0x0200.
    const QByteArray huffman = segment(0xC4, QByteArray::fromHex("0001000200") + QByteArray(12, '\x03'));
    QTest::newRow("baseline 300x200") << soi() + frame(0xC0, 300, 200) + tail() << 1.5;
    // Taken for a frame, the table would give 512 by 256, a ratio of 2 instead of 4.
    QTest::newRow("C4 before C0") << soi() + huffman + frame(0xC0, 400, 100) + tail() << 4.0;
    QTest::newRow("progressive C2") << soi() + segment(0xE0, QByteArray(14, 'J')) + frame(0xC2, 640, 480) + tail()
                                    << 640.0 / 480.0;
    // Read as frames, these two segments would give 32 by 16, again 2, while the real frame behind
    // them gives 0.25. The C1 marker does count as a frame.
    QTest::newRow("C8 and CC are not frames")
        << soi() + segment(0xC8, QByteArray::fromHex("0800100020AA"))
               + segment(0xCC, QByteArray::fromHex("0800100020AA")) + frame(0xC1, 100, 400) + tail()
        << 0.25;
    // The reader has to move on to the next 0xFF. The explicit length of 3 is needed because the
    // text begins with a zero byte.
    QTest::newRow("bytes between segments")
        << soi() + QByteArray("\x00\x12\x34", 3) + frame(0xC0, 90, 60) + tail() << 1.5;
    // A start marker has no length field; reading one here would take the next marker, FF C0, as a
    // jump of 65472 bytes.
    QTest::newRow("second start marker") << soi() + soi() + frame(0xC0, 120, 60) + tail() << 2.0;
    // A frame without a usable size does not end the search; the next one gives 50 / 100.
    QTest::newRow("zero width frame, then a real one")
        << soi() + frame(0xC0, 0, 50) + frame(0xC2, 50, 100) + tail() << 0.5;
    QTest::newRow("segment past the end") << soi() + QByteArray::fromHex("FFE0FFFF") + QByteArray(20, 'x') << 1.35;
    // A length counts itself, so less than 2 is impossible and the reader gives up, although a
    // good frame of 1.5 follows.
    QTest::newRow("segment length below 2")
        << soi() + QByteArray::fromHex("FFE00001") + frame(0xC0, 300, 200) + tail() << 1.35;
    QTest::newRow("frame too near the end") << (soi() + frame(0xC0, 300, 200)).chopped(1) << 1.35;
    // The data ends after the first of the two width bytes.
    QTest::newRow("10-byte file") << QByteArray::fromHex("FFD8FFC0000B08006400") << 1.35;
    QTest::newRow("empty") << QByteArray() << 1.35;
    QTest::newRow("png 300x200") << png(300, 200) << 1.5;
    QTest::newRow("png width 0") << png(0, 200) << 1.35;
    // The height ends at byte 24, so 23 bytes are one too few.
    QTest::newRow("png too short") << png(300, 200).left(23) << 1.35;
    // Read as signed 32-bit numbers the width would be negative; the ratio is 2 only with unsigned
    // values.
    QTest::newRow("png beyond 32 bits signed") << png(0xF0000000u, 0x78000000u) << 2.0;
    QTest::newRow("jpeg without a frame, png header behind") << soi() + QByteArray(30, 'a') << 1.35;
    // These bytes hold 300 by 200 in GIF's own byte order, yet the result is the fallback and not
    // 1.5, as only JPEG and PNG are read.
    QTest::newRow("gif") << QByteArray("GIF89a\x2c\x01\xc8\x00", 10) + QByteArray(20, '\0') << 1.35;
    QTest::newRow("bmp") << QByteArray("BM") + QByteArray(60, '\x01') << 1.35;
    QTest::newRow("webp") << QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) + QByteArray(20, '\x02') << 1.35;
    // Behind a long metadata segment, further than one read block.
    QTest::newRow("long exif segment") << soi() + segment(0xE1, QByteArray(60000, '\xAB'))
                                              + segment(0xE2, QByteArray(9000, '\xFF')) + frame(0xC0, 4000, 3000)
                                              + QByteArray(100000, '\x55') + tail()
                                       << 4000.0 / 3000.0;
}

void TstImageHeaderRatio::crafted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, expected);
    QCOMPARE(image_header_ratio::fromBytes(bytes), expected);
    // Read from a file, only as far as the header goes: the same ratio.
    QTemporaryDir dir;
    // The suffix says nothing about the format, so the file reader has to judge by the bytes.
    const QString path = dir.filePath("photo.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing writes out buffered bytes, so the reader below sees the whole file.
    file.close();
    QCOMPARE(image_header_ratio::fromFile(path), expected);
}

void TstImageHeaderRatio::encodedByQt_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::newRow("jpeg") << QByteArray("JPG") << QSize(300, 200);
    QTest::newRow("jpeg portrait") << QByteArray("JPG") << QSize(120, 333);
    QTest::newRow("png") << QByteArray("PNG") << QSize(300, 200);
}

void TstImageHeaderRatio::encodedByQt()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, format.constData()));
    // The cast prevents an integer division, which would turn 120 / 333 into 0.
    QCOMPARE(image_header_ratio::fromBytes(bytes), double(size.width()) / size.height());
}

void TstImageHeaderRatio::cacheByModificationTime()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    auto write = [&](const QByteArray &bytes, const QDateTime &when) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The time is set after the content has been written and closed, as writing would move it
        // again. ReadWrite opens the file without emptying it, which WriteOnly would do.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    image_header_ratio::Cache cache;
    // Chosen times make the two versions differ for certain; two quick writes could otherwise
    // carry the same time.
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-100);
    write(png(300, 200), first);
    // Asking for a cached value does not read the file, so the count of header reads below starts
    // from nothing.
    QVERIFY(!cache.cached(path));
    // A path given twice is reported once, so it need not be read twice.
    QCOMPARE(cache.missing({path, path}), QStringList{path});
    QCOMPARE(cache.ratio(path), 1.5);
    QCOMPARE(cache.ratio(path), 1.5);
    QCOMPARE(cache.headerReads(), 1);
    QCOMPARE(cache.cached(path), std::optional<double>(1.5));
    // A new modification time reads the header again.
    write(png(200, 400), first.addSecs(10));
    // The old entry no longer matches the file's time, so it counts as absent until ratio() reads
    // the header again.
    QVERIFY(!cache.cached(path));
    QCOMPARE(cache.ratio(path), 0.5);
    QCOMPARE(cache.headerReads(), 2);
    // A missing file counts as 1.35 and is cached as missing.
    const QString gone = dir.filePath("gone.jpg");
    QCOMPARE(cache.ratio(gone), 1.35);
    QCOMPARE(cache.cached(gone), std::optional<double>(1.35));
}

void TstImageHeaderRatio::cacheAcrossThreads()
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 16; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object closes at the end of each round, so all 16 files are complete before a
        // thread starts.
        file.write(png(100 + i, 100));
        paths.append(path);
    }
    image_header_ratio::Cache cache;
    std::vector<QThread *> threads;
    for (int t = 0; t < 4; ++t)
        threads.push_back(QThread::create([&] { cache.readAll(paths); }));
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // A QThread must have finished before it is deleted; waiting also ensures that all results
        // are stored before they are checked.
        thread->wait();
        delete thread;
    }
    for (int i = 0; i < 16; ++i)
        QCOMPARE(cache.cached(paths[i]), std::optional<double>((100.0 + i) / 100.0));
    QVERIFY(cache.missing(paths).isEmpty());
}

QTEST_GUILESS_MAIN(TstImageHeaderRatio)
#include "tst_image_header_ratio.moc"
