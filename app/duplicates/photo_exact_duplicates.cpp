#include "duplicates/photo_exact_duplicates.h"

#include "core/errors.h"
#include "core/file_moves.h"

#include <QFile>

#include <array>

namespace photo_exact_duplicates {

namespace {
constexpr qint64 kSampleBlock = 8192;
} // namespace

namespace {

struct Hashes {
    quint32 fnv = 0x811c9dc5u;
    quint32 mix = 0x9e3779b9u;
    void add(quint32 b)
    {
        fnv = (fnv ^ b) * 16777619u;
        const quint32 t = (mix + b) * 0x85ebca6bu;
        mix = t ^ (t >> 13);
    }
    QString text(qint64 length) const
    {
        return QStringLiteral("%1:%2:%3")
            .arg(length)
            .arg(fnv, 8, 16, QLatin1Char('0'))
            .arg(mix, 8, 16, QLatin1Char('0'));
    }
};

// Reads the sampled bytes of a file and its length; StateError when it cannot be read.
QByteArray readSample(const QString &path, qint64 &length);

} // namespace

QString signatureOfSample(qint64 length, const QByteArray &sample)
{
    Hashes hashes;
    for (const char c : sample)
        hashes.add(quint8(c));
    return hashes.text(length);
}

QByteArray sampleOf(const QByteArray &contents)
{
    const qint64 length = contents.size();
    QByteArray sample = contents.left(qsizetype(std::min(length, kSampleBlock)));
    if (length > kSampleBlock)
        sample += contents.mid(qsizetype(std::max<qint64>(length - kSampleBlock, 0)), qsizetype(kSampleBlock));
    return sample;
}

namespace {

QByteArray readSample(const QString &path, qint64 &length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    length = file.size();
    QByteArray sample = file.read(std::min(length, kSampleBlock));
    if (length > kSampleBlock) {
        if (!file.seek(std::max<qint64>(length - kSampleBlock, 0)))
            throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        sample += file.read(kSampleBlock);
    }
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return sample;
}

} // namespace

QString sampleSignature(const QString &path)
{
    qint64 length = 0;
    const QByteArray sample = readSample(path, length);
    return signatureOfSample(length, sample);
}

QList<std::optional<QString>> sampleSignatures(const QStringList &paths)
{
    QList<std::optional<QString>> signatures(paths.size());
    constexpr qsizetype kLanes = 4;
    for (qsizetype first = 0; first < paths.size(); first += kLanes) {
        const qsizetype lanes = std::min(kLanes, paths.size() - first);
        std::array<QByteArray, kLanes> samples;
        std::array<qint64, kLanes> lengths{};
        std::array<bool, kLanes> readable{};
        std::array<Hashes, kLanes> hashes;
        qsizetype common = -1;
        for (qsizetype lane = 0; lane < lanes; ++lane) {
            try {
                samples[size_t(lane)] = readSample(paths[first + lane], lengths[size_t(lane)]);
                readable[size_t(lane)] = true;
                const qsizetype size = samples[size_t(lane)].size();
                common = common < 0 ? size : std::min(common, size);
            } catch (const std::exception &) {
                readable[size_t(lane)] = false;
            }
        }
        common = std::max<qsizetype>(common, 0);
        if (lanes == kLanes && readable[0] && readable[1] && readable[2] && readable[3]) {
            // Four independent chains side by side: the multiplications overlap.
            const auto *a = reinterpret_cast<const quint8 *>(samples[0].constData());
            const auto *b = reinterpret_cast<const quint8 *>(samples[1].constData());
            const auto *c = reinterpret_cast<const quint8 *>(samples[2].constData());
            const auto *d = reinterpret_cast<const quint8 *>(samples[3].constData());
            for (qsizetype i = 0; i < common; ++i) {
                hashes[0].add(a[i]);
                hashes[1].add(b[i]);
                hashes[2].add(c[i]);
                hashes[3].add(d[i]);
            }
        } else {
            common = 0;
        }
        for (qsizetype lane = 0; lane < lanes; ++lane) {
            if (!readable[size_t(lane)])
                continue;
            const QByteArray &sample = samples[size_t(lane)];
            const auto *bytes = reinterpret_cast<const quint8 *>(sample.constData());
            for (qsizetype i = common; i < sample.size(); ++i)
                hashes[size_t(lane)].add(bytes[i]);
            signatures[first + lane] = hashes[size_t(lane)].text(lengths[size_t(lane)]);
        }
    }
    return signatures;
}

bool filesMatch(const QString &first, const QString &second)
{
    const file_moves::Comparison compared = file_moves::compareBytes(first, second);
    if (compared.result == file_moves::Comparison::Result::CannotOpen)
        throw StateError(QStringLiteral("Could not open %1: %2").arg(compared.path, compared.reason));
    return compared.same();
}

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
        for (qsizetype i = photos.size() - 1; i >= 0; --i) {
            bool same = false;
            try {
                same = filesMatch(cluster.first().filePath, photos[i].filePath);
            } catch (const std::exception &) {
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
