#pragma once

#include "core/job.h"
#include "services/photo_metadata/exiftool.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The recording dates embedded in video files, read with ExifTool.
namespace video_dates {

// "2019:07:04 18:30:05" (":" or "-" in the date, blank or "T" before the time, whatever
// follows ignored) as local time; else an ISO 8601 date or date and time; none for empty
// text, for text starting "0000:00:00" and for anything unreadable.
std::optional<QDateTime> parseEmbeddedVideoDate(const QString &text);

// Paths per ExifTool run, and how long one run may take.
inline constexpr int kBatchSize = 40;
inline constexpr int kBatchTimeoutMilliseconds = 30000;

// Runs one ExifTool command (the arguments after the program) within a time limit.
using ExifToolRunner = std::function<ExifToolRun(const QStringList &arguments, int timeoutMilliseconds)>;

// The dates of the given files by path key, from runs of 40 paths, each with its own
// 30-second limit. A run that fails loses only its own dates; a file that ExifTool could
// not read is reported to the observer and the others of its run keep their dates.
// Cancelling stops between runs.
QHash<QString, QDateTime> readEmbeddedVideoDates(const QStringList &paths, const ExifToolRunner &runner,
                                                 job::Observer &observer = job::silentObserver());

// The dates from one run's JSON output (an array of objects with "SourceFile").
QHash<QString, QDateTime> datesFromExifToolJson(const QByteArray &output);

} // namespace video_dates
