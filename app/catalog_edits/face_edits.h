#pragma once

#include "catalog_edits/photo_edits.h"
#include "core/sql/sql_executor.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "models/photo_catalog_metadata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The edits of faces, each one transaction over the stores: naming faces (confirm), taking a
// name off a face (unidentified, never identifiable) and taking a person off a photo. The
// options carry the differences between the screens that make them. Blocks: call these off
// the UI thread.
namespace catalog_edits {

// A face to edit: its row id and the path of its photo.
struct FaceRef {
    qint64 id = 0;
    QString photoPath;
};

struct ConfirmFaceOptions {
    // The tree person chosen for the name: each photo is linked to them.
    std::optional<qint64> familyPersonId;
    // The label the user typed; with a tree person it becomes their alias when it is not
    // blank and differs from the name ignoring case.
    QString enteredLabel;
    // With a tree person, the chosen name becomes their alias too.
    bool nameBecomesAlias = false;
    // The name joins each photo's people list (stored list trimmed, blanks and repeats
    // dropped, the name appended unless present; the photo's row made when it has none,
    // nothing else of it changed).
    bool addToPeopleList = true;
    // A rejection of these faces for the name is forgotten.
    bool clearRejections = false;
    // The changed-field labels journalled for sync per photo; empty: nothing journalled.
    QStringList journalFields;
};

// What a face edit changed.
struct FaceEdit {
    QList<qint64> faceIds;     // the faces written
    QStringList photoPaths;    // their photos, each once, in order
    QStringList peopleChanged; // the photos whose people list changed
    // The photos' catalog records as stored after a confirmation (photos with a row only).
    QList<PhotoCatalogMetadata> records;
};

// Names the faces (person name, confirmed, "identified"). A blank name is refused; faces
// without an id are skipped.
FaceEdit confirmFaces(SqlExecutor &db, const QList<FaceRef> &faces, const QString &name,
                      const ConfirmFaceOptions &options = {});

struct ClearFaceOptions {
    // The name leaves the photo's people list when no other face of the photo still carries
    // it (the face's name as stored before the edit).
    bool removeNameFromPeople = false;
    // The changed-field labels journalled for the photo when its people list changed.
    QStringList journalFields = {QStringLiteral("People")};
};

// The face goes back to review (name cleared, not confirmed, "pending").
FaceEdit markFaceUnidentified(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options = {});
// The face is never to be identified (name cleared, not confirmed, "unknown").
FaceEdit markFaceNeverIdentifiable(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options = {});

// The face goes back to review (as markFaceUnidentified with the default options) and, in
// the same transaction, the caller's copy of the photo's record is saved (savePhotoRecord
// with recordOptions): the single-photo screen's record without the face's name. Without a
// record only the face is written.
struct UnidentifiedFaceEdit {
    FaceEdit face;
    std::optional<PhotoRecordEdit> record;
};
UnidentifiedFaceEdit markFaceUnidentifiedWithRecord(SqlExecutor &db, const FaceRef &face,
                                                    const std::optional<PhotoCatalogMetadata> &record,
                                                    const PhotoRecordEditOptions &recordOptions = {});

// Names an identified face anew: the trimmed new name, confirmed, and the photo's people
// list gains it and loses the previous name unless another identified face of the photo
// still carries it. A blank name or an unknown id changes nothing.
void reassignConfirmedFace(SqlExecutor &db, qint64 faceId, const QString &newName);

// A scan of one photo asked for by the user: the photo's faces are replaced by the new ones
// (names, confirmations and recognition embeddings of the old ones go) and the photo is
// marked scanned at its version with the new face count, in one transaction, so a failure
// of either keeps the old faces and scan state.
void saveSinglePhotoFaceScan(SqlExecutor &db, const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces);

struct RemovePersonFromPhotoOptions {
    QList<qint64> faceIds;                       // the photo's faces named as the person: back to review
    std::optional<QList<qint64>> keptTreePeople; // the photo's tree people without the person, when a tree person
    PhotoRecordEditOptions record;               // how the record (people without the person) is saved
};
// Takes a person off a photo: their faces go back to review, a tree person's link goes, and
// the record (whose people no longer hold them) is saved and journalled.
PhotoRecordEdit removePersonFromPhoto(SqlExecutor &db, const PhotoCatalogMetadata &record,
                                      const RemovePersonFromPhotoOptions &options);

} // namespace catalog_edits
