/*
 * Finds an image's width-to-height ratio from its leading bytes and remembers it by path. The
 * scans are templates over a byte source, so a buffer and a file go through the same code: ratioOf
 * tries the JPEG scan, then the PNG header, and falls back to the unknown ratio. Cache wraps
 * fromFile and compares a stamp of time and size to decide whether an entry still holds. Its mutex
 * guards the entries and the read count, and is not held during file access.
 */
#include "book_pages/image_header_ratio.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace image_header_ratio {

namespace {

// Bytes of a whole buffer.
class BufferBytes {
public:
    explicit BufferBytes(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 length() const { return m_bytes.size(); }
    // No range check is made here: the scans compare their offsets with length() first. The
    // optional is there to match FileBytes, whose reads can fail.
    std::optional<uchar> at(qint64 i) { return uchar(m_bytes[i]); }

private:
    QByteArrayView m_bytes;
};

// Bytes of a file, read a block at a time where the scan asks for them.
class FileBytes {
public:
    explicit FileBytes(QFile &file) : m_file(file), m_length(file.size()) {}
    qint64 length() const { return m_length; }
    std::optional<uchar> at(qint64 i)
    {
        // The block starts at the byte asked for, so a forward scan reads on and a jump over a
        // long segment skips its contents. A step back before m_start loads a new block. After a
        // failed read the block is empty, which makes the next call try again.
        if (i < m_start || i >= m_start + m_block.size()) {
            constexpr qint64 kBlock = 4096;
            m_start = i;
            m_block.clear();
            if (!m_file.seek(i))
                return std::nullopt;
            m_block = m_file.read(std::min(kBlock, m_length - i));
            if (m_block.isEmpty())
                return std::nullopt;
        }
        return uchar(m_block[i - m_start]);
    }

private:
    QFile &m_file;
    qint64 m_length;
    qint64 m_start = 0;
    QByteArray m_block;
};

// Thrown by byteAt to leave a scan from any depth; ratioOf catches it, so a failed read gives the
// unknown ratio without trying PNG.
struct ReadFailed {};

template <typename Bytes>
uchar byteAt(Bytes &bytes, qint64 i)
{
    const std::optional<uchar> b = bytes.at(i);
    if (!b)
        throw ReadFailed{};
    return *b;
}

// The JPEG scan: from offset 2, marker by marker, to the first frame header.
template <typename Bytes>
std::optional<double> jpegRatio(Bytes &bytes)
{
    const qint64 length = bytes.length();
    if (length <= 10 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8)
        return std::nullopt;
    qint64 i = 2;
    // Keeps every offset up to i + 8, the last byte of a frame's width, inside the data.
    while (i + 9 < length) {
        // Off a marker, the scan slides one byte at a time until it meets 0xFF again.
        if (byteAt(bytes, i) != 0xFF) {
            i += 1;
            continue;
        }
        const uchar marker = byteAt(bytes, i + 1);
        // These two markers carry no length field, so only their own two bytes are skipped.
        if (marker == 0xD8 || marker == 0xD9) {
            i += 2;
            continue;
        }
        if (i + 3 >= length)
            break;
        // The length counts its own two bytes but not the marker: bytes 00 10 give 16, and the
        // next marker is 18 bytes on. A value under 2 is therefore malformed and ends the scan.
        const qint64 segment = 256 * qint64(byteAt(bytes, i + 2)) + byteAt(bytes, i + 3);
        if (segment < 2 || i + segment + 2 > length)
            break;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && i + 8 < length) {
            // Height is stored before width, after the marker, the length and one precision byte.
            // Bytes 04 38 07 80 give 1080 and 1920, a ratio of about 1.78.
            const int height = 256 * byteAt(bytes, i + 5) + byteAt(bytes, i + 6);
            const int width = 256 * byteAt(bytes, i + 7) + byteAt(bytes, i + 8);
            if (width > 0 && height > 0)
                return double(width) / height;
        }
        i += segment + 2;
    }
    return std::nullopt;
}

template <typename Bytes>
quint32 bigEndian32(Bytes &bytes, qint64 at)
{
    // The casts come before the shifts because a uchar promotes to int, where a high byte moved by
    // 24 would not fit.
    return quint32(byteAt(bytes, at)) << 24 | quint32(byteAt(bytes, at + 1)) << 16 | quint32(byteAt(bytes, at + 2)) << 8
           | quint32(byteAt(bytes, at + 3));
}

// The PNG header chunk's size, tried whatever the file's kind when the JPEG scan found none.
template <typename Bytes>
std::optional<double> pngRatio(Bytes &bytes)
{
    if (bytes.length() < 24 || byteAt(bytes, 0) != 0x89 || byteAt(bytes, 1) != 0x50 || byteAt(bytes, 2) != 0x4E
        || byteAt(bytes, 3) != 0x47)
        return std::nullopt;
    const quint32 width = bigEndian32(bytes, 16);
    const quint32 height = bigEndian32(bytes, 20);
    if (width == 0 || height == 0)
        return std::nullopt;
    return double(width) / double(height);
}

template <typename Bytes>
double ratioOf(Bytes &bytes)
{
    if (bytes.length() <= 0)
        return kUnknownRatio;
    try {
        if (const std::optional<double> jpeg = jpegRatio(bytes))
            return *jpeg;
        if (const std::optional<double> png = pngRatio(bytes))
            return *png;
    } catch (const ReadFailed &) {
    }
    return kUnknownRatio;
}

} // namespace

double fromBytes(QByteArrayView bytes)
{
    BufferBytes source(bytes);
    return ratioOf(source);
}

double fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kUnknownRatio;
    FileBytes source(file);
    return ratioOf(source);
}

Cache &Cache::shared()
{
    static Cache cache;
    return cache;
}

Cache::Stamp Cache::stampOf(const QString &path)
{
    const QFileInfo info(path);
    // A missing file gets the default stamp, whose size of -1 no real file has. Its unknown ratio
    // stays a hit until the file appears.
    if (!info.exists())
        return {};
    return {info.lastModified().toMSecsSinceEpoch(), info.size()};
}

std::optional<double> Cache::cached(const QString &path) const
{
    // Taken before locking, so a slow disk does not hold up other threads.
    const Stamp stamp = stampOf(path);
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd() || !(it->stamp == stamp))
        return std::nullopt;
    return it->ratio;
}

double Cache::ratio(const QString &path)
{
    if (const std::optional<double> hit = cached(path))
        return *hit;
    // The stamp is taken before the read: a file that changes during it is read again next time.
    const Stamp stamp = stampOf(path);
    // Read without the lock: two threads that miss the same path may both read it, and the later
    // insert stays.
    const double ratio = fromFile(path);
    QMutexLocker lock(&m_mutex);
    m_entries.insert(path, {stamp, ratio});
    ++m_reads;
    return ratio;
}

void Cache::readAll(const QStringList &paths)
{
    for (const QString &path : paths)
        ratio(path);
}

QStringList Cache::missing(const QStringList &paths) const
{
    QStringList out;
    // Duplicates are dropped and the order of first appearance is kept.
    for (const QString &path : paths)
        if (!cached(path) && !out.contains(path))
            out.append(path);
    return out;
}

qint64 Cache::headerReads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

void Cache::clear()
{
    QMutexLocker lock(&m_mutex);
    // The read count is left as it is; only the entries go.
    m_entries.clear();
}

} // namespace image_header_ratio
