#include "duplicates/photo_exact_duplicates.h"

#include "core/errors.h"
#include "core/file_moves.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

namespace {

// Sixteen files are signed together: their samples lie side by side in one buffer, a
// stride apart, and their hash chains advance one byte each per step. The chains are
// independent, so the multiplications of one step overlap; with AVX2 each step is two
// vector rounds of eight lanes (the processor is asked at run time).
constexpr int kLanes = 16;
constexpr qsizetype kStride = 2 * kSampleBlock + 32; // a sample, and room for one step past it

struct LaneSamples {
    std::vector<quint8> bytes = std::vector<quint8>(size_t(kLanes * kStride));
    std::array<qint64, kLanes> lengths{};  // of the files
    std::array<qsizetype, kLanes> sizes{}; // of the samples; 0 for a file not read
    std::array<bool, kLanes> readable{};
    quint8 *lane(int i) { return bytes.data() + qsizetype(i) * kStride; }
};

// Reads the sampled bytes of a file into dst (room for 2 * kSampleBlock); the sample's
// size. StateError when the file cannot be read.
#ifdef Q_OS_UNIX
// Signing reads two small blocks of every file of a large library, so the reads go
// straight to the system: one open, one fstat and two positioned reads, no buffer between.
qsizetype readSampleInto(const QString &path, quint8 *dst, qint64 &length)
{
    const auto failed = [&path](const char *what, int error) {
        return StateError(QStringLiteral("Could not %1 %2: %3")
                              .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error))));
    };
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw failed("open", errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw failed("read", errno);
    if (!S_ISREG(info.st_mode))
        throw failed("open", EISDIR);
    length = qint64(info.st_size);
    const auto readAt = [&](quint8 *to, qint64 wanted, qint64 offset) {
        qint64 done = 0;
        while (done < wanted) {
            const ssize_t got = ::pread(fd, to + done, size_t(wanted - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw failed("read", errno);
            if (got == 0)
                break; // the file is shorter now than it was
            done += got;
        }
        return done;
    };
    qsizetype size = qsizetype(readAt(dst, std::min(length, kSampleBlock), 0));
    if (length > kSampleBlock)
        size += qsizetype(readAt(dst + size, kSampleBlock, std::max<qint64>(length - kSampleBlock, 0)));
    return size;
}
#else
qsizetype readSampleInto(const QString &path, quint8 *dst, qint64 &length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    length = file.size();
    const auto readFully = [&](char *to, qint64 wanted) {
        const qint64 got = file.read(to, wanted);
        if (got < 0 || file.error() != QFileDevice::NoError)
            throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        return got;
    };
    qsizetype size = qsizetype(readFully(reinterpret_cast<char *>(dst), std::min(length, kSampleBlock)));
    if (length > kSampleBlock) {
        if (!file.seek(std::max<qint64>(length - kSampleBlock, 0)))
            throw StateError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
        size += qsizetype(readFully(reinterpret_cast<char *>(dst) + size, kSampleBlock));
    }
    return size;
}
#endif

void hashTail(Hashes &hashes, const quint8 *bytes, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        hashes.add(bytes[i]);
}

// The plain variant: four chains at a time over the bytes all four have, then each
// lane's remaining bytes on its own.
void hashLanesPlain(LaneSamples &samples, int lanes, std::array<Hashes, kLanes> &hashes)
{
    for (int first = 0; first < lanes; first += 4) {
        const int count = std::min(4, lanes - first);
        qsizetype common = 0;
        if (count == 4) {
            common = samples.sizes[size_t(first)];
            for (int k = 1; k < 4; ++k)
                common = std::min(common, samples.sizes[size_t(first + k)]);
            const quint8 *a = samples.lane(first), *b = samples.lane(first + 1), *c = samples.lane(first + 2),
                         *d = samples.lane(first + 3);
            Hashes &ha = hashes[size_t(first)], &hb = hashes[size_t(first + 1)], &hc = hashes[size_t(first + 2)],
                   &hd = hashes[size_t(first + 3)];
            for (qsizetype i = 0; i < common; ++i) {
                ha.add(a[i]);
                hb.add(b[i]);
                hc.add(c[i]);
                hd.add(d[i]);
            }
        }
        for (int k = first; k < first + count; ++k)
            hashTail(hashes[size_t(k)], samples.lane(k), common, samples.sizes[size_t(k)]);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_EXACT_WIDE 1

bool wideLanes()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

// Eight rows of eight words (one row per lane) turned into eight vectors of one word of
// each lane.
__attribute__((target("avx2"))) inline void transposeWords(__m256i rows[8])
{
    const __m256i t0 = _mm256_unpacklo_epi32(rows[0], rows[1]), t1 = _mm256_unpackhi_epi32(rows[0], rows[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(rows[2], rows[3]), t3 = _mm256_unpackhi_epi32(rows[2], rows[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(rows[4], rows[5]), t5 = _mm256_unpackhi_epi32(rows[4], rows[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(rows[6], rows[7]), t7 = _mm256_unpackhi_epi32(rows[6], rows[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    rows[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    rows[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    rows[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    rows[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    rows[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    rows[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    rows[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    rows[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The AVX2 variant: sixteen lanes in two vectors. Each step loads 32 bytes of every lane
// and transposes them into eight words a lane per vector (a gather of one word per lane
// costs about twice as much on the processors we measured); a lane whose sample has
// ended keeps its values (masked), and the last bytes that do not fill 32 are hashed one
// lane at a time. A load may run past a shorter lane's sample but stays in its stride.
__attribute__((target("avx2"))) void hashLanesWide(LaneSamples &samples, std::array<Hashes, kLanes> &hashes)
{
    constexpr qsizetype kStep = 32; // bytes of a lane per step
    qsizetype longest = 0;
    alignas(32) std::array<qint32, kLanes> whole{}; // bytes of each sample in whole steps
    for (int k = 0; k < kLanes; ++k) {
        whole[size_t(k)] = qint32(samples.sizes[size_t(k)] / kStep * kStep);
        longest = std::max(longest, qsizetype(whole[size_t(k)]));
    }
    const __m256i wholeOf[2] = {_mm256_load_si256(reinterpret_cast<const __m256i *>(whole.data())),
                                _mm256_load_si256(reinterpret_cast<const __m256i *>(whole.data() + 8))};
    const __m256i prime = _mm256_set1_epi32(16777619), mixer = _mm256_set1_epi32(qint32(0x85ebca6bu));
    const __m256i low = _mm256_set1_epi32(0xff);
    __m256i fnv[2] = {_mm256_set1_epi32(qint32(0x811c9dc5u)), _mm256_set1_epi32(qint32(0x811c9dc5u))};
    __m256i mix[2] = {_mm256_set1_epi32(qint32(0x9e3779b9u)), _mm256_set1_epi32(qint32(0x9e3779b9u))};
    for (qsizetype at = 0; at < longest; at += kStep) {
        __m256i rows[2][8];
        for (int v = 0; v < 2; ++v) {
            for (int k = 0; k < 8; ++k)
                rows[v][k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(samples.lane(8 * v + k) + at));
            transposeWords(rows[v]);
        }
        __m256i f[2] = {fnv[0], fnv[1]}, m[2] = {mix[0], mix[1]};
        for (int word = 0; word < 8; ++word) {
            for (int shift = 0; shift < 32; shift += 8) {
                for (int v = 0; v < 2; ++v) {
                    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(rows[v][word], shift), low);
                    f[v] = _mm256_mullo_epi32(_mm256_xor_si256(f[v], b), prime);
                    const __m256i t = _mm256_mullo_epi32(_mm256_add_epi32(m[v], b), mixer);
                    m[v] = _mm256_xor_si256(t, _mm256_srli_epi32(t, 13));
                }
            }
        }
        const __m256i step = _mm256_set1_epi32(qint32(at));
        for (int v = 0; v < 2; ++v) {
            const __m256i active = _mm256_cmpgt_epi32(wholeOf[v], step);
            fnv[v] = _mm256_blendv_epi8(fnv[v], f[v], active);
            mix[v] = _mm256_blendv_epi8(mix[v], m[v], active);
        }
    }
    alignas(32) std::array<quint32, kLanes> f{}, m{};
    _mm256_store_si256(reinterpret_cast<__m256i *>(f.data()), fnv[0]);
    _mm256_store_si256(reinterpret_cast<__m256i *>(f.data() + 8), fnv[1]);
    _mm256_store_si256(reinterpret_cast<__m256i *>(m.data()), mix[0]);
    _mm256_store_si256(reinterpret_cast<__m256i *>(m.data() + 8), mix[1]);
    for (int k = 0; k < kLanes; ++k) {
        hashes[size_t(k)].fnv = f[size_t(k)];
        hashes[size_t(k)].mix = m[size_t(k)];
        hashTail(hashes[size_t(k)], samples.lane(k), qsizetype(whole[size_t(k)]), samples.sizes[size_t(k)]);
    }
}
#else
#define KV_EXACT_WIDE 0
#endif

} // namespace

QList<std::optional<QString>> sampleSignatures(const QStringList &paths, Wide wide)
{
    QList<std::optional<QString>> signatures(paths.size());
    LaneSamples samples;
    for (qsizetype first = 0; first < paths.size(); first += kLanes) {
        const int lanes = int(std::min<qsizetype>(kLanes, paths.size() - first));
        for (int k = 0; k < kLanes; ++k) {
            samples.sizes[size_t(k)] = 0;
            samples.readable[size_t(k)] = false;
            if (k >= lanes)
                continue;
            try {
                samples.sizes[size_t(k)] = readSampleInto(paths[first + k], samples.lane(k),
                                                          samples.lengths[size_t(k)]);
                samples.readable[size_t(k)] = true;
            } catch (const std::exception &) {
                samples.sizes[size_t(k)] = 0; // unreadable: no signature
            }
        }
        std::array<Hashes, kLanes> hashes;
#if KV_EXACT_WIDE
        if (wide == Wide::WhereAvailable && wideLanes())
            hashLanesWide(samples, hashes);
        else
            hashLanesPlain(samples, lanes, hashes);
#else
        Q_UNUSED(wide)
        hashLanesPlain(samples, lanes, hashes);
#endif
        for (int k = 0; k < lanes; ++k)
            if (samples.readable[size_t(k)])
                signatures[first + k] = hashes[size_t(k)].text(samples.lengths[size_t(k)]);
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

QList<qsizetype> sizeCandidates(const QList<CofraPhoto> &photos)
{
    // Sorted by size and then by place, each run of one size is a bucket; the buckets of two
    // or more are put back in the order their first photo appears.
    std::vector<std::pair<qint64, qsizetype>> bySize(size_t(photos.size()));
    for (qsizetype i = 0; i < photos.size(); ++i)
        bySize[size_t(i)] = {photos[i].fileSize, i};
    std::sort(bySize.begin(), bySize.end());
    std::vector<std::pair<size_t, size_t>> runs; // [begin, end) in bySize, of two or more
    for (size_t begin = 0; begin < bySize.size();) {
        size_t end = begin + 1;
        while (end < bySize.size() && bySize[end].first == bySize[begin].first)
            ++end;
        if (end - begin >= 2)
            runs.emplace_back(begin, end);
        begin = end;
    }
    std::sort(runs.begin(), runs.end(),
              [&](const auto &a, const auto &b) { return bySize[a.first].second < bySize[b.first].second; });
    QList<qsizetype> candidates;
    for (const auto &[begin, end] : runs)
        for (size_t k = begin; k < end; ++k)
            candidates.append(bySize[k].second);
    return candidates;
}

void SignatureGroups::reserve(qsizetype entries)
{
    m_groupOf.reserve(entries);
    m_candidate.reserve(size_t(entries));
    m_next.reserve(size_t(entries));
}

void SignatureGroups::add(const QString &signature, qsizetype candidate)
{
    const qsizetype entry = qsizetype(m_candidate.size());
    m_candidate.push_back(candidate);
    m_next.push_back(-1);
    qsizetype &slot = m_groupOf[signature]; // the group + 1; 0 for a signature not met yet
    if (slot == 0) {
        slot = qsizetype(m_head.size()) + 1;
        m_head.push_back(entry);
        m_tail.push_back(entry);
        m_count.push_back(1);
        return;
    }
    const size_t group = size_t(slot - 1);
    m_next[size_t(m_tail[group])] = entry;
    m_tail[group] = entry;
    ++m_count[group];
}

QList<QList<qsizetype>> SignatureGroups::shared() const
{
    QList<QList<qsizetype>> groups;
    for (size_t group = 0; group < m_head.size(); ++group) {
        if (m_count[group] < 2)
            continue;
        QList<qsizetype> members;
        members.reserve(m_count[group]);
        for (qsizetype entry = m_head[group]; entry >= 0; entry = m_next[size_t(entry)])
            members.append(m_candidate[size_t(entry)]);
        groups.append(members);
    }
    return groups;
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
