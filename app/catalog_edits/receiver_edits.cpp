/*
 * Stores one received item and its journal entry in a single transaction per delivery. Each
 * receive function first refuses a change id that is already journalled, then writes the item's
 * rows, and last hands the new local id to journal(). An exception from any step leaves through
 * the transaction call, so the caller gets either an id or an exception.
 */
#include "catalog_edits/receiver_edits.h"

#include "core/clock.h"
#include "core/json.h"
#include "database/keepsake_store.h"
#include "database/sync_store.h"

namespace catalog_edits {

namespace {

const QString kDeviceName = QStringLiteral("Keldmark Veyra Windows");

// Runs inside the transaction because a check made earlier by the caller can be out of date by the
// time the writes start.
void refuseJournalled(SqlExecutor &txn, const ReceivedDelivery &delivery)
{
    if (ReceivedItemStore(txn).isChangeJournalled(delivery.changeUuid))
        throw DuplicateDelivery();
}

// The journal entry of a received item, in the item's transaction.
void journal(SqlExecutor &txn, const ReceivedDelivery &delivery, const QString &entityType, qint64 localId,
             std::optional<qint64> pageCount, qint64 nowMilliseconds)
{
    OrderedJson details = OrderedJson::object();
    details["received_from"] = "mobile_local_network";
    details["record_uuid"] = delivery.recordUuid;
    if (pageCount)
        details["page_count"] = *pageCount;
    // The same key goes into the change entry and the sync record, which ties both to the one
    // local row.
    const QString localKey = QString::number(localId);
    SyncStore store(txn);
    // The device row comes first because the change entry below carries its id.
    const SqlRow device = store.ensureCurrentSyncDevice(kDeviceName);
    store.recordSyncChange(delivery.changeUuid, device.text(u"device_id"), entityType, localKey,
                           json::compact(details));
    // The item is already in the catalog within this transaction, so its entry is closed at once
    // and does not stay pending.
    store.markSyncChangeProcessed(delivery.changeUuid);
    SyncRecordFields record;
    record.recordUuid = delivery.recordUuid;
    record.entityType = entityType;
    record.localKey = localKey;
    record.localModifiedMilliseconds = nowMilliseconds;
    record.syncState = QStringLiteral("synced");
    store.upsertSyncRecord(record);
}

} // namespace

qint64 receiveAntique(SqlExecutor &db, const ReceivedDelivery &delivery, const Antique &antique)
{
    return db.transaction([&](SqlExecutor &txn) {
        refuseJournalled(txn, delivery);
        const qint64 id = KeepsakeStore(txn).insertAntique(antique);
        journal(txn, delivery, QStringLiteral("antique"), id, std::nullopt, Clock::milliseconds());
        return id;
    });
}

qint64 receiveCoin(SqlExecutor &db, const ReceivedDelivery &delivery, const ReceivedCoinRow &coin)
{
    return db.transaction([&](SqlExecutor &txn) {
        refuseJournalled(txn, delivery);
        const qint64 id = ReceivedItemStore(txn).writeReceivedCoin(coin);
        journal(txn, delivery, QStringLiteral("coin"), id, std::nullopt, Clock::milliseconds());
        return id;
    });
}

qint64 receiveSportsCard(SqlExecutor &db, const ReceivedDelivery &delivery, const ReceivedCardRow &card)
{
    return db.transaction([&](SqlExecutor &txn) {
        refuseJournalled(txn, delivery);
        // One reading of the clock serves the card, the collection row and the sync record, so
        // their times agree.
        const qint64 now = Clock::milliseconds();
        ReceivedItemStore store(txn);
        const qint64 id = store.receivedCatalogCard(card, now);
        store.writeReceivedCollectionRow(id, card, now);
        journal(txn, delivery, QStringLiteral("sports_card"), id, std::nullopt, now);
        return id;
    });
}

qint64 receiveDocument(SqlExecutor &db, const ReceivedDelivery &delivery, const ReceivedDocumentRow &document)
{
    return db.transaction([&](SqlExecutor &txn) {
        refuseJournalled(txn, delivery);
        ReceivedItemStore store(txn);
        // The table has to exist before the insert below stores the pages.
        store.ensureDocumentPagesTable();
        const qint64 id = store.insertReceivedDocument(document);
        // The page count comes from the paths in the row, so three paths give a page_count of 3.
        // The sync time is the row's own time, not a new clock reading.
        journal(txn, delivery, QStringLiteral("document"), id, qint64(document.pagePaths.size()),
                document.atMilliseconds);
        return id;
    });
}

} // namespace catalog_edits
