#pragma once

#include "models/video_records.h"

#include <QList>
#include <QString>

class SqlExecutor;

// The user-level changes of the Videos page's catalog rows, each one transaction. Blocks:
// call these off the UI thread. Errors reach the caller.
namespace catalog_edits {

// Adds a media source (a row of the photo sources, which the Videos page scans too) and
// returns its id.
qint64 addVideoSource(SqlExecutor &db, const QString &displayName, const QString &rootPath, const QString &sourceType);

// Inserts or replaces the video's details row and returns the row as read back in the same
// transaction; throws StateError "Video details were not saved." when nothing comes back,
// and then nothing is written. Each step is reported on standard error ("VIDEO META SAVE").
VideoMetadata saveVideoMetadata(SqlExecutor &db, const VideoMetadata &metadata);

// The batch editor's save: every record as saveVideoMetadata saves it, in order, in one
// transaction. The first failure throws and leaves every row as it was. Returns the rows as
// read back, in the order given.
QList<VideoMetadata> saveVideoMetadataBatch(SqlExecutor &db, const QList<VideoMetadata> &records);

} // namespace catalog_edits
