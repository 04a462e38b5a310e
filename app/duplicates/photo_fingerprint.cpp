/*
 * Turns a photo into a 256-bit hash of left-to-right luminance falls plus a mean colour, so that
 * likeness can be measured as a count of differing bits. A file is read whole, decoded, reduced to
 * a small grid of averaged pixels, and the fingerprint is computed from that grid alone. The hash
 * also converts to and from hexadecimal text. Nothing is kept between calls; the single-file path
 * reports failure by throwing, and the batch turns each throw into an error text beside that
 * photo's path.
 */
#include "duplicates/photo_fingerprint.h"

#include "core/errors.h"
#include "core/parallel_blocks.h"
#include "vision/image_decoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <bit>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Without this switch addRun uses its plain loop for the whole run, with the same totals.
#define KV_FINGERPRINT_SSE2 1
#endif

// Reads from the last digit backwards, so short text counts as having leading zeros: "1f" sets
// words[0] to 31. Empty text gives the zero hash, and a character that is not a hex digit rejects
// the whole text.
std::optional<Hash256> Hash256::fromHex(const QString &hex)
{
    std::array<quint64, 4> words{0, 0, 0, 0};
    int digit = 0;
    for (qsizetype i = hex.size() - 1; i >= 0; --i, ++digit) {
        const QChar c = hex.at(i);
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c.unicode() - u'A' + 10;
        if (value < 0)
            return std::nullopt;
        // Digits past the 64th from the right have no room in 256 bits, so they are accepted only
        // as zeros.
        if (digit >= 64) {
            if (value != 0)
                return std::nullopt;
            continue;
        }
        words[size_t(digit / 16)] |= quint64(value) << (4 * (digit % 16));
    }
    return Hash256(words);
}

// Writes the highest word first, each padded to 16 digits so that zeros inside the number survive,
// then strips the leading zeros. One digit is always left, so the zero hash becomes "0"; fromHex
// reads the short form back to the same value.
QString Hash256::toHex() const
{
    QString text;
    text.reserve(64);
    for (int word = 3; word >= 0; --word)
        text += QStringLiteral("%1").arg(m_words[size_t(word)], 16, 16, QLatin1Char('0'));
    qsizetype first = 0;
    while (first < text.size() - 1 && text.at(first) == u'0')
        ++first;
    return text.mid(first);
}

// The number of differing bits, from 0 for equal hashes to 256.
int Hash256::distance(const Hash256 &other) const
{
    int bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits += std::popcount(m_words[i] ^ other.m_words[i]);
    return bits;
}

namespace photo_fingerprints {

namespace {

// One column more than the 16 bits of a row, because each bit compares two neighbours: 16
// comparisons in 16 rows fill the 256 bits.
constexpr int kWidth = 17;
constexpr int kHeight = 16;

// [first, end) of target index t of count over a source length.
std::pair<int, int> range(int t, int count, int length)
{
    const int first = int(std::floor(double(t) * length / count));
    int end = int(std::floor(double(t + 1) * length / count));
    // A source shorter than the grid would give empty spans, so each takes at least one pixel and
    // neighbours may share it. With length 5 and count 17, index 4 starts at 1 and would also end
    // at 1; it becomes [1, 2).
    if (end <= first)
        end = first + 1;
    return {first, std::min(end, std::max(length, first + 1))};
}

// Adds the red, green and blue of count 32-bit pixels to r, g and b. Four pixels at a time
// where the processor has vector instructions: red and blue, then green, in 16-bit lanes
// that take at most 256 pixels each before they are added to the totals.
void addRun(const QRgb *pixels, int count, quint64 &r, quint64 &g, quint64 &b)
{
    int p = 0;
#ifdef KV_FINGERPRINT_SSE2
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    while (p + 4 <= count) {
        __m128i redBlue = _mm_setzero_si128();
        __m128i green = _mm_setzero_si128();
        // A 16-bit lane gains at most 255 per step, so 256 steps reach 65280 and still fit; one
        // more block of steps could wrap. Longer runs go round the outer loop again with fresh
        // lanes.
        const int stop = p + 4 * std::min((count - p) / 4, 256);
        for (; p < stop; p += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + p));
            redBlue = _mm_add_epi16(redBlue, _mm_and_si128(four, low));
            // The shift brings green into the low half and alpha into the high half; alpha is
            // dropped when the lanes are added up.
            green = _mm_add_epi16(green, _mm_and_si128(_mm_srli_epi32(four, 8), low));
        }
        alignas(16) quint32 redBlueLanes[4];
        alignas(16) quint32 greenLanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(redBlueLanes), redBlue);
        _mm_store_si128(reinterpret_cast<__m128i *>(greenLanes), green);
        for (int lane = 0; lane < 4; ++lane) {
            r += redBlueLanes[lane] >> 16;
            b += redBlueLanes[lane] & 0xffff;
            g += greenLanes[lane] & 0xffff;
        }
    }
#endif
    quint32 red = 0, greenSum = 0, blue = 0; // at most a few thousand pixels of 255
    // Takes the up to three pixels left over by the vector loop, or the whole run where that loop
    // is not built.
    for (; p < count; ++p) {
        const QRgb c = pixels[p];
        red += (c >> 16) & 0xff;
        greenSum += (c >> 8) & 0xff;
        blue += c & 0xff;
    }
    r += red;
    g += greenSum;
    b += blue;
}

} // namespace

Reduction reduce(const QImage &source)
{
    Reduction reduction;
    const int w = source.width();
    const int h = source.height();
    if (w <= 0 || h <= 0)
        return reduction;
    if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Mono
        || source.format() == QImage::Format_MonoLSB) {
        // Palette and one-bit images are sampled, not averaged: each cell takes the pixel at its
        // top left corner. At width 100, column 16 reads x = 94.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb c = source.pixel(int(std::floor(double(x) * w / kWidth)),
                                            int(std::floor(double(y) * h / kHeight)));
                reduction.pixels[size_t(y * kWidth + x)] = {qRed(c), qGreen(c), qBlue(c)};
            }
        return reduction;
    }
    // 8-bit RGB first, so grey and 16-bit images average like their RGB copies.
    const QImage::Format format = source.format();
    const QImage image = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const auto line = [&image](int row) { return reinterpret_cast<const QRgb *>(image.constScanLine(row)); };
    // At exactly grid size each cell is one pixel, so a plain copy equals the average.
    if (w == kWidth && h == kHeight) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb c = line(y)[x];
                reduction.pixels[size_t(y * kWidth + x)] = {qRed(c), qGreen(c), qBlue(c)};
            }
        return reduction;
    }
    // The column spans are the same for every row, so they are worked out once.
    std::array<std::pair<int, int>, kWidth> columns;
    for (int x = 0; x < kWidth; ++x)
        columns[size_t(x)] = range(x, kWidth, w);
    for (int y = 0; y < kHeight; ++y) {
        const auto [top, bottom] = range(y, kHeight, h);
        std::array<std::array<quint64, 3>, kWidth> sums{};
        for (int row = top; row < bottom; ++row) {
            const QRgb *pixels = line(row);
            for (int x = 0; x < kWidth; ++x) {
                const auto [left, right] = columns[size_t(x)];
                std::array<quint64, 3> &sum = sums[size_t(x)];
                addRun(pixels + left, right - left, sum[0], sum[1], sum[2]);
            }
        }
        for (int x = 0; x < kWidth; ++x) {
            // Never zero, since range gives at least one row and one column for a non-empty image.
            // The division below drops the fraction.
            const quint64 area = quint64(bottom - top) * quint64(columns[size_t(x)].second - columns[size_t(x)].first);
            auto &pixel = reduction.pixels[size_t(y * kWidth + x)];
            for (int c = 0; c < 3; ++c)
                pixel[size_t(c)] = int(std::min<quint64>(sums[size_t(x)][size_t(c)] / area, 255));
        }
    }
    return reduction;
}

// A bit is set only where a cell is strictly brighter than its right neighbour, so an even area
// gives zeros. Row 2, column 5 sets bit 37.
PhotoFingerprint fingerprintOf(const Reduction &reduction)
{
    PhotoFingerprint fingerprint;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth - 1; ++x)
            if (reduction.luminanceAt(x, y) > reduction.luminanceAt(x + 1, y))
                fingerprint.hash.setBit(16 * y + x);
    std::array<qint64, 3> sums{0, 0, 0};
    for (const auto &pixel : reduction.pixels)
        for (size_t c = 0; c < 3; ++c)
            sums[c] += pixel[c];
    // 272 is the 17 by 16 cells; the last column counts here although it has no bit of its own.
    fingerprint.averageR = int(sums[0] / 272);
    fingerprint.averageG = int(sums[1] / 272);
    fingerprint.averageB = int(sums[2] / 272);
    return fingerprint;
}

PhotoFingerprint fingerprintImage(const QImage &image)
{
    return fingerprintOf(reduce(image));
}

PhotoFingerprint fingerprintFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself, so a broken read would otherwise pass for a short
    // file.
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (QImageReader::imageFormat(&buffer).isEmpty())
        throw StateError(QStringLiteral("Unsupported image"));
    // Decoded whole (the fingerprint averages every pixel), through the guard against
    // headers that claim more than a photo holds.
    QString error;
    const QImage image = vision::decodePhoto(buffer, {}, &error);
    if (image.isNull())
        throw StateError(error);
    return fingerprintImage(image);
}

// A photo that fails does not stop the others: its result keeps the path and carries a non-empty
// error.
QList<BatchResult> fingerprintPhotoBatch(const QList<BatchItem> &items)
{
    // Each photo is decoded on its own; the batch spreads them over the few threads of
    // parallel_blocks and answers in the given order.
    QList<BatchResult> results(items.size());
    // The list has its full size beforehand and each index is written by one block only, so the
    // blocks need no lock and the order holds whichever ends first.
    parallel::forEachBlock(items.size(), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            BatchResult &result = results[i];
            result.filePath = items[i].filePath;
            try {
                result.fingerprint = fingerprintFile(items[i].filePath);
            } catch (const std::exception &error) {
                result.error = QString::fromUtf8(error.what());
                if (result.error.isEmpty())
                    result.error = QStringLiteral("Unreadable image");
            } catch (...) {
                result.error = QStringLiteral("Unreadable image");
            }
        }
    });
    return results;
}

} // namespace photo_fingerprints
