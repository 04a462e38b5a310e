#pragma once

#include "core/job.h"
#include "models/video_records.h"

#include <QList>
#include <QString>

// Exact duplicates among the catalogued videos: only videos of one size are compared,
// first by up to three 64 KiB samples, then, for pairs that pass, over their whole length
// in 1 MiB chunks. Every step checks the cancel flag. Runs on a worker thread.
namespace video_duplicates {

inline constexpr qint64 kSampleBytes = 65536;
inline constexpr qint64 kChunkBytes = 1048576;

// 0, the middle and the last full sample, distinct and ascending.
QList<qint64> sampleOffsets(qint64 size);
// Whether every sample of the two files is equal; false once cancelled. Throws when a
// file cannot be opened or read.
bool videoSamplesMatch(const QString &a, const QString &b, qint64 size, const job::CancelFlag &cancel);
// Both exist, have the same size and the same bytes; false once cancelled (unless
// cancel is null). Throws when a file cannot be opened or read.
bool videoFilesAreByteForByteEqual(const QString &a, const QString &b, const job::CancelFlag *cancel);

// The sets of identical videos, each led by the earliest of its size group, then the
// others in reverse group order. Stops with the sets found so far when cancelled.
QList<QList<VideoFile>> findExactVideoDuplicates(const QList<VideoFile> &videos, const job::CancelFlag &cancel);

// "1.0 GB", "12.5 MB", "1024 KB".
QString sizeText(qint64 bytes);

} // namespace video_duplicates
