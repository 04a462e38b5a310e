/*
 * Runs each people edit as one transaction, with the store built on the transaction's executor so
 * that its statements belong to it. A merge is simply a rename to the kept name.
 */
#include "catalog_edits/people_edits.h"

#include "database/face_store.h"
#include "database/photo_person_name_store.h"

namespace catalog_edits {

void renamePhotoPerson(SqlExecutor &db, const QString &name, const QString &newName)
{
    // The store takes the new name first, the reverse of this function's order; both are strings,
    // so a swap would still compile.
    db.transaction([&](SqlExecutor &txn) { FaceStore(txn).renameConfirmedPerson(newName, name); });
}

void mergePhotoPerson(SqlExecutor &db, const QString &name, const QString &keptName)
{
    renamePhotoPerson(db, name, keptName);
}

void linkPhotoNameToTree(SqlExecutor &db, const QString &name, qint64 personId)
{
    db.transaction(
        [&](SqlExecutor &txn) { PhotoPersonNameStore(txn).setFamilyTreeLinkForPhotoPerson(personId, name); });
}

void unlinkPhotoNameFromTree(SqlExecutor &db, const QString &name)
{
    db.transaction([&](SqlExecutor &txn) { PhotoPersonNameStore(txn).removeFamilyTreeLinkForPhotoPerson(name); });
}

void rejectFaceMatches(SqlExecutor &db, const QList<qint64> &faceIds, const QString &name)
{
    // One transaction spans the whole list, so a failure on one face undoes the rejections before
    // it.
    db.transaction([&](SqlExecutor &txn) {
        FaceStore faces(txn);
        for (qint64 id : faceIds)
            faces.rejectFaceMatch(id, name);
    });
}

} // namespace catalog_edits
