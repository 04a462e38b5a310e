/*
 * Names faces, clears them again and keeps the photo's people list, tree links and change journal
 * in step. confirmFaces handles a group of faces under one name, while both ways of clearing a
 * face share clearFace. Each edit runs in one transaction and, for these, fills a FaceEdit with
 * the touched faces and photos, the photos whose people list changed and the records read back
 * afterwards. Edits that also save a photo record call the same functions inside their own outer
 * transaction.
 */
#include "catalog_edits/face_edits.h"

#include "catalog_edits/person_link_edits.h"
#include "catalog_edits/photo_edits.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/face_identity_store.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/photo_metadata_store.h"
#include "services/sync_service.h"

namespace catalog_edits {

namespace {

// The people list as the face edits read it: trimmed, without blanks and exact repeats; empty
// when there is no row or it does not decode. Null when the photo has no row.
std::optional<QStringList> storedPeople(SqlExecutor &db, const QString &path)
{
    // The missing row is kept apart from an empty list, so that clearFace leaves such a photo
    // alone and confirmFaces can tell when a row has appeared.
    if (!PhotoMetadataStore(db).findPhotoCatalogMetadata(path))
        return std::nullopt;
    return FaceIdentityStore(db).photoPeopleList(path);
}

void writePeople(SqlExecutor &db, const QString &path, const QStringList &people)
{
    PhotoMetadataStore(db).setPhotoPeopleList(path, people);
}

// Marks the face first and then decides whether its name also leaves the photo's people list. The
// early returns inside the transaction end it normally, so the marking stays even when the list is
// left alone. An id of zero or less, or a face that is not stored, gives an empty edit.
FaceEdit clearFace(SqlExecutor &db, const FaceRef &face, const ClearFaceOptions &options, bool never)
{
    FaceEdit edit;
    if (face.id <= 0)
        return edit;
    db.transaction([&](SqlExecutor &txn) {
        FaceStore faces(txn);
        // The name has to be read before the face is marked, since the later steps need the name
        // it had until now.
        const std::optional<std::pair<QString, QString>> stored = faces.faceNameAndPhoto(face.id);
        if (!stored)
            return;
        const QString name = stored->first.trimmed();
        // The caller's path wins over the stored one; the stored path only fills in when the
        // caller gave none.
        const QString path = face.photoPath.isEmpty() ? stored->second : face.photoPath;
        if (never)
            faces.markFaceUnknown(face.id);
        else
            faces.markFaceUnidentified(face.id);
        edit.faceIds.append(face.id);
        edit.photoPaths.append(path);
        if (!options.removeNameFromPeople || name.isEmpty())
            return;
        // The person is still in the photo if another face there carries the name: with two faces
        // named Anna, clearing one keeps Anna in the list.
        if (faces.otherFaceOfPhotoNamed(path, face.id, name))
            return;
        const std::optional<QStringList> people = storedPeople(txn, path);
        // The match is exact, including case, and a list without the name is not rewritten,
        // reported or journaled.
        if (!people || !people->contains(name))
            return;
        QStringList kept = *people;
        kept.removeAll(name);
        writePeople(txn, path, kept);
        edit.peopleChanged.append(path);
        if (!options.journalFields.isEmpty())
            SyncService(txn).queueLocalChange(options.journalFields, path);
        // Read after the write, so the returned record already has the shortened list.
        if (const std::optional<PhotoCatalogMetadata> record = storedPhotoRecord(txn, path))
            edit.records.append(*record);
    });
    return edit;
}

} // namespace

// Confirms the faces in three steps: collect the usable ones, write them in one transaction, then
// compare each photo's people list with its state before. A blank name is refused before anything
// is written, and a list without a usable id returns an empty edit.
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
        // Several faces can share a photo: two faces in a.jpg and one in b.jpg give three face ids
        // but two paths, so each photo is compared and journaled once.
        if (!edit.photoPaths.contains(face.photoPath))
            edit.photoPaths.append(face.photoPath);
    }
    if (named.isEmpty())
        return edit;
    db.transaction([&](SqlExecutor &txn) {
        // The lists have to be taken before the first face is written, as they are the baseline
        // for peopleChanged.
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
                // Without the people list only the face is named, so the link to the tree person
                // has to be made here as a separate step.
                store.confirmFaceGroup({ref.id}, name);
                if (options.familyPersonId)
                    linkToPerson(txn, *options.familyPersonId, LinkedItem::photo(ref.photoPath));
            }
            // A stored rejection of this name for the face would contradict the confirmation just
            // made.
            if (options.clearRejections)
                store.clearFaceMatchRejection(ref.id, name);
        }
        if (options.familyPersonId && options.nameBecomesAlias)
            setPersonAlias(txn, name, *options.familyPersonId);
        for (const QString &path : std::as_const(edit.photoPaths)) {
            // The comparison includes the missing row: a photo that had none before and has an
            // empty list now counts as changed.
            if (storedPeople(txn, path) != before.value(path))
                edit.peopleChanged.append(path);
            if (const std::optional<PhotoCatalogMetadata> record = storedPhotoRecord(txn, path))
                edit.records.append(*record);
        }
        // Journals all photos of the edit, including those whose people list stayed the same.
        if (!options.journalFields.isEmpty())
            SyncService(txn).queueLocalChangesInTransaction(options.journalFields, edit.photoPaths);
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

UnidentifiedFaceEdit markFaceUnidentifiedWithRecord(SqlExecutor &db, const FaceRef &face,
                                                    const std::optional<PhotoCatalogMetadata> &record,
                                                    const PhotoRecordEditOptions &recordOptions)
{
    return db.transaction([&](SqlExecutor &txn) {
        // The marking runs on the outer transaction's executor, so a failure while saving the
        // record undoes it too. Without a record only the face changes and edit.record stays
        // unset.
        UnidentifiedFaceEdit edit{markFaceUnidentified(txn, face), std::nullopt};
        if (record)
            edit.record = savePhotoRecord(txn, *record, recordOptions);
        return edit;
    });
}

void reassignConfirmedFace(SqlExecutor &db, qint64 faceId, const QString &newName)
{
    db.transaction([&](SqlExecutor &txn) { FaceStore(txn).reassignConfirmedFace(faceId, newName); });
}

void saveSinglePhotoFaceScan(SqlExecutor &db, const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces)
{
    db.transaction([&](SqlExecutor &txn) {
        FaceScanStore store(txn);
        // An empty result is a valid scan: the photo's earlier faces are replaced by none and it
        // is still marked as scanned, with a count of 0.
        store.replaceFacesForPhotos({photo.filePath}, faces);
        store.markPhotoFaceScanned(int(faces.size()), photo);
    });
}

// Takes the person off the faces, then off the tree links, and saves the caller's record last, so
// the record should already hold the people list that is meant to remain.
PhotoRecordEdit removePersonFromPhoto(SqlExecutor &db, const PhotoCatalogMetadata &record,
                                      const RemovePersonFromPhotoOptions &options)
{
    return db.transaction([&](SqlExecutor &txn) {
        for (qint64 faceId : options.faceIds)
            markFaceUnidentified(txn, {faceId, record.filePath});
        // Unset leaves the tree links untouched, while a set but empty list is passed on as the
        // new set of linked people.
        if (options.keptTreePeople)
            setLinkedPeople(txn, LinkedItem::photo(record.filePath), *options.keptTreePeople);
        return savePhotoRecord(txn, record, options.record);
    });
}

} // namespace catalog_edits
