#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A 256-bit unsigned value: four 64-bit words, least significant first. Written as
// lower-case hexadecimal, most significant digit first, without leading zeros ("0" for
// zero).
class Hash256 {
public:
    Hash256() = default;
    static Hash256 fromWords(quint64 w0, quint64 w1, quint64 w2, quint64 w3) { return Hash256({w0, w1, w2, w3}); }
    // Parses hexadecimal text (an empty text is zero); none for any other character or
    // more than 64 significant digits.
    static std::optional<Hash256> fromHex(const QString &hex);

    QString toHex() const;
    bool bit(int index) const { return (m_words[size_t(index / 64)] >> (index % 64)) & 1u; }
    void setBit(int index) { m_words[size_t(index / 64)] |= quint64(1) << (index % 64); }
    // The bits [width*band, width*band + width) as a number (width 8 or 16).
    quint32 band(int band, int width) const
    {
        const int first = band * width;
        return quint32((m_words[size_t(first / 64)] >> (first % 64)) & ((quint64(1) << width) - 1));
    }
    // The number of bits that differ.
    int distance(const Hash256 &other) const;
    bool isZero() const { return (m_words[0] | m_words[1] | m_words[2] | m_words[3]) == 0; }
    const std::array<quint64, 4> &words() const { return m_words; }
    bool operator==(const Hash256 &) const = default;

private:
    explicit Hash256(std::array<quint64, 4> words) : m_words(words) {}
    std::array<quint64, 4> m_words{0, 0, 0, 0};
};

// The possible-duplicate fingerprint of a photo: the difference hash of its 17 x 16 area
// reduction (bit 16*y + x set when pixel (x, y) is brighter than its right neighbour) and
// the truncated channel means of the reduction.
struct PhotoFingerprint {
    Hash256 hash;
    int averageR = 0;
    int averageG = 0;
    int averageB = 0;
    bool operator==(const PhotoFingerprint &) const = default;
};

namespace photo_fingerprints {

// The 17 x 16 reduction of an upright image: 272 RGB pixels, row by row. The image is
// first turned into 8-bit RGB (grey as R = G = B, 16-bit channels scaled to 0-255);
// a palette image takes the colour of the pixel at each target's first source pixel.
struct Reduction {
    std::array<std::array<int, 3>, 17 * 16> pixels{};
    const std::array<int, 3> &at(int x, int y) const { return pixels[size_t(y * 17 + x)]; }
    int luminanceAt(int x, int y) const
    {
        const auto &p = at(x, y);
        return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
    }
};
Reduction reduce(const QImage &image);
PhotoFingerprint fingerprintOf(const Reduction &reduction);
PhotoFingerprint fingerprintImage(const QImage &image);

// Reads and decodes the file (upright by its EXIF orientation); StateError with
// "Unsupported image" when no codec knows the bytes, else the reason.
PhotoFingerprint fingerprintFile(const QString &path);

// One photo of a worker batch and its outcome.
struct BatchItem {
    QString filePath;
    qint64 fileSize = 0;
    qint64 modifiedMilliseconds = 0;
};
struct BatchResult {
    QString filePath;
    PhotoFingerprint fingerprint;
    QString error; // empty on success
};
// Fingerprints the items (a few at once) and answers in their order; every failure is
// caught per item.
QList<BatchResult> fingerprintPhotoBatch(const QList<BatchItem> &items);

} // namespace photo_fingerprints
