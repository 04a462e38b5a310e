#pragma once

#include "models/quenmoor_story.h"

#include <QSet>
#include <QString>
#include <QStringList>

class SqlExecutor;

// The user-level changes of family stories, each one transaction over the story tables
// (made on demand first) and the stories' person links (item type "story", the story id as
// decimal text). Blocks: call these off the UI thread. Errors reach the caller.
namespace catalog_edits {

// Inserts the story (no id: created and updated now) or rewrites it (updated now, the
// creation time as the record holds it), then replaces its attachments (the cleaned paths in
// order, the chosen cover marked and kept as the story's attachment_path) and its person
// links with personIds. All or nothing: when any write fails, a new story leaves no row and
// an update leaves the story, its attachments and its people as they were. Returns the id.
qint64 saveStory(SqlExecutor &db, const QuenmoorStory &story, const QStringList &attachmentPaths,
                 const QString &coverPath, const QSet<qint64> &personIds);

// Removes the story, its attachment rows and its person links, in one transaction. The
// attached files stay where they are. An unknown id removes nothing.
void deleteStory(SqlExecutor &db, qint64 storyId);

// The attachment list saveStory stores: paths trimmed, blanks and repeats dropped, the
// given order kept.
QStringList cleanStoryAttachmentPaths(const QStringList &paths);
// The cover saveStory stores: coverPath when it is one of the cleaned paths, else the first
// of them, else none ("").
QString chooseStoryCover(const QStringList &cleaned, const QString &coverPath);

} // namespace catalog_edits
