/*
 * Reads faces by their review state and changes who they are said to be. Confirming, clearing and
 * marking unknown touch only the face rows, while reassigning a face and renaming a person also
 * rewrite the people lists of the photos, in the same transaction, so that the two agree. A face
 * is confirmed with a name, pending or unknown, and the list queries rely on name, flag and status
 * being written together. Rejected matches are kept separately, by person name and face id.
 */
#include "database/face_store.h"

#include "core/errors.h"

#include "core/clock.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"

#include <algorithm>

FaceStore DatabaseHelper::faces()
{
    return FaceStore(*this);
}

namespace {

// Bound parameters per statement, well below SQLite's limit.
constexpr qsizetype kParameterChunk = 500;

// Each name once, at its first place.
QStringList uniqueInOrder(const QStringList &names)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        unique.append(name);
    }
    return unique;
}

// The order of SQLite's BINARY collation: the bytes of the UTF-8 text.
bool utf8Less(const QString &a, const QString &b)
{
    // QString's own order goes by UTF-16 units and differs outside the basic plane: U+1F600 (first
    // unit D83D) sorts before U+FF01 there, but after it in UTF-8, where the first bytes are F0
    // and EF.
    return a.toUtf8() < b.toUtf8();
}

} // namespace

QList<DetectedFaceRecord> FaceStore::faces(const QString &sql, const SqlArgs &args)
{
    QList<DetectedFaceRecord> records;
    m_db.readRows(sql, args, [&](const SqlCursor &row) { records.append(DetectedFaceRecord::fromMap(row)); });
    return records;
}

QList<DetectedFaceRecord> FaceStore::getFacesForPhotoPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return {};
    // Repeats must go before the list is split: a path in two chunks would return its faces twice.
    QStringList unique = uniqueInOrder(paths);
    // Long lists go in several statements over consecutive ranges of the sorted paths, so
    // the results, put one after the other, keep the order by path and face index.
    if (unique.size() > kParameterChunk)
        std::sort(unique.begin(), unique.end(), utf8Less);
    QList<DetectedFaceRecord> result;
    // For 1200 different paths this runs three statements, with 500, 500 and 200 parameters; mid()
    // shortens the last chunk by itself.
    for (qsizetype start = 0; start < unique.size(); start += kParameterChunk) {
        const QStringList chunk = unique.mid(start, kParameterChunk);
        const SqlArgs args(chunk.cbegin(), chunk.cend());
        result.append(faces(QStringLiteral("SELECT * FROM photo_faces WHERE photo_file_path IN (")
                                + sqlPlaceholders(chunk.size())
                                + QStringLiteral(") ORDER BY photo_file_path, face_index"),
                            args));
    }
    return result;
}

QList<DetectedFaceRecord> FaceStore::getConfirmedFaces()
{
    return faces(QStringLiteral("SELECT * FROM photo_faces WHERE confirmed = 1 AND person_name <> '' "
                                "ORDER BY person_name COLLATE NOCASE, photo_file_path, face_index"));
}

QList<DetectedFaceRecord> FaceStore::getConfirmedFaceNames()
{
    // Only these six columns are read, so the records hold nothing of the others. Use them for
    // display and lookup; writing one back as a whole row would lose the rest.
    return faces(QStringLiteral("SELECT id, photo_file_path, face_index, thumbnail_path, person_name, confirmed "
                                "FROM photo_faces WHERE confirmed = 1 AND person_name <> '' "
                                "ORDER BY person_name COLLATE NOCASE, photo_file_path, face_index"));
}

QList<DetectedFaceRecord> FaceStore::getUnconfirmedFaces()
{
    // Together with getUnknownFaces this divides the unconfirmed faces by status. A NULL status
    // would appear in neither, since comparing it with a text is never true.
    return faces(QStringLiteral("SELECT * FROM photo_faces "
                                "WHERE confirmed = 0 AND review_status <> 'unknown' "
                                "ORDER BY photo_file_path, face_index"));
}

QList<DetectedFaceRecord> FaceStore::getUnknownFaces()
{
    return faces(QStringLiteral("SELECT * FROM photo_faces "
                                "WHERE confirmed = 0 AND review_status = 'unknown' "
                                "ORDER BY photo_file_path, face_index"));
}

// Paging goes by the last id seen and not by an offset, so faces confirmed between two calls don't
// make the next page skip others. An empty page means the end.
QList<DetectedFaceRecord> FaceStore::getUnconfirmedFacesPage(qint64 afterId)
{
    return faces(QStringLiteral("SELECT * FROM photo_faces "
                                "WHERE confirmed = 0 AND review_status <> 'unknown' AND id > ? "
                                "ORDER BY id ASC LIMIT %1")
                     .arg(kUnconfirmedPageSize),
                 {afterId});
}

qint64 FaceStore::getUnconfirmedFaceCount()
{
    // Uses the same condition as the paged query, so the count matches what the pages deliver;
    // keep the two in step.
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT COUNT(*) AS total FROM photo_faces "
                                                      "WHERE confirmed = 0 AND review_status <> 'unknown'"));
    return rows.isEmpty() ? 0 : rows.first().integer(u"total");
}

void FaceStore::confirmFaceGroup(const QList<qint64> &faceIds, const QString &personName)
{
    if (faceIds.isEmpty())
        return;
    // A confirmed face always carries a name; a blank one would leave it in no list.
    if (personName.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("personName: a person name is required"));
    // One transaction spans all chunks, so a group of 1200 faces is confirmed whole or not at all.
    m_db.transaction([&](SqlExecutor &txn) {
        for (qsizetype start = 0; start < faceIds.size(); start += kParameterChunk) {
            const QList<qint64> chunk = faceIds.mid(start, kParameterChunk);
            SqlArgs args;
            args.reserve(chunk.size() + 1);
            // The name is bound first because SET stands before the IN list; a full chunk thus
            // binds 501 values.
            args.append(personName);
            for (qint64 id : chunk)
                args.append(id);
            txn.rawUpdate(QStringLiteral("UPDATE photo_faces SET person_name = ?, confirmed = 1, "
                                         "review_status = 'identified' WHERE id IN (")
                              + sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                          args);
        }
    });
}

// Name, flag and status change together, or the face would show up in the wrong list. The photo's
// people list isn't touched. A caller that wants to drop the name there needs faceNameAndPhoto
// before this call, as the name is gone afterwards, and otherFaceOfPhotoNamed to see whether
// another face still bears it.
void FaceStore::setFaceState(qint64 faceId, const QString &reviewStatus)
{
    m_db.rawUpdate(QStringLiteral("UPDATE photo_faces SET person_name = '', confirmed = 0, "
                                  "review_status = ? WHERE id = ?"),
                   {reviewStatus, faceId});
}

void FaceStore::markFaceUnidentified(qint64 faceId)
{
    setFaceState(faceId, QStringLiteral("pending"));
}

void FaceStore::markFaceUnknown(qint64 faceId)
{
    setFaceState(faceId, QStringLiteral("unknown"));
}

std::optional<std::pair<QString, QString>> FaceStore::faceNameAndPhoto(qint64 faceId)
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                           "SELECT person_name, photo_file_path FROM photo_faces WHERE id = ? LIMIT 1"),
                                       {faceId});
    if (rows.isEmpty())
        return std::nullopt;
    return std::pair{rows.first().text(u"person_name"), rows.first().text(u"photo_file_path")};
}

bool FaceStore::otherFaceOfPhotoNamed(const QString &photoPath, qint64 exceptFaceId, const QString &name)
{
    // Confirmed and unconfirmed rows count alike here, and the name is compared as given, without
    // trimming.
    return !m_db.rawQuery(QStringLiteral("SELECT 1 FROM photo_faces WHERE photo_file_path = ? AND id <> ? AND "
                                         "person_name = ? LIMIT 1"),
                          {photoPath, exceptFaceId, name})
                .isEmpty();
}

void FaceStore::reassignConfirmedFace(qint64 faceId, const QString &newName)
{
    const QString name = newName.trimmed();
    // A blank name is ignored here, whereas confirmFaceGroup and renameConfirmedPerson throw.
    if (name.isEmpty())
        return;
    m_db.transaction([&](SqlExecutor &txn) {
        const SqlRows rows = txn.rawQuery(QStringLiteral("SELECT * FROM photo_faces WHERE id = ? LIMIT 1"), {faceId});
        if (rows.isEmpty())
            return;
        const QString photoPath = rows.first().text(u"photo_file_path");
        // Taken before the update below overwrites it; the cleanup of the people list needs the
        // old name.
        const QString previousName = rows.first().text(u"person_name").trimmed();
        txn.rawUpdate(QStringLiteral("UPDATE photo_faces SET person_name = ?, confirmed = 1, "
                                     "review_status = 'identified' WHERE id = ?"),
                      {name, faceId});

        PhotoMetadataStore metadata(txn);
        const PhotoCatalogMetadata stored = metadata.getPhotoCatalogMetadata(photoPath);
        QStringList people = uniqueInOrder(stored.people);
        if (!people.contains(name))
            people.append(name);
        // The old name leaves the photo only with its last confirmed face. If faces 5 and 6 are
        // both "Ann" and 5 becomes "Bea", the list gains "Bea" and keeps "Ann"; once 6 is
        // reassigned too, "Ann" goes.
        if (!previousName.isEmpty() && previousName != name) {
            const SqlRows others = txn.rawQuery(QStringLiteral(
                                                    "SELECT id FROM photo_faces WHERE photo_file_path = ? "
                                                    "AND confirmed = 1 AND person_name = ? AND id <> ? LIMIT 1"),
                                                {photoPath, previousName, faceId});
            if (others.isEmpty())
                people.removeAll(previousName);
        }

        // The evidence is left at its defaults, so the save keeps the stored evidence.
        PhotoCatalogMetadata record(photoPath);
        // The other fields are carried over from the stored record one by one. A field added to
        // PhotoCatalogMetadata has to be copied here too, or the save gets its default value.
        record.people = people;
        record.tags = stored.tags;
        record.approximateDate = stored.approximateDate;
        record.dateStatus = stored.dateStatus;
        record.dateConfirmedAtMilliseconds = stored.dateConfirmedAtMilliseconds;
        record.dateSource = stored.dateSource;
        record.location = stored.location;
        record.description = stored.description;
        record.backWriting = stored.backWriting;
        record.notes = stored.notes;
        metadata.savePhotoCatalogMetadata(record);
    });
}

void FaceStore::renameConfirmedPerson(const QString &newName, const QString &oldName)
{
    const QString name = newName.trimmed();
    if (name.isEmpty())
        throw ArgumentError(QStringLiteral("newName: a person name is required"));
    // Face rows and people lists change in one transaction, so no photo is left listing a name its
    // faces no longer carry. The old name is matched exactly as passed, while the new one is
    // trimmed. Renaming to a name already in use merges the two people, and afterwards nothing
    // tells their faces apart.
    m_db.transaction([&](SqlExecutor &txn) {
        txn.rawUpdate(QStringLiteral("UPDATE photo_faces SET person_name = ? "
                                     "WHERE confirmed = 1 AND person_name = ?"),
                      {name, oldName});
        PhotoMetadataStore metadata(txn);
        for (PhotoCatalogMetadata &record : metadata.getAllPhotoCatalogMetadata()) {
            // Photos that don't list the old name are skipped, so their records aren't saved again
            // for nothing.
            if (!record.people.contains(oldName))
                continue;
            QStringList people = record.people;
            for (QString &person : people) {
                if (person == oldName)
                    person = name;
            }
            // Renaming "Ann" to "Anna" turns Ann, Bea, Anna into Anna, Bea, Anna; removing repeats
            // leaves Anna, Bea.
            record.people = uniqueInOrder(people);
            metadata.savePhotoCatalogMetadata(record);
        }
    });
}

void FaceStore::rejectFaceMatch(qint64 faceId, const QString &personName)
{
    // The name is trimmed here, on removal and on lookup alike. All three must treat it the same
    // way, or a stored rejection would no longer be found.
    m_db.insert(QStringLiteral("person_match_rejections"),
                {{QStringLiteral("person_name"), personName.trimmed()},
                 {QStringLiteral("face_id"), faceId},
                 {QStringLiteral("rejected_at_milliseconds"), Clock::milliseconds()}},
                ConflictAlgorithm::Replace);
}

void FaceStore::clearFaceMatchRejection(qint64 faceId, const QString &personName)
{
    m_db.rawDelete(QStringLiteral("DELETE FROM person_match_rejections "
                                  "WHERE person_name = ? AND face_id = ?"),
                   {personName.trimmed(), faceId});
}

QSet<qint64> FaceStore::getRejectedFaceIdsForPerson(const QString &personName)
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                           "SELECT face_id FROM person_match_rejections WHERE person_name = ?"),
                                       {personName.trimmed()});
    QSet<qint64> ids;
    for (const SqlRow &row : rows) {
        const qint64 id = row.integer(u"face_id");
        // An id that reads as 0 or less names no face and is left out.
        if (id > 0)
            ids.insert(id);
    }
    return ids;
}
