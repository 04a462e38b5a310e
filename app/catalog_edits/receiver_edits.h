#pragma once

#include "core/sql/sql_executor.h"
#include "database/received_item_store.h"
#include "models/antique.h"

#include <stdexcept>

// The catalog writes of the items the local network receiver takes in from the companion
// mobile application. Each is one transaction that writes the item's rows together with its
// journal entry: this computer's device row (named "Keldmark Veyra Windows"), a "create"
// entry of the change id, already processed, and the item's sync record, "synced". So a
// delivery either leaves its item and its journal entry, or nothing, and a retry of a
// delivery that was written is always known by its change id. The change notices follow
// from the commit. No copy of the database file is written first: the transaction is what
// keeps the catalog whole. Blocks: call these off the UI thread.
namespace catalog_edits {

// The identifiers of one delivery.
struct ReceivedDelivery {
    QString changeUuid;
    QString recordUuid;
};

// The change id was journalled by the time the transaction ran (a delivery that finished
// meanwhile): nothing was written.
class DuplicateDelivery : public std::runtime_error {
public:
    DuplicateDelivery() : std::runtime_error("duplicate delivery") {}
};

// Inserts the antique (entity "antique"); returns its id.
qint64 receiveAntique(SqlExecutor &db, const ReceivedDelivery &delivery, const Antique &antique);
// Updates the one matching coin or inserts one (entity "coin"); returns its id.
qint64 receiveCoin(SqlExecutor &db, const ReceivedDelivery &delivery, const ReceivedCoinRow &coin);
// Finds or makes the catalog card and replaces its owner's row (entity "sports_card");
// returns the catalog card's id.
qint64 receiveSportsCard(SqlExecutor &db, const ReceivedDelivery &delivery, const ReceivedCardRow &card);
// Inserts the document and its pages (entity "document"); returns the document's id.
qint64 receiveDocument(SqlExecutor &db, const ReceivedDelivery &delivery, const ReceivedDocumentRow &document);

} // namespace catalog_edits
