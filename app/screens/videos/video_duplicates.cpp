/*
 * Finds sets of byte-identical videos by ever dearer tests: findExactVideoDuplicates groups the
 * videos by recorded size, setsOfGroup compares pairs within a group by samples, and only pairs
 * that pass are read in full. The comparison functions throw for files they cannot open or read,
 * and setsOfGroup turns that into "different". The cancel flag is handed down to each level, where
 * a cancelled comparison also returns false, so callers look at the flag themselves to tell the
 * two apart.
 */
#include "screens/videos/video_duplicates.h"

#include "core/file_moves.h"
#include "core/parallel_blocks.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <stdexcept>

namespace video_duplicates {

namespace {

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(file.fileName(), file.errorString()).toStdString());
}

// Returns fewer bytes, or none, near the end of the file; an empty read counts as a failure only
// when the file also reports an error.
QByteArray readUpTo(QFile &file, qint64 bytes)
{
    QByteArray data = file.read(bytes);
    if (data.isNull() && file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    return data;
}

} // namespace

QList<qint64> sampleOffsets(qint64 size)
{
    // For 200000 bytes the last full sample starts at 134464 and the middle one at 67232; at 65536
    // bytes or fewer both fall on 0 and a single sample remains.
    const qint64 last = size > kSampleBytes ? size - kSampleBytes : 0;
    QList<qint64> offsets{0};
    for (const qint64 offset : {last / 2, last}) {
        if (!offsets.contains(offset))
            offsets << offset;
    }
    return offsets;
}

bool videoSamplesMatch(const QString &a, const QString &b, qint64 size, const job::CancelFlag &cancel)
{
    QFile first(a);
    QFile second(b);
    openForReading(first);
    openForReading(second);
    for (const qint64 offset : sampleOffsets(size)) {
        if (cancel.isSet())
            return false;
        if (!first.seek(offset) || !second.seek(offset))
            return false;
        if (readUpTo(first, kSampleBytes) != readUpTo(second, kSampleBytes))
            return false;
    }
    return true;
}

bool videoFilesAreByteForByteEqual(const QString &a, const QString &b, const job::CancelFlag *cancel)
{
    // The sizes come from the disk here, not from the catalogue, whose recorded size may be out of
    // date.
    const QFileInfo left(a);
    const QFileInfo right(b);
    if (!left.isFile() || !right.isFile() || left.size() != right.size())
        return false;
    const file_moves::Comparison compared = file_moves::compareBytes(a, b, {kChunkBytes, cancel});
    switch (compared.result) {
    case file_moves::Comparison::Result::Same:
        return true;
    case file_moves::Comparison::Result::CannotOpen:
    case file_moves::Comparison::Result::CannotRead:
        throw std::runtime_error(
            QStringLiteral("Could not read %1: %2").arg(compared.path, compared.reason).toStdString());
    case file_moves::Comparison::Result::Different:
    case file_moves::Comparison::Result::Cancelled:
        break;
    }
    return false;
}

namespace {

// The sets of one size group: each led by the earliest remaining video, which every
// other is compared with, walking from the last to the first.
QList<QList<VideoFile>> setsOfGroup(const QList<VideoFile> &group, const job::CancelFlag &cancel)
{
    QList<QList<VideoFile>> sets;
    QList<VideoFile> working = group;
    while (working.size() >= 2) {
        QList<VideoFile> set{working.takeFirst()};
        // A copy, because appending to the set may move its elements while this video is still
        // being compared.
        const VideoFile first = set.first();
        // Walking backwards lets takeAt(i) shift only entries already compared. With A, B, C, D
        // where B and D equal A, the set becomes A, D, B, and C is left for the next round.
        for (qsizetype i = working.size() - 1; i >= 0; --i) {
            if (cancel.isSet())
                return sets;
            bool same = false;
            try {
                same = videoSamplesMatch(first.path, working.at(i).path, first.size, cancel) && !cancel.isSet()
                       && videoFilesAreByteForByteEqual(first.path, working.at(i).path, &cancel);
            } catch (const std::exception &) {
                same = false; // a missing or unreadable file differs from every other
            }
            if (same)
                set.append(working.takeAt(i));
        }
        if (set.size() >= 2)
            sets.append(set);
    }
    return sets;
}

} // namespace

QList<QList<VideoFile>> findExactVideoDuplicates(const QList<VideoFile> &videos, const job::CancelFlag &cancel)
{
    QList<QList<VideoFile>> groups;
    QHash<qint64, qsizetype> groupBySize;
    for (const VideoFile &video : videos) {
        const auto it = groupBySize.constFind(video.size);
        if (it == groupBySize.cend()) {
            groupBySize.insert(video.size, groups.size());
            groups.append({video});
        } else {
            groups[*it].append(video);
        }
    }
    // This shifts the groups, so the indexes in groupBySize no longer hold from here on.
    groups.removeIf([](const QList<VideoFile> &group) { return group.size() < 2; });
    // Groups share no file: they are compared on a few threads at once, and their sets
    // are put together in the order of the groups.
    std::vector<QList<QList<VideoFile>>> found(size_t(groups.size()));
    // Each group writes only to its own slot, allocated beforehand, so the threads need no lock;
    // groups skipped after a cancel leave their slot empty.
    parallel::forEachBlock(groups.size(), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype g = begin; g < end; ++g) {
            if (!cancel.isSet())
                found[size_t(g)] = setsOfGroup(groups.at(g), cancel);
        }
    });
    QList<QList<VideoFile>> sets;
    for (const QList<QList<VideoFile>> &groupSets : found)
        sets += groupSets;
    return sets;
}

// 13107200 bytes give "12.5 MB". Kilobytes are rounded to whole numbers, so 1048575 bytes give
// "1024 KB" and 500 bytes give "0 KB".
QString sizeText(qint64 bytes)
{
    if (bytes >= 1073741824)
        return QString::number(double(bytes) / 1073741824.0, 'f', 1) + QStringLiteral(" GB");
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" KB");
}

} // namespace video_duplicates
