/*
 * Finds possible duplicates among fingerprint records in two independent passes and folds their
 * results into one list. The first pass pairs byte-identical files, then uses hash bands as an
 * index so that only records sharing several bands are scored. The second looks up one best
 * partner in the other source for each record of the first source. Both work with positions in
 * their input lists and return pairs sorted by score; mergePasses settles the pairs that both of
 * them found.
 */
#include "duplicates/photo_duplicate_comparison.h"

#include "core/errors.h"
#include "core/file_moves.h"
#include "core/paths.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace photo_duplicate_comparison {

namespace {

// The sort is stable, so pairs of equal score keep the order in which they were found.
void sortBySimilarity(QList<Pair> &pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair &a, const Pair &b) { return a.similarity > b.similarity; });
}

// Order counts: (1, 2) gives 0x0000000100000002 and (2, 1) a different key, so callers pass the
// lower index first.
quint64 pairKey(int i, int j)
{
    return (quint64(quint32(i)) << 32) | quint32(j);
}

} // namespace

bool filesAreByteIdentical(const QString &first, const QString &second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    // A missing file or a different length answers false before any content is read; only files
    // that pass this check can lead to a StateError below.
    if (!a.isFile() || !b.isFile() || a.size() != b.size())
        return false;
    const file_moves::Comparison compared = file_moves::compareBytes(first, second, {1 << 20});
    switch (compared.result) {
    case file_moves::Comparison::Result::Same:
        return true;
    case file_moves::Comparison::Result::CannotOpen:
        throw StateError(QStringLiteral("Could not open %1: %2").arg(compared.path, compared.reason));
    case file_moves::Comparison::Result::CannotRead:
        throw StateError(QStringLiteral("Could not read %1 or %2").arg(first, second));
    case file_moves::Comparison::Result::Different:
    case file_moves::Comparison::Result::Cancelled:
        break;
    }
    return false;
}

Hash256 hashOf(const QString &hashHex)
{
    // An empty text is parsed as "0" instead of being refused, so a record without a hash does not
    // end the pass.
    const std::optional<Hash256> hash = Hash256::fromHex(hashHex.isEmpty() ? QStringLiteral("0") : hashHex);
    if (!hash)
        throw StateError(QStringLiteral("The fingerprint \"%1\" is not a hexadecimal number.").arg(hashHex));
    return *hash;
}

// Sum of the three channel differences: (10, 20, 30) against (13, 18, 30) gives 3 + 2 + 0 = 5.
int colourDistance(const Record &a, const Record &b)
{
    return std::abs(a.averageR - b.averageR) + std::abs(a.averageG - b.averageG) + std::abs(a.averageB - b.averageB);
}

QList<Pair> compareFingerprintRecords(const QList<Record> &records)
{
    if (records.size() < 2)
        return {};
    const int n = int(records.size());
    // Kept in step with records, so hashes[i] belongs to records[i]. All texts are parsed before
    // any comparison, so a bad one throws before a file is opened.
    QList<Hash256> hashes;
    hashes.reserve(n);
    for (const Record &record : records)
        hashes.append(hashOf(record.hashHex));

    // Byte-identical copies of the same name and size.
    QList<Pair> exact;
    QSet<quint64> exactPairs;
    {
        // QHash iterates in no fixed order; this list of keys in order of first appearance keeps
        // the result repeatable.
        QStringList order;
        QHash<QString, QList<int>> groups;
        for (int i = 0; i < n; ++i) {
            const QString key = paths::fileName(records[i].filePath).toLower() + u'|'
                                + QString::number(records[i].fileSize);
            auto found = groups.find(key);
            if (found == groups.end()) {
                order.append(key);
                found = groups.insert(key, {});
            }
            found->append(i);
        }
        for (const QString &key : std::as_const(order)) {
            const QList<int> &group = groups[key];
            for (qsizetype a = 0; a < group.size(); ++a)
                for (qsizetype b = a + 1; b < group.size(); ++b) {
                    const Record &first = records[group[a]];
                    const Record &second = records[group[b]];
                    if (first.filePath.isEmpty() || second.filePath.isEmpty())
                        continue;
                    if (filesAreByteIdentical(first.filePath, second.filePath)) {
                        // Remembered so that the band scoring below does not report the same pair
                        // a second time. Groups hold ascending indexes, so the lower one is always
                        // first in the key.
                        exactPairs.insert(pairKey(group[a], group[b]));
                        exact.append({first.filePath, second.filePath, 100});
                    }
                }
        }
    }

    // Band index: band b is row b of the reduction. Each band's (value, index) entries are
    // sorted, so a run of equal values is the list of that band key; every pair of a list
    // of 2 to 350 counts once, and pairs counted in at least 4 bands are scored.
    std::vector<quint64> candidates;
    std::vector<quint64> entries(static_cast<size_t>(n));
    for (int band = 0; band < 16; ++band) {
        // The band value sits in the upper 32 bits and the index in the lower 32, so sorting
        // groups equal values and orders the indexes within each group. That gives pair keys the
        // same lower-first form as exactPairs.
        for (int i = 0; i < n; ++i)
            entries[size_t(i)] = (quint64(hashes[i].band(band, 16)) << 32) | quint32(i);
        std::sort(entries.begin(), entries.end());
        for (size_t first = 0; first < entries.size();) {
            size_t end = first + 1;
            while (end < entries.size() && (entries[end] >> 32) == (entries[first] >> 32))
                ++end;
            const size_t size = end - first;
            // A list of 350 photos already yields 350 * 349 / 2 = 61,075 pairs, so the upper limit
            // bounds the work that one common band value can cause.
            if (size >= 2 && size <= 350)
                for (size_t a = first; a < end; ++a)
                    for (size_t b = a + 1; b < end; ++b)
                        candidates.push_back(pairKey(int(entries[a] & 0xffffffffu), int(entries[b] & 0xffffffffu)));
            first = end;
        }
    }
    // A pair was pushed once for each band it shares; after sorting, the length of its run is that
    // number of bands.
    std::sort(candidates.begin(), candidates.end());

    QList<Pair> scored;
    for (size_t first = 0; first < candidates.size();) {
        size_t end = first + 1;
        while (end < candidates.size() && candidates[end] == candidates[first])
            ++end;
        const quint64 key = candidates[first];
        const size_t shared = end - first;
        first = end;
        if (shared < 4 || exactPairs.contains(key))
            continue;
        const int i = int(key >> 32);
        const int j = int(key & 0xffffffffu);
        const int d = hashes[i].distance(hashes[j]);
        if (d > 8)
            continue;
        const int c = colourDistance(records[i], records[j]);
        if (c > 95)
            continue;
        // With d = 2 and c = 30 this is 100 - 16 - 2 = 82. The upper clamp of 99 reserves 100 for
        // byte-identical pairs, even when d and c are both 0.
        const int similarity = std::clamp(100 - 8 * d - c / 12, 0, 99);
        if (similarity >= 60)
            scored.append({records[i].filePath, records[j].filePath, similarity});
    }
    QList<Pair> pairs = exact + scored;
    sortBySimilarity(pairs);
    return pairs;
}

QList<Pair> compareLocalFolderToOneDriveDeep(const QList<Record> &records)
{
    // Pointers into records, which outlives them here. Records with any other label take part on
    // neither side.
    QList<const Record *> local;
    QList<const Record *> oneDrive;
    for (const Record &record : records) {
        const QString label = record.sourceLabel.trimmed();
        if (label == u"Local Folder")
            local.append(&record);
        else if (label == u"OneDrive")
            oneDrive.append(&record);
    }
    if (local.isEmpty() || oneDrive.isEmpty())
        return {};
    QList<Hash256> remoteHashes;
    QHash<quint32, QList<int>> bands; // (band << 8) | value
    for (int i = 0; i < int(oneDrive.size()); ++i) {
        // Appended in step with oneDrive, so one index serves both lists and the band table.
        remoteHashes.append(hashOf(oneDrive[i]->hashHex));
        for (int band = 0; band < 32; ++band)
            bands[(quint32(band) << 8) | remoteHashes.last().band(band, 8)].append(i);
    }
    QList<Pair> pairs;
    for (const Record *record : std::as_const(local)) {
        const Hash256 hash = hashOf(record->hashHex);
        // Candidates in the order first met, since the counts in the hash have no order; this
        // order decides ties further down.
        QList<int> order;
        QHash<int, int> shared;
        for (int band = 0; band < 32; ++band) {
            const auto found = bands.constFind((quint32(band) << 8) | hash.band(band, 8));
            if (found == bands.cend() || found->size() > 600)
                continue;
            for (const int index : *found) {
                auto count = shared.find(index);
                if (count == shared.end()) {
                    order.append(index);
                    shared.insert(index, 1);
                } else {
                    ++*count;
                }
            }
        }
        int best = -1;
        int bestSimilarity = -1;
        for (const int index : std::as_const(order)) {
            if (shared.value(index) < 2)
                continue;
            const int d = hash.distance(remoteHashes[index]);
            if (d > 52)
                continue;
            const int c = colourDistance(*record, *oneDrive[index]);
            if (c > 210)
                continue;
            // With d = 20 and c = 48 this is 99 - 20 - 2 = 77. A distance above 31 cannot reach
            // the 68 required below, whatever the colours.
            const int similarity = std::clamp(99 - d - c / 24, 0, 99);
            if (similarity > bestSimilarity) {
                best = index;
                bestSimilarity = similarity;
            }
        }
        // Each local record yields at most one pair, while one OneDrive record may be the partner
        // of several local ones.
        if (best >= 0 && bestSimilarity >= 68)
            pairs.append({record->filePath, oneDrive[best]->filePath, bestSimilarity});
    }
    sortBySimilarity(pairs);
    return pairs;
}

QList<Pair> mergePasses(const QList<Pair> &first, const QList<Pair> &deep,
                        const std::function<QString(const QString &, const QString &)> &pairKey)
{
    // Holds each key at the place where it was first met. A better pair replaces the value but not
    // that place, which matters for equal scores in the stable sort at the end.
    QStringList order;
    QHash<QString, Pair> kept;
    for (const QList<Pair> *pass : std::initializer_list<const QList<Pair> *>{&first, &deep})
        for (const Pair &pair : *pass) {
            const QString key = pairKey(pair.firstPath, pair.secondPath);
            if (key.isEmpty())
                continue;
            const auto found = kept.find(key);
            if (found == kept.end()) {
                order.append(key);
                kept.insert(key, pair);
            } else if (pair.similarity > found->similarity) {
                *found = pair;
            }
        }
    QList<Pair> merged;
    for (const QString &key : std::as_const(order))
        merged.append(kept.value(key));
    sortBySimilarity(merged);
    return merged;
}

} // namespace photo_duplicate_comparison
