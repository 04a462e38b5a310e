#pragma once

#include "catalog_edits/face_edits.h"
#include "core/sql/sql_executor.h"
#include "models/photo_catalog_metadata.h"

#include <QString>
#include <QStringList>

#include <optional>

// The edits of the people review queue, each one transaction that starts from the stored
// record (so that nothing edited elsewhere is undone) and journals "People". Blocks: call
// these off the UI thread.
namespace catalog_edits {

// Takes every people entry equal to entry (trimmed, ignoring case) off the photo; faces are
// not touched. Saves and journals even when nothing matched. Answers the stored record.
PhotoCatalogMetadata removePersonTag(SqlExecutor &db, const QString &path, const QString &entry);

// Identifies the face as the trimmed name (confirmed, "identified"); with a tree person the
// name becomes their alias (and photo-person link); the name joins the photo's people (each
// exact text once, sorted ignoring case). Answers the stored record. ArgumentError for a
// blank name or a face without an id.
PhotoCatalogMetadata identifyReviewFace(SqlExecutor &db, const FaceRef &face, const QString &name,
                                        std::optional<qint64> familyPersonId);

// The photo joins "photo_people_face_review_done_paths" (kept sorted by character code; a
// value that is not a JSON list starts over). Answers the stored list.
QStringList markPhotoReviewDone(SqlExecutor &db, const QString &path);

} // namespace catalog_edits
