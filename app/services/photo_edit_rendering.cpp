/*
 * Decodes a photo's bytes, applies the edit settings to the pixels and encodes the result.
 * render() drives the whole path: decodeUpright() yields upright pixels and the remaining EXIF
 * block, each editing step takes the image left by the one before, and the chosen encoder writes
 * the bytes. The pixel loops read and write whole 32-bit values, so working() brings images to one
 * of two 32-bit formats first. The EXIF functions work on raw bytes and share TiffBlock for byte
 * order and bounds. No state is kept between calls apart from constant tables.
 */
#include "services/photo_edit_rendering.h"

#include "core/errors.h"
#include "core/paths.h"
#include "vision/image_decoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace photo_edit {

namespace {

const QString kNotEditable = QStringLiteral("This image format could not be edited.");

// The working pixel formats: straight (not premultiplied) 8-bit channels.
QImage working(const QImage &image)
{
    // Both formats take four bytes a pixel, which the loops below rely on when they cast a scan
    // line to quint32. An image already in the right format is returned without conversion.
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return image.format() == format ? image : image.convertToFormat(format);
}

quint32 emptyPixel(const QImage &image)
{
    // An RGB32 pixel keeps its top byte at 0xff, so black is 0xff000000 there, while zero in
    // ARGB32 is fully transparent.
    return image.format() == QImage::Format_ARGB32 ? 0u : 0xff000000u;
}

// TIFF data access with bounds checks; every read outside the block fails.
class TiffBlock {
public:
    // Only a reference to the bytes is kept, so they must outlive this object. The eight-byte
    // minimum lets ifd0() read the offset at byte 4. The big-endian mark has a zero in its middle
    // and therefore needs its length spelled out.
    explicit TiffBlock(const QByteArray &bytes) : m_bytes(bytes)
    {
        if (bytes.size() >= 8 && bytes.startsWith("II*\0"))
            m_little = true, m_valid = true;
        else if (bytes.size() >= 8 && bytes.startsWith(QByteArray("MM\0*", 4)))
            m_little = false, m_valid = true;
    }
    bool valid() const { return m_valid; }
    bool has(qsizetype offset, qsizetype size) const
    {
        return offset >= 0 && size >= 0 && offset + size <= m_bytes.size();
    }
    quint32 u16(qsizetype offset) const
    {
        // There is no range check in u16() and u32(): the caller must have established the range
        // with has(), or be inside the directory that ifd0() has accepted.
        const auto b = [&](qsizetype i) { return quint32(quint8(m_bytes.at(offset + i))); };
        return m_little ? (b(0) | b(1) << 8) : (b(0) << 8 | b(1));
    }
    quint32 u32(qsizetype offset) const
    {
        const auto b = [&](qsizetype i) { return quint32(quint8(m_bytes.at(offset + i))); };
        return m_little ? (b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24) : (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
    }
    void putU16(QByteArray &out, qsizetype offset, quint32 value) const
    {
        // The low byte goes first in little-endian data and second in big-endian data: the value 3
        // is written as 03 00 or 00 03.
        out[offset + (m_little ? 0 : 1)] = char(value & 0xff);
        out[offset + (m_little ? 1 : 0)] = char((value >> 8) & 0xff);
    }

    // The offset of IFD0's entry count, or -1.
    qsizetype ifd0() const
    {
        if (!m_valid)
            return -1;
        const qsizetype offset = u32(4);
        // Checks the directory as a whole: the two-byte count, 12 bytes an entry and the four-byte
        // offset of the next directory. With two entries, 28 bytes must follow the count. The
        // count is read only after its own two bytes are known to exist.
        if (!has(offset, 2) || !has(offset + 2, qsizetype(u16(offset)) * 12 + 4))
            return -1;
        return offset;
    }
    // The index of the orientation entry in IFD0, or -1.
    int orientationEntry(qsizetype ifd) const
    {
        // The offset must come from ifd0() and not be -1; that check covers the reads in this
        // loop. The first matching entry wins.
        const int count = int(u16(ifd));
        for (int i = 0; i < count; ++i) {
            if (u16(ifd + 2 + i * 12) == 274)
                return i;
        }
        return -1;
    }

private:
    const QByteArray &m_bytes;
    bool m_little = false;
    bool m_valid = false;
};

QImage quarterTurnClockwise(const QImage &src)
{
    // Output pixel (x, y) comes from source pixel (y, h - 1 - x), so width and height swap. In a 3
    // x 2 image the top left pixel lands at (1, 0), the top right of the 2 x 3 result. The source
    // must have 32-bit pixels. The new image starts uninitialised, and the loops fill it
    // completely.
    const int w = src.width();
    const int h = src.height();
    QImage dst(h, w, src.format());
    for (int y = 0; y < w; ++y) {
        auto *out = reinterpret_cast<quint32 *>(dst.scanLine(y));
        for (int x = 0; x < h; ++x)
            out[x] = reinterpret_cast<const quint32 *>(src.constScanLine(h - 1 - x))[y];
    }
    return dst;
}

QImage halfTurn(const QImage &src)
{
    return src.mirrored(true, true);
}

QImage copyRect(const QImage &src, int x, int y, int w, int h)
{
    return src.copy(x, y, w, h);
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void appendPngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    appendBigEndian32(out, quint32(data.size()));
    // The checksum covers the type and the data but not the length, so those two are joined before
    // crc32() runs.
    QByteArray typed(type, 4);
    typed.append(data);
    out.append(typed);
    appendBigEndian32(out, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

quint8 paeth(int a, int b, int c)
{
    // Picks the neighbour closest to a + b - c. For a = 10, b = 20, c = 12 the estimate is 18, the
    // distances are 8, 2 and 6, and b is returned. Ties must go to a, then b, then c, because a
    // PNG reader repeats the same choice to undo the filter.
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return quint8(a);
    if (pb <= pc)
        return quint8(b);
    return quint8(c);
}

const QSet<QByteArray> &editableFormats()
{
    // Names are in lower case, and decodeUpright() lowers the detected format before looking it
    // up. A format missing here is refused even if Qt could decode it.
    static const QSet<QByteArray> formats = {"jpeg", "jpg", "png", "gif", "webp", "tiff", "tif", "bmp",
                                             "tga",  "ico", "psd", "exr", "pbm",  "pgm",  "ppm", "pvr"};
    return formats;
}

} // namespace

QString outputExtension(const QString &photoPath)
{
    return paths::extensionLower(photoPath) == QLatin1String(".png") ? QStringLiteral(".png") : QStringLiteral(".jpg");
}

int roundHalfAway(double value)
{
    return int(std::round(value));
}

QByteArray exifBlock(const QByteArray &fileBytes)
{
    if (fileBytes.startsWith("\xff\xd8")) {
        qsizetype pos = 2;
        while (pos + 4 <= fileBytes.size() && quint8(fileBytes.at(pos)) == 0xff) {
            const quint8 marker = quint8(fileBytes.at(pos + 1));
            if (marker == 0xda || marker == 0xd9)
                break;
            // The stored length counts its own two bytes but not the marker, so the body is length
            // - 2 bytes and the next marker lies at pos + 2 + length. A segment at 2 with length
            // 16 is followed by one at 20. A length below 2 or past the end stops the walk.
            const qsizetype length = qsizetype(quint8(fileBytes.at(pos + 2))) << 8 | quint8(fileBytes.at(pos + 3));
            if (length < 2 || pos + 2 + length > fileBytes.size())
                break;
            const QByteArray body = fileBytes.mid(pos + 4, length - 2);
            // APP1 segments also carry other data such as XMP, so the "Exif" prefix decides. It is
            // cut off because offsets in the block count from the TIFF header behind it.
            if (marker == 0xe1 && body.startsWith(QByteArray("Exif\0\0", 6)))
                return body.mid(6);
            pos += 2 + length;
        }
        return {};
    }
    if (fileBytes.startsWith("\x89PNG\r\n\x1a\n")) {
        qsizetype pos = 8;
        while (pos + 12 <= fileBytes.size()) {
            const quint32 length = quint32(quint8(fileBytes.at(pos))) << 24
                                   | quint32(quint8(fileBytes.at(pos + 1))) << 16
                                   | quint32(quint8(fileBytes.at(pos + 2))) << 8
                                   | quint32(quint8(fileBytes.at(pos + 3)));
            // A chunk has 12 bytes around its data: length, type and checksum. Comparing with the
            // bytes left keeps the read and the step forward inside the file. A 13-byte chunk at 8
            // puts the next one at 33.
            if (qsizetype(length) > fileBytes.size() - pos - 12)
                break;
            const QByteArray type = fileBytes.mid(pos + 4, 4);
            if (type == "eXIf")
                return fileBytes.mid(pos + 8, length);
            if (type == "IDAT" || type == "IEND")
                break;
            pos += 12 + qsizetype(length);
        }
    }
    return {};
}

int exifOrientation(const QByteArray &exif)
{
    const TiffBlock tiff(exif);
    const qsizetype ifd = tiff.ifd0();
    if (ifd < 0)
        return 1;
    const int entry = tiff.orientationEntry(ifd);
    if (entry < 0)
        return 1;
    // The value field starts 8 bytes into the 12-byte entry, after tag, type and count. The number
    // is returned as stored, so it can lie outside 1 to 8; applyOrientation() then leaves the
    // pixels alone.
    return int(tiff.u16(ifd + 2 + entry * 12 + 8));
}

QByteArray exifWithoutOrientation(const QByteArray &exif)
{
    const TiffBlock tiff(exif);
    const qsizetype ifd = tiff.ifd0();
    if (ifd < 0)
        return {};
    const int entry = tiff.orientationEntry(ifd);
    if (entry < 0)
        return exif;
    // Offsets in TIFF data count from the header, so the directory shrinks in place: the
    // later entries and the next-directory offset move up one entry, the freed bytes are zero.
    QByteArray out = exif;
    // With the directory at 8, three entries and orientation second, entryStart is 22 and tailEnd
    // is 50. The 16 bytes from 34 move to 22, bytes 38 to 49 become zero and the count drops to 2.
    // The block keeps its size, so data stored behind the directory stays where the other entries
    // point.
    const int count = int(tiff.u16(ifd));
    const qsizetype entryStart = ifd + 2 + qsizetype(entry) * 12;
    const qsizetype tailEnd = ifd + 2 + qsizetype(count) * 12 + 4;
    out.replace(entryStart, tailEnd - entryStart - 12, exif.mid(entryStart + 12, tailEnd - entryStart - 12));
    out.replace(tailEnd - 12, 12, QByteArray(12, '\0'));
    tiff.putU16(out, ifd, quint32(count - 1));
    return out;
}

QImage applyOrientation(const QImage &image, int orientation)
{
    // For 5 and 7 the mirroring must come before the quarter turn; in the other order the two
    // results would be swapped. Orientation 8 is three quarter turns clockwise, made of a half
    // turn and a quarter turn.
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return halfTurn(image);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return quarterTurnClockwise(image.mirrored(false, true));
    case 6:
        return quarterTurnClockwise(image);
    case 7:
        return quarterTurnClockwise(image.mirrored(true, false));
    case 8:
        return quarterTurnClockwise(halfTurn(image));
    default:
        return image;
    }
}

QImage rotateQuarterTurns(const QImage &image, int turns)
{
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: -1 gives -1, then 3, and 3 stays 3.
    const int t = ((turns % 4) + 4) % 4;
    if (t == 0)
        return image;
    const QImage src = working(image);
    if (t == 2)
        return halfTurn(src);
    const QImage once = quarterTurnClockwise(src);
    return t == 1 ? once : halfTurn(once);
}

QImage straighten(const QImage &image, double degrees)
{
    if (std::abs(degrees) <= 0.01)
        return image;
    const QImage src = working(image);
    const double theta = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double w = src.width();
    const double h = src.height();
    // The canvas is the box around the turned photo, cut to whole pixels: 100 x 50 at 30 degrees
    // gives 111.6 x 93.3, so 111 x 93.
    const double canvasW = std::abs(w * c) + std::abs(h * s);
    const double canvasH = std::abs(w * s) + std::abs(h * c);
    QImage dst(int(canvasW), int(canvasH), src.format());
    dst.fill(emptyPixel(src));
    for (int y = 0; y < dst.height(); ++y) {
        auto *out = reinterpret_cast<quint32 *>(dst.scanLine(y));
        const double dy = y - canvasH / 2;
        for (int x = 0; x < dst.width(); ++x) {
            // Goes backwards from each canvas pixel to the source by the inverse rotation about
            // both centres. Copying forwards from the source would leave holes between the turned
            // pixels.
            const double dx = x - canvasW / 2;
            const double u = dx * c + dy * s + w / 2;
            const double v = -dx * s + dy * c + h / 2;
            // The range is tested before the cut to whole numbers; afterwards -0.5 would count as
            // column 0 and smear the edge. Pixels that fail keep the fill colour.
            if (u >= 0 && u < w && v >= 0 && v < h)
                out[x] = reinterpret_cast<const quint32 *>(src.constScanLine(int(v)))[int(u)];
        }
    }
    return dst;
}

QImage centerCrop(const QImage &image, double ratio)
{
    const int w = image.width();
    const int h = image.height();
    // An empty image has no ratio, and a height of zero would be divided by below.
    if (w <= 0 || h <= 0)
        return image;
    const double current = double(w) / double(h);
    if (std::abs(current - ratio) < 0.001)
        return image;
    // A ratio below the current one means the photo is too wide: the height stays and the sides
    // are cut. At 4000 x 3000, ratio 1 keeps 3000 columns from 500 on. Otherwise the width stays:
    // 16:9 keeps 2250 rows from 375 on. At least one pixel remains.
    if (ratio < current) {
        const int width = std::max(roundHalfAway(h * ratio), 1);
        const int left = std::max(roundHalfAway((w - width) / 2.0), 0);
        return copyRect(image, left, 0, width, h);
    }
    const int height = std::max(roundHalfAway(w / ratio), 1);
    const int top = std::max(roundHalfAway((h - height) / 2.0), 0);
    return copyRect(image, 0, top, w, height);
}

QImage freeformCrop(const QImage &image, const NormalizedCropRect &rect)
{
    // Written as negated comparisons so that a rectangle with swapped edges or a NaN span also
    // leaves the image unchanged.
    if (!(rect.right - rect.left > 0.01) || !(rect.bottom - rect.top > 0.01))
        return image;
    const auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const int w = image.width();
    const int h = image.height();
    // The edges are rounded, not the size: 0.25 to 0.75 of 1001 columns runs from 250 to 751,
    // which is 501 wide.
    const int x0 = roundHalfAway(clamp(rect.left) * w);
    const int y0 = roundHalfAway(clamp(rect.top) * h);
    const int x1 = roundHalfAway(clamp(rect.right) * w);
    const int y1 = roundHalfAway(clamp(rect.bottom) * h);
    // A left edge at or beyond 1 puts x0 at w, so no column is left and the width becomes 0; the
    // check below then returns the image uncropped.
    const int width = std::min(std::max(x1 - x0, 1), w - x0);
    const int height = std::min(std::max(y1 - y0, 1), h - y0);
    if (width <= 0 || height <= 0)
        return image;
    return copyRect(image, x0, y0, width, height);
}

QImage adjustBrightnessContrast(const QImage &image, double brightness, double contrast)
{
    if (std::abs(brightness) <= 0.01 && std::abs(contrast) <= 0.01)
        return image;
    // A setting of 20 becomes the factor 1.2. Brightness multiplies first, then contrast stretches
    // around the middle value 0.5. With both at 20, a channel of 100 becomes 120, then 118.5, and
    // is cut to 118.
    const double b = std::clamp(brightness / 100 + 1, 0.0, 1000.0);
    const double k = std::clamp(contrast / 100 + 1, 0.0, 2.0);
    QImage dst = working(image);
    dst.detach();
    const auto channel = [&](quint32 value) {
        double v = value / 255.0;
        // The product is not limited here, so contrast can bring back what went over: 200 at
        // brightness 40 and contrast -40 goes to 280 and ends at 219, where limiting early would
        // give 204.
        if (b != 1.0)
            v = v * b;
        v = v * k + (1 - k) * 0.5;
        return quint32(std::clamp(v * 255.0, 0.0, 255.0));
    };
    for (int y = 0; y < dst.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(dst.scanLine(y));
        for (int x = 0; x < dst.width(); ++x) {
            const quint32 p = row[x];
            row[x] = (p & 0xff000000u) | channel((p >> 16) & 0xff) << 16 | channel((p >> 8) & 0xff) << 8
                     | channel(p & 0xff);
        }
    }
    return dst;
}

QByteArray encodePng(const QImage &image)
{
    const QImage src = working(image);
    const bool alpha = src.format() == QImage::Format_ARGB32;
    const int channels = alpha ? 4 : 3;
    const int w = src.width();
    const int h = src.height();
    // One row without its filter byte. In the raw data each row takes stride + 1 bytes, so ten
    // pixels with alpha need 41.
    const qsizetype stride = qsizetype(w) * channels;

    QByteArray raw;
    raw.reserve((stride + 1) * h);
    // The row above the first one counts as zeros in the PNG filter, and so do the pixels left of
    // the first column.
    QByteArray previous(stride, '\0');
    QByteArray current(stride, '\0');
    for (int y = 0; y < h; ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 p = in[x];
            char *out = current.data() + qsizetype(x) * channels;
            out[0] = char((p >> 16) & 0xff);
            out[1] = char((p >> 8) & 0xff);
            out[2] = char(p & 0xff);
            if (alpha)
                out[3] = char((p >> 24) & 0xff);
        }
        raw.append(char(4)); // Paeth
        for (qsizetype i = 0; i < stride; ++i) {
            const int left = i >= channels ? quint8(current.at(i - channels)) : 0;
            const int up = quint8(previous.at(i));
            const int upLeft = i >= channels ? quint8(previous.at(i - channels)) : 0;
            // The difference wraps modulo 256, as a reader expects when adding it back: 5 - 250 is
            // stored as 11. The prediction uses the unfiltered bytes of both rows.
            raw.append(char(quint8(current.at(i)) - paeth(left, up, upLeft)));
        }
        std::swap(previous, current);
    }

    // compressBound() gives the largest size the result can take. compress2() replaces it with the
    // real size, to which the buffer is then cut.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 6)
        != Z_OK)
        throw StateError(QStringLiteral("Could not compress the edited image."));
    packed.truncate(qsizetype(packedSize));

    QByteArray header;
    appendBigEndian32(header, quint32(w));
    appendBigEndian32(header, quint32(h));
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(char(0)).append(char(0)).append(char(0));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", packed);
    appendPngChunk(png, "IEND", {});
    return png;
}

QByteArray encodeJpeg(const QImage &image, const QByteArray &exif)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    const QImage src = working(image);
    // JPEG has no alpha, so the channel is dropped and the colour beneath stays: the transparent
    // corners left by straighten() turn black.
    if (!writer.write(src.format() == QImage::Format_ARGB32 ? src.convertToFormat(QImage::Format_RGB32) : src))
        throw StateError(QStringLiteral("Could not encode the edited image: ") + writer.errorString());
    buffer.close();
    // The length field counts itself, the six-byte prefix and the block, and holds 16 bits. A
    // block over 65527 bytes does not fit, and the JPEG is returned without it.
    const qsizetype segmentLength = 2 + 6 + exif.size();
    if (exif.isEmpty() || segmentLength > 0xffff || !bytes.startsWith("\xff\xd8"))
        return bytes;

    // The EXIF segment goes after the JFIF header when the encoder wrote one.
    qsizetype insertAt = 2;
    // Skips the JFIF segment, whose length leaves out the two marker bytes: with length 16 the
    // insertion point is 20.
    if (bytes.size() > 6 && quint8(bytes.at(2)) == 0xff && quint8(bytes.at(3)) == 0xe0)
        insertAt = 4 + (qsizetype(quint8(bytes.at(4))) << 8 | quint8(bytes.at(5)));
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(segmentLength >> 8)).append(char(segmentLength & 0xff));
    segment.append(QByteArray("Exif\0\0", 6)).append(exif);
    bytes.insert(insertAt, segment);
    return bytes;
}

UprightPhoto decodeUpright(const QByteArray &fileBytes)
{
    QBuffer buffer;
    buffer.setData(fileBytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is read from the content, so a wrong file extension does not matter.
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format.isEmpty() || !editableFormats().contains(format))
        throw StateError(kNotEditable);
    buffer.seek(0);
    // An edit renders every pixel of the photo, so it is decoded whole: refused past the
    // ceiling or a damaged header, inside the program's decode budget.
    if (const std::optional<QString> refusal = vision::decodeRefusal(buffer))
        throw FormatError(*refusal);
    QImageReader reader(&buffer, format);
    // The orientation is applied below from the EXIF block; if the reader did it as well, the
    // photo would be turned twice.
    reader.setAutoTransform(false);
    const vision::DecodeBudget::Hold hold(vision::DecodeBudget::shared(), vision::decodedBytes(reader.size()));
    QImage image = reader.read();
    if (image.isNull())
        throw FormatError(reader.errorString());

    UprightPhoto photo;
    photo.image = working(image);
    const QByteArray exif = exifBlock(fileBytes);
    const int orientation = exifOrientation(exif);
    // Once the pixels are upright the tag has to go, or a viewer would turn them again. This also
    // removes a value outside 1 to 8, for which the pixels stay as they are.
    if (orientation != 1) {
        photo.image = working(applyOrientation(photo.image, orientation));
        photo.exif = exifWithoutOrientation(exif);
    } else {
        photo.exif = exif;
    }
    return photo;
}

QByteArray render(const QByteArray &fileBytes, const PhotoEditSettings &settings, const QString &outputExtension)
{
    UprightPhoto photo = decodeUpright(fileBytes);
    QImage image = rotateQuarterTurns(photo.image, settings.quarterTurns);
    image = straighten(image, settings.straightenDegrees);
    if (settings.cropRatio)
        image = centerCrop(image, *settings.cropRatio);
    // The fractions refer to the image as it is after the preset crop: when 4000 x 3000 was cut to
    // 3000 x 3000, a left edge of 0.1 is column 300, not 400.
    if (settings.freeformCrop)
        image = freeformCrop(image, *settings.freeformCrop);
    image = adjustBrightnessContrast(image, settings.brightness, settings.contrast);
    // The remaining EXIF block goes only into the JPEG; encodePng() takes no metadata.
    if (outputExtension == QLatin1String(".png"))
        return encodePng(image);
    return encodeJpeg(image, photo.exif);
}

} // namespace photo_edit
