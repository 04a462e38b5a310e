/*
 * Passes link and alias edits on to PersonLinkStore and PhotoPersonNameStore.
 * linkPhotoNameToPerson combines them by calling the single edits with its own transaction's
 * executor, so it relies on linkToPerson being able to open a transaction inside a running one.
 */
#include "catalog_edits/person_link_edits.h"

#include "database/face_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"

namespace catalog_edits {

void linkToPerson(SqlExecutor &db, qint64 personId, const LinkedItem &item)
{
    db.transaction(
        [&](SqlExecutor &txn) { PersonLinkStore(txn).linkFamilyPersonToItem(personId, item.type, item.key); });
}

void unlinkFromPerson(SqlExecutor &db, qint64 personId, const LinkedItem &item)
{
    db.transaction(
        [&](SqlExecutor &txn) { PersonLinkStore(txn).unlinkFamilyPersonFromItem(personId, item.type, item.key); });
}

void setLinkedPeople(SqlExecutor &db, const LinkedItem &item, const QList<qint64> &personIds)
{
    db.transaction(
        [&](SqlExecutor &txn) { PersonLinkStore(txn).replaceFamilyPeopleForItem(item.type, item.key, personIds); });
}

void setPersonAlias(SqlExecutor &db, const QString &name, qint64 personId)
{
    // Calls the store directly on the executor it is given; within linkPhotoNameToPerson that is
    // the running transaction.
    PhotoPersonNameStore(db).setPhotoPersonAlias(name, personId);
}

void removePersonAlias(SqlExecutor &db, const QString &name)
{
    PhotoPersonNameStore(db).removePhotoPersonAlias(name);
}

void linkPhotoNameToPerson(SqlExecutor &db, const QString &name, const QString &treeName, qint64 personId,
                           const QStringList &photoPaths)
{
    db.transaction([&](SqlExecutor &txn) {
        setPersonAlias(txn, name, personId);
        setPersonAlias(txn, treeName, personId);
        // Only the photo name is trimmed for this test. "anna berg" and "Anna Berg" count as
        // equal, so faces confirmed under the first spelling keep it.
        if (name.trimmed().toLower() != treeName.toLower())
            FaceStore(txn).renameConfirmedPerson(treeName, name);
        // An empty list links no photo, while the aliases and the rename still take effect.
        for (const QString &path : photoPaths)
            linkToPerson(txn, personId, LinkedItem::photo(path));
    });
}

} // namespace catalog_edits
