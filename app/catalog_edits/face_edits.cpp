#include "catalog_edits/face_edits.h"

#include "catalog_edits/person_link_edits.h"
#include "catalog_edits/photo_edits.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/face_identity_store.h"
#include "database/face_store.h"
#include "services/sync_service.h"

namespace catalog_edits {

namespace {

// The people list as the face edits read it: trimmed, without blanks and exact repeats; empty
// when there is no row or it does not decode. Null when the photo has no row.
std::optional<QStringList> storedPeople(SqlExecutor &db, const QString &path)
{
    if (db.rawQuery(QStringLiteral("SELECT 1 FROM photo_catalog_metadata WHERE file_path = ? LIMIT 1"), {path})
            .isEmpty())
        return std::nullopt;
    return FaceIdentityStore(db).photoPeopleList(path);
}

void writePeople(SqlExecutor &db, const QString &path, const QStringList &people)
{
    db.rawInsert(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?) "
                                "ON CONFLICT(file_path) DO UPDATE SET people_json = excluded.people_json"),
                 {path, json::compactList(people)});
}

FaceEdit clearFace(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options, bool never)
{
    FaceEdit edit;
    if (face.id <= 0)
        return edit;
    db.transaction([&](SqlExecutor &txn) {
        const SqlRows rows = txn.rawQuery(
            QStringLiteral("SELECT person_name, photo_file_path FROM photo_faces WHERE id = ? LIMIT 1"), {face.id});
        if (rows.isEmpty())
            return;
        const QString name = rows.first().text(u"person_name").trimmed();
        const QString path = face.photoPath.isEmpty() ? rows.first().text(u"photo_file_path") : face.photoPath;
        FaceStore faces(txn);
        if (never)
            faces.markFaceUnknown(face.id);
        else
            faces.markFaceUnidentified(face.id);
        edit.faceIds.append(face.id);
        edit.photoPaths.append(path);
        if (!options.removeNameFromPeople || name.isEmpty())
            return;
        const bool stillNamed = !txn.rawQuery(QStringLiteral(
                                                  "SELECT 1 FROM photo_faces WHERE photo_file_path = ? AND id <> ? AND "
                                                  "person_name = ? LIMIT 1"),
                                              {path, face.id, name})
                                     .isEmpty();
        if (stillNamed)
            return;
        const std::optional<QStringList> people = storedPeople(txn, path);
        if (!people || !people->contains(name))
            return;
        QStringList kept = *people;
        kept.removeAll(name);
        writePeople(txn, path, kept);
        edit.peopleChanged.append(path);
        if (!options.journalFields.isEmpty())
            SyncService(txn).queueLocalChange(options.journalFields, path);
        if (const std::optional<PhotoCatalogMetadata> record = storedPhotoRecord(txn, path))
            edit.records.append(*record);
    });
    return edit;
}

} // namespace

FaceEdit confirmFaces(SqlExecutor &db, const QList<FaceRef> &faces, const QString &rawName,
                      const ConfirmFaceOptions &options)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        throw ArgumentError(QStringLiteral("name: a person name is required"));
    FaceEdit edit;
    QList<FaceRef> named;
    for (const FaceRef &face : faces) {
        if (face.id <= 0)
            continue;
        named.append(face);
        edit.faceIds.append(face.id);
        if (!edit.photoPaths.contains(face.photoPath))
            edit.photoPaths.append(face.photoPath);
    }
    if (named.isEmpty())
        return edit;
    db.transaction([&](SqlExecutor &txn) {
        QHash<QString, std::optional<QStringList>> before;
        for (const QString &path : std::as_const(edit.photoPaths))
            before.insert(path, storedPeople(txn, path));
        FaceIdentityStore identities(txn);
        FaceStore store(txn);
        for (const FaceRef &ref : std::as_const(named)) {
            if (options.addToPeopleList) {
                // The one write of a confirmation: the face, the people list, and with a
                // tree person the photo's link and the entered label as alias.
                DetectedFaceRecord face;
                face.id = ref.id;
                face.photoFilePath = ref.photoPath;
                identities.persistConfirmedIdentity(name, face, options.familyPersonId, options.enteredLabel);
            } else {
                store.confirmFaceGroup({ref.id}, name);
                if (options.familyPersonId)
                    linkToPerson(txn, *options.familyPersonId, LinkedItem::photo(ref.photoPath));
            }
            if (options.clearRejections)
                store.clearFaceMatchRejection(ref.id, name);
        }
        if (options.familyPersonId && options.nameBecomesAlias)
            setPersonAlias(txn, name, *options.familyPersonId);
        for (const QString &path : std::as_const(edit.photoPaths)) {
            if (storedPeople(txn, path) != before.value(path))
                edit.peopleChanged.append(path);
            if (!options.journalFields.isEmpty())
                SyncService(txn).queueLocalChange(options.journalFields, path);
            if (const std::optional<PhotoCatalogMetadata> record = storedPhotoRecord(txn, path))
                edit.records.append(*record);
        }
    });
    return edit;
}

FaceEdit markFaceUnidentified(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options)
{
    return clearFace(db, face, options, false);
}

FaceEdit markFaceNeverIdentifiable(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options)
{
    return clearFace(db, face, options, true);
}

PhotoRecordEdit removePersonFromPhoto(SqlExecutor &db, const PhotoCatalogMetadata &record,
                                      const RemovePersonFromPhotoOptions &options)
{
    return db.transaction([&](SqlExecutor &txn) {
        for (qint64 faceId : options.faceIds)
            markFaceUnidentified(txn, {faceId, record.filePath});
        if (options.keptTreePeople)
            setLinkedPeople(txn, LinkedItem::photo(record.filePath), *options.keptTreePeople);
        return savePhotoRecord(txn, record, options.record);
    });
}

} // namespace catalog_edits
