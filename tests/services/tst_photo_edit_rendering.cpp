/*
 * Checks photo editing from single pixel operations up to saving files, through the photo_edit
 * functions. The pixel tests feed small images whose colours encode coordinates, so one output
 * pixel shows which source pixel was taken. The encoding tests render to PNG or JPEG bytes and
 * inspect both the decoded image and the raw container. The saving tests work in a folder under a
 * TestHome, call saveEditedPhoto and then compare the bytes, the metadata and the directory
 * listing. Failures are staged by subclasses of EditedPhotoFiles, which throw at a chosen file
 * operation and pass the others on to the base class.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "services/photo_edit_rendering.h"
#include "services/photo_edit_saving.h"
#include "services/photo_metadata/exif_tag_reader.h"
#include "support/test_home.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <zlib.h>

namespace {

// Every pixel tells where it came from: red = x, green = y (alpha kept opaque).
QImage coordinateImage(int w, int h, bool alpha = false)
{
    // Blue is a constant 7, so even the pixel from (0, 0) differs from the pure black that
    // straighten paints outside the source. Colour channels hold 8 bits, so coordinates above 255
    // wrap; larger images work here only where the checked origin is small.
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x, y, 7, 255));
    return image;
}

// Reverses coordinateImage: gives the source position of the pixel now found at (x, y). Valid only
// while the colours are unchanged, so not after a brightness change or lossy JPEG coding.
QPoint origin(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p)};
}

// PNG is lossless, so tests can compare the decoded result with the input pixel for pixel.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bytes that cannot be decoded give a null image of size 0 x 0, so the callers' size and pixel
// comparisons fail instead of passing unnoticed.
QImage decode(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// A little-endian TIFF block with IFD0 holding the orientation and the resolution unit.
QByteArray exifWithOrientation(quint16 orientation)
{
    // The length is passed explicitly because the header contains NUL bytes, at which a plain
    // string literal would be cut off. It holds the byte order mark, the number 42 and the offset
    // 8, which places IFD0 directly behind the header.
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    // Both helpers write the low part first to match the "II" byte order: 274 is 0x0112 and goes
    // out as 12 01.
    const auto u16 = [&](quint16 v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)), u16(quint16(v >> 16)); };
    // The directory starts with its entry count, which must match the number of entries written
    // below.
    u16(2);
    // Each entry is 12 bytes: tag, type 3 (a 16-bit value), count 1 and a 4-byte value field. A
    // 16-bit value sits in the first half of that field, so a zero u16 pads the rest. TIFF wants
    // entries in ascending tag order, here 274 before 296.
    u16(274), u16(3), u32(1), u16(orientation), u16(0);
    u16(296), u16(3), u32(1), u16(2), u16(0);
    // A zero offset ends the chain of directories.
    u32(0);
    return tiff;
}

// Keeps the names and drops the values, since the callers only ask whether a tag is present.
QStringList tagNames(const QByteArray &jpeg)
{
    QStringList names;
    for (const auto &tag : exif::readPrintedTags(jpeg))
        names.append(tag.first);
    return names;
}

// The filter byte of every row of a PNG's image data.
QList<int> pngRowFilters(const QByteArray &png, int rowBytes, int rows)
{
    // A PNG may split its compressed data over several IDAT chunks that form one zlib stream, so
    // the pieces are joined before unpacking.
    QByteArray packed;
    // Skips the 8-byte PNG signature. After it, each chunk has a 4-byte length, a 4-byte type, the
    // data and a 4-byte checksum, hence the 12 bytes added to the length in every step.
    qsizetype pos = 8;
    while (pos + 12 <= png.size()) {
        // The length is big-endian. The casts to quint8 keep bytes of 0x80 and above from being
        // sign-extended where char is signed.
        const quint32 length = quint32(quint8(png[pos])) << 24 | quint32(quint8(png[pos + 1])) << 16
                               | quint32(quint8(png[pos + 2])) << 8 | quint8(png[pos + 3]);
        if (png.mid(pos + 4, 4) == "IDAT")
            packed.append(png.mid(pos + 8, length));
        pos += 12 + length;
    }
    // Each unpacked row is one filter byte followed by rowBytes of pixels; 5 rows of 16 bytes need
    // 85 bytes. If the image uses more bytes per pixel than the caller claims, the buffer is too
    // small, uncompress fails and the empty list makes the comparison fail.
    QByteArray raw((rowBytes + 1) * rows, '\0');
    uLongf size = uLongf(raw.size());
    if (uncompress(reinterpret_cast<Bytef *>(raw.data()), &size, reinterpret_cast<const Bytef *>(packed.constData()),
                   uLong(packed.size()))
        != Z_OK)
        return {};
    QList<int> filters;
    for (int r = 0; r < rows; ++r)
        filters.append(quint8(raw[r * (rowBytes + 1)]));
    return filters;
}

// Returns nothing because QVERIFY leaves the enclosing function with a bare return, which needs a
// void function. The file is closed when the QFile goes out of scope, so the bytes are on hand for
// the next reader.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a comparison with real photo bytes fails if the
// photo is gone.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails one chosen step of a replacement.
enum class FailingStep { none, writeTemporary, keepBackup, putInPlace, removeBackup };

// Fails one chosen step and notes whether the photo's name was ever without a file
// between two steps (a crash there would leave no photo).
class FailingFiles : public EditedPhotoFiles {
public:
    FailingStep failing = FailingStep::none;
    // Must be set before the object is used: both the failure conditions and the check for a
    // missing photo compare against this path.
    QString original;
    bool nameWasEmpty = false;

    // The flag is sticky: once the photo has been missing at a check, later steps that restore it
    // do not clear it.
    void checkName() { nameWasEmpty = nameWasEmpty || !QFileInfo::exists(original); }
    void write(const QString &path, const QByteArray &bytes) override
    {
        checkName();
        // Only writes to other paths fail, so this hits the temporary file and not a write to the
        // photo itself. The throw comes before the base call, so nothing has been written.
        if (failing == FailingStep::writeTemporary && path != original)
            throw StateError(QStringLiteral("Disk full"));
        EditedPhotoFiles::write(path, bytes);
    }
    void rename(const QString &from, const QString &to) override
    {
        // Checked on both sides of the move, because renaming the photo away would leave its name
        // empty until a later step fills it.
        checkName();
        EditedPhotoFiles::rename(from, to);
        checkName();
    }
    void keepCopy(const QString &from, const QString &to) override
    {
        checkName();
        if (failing == FailingStep::keepBackup && from == original)
            throw StateError(QStringLiteral("Access denied"));
        EditedPhotoFiles::keepCopy(from, to);
    }
    void replace(const QString &from, const QString &to) override
    {
        checkName();
        // The file name prefix limits the failure to moving the edit into place. A replace from
        // another source, such as a backup being put back over the photo, still goes through.
        if (failing == FailingStep::putInPlace && to == original
            && QFileInfo(from).fileName().startsWith(QLatin1String(".keldmark_veyra_edit_")))
            throw StateError(QStringLiteral("Access denied"));
        EditedPhotoFiles::replace(from, to);
        checkName();
    }
    void remove(const QString &path) override
    {
        checkName();
        // Only the removal of the backup fails; removing a temporary file still works, so clean-up
        // can be checked separately.
        if (failing == FailingStep::removeBackup && path == photo_edit::backupPath(original))
            throw StateError(QStringLiteral("File is locked"));
        EditedPhotoFiles::remove(path);
    }
};

// Leaves the other settings at their defaults. turned(0) therefore renders with no edit of its
// own, and turned(1) swaps width and height, which lets later tests tell an edit from its original
// by size alone.
PhotoEditSettings turned(int turns)
{
    PhotoEditSettings settings;
    settings.quarterTurns = turns;
    return settings;
}

} // namespace

// Lets QTest store the enum in a data table column and fetch it back. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FailingStep)

class TestPhotoEditRendering : public QObject {
    Q_OBJECT

private slots:
    // QTest runs the slot with the _data suffix first and then calls the slot of the same name
    // once per row. The names must keep matching, and the column names must match the QFETCH
    // variables.
    void quarterTurnsMovePixelsExactly_data()
    {
        QTest::addColumn<int>("turns");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeftFrom");
        QTest::newRow("none") << 0 << QSize(3, 2) << QPoint(0, 0);
        // A positive turn is clockwise: the bottom left pixel (0, 1) of the 3 x 2 source ends up
        // top left, and the size becomes 2 x 3.
        QTest::newRow("right") << 1 << QSize(2, 3) << QPoint(0, 1);
        QTest::newRow("half") << 2 << QSize(3, 2) << QPoint(2, 1);
        QTest::newRow("left") << -1 << QSize(2, 3) << QPoint(2, 0);
        QTest::newRow("three") << 3 << QSize(2, 3) << QPoint(2, 0);
        QTest::newRow("four") << 4 << QSize(3, 2) << QPoint(0, 0);
    }
    void quarterTurnsMovePixelsExactly()
    {
        QFETCH(int, turns);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeftFrom);
        const QImage source = coordinateImage(3, 2);
        const QImage out = photo_edit::rotateQuarterTurns(source, turns);
        QCOMPARE(out.size(), size);
        QCOMPARE(origin(out, 0, 0), topLeftFrom);
        // -1 and 3 are the same turn, pixel for pixel.
        QCOMPARE(photo_edit::rotateQuarterTurns(source, turns - 4), out);
    }

    void straightenUsesTheEnlargedCanvas_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QSize>("canvas");
        // The canvas is the bounding box with its fraction dropped: 100 cos 10 + 50 sin 10 =
        // 107.16 gives 107, and 100 sin 10 + 50 cos 10 = 66.61 gives 66, where rounding would give
        // 67.
        QTest::newRow("10 degrees") << 100 << 50 << 10.0 << QSize(107, 66);
        QTest::newRow("-2.5 degrees") << 100 << 50 << -2.5 << QSize(102, 54);
        QTest::newRow("7.5 degrees") << 64 << 48 << 7.5 << QSize(69, 55);
        QTest::newRow("0.01 is no rotation") << 64 << 48 << 0.01 << QSize(64, 48);
    }
    void straightenUsesTheEnlargedCanvas()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, degrees);
        QFETCH(QSize, canvas);
        QImage opaque(width, height, QImage::Format_RGB32);
        opaque.fill(qRgb(200, 100, 50));
        const QImage out = photo_edit::straighten(opaque, degrees);
        QCOMPARE(out.size(), canvas);
        QCOMPARE(out.pixel(canvas.width() / 2, canvas.height() / 2), qRgb(200, 100, 50));
        // After a real rotation the corner lies outside the turned source: it is black in an
        // opaque image and fully transparent in one with alpha. Without rotation the corner is
        // still a source pixel, so the check does not apply.
        if (canvas != QSize(width, height)) {
            QCOMPARE(out.pixel(0, 0), qRgb(0, 0, 0));
            QImage withAlpha(width, height, QImage::Format_ARGB32);
            withAlpha.fill(qRgba(200, 100, 50, 255));
            QCOMPARE(qAlpha(photo_edit::straighten(withAlpha, degrees).pixel(0, 0)), 0);
        }
    }

    void straightenTakesTheNearestSourcePixel()
    {
        // 6 x 4 at -7.5 degrees: the canvas is 6.4708 x 4.7489 (6 x 4); pixel (x, y) samples
        // u = (x - 3.2354) cos + (y - 2.3745) sin + 3, v = -(x - 3.2354) sin + (y - 2.3745) cos + 2.
        const QImage out = photo_edit::straighten(coordinateImage(6, 4), -7.5);
        QCOMPARE(out.size(), QSize(6, 4));
        // With cos = 0.9914 and sin = -0.1305, u = 0.96 and v = 0.35, which gives (0, 0). The
        // fraction is dropped, not rounded: rounding u would select column 1. Likewise pixel (5,
        // 3) samples u = 4.67, v = 2.85 and takes (4, 2).
        QCOMPARE(origin(out, 1, 1), QPoint(0, 0));
        QCOMPARE(origin(out, 5, 3), QPoint(4, 2));
        QCOMPARE(origin(out, 3, 2), QPoint(2, 1));
        // Here u is about -0.03. A bare cast to int would turn it into 0 and pick a source pixel,
        // so the value has to be rounded down or tested for its sign first.
        QCOMPARE(out.pixel(0, 1), qRgb(0, 0, 0)); // u < 0
        QCOMPARE(out.pixel(3, 0), qRgb(0, 0, 0)); // v < 0
    }

    void centerCropRoundsHalvesAwayFromZero_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("crop");
        // The crop is 2 wide, so the left edge is (5 - 2) / 2 = 1.5 and becomes 2. Rounding halves
        // to even would also give 2, but the 4 x 4 row below tells them apart: its top edge 0.5
        // must become 1, not 0.
        QTest::newRow("too wide, half pixel left edge") << QSize(5, 2) << 1.0 << QRect(2, 0, 2, 2);
        QTest::newRow("too tall, half pixel top edge") << QSize(2, 5) << 1.0 << QRect(0, 2, 2, 2);
        // The full height is kept: 3 * 16 / 9 = 5.33 gives width 5, and (7 - 5) / 2 = 1 is the
        // left edge.
        QTest::newRow("16:9 of 7x3") << QSize(7, 3) << 16.0 / 9.0 << QRect(1, 0, 5, 3);
        QTest::newRow("4:3 of 4x4") << QSize(4, 4) << 4.0 / 3.0 << QRect(0, 1, 4, 3);
        // 2000 / 1999 is about 1.0005, close enough to the wanted ratio that no row or column is
        // cut.
        QTest::newRow("within 0.001 is kept") << QSize(2000, 1999) << 1.0 << QRect(0, 0, 2000, 1999);
        QTest::newRow("at least one pixel") << QSize(1, 9) << 16.0 / 9.0 << QRect(0, 4, 1, 1);
    }
    void centerCropRoundsHalvesAwayFromZero()
    {
        QFETCH(QSize, size);
        QFETCH(double, ratio);
        QFETCH(QRect, crop);
        const QImage out = photo_edit::centerCrop(coordinateImage(size.width(), size.height()), ratio);
        QCOMPARE(out.size(), crop.size());
        QCOMPARE(origin(out, 0, 0), crop.topLeft());
    }

    void freeformCropAppliesToTheCurrentImage_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<QRect>("crop");
        // The edges are fractions of the image size: on 10 x 10 pixels, 0.1 to 0.6 is columns 1 to
        // 5 and 0.2 to 0.5 is rows 2 to 4.
        QTest::newRow("inner") << 0.1 << 0.2 << 0.6 << 0.5 << QRect(1, 2, 5, 3);
        // The left edge 2.5 becomes 3 and the top edge 0.5 becomes 1.
        QTest::newRow("half rounds away") << 0.25 << 0.05 << 0.75 << 0.35 << QRect(3, 1, 5, 3);
        QTest::newRow("clamped") << -0.5 << -1.0 << 1.5 << 2.0 << QRect(0, 0, 10, 10);
        // A selection too narrow in one direction is dropped as a whole, even though its height of
        // 0.5 would be usable.
        QTest::newRow("0.01 wide is ignored") << 0.0 << 0.0 << 0.01 << 0.5 << QRect(0, 0, 10, 10);
        QTest::newRow("click is ignored") << 0.4 << 0.4 << 0.4 << 0.4 << QRect(0, 0, 10, 10);
        // A width of 0.02 is above the limit for being ignored but covers only 0.2 of a pixel, so
        // the size is raised to 1 x 1.
        QTest::newRow("at least one pixel") << 0.5 << 0.5 << 0.52 << 0.52 << QRect(5, 5, 1, 1);
    }
    void freeformCropAppliesToTheCurrentImage()
    {
        QFETCH(double, left);
        QFETCH(double, top);
        QFETCH(double, right);
        QFETCH(double, bottom);
        QFETCH(QRect, crop);
        const QImage out = photo_edit::freeformCrop(coordinateImage(10, 10), {left, top, right, bottom});
        QCOMPARE(out.size(), crop.size());
        QCOMPARE(origin(out, 0, 0), crop.topLeft());
    }

    void brightnessAndContrastTruncateTheResult_data()
    {
        QTest::addColumn<double>("brightness");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<QList<int>>("expected"); // for 0, 100, 200, 255
        // Brightness scales first, then contrast stretches around 128: 100 * 1.2 = 120, and (120 -
        // 128) * 1.3 + 128 = 117.6, which is cut to 117. The other order would give 109. Values
        // outside 0 to 255 are clamped, as 0 and 200 show.
        QTest::newRow("brighter, more contrast") << 20.0 << 30.0 << QList<int>{0, 117, 255, 255};
        // For 255 the result is 127 * 0.7 + 128 = 216.9; the expected 216 rules out rounding.
        QTest::newRow("less contrast") << 0.0 << -30.0 << QList<int>{38, 108, 178, 216};
        QTest::newRow("darker") << -40.0 << 0.0 << QList<int>{0, 60, 120, 153};
        QTest::newRow("within 0.01 is untouched") << 0.01 << -0.01 << QList<int>{0, 100, 200, 255};
    }
    void brightnessAndContrastTruncateTheResult()
    {
        QFETCH(double, brightness);
        QFETCH(double, contrast);
        QFETCH(QList<int>, expected);
        // The format stores colours not multiplied by alpha, so the partly transparent pixels keep
        // their exact values and the alpha of 77 can be checked for being left alone.
        QImage image(4, 1, QImage::Format_ARGB32);
        const int values[] = {0, 100, 200, 255};
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, 0, qRgba(values[x], values[x], values[x], 77));
        const QImage out = photo_edit::adjustBrightnessContrast(image, brightness, contrast);
        for (int x = 0; x < 4; ++x) {
            QCOMPARE(qRed(out.pixel(x, 0)), expected[x]);
            QCOMPARE(qBlue(out.pixel(x, 0)), expected[x]);
            QCOMPARE(qAlpha(out.pixel(x, 0)), 77);
        }
    }

    void pngOutputDecodesToTheSamePixelsWithPaethRows()
    {
        QImage image(5, 4, QImage::Format_ARGB32);
        // Every channel varies and alpha runs from 100 to 220, so swapped channels, a lost alpha
        // or a wrong filter would show up in the comparison.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixel(x, y, qRgba(x * 50, y * 60, (x * y * 37) % 256, 100 + x * 30));
        PhotoEditSettings settings;
        settings.quarterTurns = 1;
        settings.brightness = 10;
        const QByteArray png = photo_edit::render(pngBytes(image), settings, QStringLiteral(".png"));
        // The expected image repeats the order the renderer has to follow, turn first and then
        // brightness, built from the functions that other tests check on their own.
        const QImage expected = photo_edit::adjustBrightnessContrast(photo_edit::rotateQuarterTurns(image, 1), 10, 0);
        QCOMPARE(decode(png).convertToFormat(QImage::Format_ARGB32), expected);
        // Turned, the 5 x 4 image is 4 pixels wide and 5 high, at 4 bytes per pixel. Filter type 4
        // is Paeth. The round brackets matter: QList<int>(5, 4) is five fours, while braces would
        // make a list of 5 and 4.
        QCOMPARE(pngRowFilters(png, 4 * 4, 5), QList<int>(5, 4));

        QImage opaque = coordinateImage(3, 2);
        const QByteArray rgb = photo_edit::encodePng(opaque);
        QCOMPARE(decode(rgb).convertToFormat(QImage::Format_RGB32), opaque);
        // An opaque image is stored without alpha, at 3 bytes per pixel. With 4 bytes the rows
        // would not fit the buffer and the filter list would come back empty.
        QCOMPARE(pngRowFilters(rgb, 3 * 3, 2), QList<int>(2, 4));
    }

    void orientedJpegIsSavedUprightWithoutTheTag()
    {
        // Stored 16 x 8, left half red and right half blue; orientation 6 shows it turned
        // clockwise: 8 x 16 with red on top.
        QImage stored(16, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                stored.setPixel(x, y, x < 8 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        const QByteArray jpeg = photo_edit::encodeJpeg(stored, exifWithOrientation(6));
        // Confirms that the input really carries the tag; otherwise its absence after rendering
        // would prove nothing.
        QCOMPARE(photo_edit::exifOrientation(photo_edit::exifBlock(jpeg)), 6);
        QVERIFY(tagNames(jpeg).contains(QStringLiteral("Image Orientation")));

        const QByteArray out = photo_edit::render(jpeg, turned(0), QStringLiteral(".jpg"));
        const QImage upright = decode(out);
        QCOMPARE(upright.size(), QSize(8, 16));
        // JPEG is lossy, so the colours are tested against limits and the samples are taken well
        // away from the edge between red and blue at row 8.
        QVERIFY(qRed(upright.pixel(4, 3)) > 200 && qBlue(upright.pixel(4, 3)) < 60);
        QVERIFY(qBlue(upright.pixel(4, 12)) > 200 && qRed(upright.pixel(4, 12)) < 60);
        const QStringList tags = tagNames(out);
        QVERIFY(!tags.contains(QStringLiteral("Image Orientation")));
        // Only the orientation entry may go, as the pixels are now upright and a viewer would turn
        // them again. The resolution unit shows that the rest of the block is kept.
        QVERIFY(tags.contains(QStringLiteral("Image ResolutionUnit")));

        // The editor's own turn comes after the upright step.
        QCOMPARE(decode(photo_edit::render(jpeg, turned(1), QStringLiteral(".jpg"))).size(), QSize(16, 8));
    }

    void unknownFormatsCannotBeEdited()
    {
        // The literal is split after \x18 because a hex escape takes in every hex digit that
        // follows, and the f of ftyp is one. The box is 24 bytes long, which is the 0x18 in its
        // length field.
        QByteArray heic("\0\0\0\x18"
                        "ftypheic\0\0\0\0mif1heic",
                        24);
        try {
            photo_edit::render(heic, turned(1), QStringLiteral(".jpg"));
            QFAIL("rendered");
        } catch (const StateError &error) {
            QCOMPARE(errorText(error), QStringLiteral("This image format could not be edited."));
        }
    }

    void copiesTakeTheFirstFreeEditedName()
    {
        TestHome home;
        const QString folder = home.path(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(folder));
        const QString garden = folder + QStringLiteral("/Garden.jpg");
        writeFile(garden, photo_edit::encodeJpeg(coordinateImage(4, 4), {}));
        const QString tif = folder + QStringLiteral("/Garden.tif");
        QVERIFY(coordinateImage(4, 4).save(tif, "TIFF"));
        const QString png = folder + QStringLiteral("/Garden.PNG");
        writeFile(png, pngBytes(coordinateImage(4, 4)));

        // Names are tried in order: plain, then 2, then 3. The TIFF is saved as a JPEG, so it
        // shares the .jpg names and gets 3. The PNG gets the plain name because no .png copy
        // exists yet, and its extension is written in lower case.
        QCOMPARE(photo_edit::saveEditedPhoto(garden, turned(1), false).path, folder + "/Garden - Edited.jpg");
        QCOMPARE(photo_edit::saveEditedPhoto(garden, turned(1), false).path, folder + "/Garden - Edited 2.jpg");
        QCOMPARE(photo_edit::saveEditedPhoto(tif, turned(1), false).path, folder + "/Garden - Edited 3.jpg");
        QCOMPARE(photo_edit::saveEditedPhoto(png, turned(1), false).path, folder + "/Garden - Edited.png");
        QCOMPARE(decode(readFile(folder + "/Garden - Edited 3.jpg")).size(), QSize(4, 4));
        QVERIFY(QImageReader(folder + "/Garden - Edited.png").format() == "png");
    }

    void replacementIsAllOrNothing_data()
    {
        QTest::addColumn<FailingStep>("failing");
        QTest::addColumn<bool>("replaced");
        // Holds the text of the exception when the photo is not replaced, and the warning in the
        // result when it is.
        QTest::addColumn<QString>("message");
        QTest::newRow("works") << FailingStep::none << true << QString();
        QTest::newRow("temporary write") << FailingStep::writeTemporary << false
                                         << "Could not write the edited photo: Disk full. The original photo is "
                                            "unchanged.";
        QTest::newRow("backup") << FailingStep::keepBackup << false
                                << "Could not keep a backup of the original photo: Access denied. The original "
                                   "photo is unchanged.";
        QTest::newRow("put in place") << FailingStep::putInPlace << false
                                      << "Could not put the edited photo in place: Access denied. The original "
                                         "photo is unchanged.";
        // By the time the backup is removed the edit is already in place, so this failure is
        // reported as a warning and the save still counts as done.
        QTest::newRow("backup removal") << FailingStep::removeBackup << true
                                        << "The backup Garden.jpg.keldmark_veyra_backup could not be removed: File "
                                           "is locked.";
    }
    void replacementIsAllOrNothing()
    {
        QFETCH(FailingStep, failing);
        QFETCH(bool, replaced);
        QFETCH(QString, message);
        TestHome home;
        const QString folder = home.path(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(folder));
        const QString garden = folder + QStringLiteral("/Garden.jpg");
        const QByteArray before = photo_edit::encodeJpeg(coordinateImage(6, 4), {});
        writeFile(garden, before);

        FailingFiles files;
        files.failing = failing;
        files.original = garden;
        QString error;
        EditedPhotoSaveResult result;
        // On an exception result keeps its default path, so a row that expects a replacement fails
        // at the path comparison.
        try {
            result = photo_edit::saveEditedPhoto(garden, turned(1), true, files);
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        const QByteArray after = readFile(garden);
        if (replaced) {
            QCOMPARE(result.path, garden);
            QCOMPARE(result.warning, message);
            // The original is 6 x 4, so 4 x 6 proves that the name now holds the turned edit.
            QCOMPARE(decode(after).size(), QSize(4, 6));
        } else {
            QCOMPARE(error, message);
            QCOMPARE(after, before);
        }
        // Nothing else is left beside the photo but a backup that could not be removed.
        QStringList expected{QStringLiteral("Garden.jpg")};
        if (failing == FailingStep::removeBackup)
            expected.append(QStringLiteral("Garden.jpg.keldmark_veyra_backup"));
        // Hidden files are included because the temporary name starts with a dot and would
        // otherwise be missed. Sorting by name makes the order match the expected list.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Between any two steps the photo's name held a file: the original or the edit.
        QVERIFY(!files.nameWasEmpty);
    }

    void theEmbeddedMetadataStaysWithTheEdit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("written");
        QTest::newRow("replaced jpeg") << "Garden.jpg" << true << "Garden.jpg";
        QTest::newRow("jpeg copy") << "Garden.jpg" << false << "Garden - Edited.jpg";
        QTest::newRow("replaced png") << "Garden.png" << true << "Garden.png";
    }
    void theEmbeddedMetadataStaysWithTheEdit()
    {
        // Re-encoding must not drop what other programs wrote into the photo: the people,
        // tags and description (XMP), the IPTC keywords and the colour profile.
        QFETCH(QString, name);
        QFETCH(bool, replace);
        QFETCH(QString, written);
        TestHome home;
        const QString folder = home.path(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(folder));
        const QString photo = folder + u'/' + name;
        QVERIFY(coordinateImage(6, 4).save(photo));
        // The profile goes through a file because exiftool's <= syntax reads a tag's value from
        // the named file.
        const QString profile = home.writeFile(QStringLiteral("srgb.icc"), QColorSpace(QColorSpace::SRgb).iccProfile());
        // Without -overwrite_original exiftool would leave a second file beside the photo. The
        // arguments go to the process directly, so the space and the < need no shell quoting.
        QStringList arguments{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                              QStringLiteral("-XMP-dc:Subject=Person: Ann"),
                              QStringLiteral("-XMP-dc:Description=Picnic"), QStringLiteral("-ICC_Profile<=") + profile};
        if (name.endsWith(QLatin1String(".jpg")))
            arguments.append(QStringLiteral("-IPTC:Keywords=picnic"));
        // Needs exiftool on the search path; if it cannot be started, execute returns a negative
        // value and the test fails here.
        QCOMPARE(QProcess::execute(QStringLiteral("exiftool"), arguments + QStringList{photo}), 0);

        const EditedPhotoSaveResult result = photo_edit::saveEditedPhoto(photo, turned(1), replace);
        QCOMPARE(result.path, folder + u'/' + written);
        QProcess read;
        read.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-j"), QStringLiteral("-XMP-dc:Subject"), QStringLiteral("-XMP-dc:Description"),
                    QStringLiteral("-IPTC:Keywords"), QStringLiteral("-ICC_Profile:ProfileDescription"), result.path});
        QVERIFY(read.waitForFinished(60000));
        // With -j exiftool prints an array with one object per file, keyed by tag name without the
        // group. A single keyword or subject appears as a plain string, which is why toString is
        // enough below.
        const QJsonObject tags = QJsonDocument::fromJson(read.readAllStandardOutput()).array().first().toObject();
        QCOMPARE(tags.value(QLatin1String("Subject")).toString(), QStringLiteral("Person: Ann"));
        QCOMPARE(tags.value(QLatin1String("Description")).toString(), QStringLiteral("Picnic"));
        QVERIFY2(!tags.value(QLatin1String("ProfileDescription")).toString().isEmpty(),
                 qPrintable(QJsonDocument(tags).toJson()));
        if (name.endsWith(QLatin1String(".jpg")))
            QCOMPARE(tags.value(QLatin1String("Keywords")).toString(), QStringLiteral("picnic"));
        QCOMPARE(decode(readFile(result.path)).size(), QSize(4, 6));
    }

    void aReadOnlyOriginalIsNotReplaced()
    {
        TestHome home;
        const QString folder = home.path(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(folder));
        const QString garden = folder + QStringLiteral("/Garden.jpg");
        const QByteArray before = photo_edit::encodeJpeg(coordinateImage(6, 4), {});
        writeFile(garden, before);
        // Taking away the write permission of the file leaves the folder writable, so a
        // replacement by renaming could still succeed; saveEditedPhoto has to look at the
        // permission of the photo itself.
        QVERIFY(QFile::setPermissions(garden, QFile::ReadOwner | QFile::ReadGroup));
        try {
            photo_edit::saveEditedPhoto(garden, turned(1), true);
            QFAIL("replaced");
        } catch (const StateError &error) {
            QCOMPARE(errorText(error), QStringLiteral("The photo file is read-only. The original photo is unchanged."));
        }
        QCOMPARE(readFile(garden), before);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Garden.jpg")});
        // A writable photo keeps its permission bits through a replacement.
        QVERIFY(QFile::setPermissions(garden, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        photo_edit::saveEditedPhoto(garden, turned(1), true);
        // The mask drops the separate bits QFile reports for the current user, which would
        // otherwise break the comparison with the owner, group and other bits.
        QCOMPARE(QFile(garden).permissions()
                     & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                        | QFile::WriteOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }

    void aStaleBackupIsMovedAsideByTheNextReplacement()
    {
        TestHome home;
        const QString folder = home.path(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(folder));
        const QString garden = folder + QStringLiteral("/Garden.jpg");
        writeFile(garden, photo_edit::encodeJpeg(coordinateImage(6, 4), {}));
        writeFile(photo_edit::backupPath(garden), "left over");
        // The clock's value becomes the suffix of the moved backup, so a fixed value makes the new
        // name predictable.
        Clock::setForTesting([] { return qint64(1700000000000000); });

        QCOMPARE(photo_edit::saveEditedPhoto(garden, turned(1), true).path, garden);
        Clock::setForTesting({});
        QCOMPARE(decode(readFile(garden)).size(), QSize(4, 6));
        QCOMPARE(readFile(garden + ".keldmark_veyra_backup.1700000000000000"), QByteArray("left over"));
        // The stale file has moved to the suffixed name and the replacement's own backup has been
        // removed, so the regular backup name is free again.
        QVERIFY(!QFileInfo::exists(photo_edit::backupPath(garden)));
    }

    void aBackupThatCannotMoveBlocksTheReplacement()
    {
        class StuckBackup : public EditedPhotoFiles {
        public:
            void rename(const QString &from, const QString &to) override
            {
                // Fails only when a backup is moved away, so the other renames work and the
                // refusal can be traced to the stale file.
                if (from.endsWith(QLatin1String(".keldmark_veyra_backup")))
                    throw StateError(QStringLiteral("Access denied"));
                EditedPhotoFiles::rename(from, to);
            }
        } files;
        TestHome home;
        const QString folder = home.path(QStringLiteral("photos"));
        QVERIFY(QDir().mkpath(folder));
        const QString garden = folder + QStringLiteral("/Garden.png");
        const QByteArray before = pngBytes(coordinateImage(6, 4));
        writeFile(garden, before);
        writeFile(photo_edit::backupPath(garden), "left over");
        try {
            photo_edit::saveEditedPhoto(garden, turned(1), true, files);
            QFAIL("replaced");
        } catch (const StateError &error) {
            QCOMPARE(errorText(error),
                     QStringLiteral("An earlier backup already exists. Resolve it before replacing this photo."));
        }
        QCOMPARE(readFile(garden), before);
        // Exactly the photo and the old backup remain, so no temporary file was left behind by the
        // refused attempt.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // A copy is still possible.
        QCOMPARE(photo_edit::saveEditedPhoto(garden, turned(1), false, files).path, folder + "/Garden - Edited.png");
    }
};

// QTEST_MAIN supplies main and runs the private slots as tests. The moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPhotoEditRendering)
#include "tst_photo_edit_rendering.moc"
