/*
 * Narrows a list of photos to those whose files are byte for byte the same, in steps of rising
 * cost. Photos are first grouped by their recorded size, then by a signature over the length and
 * up to two sampled blocks, and last by reading the files in full. Equal signatures just suggest a
 * match, so confirmGroup has the final word and reads the files again.
 */
#include "screens/photos/photo_exact_duplicates.h"

#include "core/errors.h"

#include <QFile>

#include <cstring>

namespace photo_exact_duplicates {

namespace {
constexpr qint64 kSampleBlock = 8192;
constexpr qint64 kCompareChunk = 65536;
} // namespace

// Puts the length and two differently mixed 32-bit hashes into one string, so samples of different
// lengths cannot share a signature and a collision must hit both hashes.
QString signatureOfSample(qint64 length, const QByteArray &sample)
{
    quint32 fnv = 0x811c9dc5u;
    quint32 mix = 0x9e3779b9u;
    for (const char c : sample) {
        // The quint8 step keeps bytes of 0x80 and above from being sign-extended where char is
        // signed: 0xFF must enter as 255, not 0xFFFFFFFF.
        const quint32 b = quint8(c);
        fnv = (fnv ^ b) * 16777619u;
        const quint32 t = (mix + b) * 0x85ebca6bu;
        mix = t ^ (t >> 13);
    }
    return QStringLiteral("%1:%2:%3").arg(length).arg(fnv, 8, 16, QLatin1Char('0')).arg(mix, 8, 16, QLatin1Char('0'));
}

// Must pick the same bytes as sampleSignature, or contents in memory and the same contents on disk
// get different signatures. For 10000 bytes it joins bytes 0 to 8191 with 1808 to 9999; the blocks
// overlap and the sample is 16384 long.
QByteArray sampleOf(const QByteArray &contents)
{
    const qint64 length = contents.size();
    QByteArray sample = contents.left(qsizetype(std::min(length, kSampleBlock)));
    if (length > kSampleBlock)
        sample += contents.mid(qsizetype(std::max<qint64>(length - kSampleBlock, 0)), qsizetype(kSampleBlock));
    return sample;
}

QString sampleSignature(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    const qint64 length = file.size();
    QByteArray sample = file.read(std::min(length, kSampleBlock));
    if (length > kSampleBlock) {
        if (!file.seek(std::max<qint64>(length - kSampleBlock, 0)))
            throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        sample += file.read(kSampleBlock);
    }
    // QFile::read reports a failure as an empty or short array, so the error state is what tells a
    // failed read from a short file.
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return signatureOfSample(length, sample);
}

bool filesMatch(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not open %1: %2").arg(first, a.errorString()));
    if (!b.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not open %1: %2").arg(second, b.errorString()));
    if (a.size() != b.size())
        return false;
    qint64 remaining = a.size();
    QByteArray left(qsizetype(std::min(remaining, kCompareChunk)), Qt::Uninitialized);
    QByteArray right(left.size(), Qt::Uninitialized);
    // Two empty files skip the loop and count as equal.
    while (remaining > 0) {
        const qint64 want = std::min(remaining, kCompareChunk);
        const qint64 gotA = a.read(left.data(), want);
        const qint64 gotB = b.read(right.data(), want);
        if (gotA != want || gotB != want)
            return false;
        if (std::memcmp(left.constData(), right.constData(), size_t(want)) != 0)
            return false;
        remaining -= want;
    }
    return true;
}

// Whatever is not a number becomes 0: text " 42 " gives 42, text "4.5" gives 0, and a real 3.9 is
// cut to 3.
qint64 cachedInteger(const SqlValue &value)
{
    if (value.isInteger())
        return value.integer();
    if (value.isReal())
        return qint64(value.real());
    if (value.isText()) {
        bool ok = false;
        const qint64 parsed = value.text().trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

// Sizes keep the order in which they first appear: 5, 7, 5, 9, 7 comes out as 5, 5, 7, 7.
QList<CofraPhoto> sizeCandidates(const QList<CofraPhoto> &photos)
{
    QList<qint64> order;
    QHash<qint64, QList<CofraPhoto>> buckets;
    for (const CofraPhoto &photo : photos) {
        auto found = buckets.find(photo.fileSize);
        if (found == buckets.end()) {
            order.append(photo.fileSize);
            found = buckets.insert(photo.fileSize, {});
        }
        found->append(photo);
    }
    QList<CofraPhoto> candidates;
    for (const qint64 size : std::as_const(order))
        if (const QList<CofraPhoto> &bucket = buckets[size]; bucket.size() >= 2)
            candidates.append(bucket);
    return candidates;
}

void SignatureGroups::add(const QString &signature, const CofraPhoto &photo)
{
    auto found = photos.find(signature);
    if (found == photos.end()) {
        order.append(signature);
        found = photos.insert(signature, {});
    }
    found->append(photo);
}

QList<QList<CofraPhoto>> confirmGroup(QList<CofraPhoto> photos)
{
    QList<QList<CofraPhoto>> clusters;
    while (!photos.isEmpty()) {
        QList<CofraPhoto> cluster{photos.takeFirst()};
        // Walking backwards lets takeAt remove an entry without shifting those still to be
        // visited. Three equal photos A, B, C therefore end up as A, C, B.
        for (qsizetype i = photos.size() - 1; i >= 0; --i) {
            bool same = false;
            try {
                same = filesMatch(cluster.first().filePath, photos[i].filePath);
            } catch (const std::exception &) {
                // A file that cannot be opened counts as different, so one bad file does not stop
                // the rest of the group.
                same = false;
            }
            if (same)
                cluster.append(photos.takeAt(i));
        }
        if (cluster.size() >= 2)
            clusters.append(cluster);
    }
    return clusters;
}

} // namespace photo_exact_duplicates
