/*
 * Saves and deletes keepsakes and postcards, and brings an item's family links in line with a
 * selection. Saves and deletes first write a database copy through the plain executor and only
 * then open the transaction, so an exception from the copy stops the edit before it starts.
 * Deletes also empty the item's links in that transaction. Link saves take no copy and either
 * rewrite the links or apply a computed difference.
 */
#include "catalog_edits/keepsake_edits.h"

#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_copy_store.h"
#include "database/keepsake_store.h"
#include "database/person_link_store.h"
#include "models/antique.h"
#include "models/valuable.h"

namespace catalog_edits {

namespace {

void writeCopy(SqlExecutor &db, const QString &reason)
{
    DatabaseCopyStore(db).createDatabaseBackup(reason);
}

// Only the shared KeepsakeRecord part is assigned, through a base reference; whatever Record adds
// of its own keeps its default value.
template <typename Record>
Record as(const KeepsakeRecord &record)
{
    Record typed;
    static_cast<KeepsakeRecord &>(typed) = record;
    return typed;
}

} // namespace

// The name serves as part of the copy's reason, in the error text and as the item type of family
// links. Changing it would make a delete miss links stored under the old word.
QString keepsakeKindName(KeepsakeKind kind)
{
    return kind == KeepsakeKind::Antique ? QStringLiteral("antique") : QStringLiteral("valuable");
}

qint64 saveKeepsake(SqlExecutor &db, KeepsakeKind kind, const KeepsakeRecord &record)
{
    writeCopy(db, QStringLiteral("before_%1_%2").arg(keepsakeKindName(kind), record.id ? u"update" : u"add"));
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        KeepsakeStore store(txn);
        if (!record.id)
            return kind == KeepsakeKind::Antique ? store.insertAntique(as<Antique>(record))
                                                 : store.insertValuable(as<Valuable>(record));
        const int changed = kind == KeepsakeKind::Antique ? store.updateAntique(as<Antique>(record))
                                                          : store.updateValuable(as<Valuable>(record));
        // No row matched, so returning the id would report a save that never happened; the
        // exception abandons the transaction instead.
        if (changed == 0)
            throw StateError(QStringLiteral("This %1 no longer exists.").arg(keepsakeKindName(kind)));
        return *record.id;
    });
}

void deleteKeepsake(SqlExecutor &db, KeepsakeKind kind, qint64 id)
{
    writeCopy(db, QStringLiteral("before_%1_delete").arg(keepsakeKindName(kind)));
    db.transaction([&](SqlExecutor &txn) {
        KeepsakeStore store(txn);
        if (kind == KeepsakeKind::Antique)
            store.deleteAntique(id);
        else
            store.deleteValuable(id);
        // A link left behind would name a keepsake that no longer exists.
        PersonLinkStore(txn).replaceFamilyPeopleForItem(keepsakeKindName(kind), QString::number(id), {});
    });
}

qint64 savePostcard(SqlExecutor &db, const Postcard &postcard)
{
    writeCopy(db, postcard.id ? QStringLiteral("before_postcard_update") : QStringLiteral("before_postcard_add"));
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        CollectionStore store(txn);
        if (!postcard.id)
            return store.insertPostcard(postcard);
        if (store.updatePostcard(postcard) == 0)
            throw StateError(QStringLiteral("This postcard no longer exists."));
        return *postcard.id;
    });
}

void deletePostcard(SqlExecutor &db, qint64 id)
{
    writeCopy(db, QStringLiteral("before_postcard_delete"));
    db.transaction([&](SqlExecutor &txn) {
        CollectionStore(txn).deletePostcard(id);
        PersonLinkStore(txn).replaceFamilyPeopleForItem(QStringLiteral("postcard"), QString::number(id), {});
    });
}

// Repeats within either list are dropped. Linked {3, 5, 5, 8} against selection {5, 9, 9} gives
// unlink {3, 8} and link {9}, while 5 is left untouched.
FamilyLinkDifference familyLinkDifference(const QList<qint64> &linked, const QList<qint64> &selection)
{
    FamilyLinkDifference difference;
    for (qint64 id : linked)
        if (!selection.contains(id) && !difference.unlink.contains(id))
            difference.unlink.append(id);
    for (qint64 id : selection)
        if (!linked.contains(id) && !difference.link.contains(id))
            difference.link.append(id);
    return difference;
}

void saveFamilyConnections(SqlExecutor &db, FamilyLinkMode mode, const QString &itemType, const QString &itemKey,
                           const QList<qint64> &selection)
{
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore links(txn);
        if (mode == FamilyLinkMode::Replace) {
            links.replaceFamilyPeopleForItem(itemType, itemKey, selection);
            return;
        }
        // The current links are read inside the transaction, so the difference is taken from what
        // is stored now and not from what the editor loaded.
        QList<qint64> linked;
        for (const FamilyPerson &person : links.getFamilyPeopleForItem(itemType, itemKey))
            if (person.id)
                linked.append(*person.id);
        const FamilyLinkDifference difference = familyLinkDifference(linked, selection);
        for (qint64 id : difference.unlink)
            links.unlinkFamilyPersonFromItem(id, itemType, itemKey);
        for (qint64 id : difference.link)
            links.linkFamilyPersonToItem(id, itemType, itemKey);
    });
}

} // namespace catalog_edits
