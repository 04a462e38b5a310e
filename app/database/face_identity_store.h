#pragma once

#include "core/sql/sql_executor.h"
#include "models/detected_face_record.h"
#include "models/photo_catalog_metadata.h"

#include <optional>

// The storage of one face confirmation, used by the catalog edits (catalog_edits::confirmFaces,
// which screens call). What naming one face writes besides the face row: the name in the photo's people list
// and, for a tree person, the photo's link to that person and the label the user typed as
// an alias. Each operation is one transaction, so a failure half-way leaves nothing of it.
// Holds only the executor reference; thread-safe as the executor is.
class FaceIdentityStore {
public:
    explicit FaceIdentityStore(SqlExecutor &db) : m_db(db) {}

    // Identifies the face (person name, confirmed, "identified"); adds the name to the
    // people list of the face's photo (the stored list trimmed, blanks and exact repeats
    // dropped, the name appended unless present; a list that does not decode counts as
    // empty), creating the photo's row when it has none and changing nothing else of it;
    // and, with a tree person, links the photo to it and stores enteredLabel (trimmed) as
    // its alias when the label is not blank and differs from the name ignoring case.
    // A face without an id changes nothing.
    void persistConfirmedIdentity(const QString &name, const DetectedFaceRecord &face,
                                  std::optional<qint64> familyPersonId, const QString &enteredLabel);

    // The people list of a photo's row as the face naming reads it: trimmed entries,
    // without blanks and exact repeats; empty when there is no row or it does not decode.
    QStringList photoPeopleList(const QString &photoPath);

private:
    SqlExecutor &m_db;
};
