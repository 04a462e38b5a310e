#pragma once

#include "core/sql/sql_executor.h"
#include "models/detected_face_record.h"

#include <QSet>

// The detected faces of photos (photo_faces) with their names, and the suggested matches
// the user rejected (person_match_rejections).
//
// A face is in one of three states: waiting to be identified (confirmed 0, review status
// "pending", no name), identified (confirmed 1, "identified", a name) or never
// identifiable (confirmed 0, "unknown"). Reassigning a face and renaming a person also
// rewrite the people lists of the photos' catalog records, in the same transaction as
// the face rows.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class FaceStore {
public:
    static constexpr int kUnconfirmedPageSize = 250;

    explicit FaceStore(SqlExecutor &db) : m_db(db) {}

    // The faces of the photos, ordered by path and face index.
    QList<DetectedFaceRecord> getFacesForPhotoPaths(const QStringList &paths);
    // Identified faces by name (ASCII case-insensitive), then path and face index.
    QList<DetectedFaceRecord> getConfirmedFaces();
    // The same faces in the same order with only their id, photo path, face index,
    // thumbnail path, person name and confirmed flag read (no box, score or embedding):
    // for callers that only group photos by name.
    QList<DetectedFaceRecord> getConfirmedFaceNames();
    // Faces waiting to be identified, by path and face index.
    QList<DetectedFaceRecord> getUnconfirmedFaces();
    // Faces marked never identifiable, by path and face index.
    QList<DetectedFaceRecord> getUnknownFaces();
    // The next at most 250 waiting faces whose id is above afterId, by id.
    QList<DetectedFaceRecord> getUnconfirmedFacesPage(qint64 afterId = 0);
    qint64 getUnconfirmedFaceCount();

    // Identifies every listed face as the person (the name as given).
    void confirmFaceGroup(const QList<qint64> &faceIds, const QString &personName);
    void markFaceUnidentified(qint64 faceId);
    void markFaceUnknown(qint64 faceId);
    // The person name and the photo path of a face, or nothing for an unknown id.
    std::optional<std::pair<QString, QString>> faceNameAndPhoto(qint64 faceId);
    // Whether another face of the photo than the given one carries the name (exact).
    bool otherFaceOfPhotoNamed(const QString &photoPath, qint64 exceptFaceId, const QString &name);
    // Identifies one face as the trimmed new name and updates its photo's people list:
    // the new name is added, and the previous one dropped unless another identified face
    // of the photo still carries it. A blank name or an unknown id changes nothing.
    void reassignConfirmedFace(qint64 faceId, const QString &newName);
    // Renames the identified faces of the old name (exact match) and every people list
    // that holds it to the trimmed new name, each name kept once per list.
    void renameConfirmedPerson(const QString &newName, const QString &oldName);

    void rejectFaceMatch(qint64 faceId, const QString &personName);
    void clearFaceMatchRejection(qint64 faceId, const QString &personName);
    // The ids (above 0) of the faces rejected for the trimmed name.
    QSet<qint64> getRejectedFaceIdsForPerson(const QString &personName);

private:
    QList<DetectedFaceRecord> faces(const QString &sql, const SqlArgs &args = {});
    void setFaceState(qint64 faceId, const QString &reviewStatus);

    SqlExecutor &m_db;
};
