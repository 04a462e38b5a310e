#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QString>

// The edits of the people screens, each one transaction: a photo person renamed or merged
// into another, the tree link of a photo person name, a confirmed face given to another
// person, and faces that are not a person. Blocks: call these off the UI thread.
namespace catalog_edits {

// The photo person takes the trimmed new name: every confirmed face of the name (exact) and
// every photo people list holding it (exact entries, each name kept once per list, order
// kept, the rest of the record unchanged). Aliases, tree links and person-item links of the
// old name stay. ArgumentError for a blank new name.
void renamePhotoPerson(SqlExecutor &db, const QString &name, const QString &newName);

// The photo person's confirmed faces and people entries go to the person kept, as a rename
// to the kept name; tree records are neither merged nor deleted.
void mergePhotoPerson(SqlExecutor &db, const QString &name, const QString &keptName);

// The trimmed photo person name links to the tree person, replacing a link of the name in
// any letter case (its creation time kept). ArgumentError for a blank name.
void linkPhotoNameToTree(SqlExecutor &db, const QString &name, qint64 personId);
// The tree link of the trimmed name (in any letter case) goes.
void unlinkPhotoNameFromTree(SqlExecutor &db, const QString &name);

// Each face is not the person (the trimmed name): a rejection is stored for it, replacing an
// earlier one of the same face and name.
void rejectFaceMatches(SqlExecutor &db, const QList<qint64> &faceIds, const QString &name);

} // namespace catalog_edits
