/*
 * Stores the faces found in each photo and remembers which version of the file was scanned. A
 * first scan and a rescan write faces and scan state in one transaction, so neither is kept
 * without the other; the bulk replacement leaves the scan state to its caller. Embeddings come
 * later and are written by face id, with a paged query to find the faces still lacking one. Photos
 * that can't be decoded are kept apart, in a JSON object under a single setting.
 */
#include "database/face_scan_store.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_cursor.h"
#include "database/database_helper.h"

FaceScanStore DatabaseHelper::faceScans()
{
    return FaceScanStore(*this);
}

namespace {

// A count of 0 is recorded like any other, which is how a photo without faces still counts as
// scanned. Replace lets a later scan take the place of the photo's earlier row.
void insertScanState(SqlExecutor &db, const CofraPhoto &photo, qint64 faceCount)
{
    db.insert(QStringLiteral("photo_face_scan_state"),
              {{QStringLiteral("file_path"), photo.filePath},
               {QStringLiteral("modified_milliseconds"), photo.modifiedMilliseconds},
               {QStringLiteral("scanned_at_milliseconds"), Clock::milliseconds()},
               {QStringLiteral("face_count"), faceCount}},
              ConflictAlgorithm::Replace);
}

// Without the id, a stored face gets a new one. A kept id could hit an existing row, which the
// Replace inserts below would then overwrite. Ids of faces therefore don't survive a rescan.
SqlRow faceRowWithoutId(const DetectedFaceRecord &face)
{
    SqlRow row = face.toMap();
    row.remove(u"id");
    return row;
}

// A missing setting, malformed JSON and JSON that isn't an object all give nullopt. Both callers
// treat that as empty, so the next photo marked undecodable writes a fresh object over an
// unreadable one.
std::optional<OrderedJson> undecodableObject(SqlExecutor &db)
{
    const SqlRows rows = db.rawQuery(QStringLiteral("SELECT setting_value FROM app_settings WHERE setting_key = ? "
                                                    "LIMIT 1"),
                                     {QString::fromLatin1(FaceScanStore::kUndecodableSettingKey)});
    if (rows.isEmpty())
        return std::nullopt;
    std::optional<OrderedJson> parsed = json::parseOrdered(rows.first().text(u"setting_value"));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

// A size of 2048 and a modified time of 5000 give "2048:5000". A change in either value gives
// another text, so a plain comparison with the stored version tells whether the file changed.
QString FaceScanStore::undecodableVersion(const CofraPhoto &photo)
{
    return QStringLiteral("%1:%2").arg(photo.fileSize).arg(photo.modifiedMilliseconds);
}

QHash<QString, QString> FaceScanStore::getUndecodablePhotos()
{
    QHash<QString, QString> photos;
    const std::optional<OrderedJson> object = undecodableObject(m_db);
    if (!object)
        return photos;
    // Entries without a text version are skipped one by one, so a damaged entry doesn't hide the
    // others.
    for (auto it = object->begin(); it != object->end(); ++it)
        if (it.value().is_object() && it.value().contains("version") && it.value()["version"].is_string())
            photos.insert(QString::fromStdString(it.key()),
                          QString::fromStdString(it.value()["version"].get<std::string>()));
    return photos;
}

void FaceScanStore::setPhotoUndecodable(const CofraPhoto &photo, const QString &reason)
{
    // The whole object is read, changed and written back, so both steps share a transaction;
    // otherwise an entry stored by another writer in between would be lost.
    m_db.transaction([&](SqlExecutor &txn) {
        OrderedJson object = undecodableObject(txn).value_or(OrderedJson::object());
        OrderedJson entry = OrderedJson::object();
        entry["version"] = undecodableVersion(photo).toStdString();
        entry["reason"] = reason.toStdString();
        // Marking the same path again replaces its entry; the entries of other photos stay.
        object[photo.filePath.toStdString()] = entry;
        txn.insert(QStringLiteral("app_settings"),
                   {{QStringLiteral("setting_key"), QString::fromLatin1(kUndecodableSettingKey)},
                    {QStringLiteral("setting_value"), json::compact(object)}},
                   ConflictAlgorithm::Replace);
    });
}

void FaceScanStore::markPhotoFaceScanned(int faceCount, const CofraPhoto &photo)
{
    insertScanState(m_db, photo, faceCount);
}

// A bound parameter can't stand for a column name, so the name is put into the SQL text. Pass only
// fixed column names here, never text from data.
QHash<QString, qint64> FaceScanStore::scanStateColumn(const QString &column)
{
    // column is one of two fixed names.
    // Read in place, without a copy of every row first.
    QHash<QString, qint64> values;
    m_db.readRows(QStringLiteral("SELECT file_path, %1 FROM photo_face_scan_state").arg(column), {},
                  [&values](const SqlCursor &row) { values.insert(row.text(0), row.integer(1)); });
    return values;
}

QHash<QString, qint64> FaceScanStore::getPhotoFaceScanVersions()
{
    return scanStateColumn(QStringLiteral("modified_milliseconds"));
}

QHash<QString, qint64> FaceScanStore::getPhotoFaceScanFaceCounts()
{
    return scanStateColumn(QStringLiteral("face_count"));
}

QSet<QString> FaceScanStore::getPhotoPathsWithFaceRecords()
{
    QSet<QString> paths;
    m_db.readRows(QStringLiteral("SELECT DISTINCT photo_file_path FROM photo_faces"), {},
                  [&paths](const SqlCursor &row) {
                      QString path = row.text(0);
                      if (!path.isEmpty())
                          paths.insert(std::move(path));
                  });
    return paths;
}

bool FaceScanStore::saveNewFaceScanIfSafe(const QList<DetectedFaceRecord> &faces, const CofraPhoto &photo)
{
    return m_db.transaction([&](SqlExecutor &txn) {
        const qint64 stored = sqlMapInt(txn.scalar(QStringLiteral("SELECT COUNT(*) AS total FROM photo_faces "
                                                                  "WHERE photo_file_path = ?"),
                                                   {photo.filePath}));
        // One stored face is enough to stop the save, confirmed or not, so a first scan neither
        // doubles faces nor disturbs named ones.
        if (stored > 0)
            return false;
        const SqlRows state = txn.rawQuery(QStringLiteral("SELECT modified_milliseconds FROM photo_face_scan_state "
                                                          "WHERE file_path = ? LIMIT 1"),
                                           {photo.filePath});
        // Covers photos scanned earlier with no faces found. With a recorded time of 1000, a photo
        // still at 1000 returns false, while one now at 2000 goes on to be stored.
        if (!state.isEmpty() && state.first().integer(u"modified_milliseconds") == photo.modifiedMilliseconds)
            return false;
        for (const DetectedFaceRecord &face : faces)
            txn.insert(QStringLiteral("photo_faces"), faceRowWithoutId(face), ConflictAlgorithm::Ignore);
        insertScanState(txn, photo, faces.size());
        return true;
    });
}

// Every listed photo loses its faces, even one for which no new faces are given. The scan state
// isn't touched, so a caller that wants the photos to count as scanned calls markPhotoFaceScanned
// as well.
void FaceScanStore::replaceFacesForPhotos(const QStringList &paths, const QList<DetectedFaceRecord> &faces)
{
    m_db.transaction([&](SqlExecutor &txn) {
        for (const QString &path : paths)
            txn.rawDelete(QStringLiteral("DELETE FROM photo_faces WHERE photo_file_path = ?"), {path});
        SqlBatch batch = txn.batch();
        for (const DetectedFaceRecord &face : faces)
            batch.insert(QStringLiteral("photo_faces"), faceRowWithoutId(face), ConflictAlgorithm::Replace);
        batch.commitNoResult();
    });
}

void FaceScanStore::saveRescannedPhoto(const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces,
                                       const FaceMatcher &matchFace)
{
    m_db.transaction([&](SqlExecutor &txn) {
        // Only identities worth keeping are read: named confirmed faces and those marked unknown.
        // Pending faces are simply replaced. The order by face index and id decides which earlier
        // face claims first when two want the same new face.
        const SqlRows earlier = txn.rawQuery(QStringLiteral(
                                                 "SELECT * FROM photo_faces WHERE photo_file_path = ? "
                                                 "AND ((confirmed = 1 AND TRIM(COALESCE(person_name, '')) != '') "
                                                 "OR review_status = 'unknown') ORDER BY face_index, id"),
                                             {photo.filePath});
        // These three lists run parallel to faces by index. A new face that nobody claims is
        // stored as it came, with the status "pending".
        QList<DetectedFaceRecord> stored = faces;
        QList<QString> statuses(faces.size(), QStringLiteral("pending"));
        QList<bool> claimed(faces.size(), false);
        if (!faces.isEmpty()) {
            for (const SqlRow &row : earlier) {
                const DetectedFaceRecord face = DetectedFaceRecord::fromMap(row);
                // The matcher gets the untouched new faces, not stored, so identities already
                // handed over can't influence later picks.
                const int index = matchFace(faces, face);
                // If earlier faces A and B both pick index 0, A, which comes first, keeps it and
                // B's identity is dropped rather than moved elsewhere. An index out of range, such
                // as 2 for two new faces, counts as no match.
                if (index < 0 || index >= faces.size() || claimed[index])
                    continue;
                claimed[index] = true;
                stored[index].personName = face.personName;
                stored[index].confirmed = face.confirmed;
                // An unconfirmed row can have passed the query only through its "unknown" status,
                // so no third case is needed.
                statuses[index] = face.confirmed ? QStringLiteral("identified") : QStringLiteral("unknown");
            }
        }
        // This must come after the earlier rows are read, since it removes the identities with
        // them. With no new faces the photo ends up with no rows and a recorded count of 0.
        txn.rawDelete(QStringLiteral("DELETE FROM photo_faces WHERE photo_file_path = ?"), {photo.filePath});
        for (qsizetype i = 0; i < stored.size(); ++i) {
            SqlRow row = faceRowWithoutId(stored[i]);
            row.insert(QStringLiteral("review_status"), statuses[i]);
            txn.insert(QStringLiteral("photo_faces"), row, ConflictAlgorithm::Replace);
        }
        insertScanState(txn, photo, int(faces.size()));
    });
}

// Saving "[]" or a blank text leaves the face among the missing ones, because the queries go by
// the text's length and not by the version or time set here.
void FaceScanStore::saveSFaceEmbedding(const QString &embeddingJson, qint64 faceId)
{
    m_db.rawUpdate(QStringLiteral("UPDATE photo_faces SET sface_embedding_json = ?, "
                                  "sface_embedding_version = 1, "
                                  "sface_embedded_at_milliseconds = ? WHERE id = ?"),
                   {embeddingJson, Clock::milliseconds(), faceId});
}

// Pass 0 first, then the last id returned. With ids 3, 7 and 9 missing and a limit of 2, the calls
// give 3 and 7, then 9, then nothing. A face whose embedding fails is passed over, so it can't
// hold up the run.
SqlRows FaceScanStore::getFacesMissingSFaceEmbeddings(qint64 afterId, int limit)
{
    return m_db.rawQuery(QStringLiteral("SELECT * FROM photo_faces WHERE (sface_embedding_json IS NULL "
                                        "OR LENGTH(TRIM(sface_embedding_json)) <= 2) AND id > ? "
                                        "ORDER BY id ASC LIMIT ?"),
                         {afterId, limit});
}

SqlRows FaceScanStore::getAllSFaceEmbeddingRows()
{
    return m_db.rawQuery(QStringLiteral("SELECT id, photo_file_path, face_index, person_name, confirmed, "
                                        "sface_embedding_json FROM photo_faces "
                                        "WHERE sface_embedding_json IS NOT NULL "
                                        "AND LENGTH(TRIM(sface_embedding_json)) > 2 ORDER BY id ASC"));
}

FaceRecognitionHealthCounts FaceScanStore::getFaceRecognitionHealthCounts()
{
    // The embedded and missing conditions are exact opposites, null included, so the two add up to
    // the total; change them together, and with the two queries above. On an empty table COUNT
    // gives 0 but the sums give NULL, which integer() has to read.
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT COUNT(*) AS total, "
                       "SUM(CASE WHEN sface_embedding_json IS NOT NULL "
                       "AND LENGTH(TRIM(sface_embedding_json)) > 2 THEN 1 ELSE 0 END) AS embedded, "
                       "SUM(CASE WHEN sface_embedding_json IS NULL "
                       "OR LENGTH(TRIM(sface_embedding_json)) <= 2 THEN 1 ELSE 0 END) AS missing, "
                       "SUM(CASE WHEN confirmed = 1 THEN 1 ELSE 0 END) AS confirmed FROM photo_faces"));
    FaceRecognitionHealthCounts counts;
    if (rows.isEmpty())
        return counts;
    const SqlRow &row = rows.first();
    counts.total = row.integer(u"total");
    counts.embedded = row.integer(u"embedded");
    counts.missing = row.integer(u"missing");
    counts.confirmed = row.integer(u"confirmed");
    return counts;
}
