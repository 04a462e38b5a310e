#pragma once

#include "core/sql/sql_value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// One catalogued video: a file left where it lies, identified by its absolute path.
struct VideoFile {
    QString path;           // as the file system listed it
    QString name;           // the last component of path
    QString extension;      // with its dot, lower-case (".mp4")
    qint64 size = 0;        // bytes
    QDateTime modified;     // local time, millisecond precision
    QString sourceName;     // display name of its media source
    QString sourceRoot;     // root path of its media source, trimmed
    QString relativeFolder; // folder relative to sourceRoot; empty directly in the root

    qint64 modifiedMilliseconds() const { return modified.isValid() ? modified.toMSecsSinceEpoch() : 0; }
    bool operator==(const VideoFile &other) const = default;
};

// The details of a video kept only in the catalog (video_catalog_metadata), never in the
// file: keyed by the video's path exactly as catalogued.
struct VideoMetadata {
    QString path;
    QStringList people;
    QStringList tags;
    QString approximateDate;
    QString location;
    QString description;
    QString notes;

    // Any list or text holds something (texts are not trimmed for this).
    bool hasAny() const;
    // The row read from video_catalog_metadata; malformed or non-text lists read empty.
    static VideoMetadata fromMap(const SqlRow &row);
    // The row to write, the lists as JSON arrays of strings.
    SqlRow toMap() const;
    bool operator==(const VideoMetadata &other) const = default;
};
