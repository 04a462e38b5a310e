#pragma once

#include "core/job.h"
#include "core/sql/sql_value.h"
#include "models/video_records.h"
#include "screens/videos/video_embedded_dates.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>

class SqlExecutor;

// The catalogue of the videos in the media sources: the cached list the page opens with,
// and the scan that lists every source again, reads the dates of new and changed files
// and rewrites the cache. The scan takes the job shape and runs on a worker thread.
namespace video_scan {

// What the cache held: the videos in table order and their dates by path key.
struct CachedCatalog {
    QList<VideoFile> videos;
    QHash<QString, QDateTime> embeddedDates;
};

// The cache rows of the registered sources (every row when none is registered).
CachedCatalog loadCachedVideos(SqlExecutor &db, const SqlRows &sources);

struct Options {
    SqlRows sources;                         // photo_sources rows, in order
    QList<VideoFile> previousVideos;         // what the page shows now
    QHash<QString, QDateTime> previousDates; // by path key
    // Called on the worker after each existing source: the videos found so far and the
    // previous dates of their keys.
    std::function<void(const QList<VideoFile> &found, const QHash<QString, QDateTime> &dates)> onSourceListed;
    // Runs ExifTool; empty: one ExifTool process kept open for the scan (none without ExifTool).
    video_dates::ExifToolRunner exifTool;
    SqlExecutor *database = nullptr; // where the cache is rewritten; null: the catalog
};

struct Result {
    QList<VideoFile> videos;         // found order
    QHash<QString, QDateTime> dates; // final dates by path key
    QList<VideoFile> changed;        // handed to ExifTool
    job::Report report;
};

// Lists every source, reads the dates of the changed files and rewrites the cache (not
// when cancelled: the next scan starts from the old cache). Throws when the cache cannot
// be written.
Result scanSources(const Options &options, job::Observer &observer);

// The videos below one root, recursively, without following links.
QList<VideoFile> listSource(const QString &root, const QString &sourceName, job::Observer &observer);

} // namespace video_scan
