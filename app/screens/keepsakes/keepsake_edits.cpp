/*
 * Writes keepsakes, postcards and family links to the catalog. A save or delete of a record first
 * makes a database copy and then touches the rows, so an exception from the copy leaves the
 * catalog as it was. A record without an id is inserted, one with an id is updated, and the id
 * goes back to the caller. Family links go in through a separate call with its own transaction and
 * without a copy.
 */
#include "screens/keepsakes/keepsake_edits.h"

#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_copy_store.h"
#include "database/database_helper.h"
#include "database/keepsake_store.h"
#include "database/person_link_store.h"
#include "models/antique.h"
#include "models/valuable.h"
#include "screens/keepsakes/keepsake_rules.h"

namespace keepsake_edits {

namespace {

void writeCopy(const QString &reason)
{
    DatabaseCopyStore(DatabaseHelper::instance()).createDatabaseBackup(reason);
}

// Copies only the KeepsakeRecord part into a new Record, which must derive from it; fields that
// Record declares itself keep their defaults.
template <typename Record>
Record as(const KeepsakeRecord &record)
{
    Record typed;
    static_cast<KeepsakeRecord &>(typed) = record;
    return typed;
}

} // namespace

QString kindName(KeepsakeKind kind)
{
    return kind == KeepsakeKind::Antique ? QStringLiteral("antique") : QStringLiteral("valuable");
}

qint64 saveKeepsake(KeepsakeKind kind, const KeepsakeRecord &record)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    // Taken before the write, so the copy holds the old state. An antique without an id gives
    // "before_antique_add".
    writeCopy(QStringLiteral("before_%1_%2").arg(kindName(kind), record.id ? u"update" : u"add"));
    KeepsakeStore store(db);
    if (!record.id)
        return kind == KeepsakeKind::Antique ? store.insertAntique(as<Antique>(record))
                                             : store.insertValuable(as<Valuable>(record));
    const int changed = kind == KeepsakeKind::Antique ? store.updateAntique(as<Antique>(record))
                                                      : store.updateValuable(as<Valuable>(record));
    // Throwing keeps the caller from taking the id of a vanished row for a saved one. The database
    // copy has been written by then.
    if (changed == 0)
        throw StateError(QStringLiteral("This %1 no longer exists.").arg(kindName(kind)));
    return *record.id;
}

void deleteKeepsake(KeepsakeKind kind, qint64 id)
{
    writeCopy(QStringLiteral("before_%1_delete").arg(kindName(kind)));
    KeepsakeStore store(DatabaseHelper::instance());
    if (kind == KeepsakeKind::Antique)
        store.deleteAntique(id);
    else
        store.deleteValuable(id);
}

qint64 savePostcard(const Postcard &postcard)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    writeCopy(postcard.id ? QStringLiteral("before_postcard_update") : QStringLiteral("before_postcard_add"));
    CollectionStore store(db);
    if (!postcard.id)
        return store.insertPostcard(postcard);
    if (store.updatePostcard(postcard) == 0)
        throw StateError(QStringLiteral("This postcard no longer exists."));
    return *postcard.id;
}

void deletePostcard(qint64 id)
{
    writeCopy(QStringLiteral("before_postcard_delete"));
    CollectionStore(DatabaseHelper::instance()).deletePostcard(id);
}

void saveFamilyConnections(LinkMode mode, const QString &itemType, const QString &itemKey,
                           const QList<qint64> &selection)
{
    DatabaseHelper::instance().transaction([&](SqlExecutor &txn) {
        PersonLinkStore links(txn);
        if (mode == LinkMode::Replace) {
            links.replaceFamilyPeopleForItem(itemType, itemKey, selection);
            return;
        }
        // Read inside the transaction, so the comparison and the writes work on the same links.
        QList<qint64> linked;
        for (const FamilyPerson &person : links.getFamilyPeopleForItem(itemType, itemKey))
            if (person.id)
                linked.append(*person.id);
        // With 1, 2 and 3 linked and 2, 3 and 4 selected, 1 is unlinked, 4 is linked, and 2 and 3
        // are left alone.
        const keepsake_rules::LinkDifference difference = keepsake_rules::linkDifference(linked, selection);
        for (qint64 id : difference.unlink)
            links.unlinkFamilyPersonFromItem(id, itemType, itemKey);
        for (qint64 id : difference.link)
            links.linkFamilyPersonToItem(id, itemType, itemKey);
    });
}

} // namespace keepsake_edits
