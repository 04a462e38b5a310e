#pragma once

#include "models/keepsake_record.h"
#include "models/postcard.h"

#include <QList>
#include <QString>

// The catalog writes of the keepsake editors. Each is one user-level change: it runs off
// the UI thread and commits in one transaction (the database copy before it is a file of
// its own, written first).
namespace keepsake_edits {

enum class KeepsakeKind { Antique, Valuable };
// How an editor writes its family connections.
enum class LinkMode {
    Replace,    // every link of the item rewritten with one new creation time
    Difference, // unchanged links kept; only removed and added people touched
};

// The database copy ("before_<kind>_add" / "_update"), then the record inserted (its id
// ignored) or updated with its image and document rows. Returns the record's id.
// StateError when an update finds no row (the record was deleted meanwhile).
qint64 saveKeepsake(KeepsakeKind kind, const KeepsakeRecord &record);
// The copy "before_<kind>_delete", then the record with its image and document rows;
// links and copied files stay.
void deleteKeepsake(KeepsakeKind kind, qint64 id);

qint64 savePostcard(const Postcard &postcard);
void deletePostcard(qint64 id);

// Makes the people linked to (itemType, itemKey) exactly the selection, in one
// transaction; a failure leaves every link as it was.
void saveFamilyConnections(LinkMode mode, const QString &itemType, const QString &itemKey,
                           const QList<qint64> &selection);

QString kindName(KeepsakeKind kind); // "antique", "valuable"

} // namespace keepsake_edits
