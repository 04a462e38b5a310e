#pragma once

#include "core/sql/sql_executor.h"
#include "models/keepsake_record.h"
#include "models/postcard.h"

#include <QList>
#include <QString>

// The edits of the keepsake editors (antiques, valuables, postcards) and the family
// connections that the keepsake, collection item and sports card editors share. Each edit
// is one transaction; where a copy of the catalog database comes first, it is a file of its
// own, written before the transaction begins, and a failing copy writes nothing. Blocks:
// call these off the UI thread.
namespace catalog_edits {

enum class KeepsakeKind { Antique, Valuable };
// How an editor writes its family connections.
enum class FamilyLinkMode {
    Replace,    // every link of the item rewritten with one new creation time
    Difference, // unchanged links kept; only removed and added people touched
};

QString keepsakeKindName(KeepsakeKind kind); // "antique", "valuable"

// The database copy ("before_<kind>_add" / "_update"), then the record inserted (its id
// ignored) or updated with its image and document rows. Returns the record's id.
// StateError when an update finds no row (the record was deleted meanwhile).
qint64 saveKeepsake(SqlExecutor &db, KeepsakeKind kind, const KeepsakeRecord &record);
// The copy "before_<kind>_delete", then, in one transaction, the record with its image and
// document rows and its family connections; copied files stay.
void deleteKeepsake(SqlExecutor &db, KeepsakeKind kind, qint64 id);

// As saveKeepsake and deleteKeepsake (a deleted postcard takes its family connections with
// it), with the copies "before_postcard_add", "_update" and "_delete".
qint64 savePostcard(SqlExecutor &db, const Postcard &postcard);
void deletePostcard(SqlExecutor &db, qint64 id);

// Which links a difference save removes and adds: linked ids no longer selected (in the
// linked order), then selected ids not yet linked (in the selection's order).
struct FamilyLinkDifference {
    QList<qint64> unlink;
    QList<qint64> link;
};
FamilyLinkDifference familyLinkDifference(const QList<qint64> &linked, const QList<qint64> &selection);

// Makes the people linked to (itemType, itemKey) exactly the selection, in one
// transaction; a failure leaves every link as it was.
void saveFamilyConnections(SqlExecutor &db, FamilyLinkMode mode, const QString &itemType, const QString &itemKey,
                           const QList<qint64> &selection);

} // namespace catalog_edits
