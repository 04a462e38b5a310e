#pragma once

#include "core/sql/sql_executor.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"

#include <QHash>
#include <QSet>

#include <functional>

// The counts of the face recognition health dialog.
struct FaceRecognitionHealthCounts {
    qint64 total = 0;     // face rows
    qint64 embedded = 0;  // with a recognition embedding
    qint64 missing = 0;   // without one
    qint64 confirmed = 0; // identified faces

    bool operator==(const FaceRecognitionHealthCounts &other) const = default;
};

// The face scan bookkeeping per photo version (photo_face_scan_state), the storing of a
// scan's faces and the recognition embeddings of the faces (the sface_ columns of
// photo_faces).
//
// A photo counts as scanned at a version when its scan-state row holds the file's
// modified time. A face has a recognition embedding when its sface_embedding_json is
// longer than two characters after trimming; "[]", blank and null count as missing.
//
// Holds only the executor it was made over; synchronous and thread-safe like it.
class FaceScanStore {
public:
    explicit FaceScanStore(SqlExecutor &db) : m_db(db) {}

    void markPhotoFaceScanned(int faceCount, const CofraPhoto &photo);
    // The scanned modified time of every scanned photo, by path.
    QHash<QString, qint64> getPhotoFaceScanVersions();
    // The number of faces the last scan of every scanned photo stored, by path.
    QHash<QString, qint64> getPhotoFaceScanFaceCounts();
    QSet<QString> getPhotoPathsWithFaceRecords();

    // Photos the face pass set aside because they could not be decoded (a broken file, a
    // format without a decoder), each for the size and modified time it had then: kept in
    // the setting "photo_face_undecodable_v1" as {path: {"version": "<size>:<modified>",
    // "reason": text}}. A photo whose file changed since is tried again.
    static constexpr const char *kUndecodableSettingKey = "photo_face_undecodable_v1";
    static QString undecodableVersion(const CofraPhoto &photo);
    // Path to the version it was set aside at; an unreadable setting counts as empty.
    QHash<QString, QString> getUndecodablePhotos();
    void setPhotoUndecodable(const CofraPhoto &photo, const QString &reason);

    // Stores a first scan of the photo: only when it has no faces yet and this version of
    // the file was not scanned before. True when the faces and the scan state were stored;
    // false when nothing was written. The checks and the writes are one transaction.
    bool saveNewFaceScanIfSafe(const QList<DetectedFaceRecord> &faces, const CofraPhoto &photo);
    // Deletes the faces of every listed photo and stores the given faces, in one
    // transaction. Names, confirmations and recognition embeddings of the deleted faces go.
    void replaceFacesForPhotos(const QStringList &paths, const QList<DetectedFaceRecord> &faces);

    // Picks, for a face of the earlier scan, the index of the new face that takes its
    // identity, or -1 for none.
    using FaceMatcher =
        std::function<int(const QList<DetectedFaceRecord> &newFaces, const DetectedFaceRecord &earlierFace)>;
    // Stores a new scan of one photo in one transaction: the photo's faces are replaced by
    // the new ones and its scan state is recorded. Each identified face of the earlier
    // scan (and each marked never identifiable) hands its name, confirmation and review
    // status to the new face that matchFace picks, so a photo edited outside the program
    // keeps its people; a new face takes the first identity that claims it.
    void saveRescannedPhoto(const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces,
                            const FaceMatcher &matchFace);

    void saveSFaceEmbedding(const QString &embeddingJson, qint64 faceId);
    // Every column of at most limit faces without a recognition embedding whose id is
    // above afterId, by id: the resume cursor of the embedding backfill.
    SqlRows getFacesMissingSFaceEmbeddings(qint64 afterId, int limit);
    // id, photo_file_path, face_index, person_name, confirmed and sface_embedding_json of
    // every face with a recognition embedding, by id.
    SqlRows getAllSFaceEmbeddingRows();
    FaceRecognitionHealthCounts getFaceRecognitionHealthCounts();

private:
    QHash<QString, qint64> scanStateColumn(const QString &column);

    SqlExecutor &m_db;
};
