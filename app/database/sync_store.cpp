/*
 * Keeps the bookkeeping of synchronisation: the current device, connected sources, the sync state
 * of records, a journal of changes and the open conflicts. Types are trimmed and lowercased and
 * keys trimmed before they are stored, and most lookups do the same to their arguments. The
 * journal aims at one unprocessed entry per triple of entity type, local key and operation:
 * appendOrMerge folds a new change into the entry already waiting. For many changes at once,
 * getPendingSyncEntries loads the waiting entries first, and the two-argument
 * recordOrMergePendingSyncChange then works from them and keeps them current.
 */
#include "database/sync_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/database_helper.h"

#include <QSysInfo>

#include <mutex>
#include <set>

SyncStore DatabaseHelper::sync()
{
    return SyncStore(*this);
}

namespace {

// Table names for the executor's insert, update, query and delete calls. The raw statements
// further down spell the same names out, so renaming a table means changing both.
const QString kDevices = QStringLiteral("sync_devices");
const QString kSources = QStringLiteral("connected_sources");
const QString kRecords = QStringLiteral("sync_records");
const QString kChanges = QStringLiteral("sync_change_log");
const QString kConflicts = QStringLiteral("sync_conflicts");

// Guards the override below, which is shared by the whole process and not tied to one store.
std::mutex g_hostNameMutex;
std::optional<QString> g_hostNameOverride;

// The host name part of a device id: the computer's name, trimmed, or "device".
QString deviceHostName()
{
    QString name;
    {
        std::lock_guard lock(g_hostNameMutex);
        // The name is copied while the lock is held, so the trimming below works on a private
        // copy. A blank override ends up as "device", just like a blank machine name.
        name = g_hostNameOverride ? *g_hostNameOverride : QSysInfo::machineHostName();
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("device") : name;
}

// Text that has content comes back trimmed, not as given; white space alone counts as empty and
// gives the fallback.
QString orDefault(const QString &text, const char *fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(fallback) : trimmed;
}

// The one form in which types and operations are compared: " Photo " and "photo" both become
// "photo". Skipping it on one side of a comparison would split one triple into two.
QString normalisedType(const QString &text)
{
    return text.trimmed().toLower();
}

// Adds the names under "changed_fields" of one details text; anything unreadable adds none.
void collectChangedFields(const QString &detailsJson, std::set<QString> &names)
{
    const QString text = detailsJson.trimmed();
    if (text.isEmpty())
        return;
    // Details that are not valid JSON, or not an object, count as naming no fields, so one bad
    // entry cannot stop a merge.
    const auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object())
        return;
    const auto fields = parsed->find("changed_fields");
    if (fields == parsed->end() || !fields->is_array())
        return;
    for (const Json &field : *fields) {
        // An element that is not a string is taken as its compact JSON text, so the number 7 and
        // the string "7" give the same name. Blank names are dropped.
        const QString name =
            (field.is_string() ? QString::fromStdString(field.get<std::string>()) : json::compact(field)).trimmed();
        if (!name.isEmpty())
            names.insert(name);
    }
}

// The new entry's id, or 0 when its change uuid was journalled already.
qint64 insertChange(SqlExecutor &db, const QString &changeUuid, const QString &deviceId, const QString &entityType,
                    const QString &localKey, const QString &operation, qint64 changedAt, const QString &detailsJson)
{
    // The operation is stored exactly as passed, so callers normalise it themselves. Ignore turns
    // a repeated change uuid into no write at all, leaving the existing entry as it was.
    return db.insert(kChanges,
                     SqlRow{{QStringLiteral("change_uuid"), changeUuid.trimmed()},
                            {QStringLiteral("device_id"), deviceId.trimmed()},
                            {QStringLiteral("entity_type"), normalisedType(entityType)},
                            {QStringLiteral("local_key"), localKey.trimmed()},
                            {QStringLiteral("operation"), operation},
                            {QStringLiteral("changed_at_milliseconds"), changedAt},
                            {QStringLiteral("payload_hash"), QString()},
                            {QStringLiteral("details_json"), orDefault(detailsJson, "{}")},
                            {QStringLiteral("reviewed"), 0},
                            {QStringLiteral("processed"), 0}},
                     ConflictAlgorithm::Ignore);
}

// Appends change (its entity type, local key and operation normalised by the caller) or
// merges it into pending, the entries already pending for its triple, oldest first.
// Answers the entries pending for the triple afterwards. Runs inside a transaction.
PendingSyncEntries::Entries appendOrMerge(SqlExecutor &txn, const PendingSyncChange &change, const QString &entityType,
                                          const QString &localKey, const QString &operation,
                                          const PendingSyncEntries::Entries &pending)
{
    // With nothing waiting, the change becomes its own entry and keeps its details whole,
    // including keys other than changed_fields. The merge below keeps only the field names.
    if (pending.isEmpty()) {
        const qint64 id = insertChange(txn, change.changeUuid, change.deviceId, entityType, localKey, operation,
                                       change.changedAtMilliseconds, change.detailsJson);
        // The uuid was journalled before, so no row was written and there is no entry to hand
        // back.
        if (id == 0)
            return {};
        return {{id, orDefault(change.detailsJson, "{}")}};
    }

    // The merged details are the union of all names. If entry 4 lists "title", entry 9 lists
    // "notes" and the change lists "title" and "year", entry 4 ends with
    // {"changed_fields":["notes","title","year"]} and entry 9 is deleted.
    std::set<QString> names; // ascending by UTF-16 code unit
    for (const PendingSyncEntries::Entry &entry : pending)
        collectChangedFields(entry.detailsJson, names);
    collectChangedFields(change.detailsJson, names);
    Json fields = Json::array();
    for (const QString &name : names)
        fields.push_back(name.toStdString());
    const QString details = json::compact(Json{{"changed_fields", fields}});

    // The oldest entry survives and keeps its own change_uuid; the uuid of the merged change is
    // not stored. Its time becomes that of the new change, which moves it within the order
    // getPendingSyncChanges uses, and reviewed returns to 0 because its contents differ now.
    const qint64 oldestId = pending.first().id;
    txn.update(kChanges,
               SqlRow{{QStringLiteral("device_id"), change.deviceId.trimmed()},
                      {QStringLiteral("changed_at_milliseconds"), change.changedAtMilliseconds},
                      {QStringLiteral("payload_hash"), QString()},
                      {QStringLiteral("details_json"), details},
                      {QStringLiteral("reviewed"), 0},
                      {QStringLiteral("processed"), 0}},
               QStringLiteral("id = ?"), {oldestId});
    if (pending.size() > 1) {
        SqlArgs ids;
        // Starts at 1 because entry 0 is the survivor. With 1202 entries waiting, 1201 ids are
        // deleted in chunks of 500, 500 and 201.
        for (qsizetype i = 1; i < pending.size(); ++i)
            ids.append(pending.at(i).id);
        // Chunked to stay below SQLite's limit of bound values.
        for (qsizetype start = 0; start < ids.size(); start += 500) {
            const SqlArgs chunk = ids.mid(start, 500);
            txn.rawDelete(QStringLiteral("DELETE FROM sync_change_log WHERE id IN (") + sqlPlaceholders(chunk.size())
                              + QLatin1Char(')'),
                          chunk);
        }
    }
    return {{oldestId, details}};
}

} // namespace

// Affects device ids created afterwards; an existing current device keeps its stored id. An empty
// optional brings back the computer's own name.
void SyncStore::setHostNameForTesting(std::optional<QString> hostName)
{
    std::lock_guard lock(g_hostNameMutex);
    g_hostNameOverride = std::move(hostName);
}

// The current device is found by is_current, not by host name, so renaming the computer does not
// create a second device. Returns the full row as it stands after the write.
SqlRow SyncStore::ensureCurrentSyncDevice(const std::optional<QString> &displayName)
{
    // A missing name and a blank one are treated alike: a known device keeps its display name, and
    // a new one takes the host name.
    const QString name = displayName ? displayName->trimmed() : QString();
    // One transaction, so that two first calls never create two current devices.
    return m_db.transaction([&](SqlExecutor &txn) {
        const qint64 now = Clock::milliseconds();
        const SqlRows current = txn.rawQuery(
            QStringLiteral("SELECT device_id FROM sync_devices WHERE is_current = 1 LIMIT 1"));
        QString deviceId;
        if (!current.isEmpty()) {
            deviceId = current.first().text(u"device_id");
            SqlRow values{{QStringLiteral("last_seen_at_milliseconds"), now}};
            if (!name.isEmpty())
                values.insert(QStringLiteral("display_name"), name);
            txn.update(kDevices, values, QStringLiteral("device_id = ?"), {deviceId});
        } else {
            const QString host = deviceHostName();
            // Built once and then read back from the table. Host "desk" at microsecond
            // 1700000000000000 gives "windows_desk_1700000000000000"; the time part tells apart
            // computers that share a host name.
            deviceId = QStringLiteral("windows_") + host + QLatin1Char('_') + QString::number(Clock::microseconds());
            txn.insert(kDevices, SqlRow{{QStringLiteral("device_id"), deviceId},
                                        {QStringLiteral("display_name"), name.isEmpty() ? host : name},
                                        {QStringLiteral("platform"), QStringLiteral("windows")},
                                        {QStringLiteral("created_at_milliseconds"), now},
                                        {QStringLiteral("last_seen_at_milliseconds"), now},
                                        {QStringLiteral("is_current"), 1}});
        }
        return txn.rawQuery(QStringLiteral("SELECT * FROM sync_devices WHERE device_id = ? LIMIT 1"), {deviceId})
            .value(0);
    });
}

// Both required fields are checked after trimming and before the transaction starts, so a blank id
// or type throws with nothing written.
void SyncStore::upsertConnectedSource(const ConnectedSourceFields &source)
{
    const QString sourceId = source.sourceId.trimmed();
    const QString providerType = normalisedType(source.providerType);
    if (sourceId.isEmpty())
        throw ArgumentError(QStringLiteral("A source ID is required."));
    if (providerType.isEmpty())
        throw ArgumentError(QStringLiteral("A provider type is required."));

    m_db.transaction([&](SqlExecutor &txn) {
        const qint64 now = Clock::milliseconds();
        const SqlRows existing = txn.rawQuery(QStringLiteral("SELECT created_at_milliseconds FROM connected_sources "
                                                             "WHERE source_id = ? LIMIT 1"),
                                              {sourceId});
        // Replace deletes the old row and inserts a new one, which would lose the creation time.
        // It is read first and written back, so a source created at 100 and saved again at 250 has
        // created 100 and updated 250.
        const qint64 createdAt = existing.isEmpty() ? now : existing.first().integer(u"created_at_milliseconds");
        txn.insert(kSources,
                   SqlRow{{QStringLiteral("source_id"), sourceId},
                          {QStringLiteral("provider_type"), providerType},
                          {QStringLiteral("display_name"), source.displayName.trimmed()},
                          {QStringLiteral("account_identifier"), source.accountIdentifier.trimmed()},
                          {QStringLiteral("root_identifier"), source.rootIdentifier.trimmed()},
                          {QStringLiteral("root_path"), source.rootPath.trimmed()},
                          {QStringLiteral("connection_status"), orDefault(source.connectionStatus, "disconnected")},
                          {QStringLiteral("capabilities_json"), orDefault(source.capabilitiesJson, "{}")},
                          {QStringLiteral("created_at_milliseconds"), createdAt},
                          {QStringLiteral("updated_at_milliseconds"), now}},
                   ConflictAlgorithm::Replace);
    });
}

SqlRows SyncStore::getConnectedSources()
{
    SqlQueryOptions options;
    options.orderBy = QStringLiteral("display_name COLLATE NOCASE, provider_type");
    return m_db.query(kSources, options);
}

void SyncStore::removeConnectedSource(const QString &sourceId)
{
    m_db.deleteRows(kSources, QStringLiteral("source_id = ?"), {sourceId.trimmed()});
}

// Writes a complete row, so saving a record that replaces an earlier one also resets the remote
// fields, both deleted flags and the conflict details to empty or 0. To change only the state of
// an existing record, use markSyncRecordLocalChanged.
void SyncStore::upsertSyncRecord(const SyncRecordFields &record)
{
    m_db.insert(kRecords,
                SqlRow{{QStringLiteral("record_uuid"), record.recordUuid.trimmed()},
                       {QStringLiteral("entity_type"), normalisedType(record.entityType)},
                       {QStringLiteral("local_key"), record.localKey.trimmed()},
                       {QStringLiteral("source_id"), QString()},
                       {QStringLiteral("remote_id"), QString()},
                       {QStringLiteral("remote_parent_id"), QString()},
                       {QStringLiteral("remote_etag"), QString()},
                       {QStringLiteral("local_modified_milliseconds"), record.localModifiedMilliseconds},
                       {QStringLiteral("remote_modified_milliseconds"), 0},
                       {QStringLiteral("last_synced_at_milliseconds"), record.lastSyncedAtMilliseconds},
                       {QStringLiteral("sync_state"), orDefault(record.syncState, "local_only")},
                       {QStringLiteral("deleted_local"), 0},
                       {QStringLiteral("deleted_remote"), 0},
                       {QStringLiteral("conflict_details"), QString()}},
                ConflictAlgorithm::Replace);
}

SqlRows SyncStore::getSyncRecords(const QString &entityType)
{
    SqlQueryOptions options;
    const QString type = normalisedType(entityType);
    // A blank type means no filter and lists the records of every type.
    if (!type.isEmpty()) {
        options.where = QStringLiteral("entity_type = ?");
        options.whereArgs = {type};
    }
    options.orderBy = QStringLiteral("local_modified_milliseconds DESC, id DESC");
    return m_db.query(kRecords, options);
}

// Updates in place and leaves the remote fields alone. Without a record for this type and key
// nothing happens; no record is created.
void SyncStore::markSyncRecordLocalChanged(const QString &entityType, const QString &localKey,
                                           qint64 localModifiedMilliseconds)
{
    m_db.update(kRecords,
                SqlRow{{QStringLiteral("sync_state"), QStringLiteral("local_changed")},
                       {QStringLiteral("local_modified_milliseconds"), localModifiedMilliseconds}},
                QStringLiteral("entity_type = ? AND local_key = ?"), {normalisedType(entityType), localKey.trimmed()});
}

// Journals a "create" as an entry of its own, without looking for waiting entries to merge with. A
// change uuid that is already in the journal is ignored.
void SyncStore::recordSyncChange(const QString &changeUuid, const QString &deviceId, const QString &entityType,
                                 const QString &localKey, const QString &detailsJson)
{
    insertChange(m_db, changeUuid, deviceId, entityType, localKey, QStringLiteral("create"), Clock::milliseconds(),
                 detailsJson);
}

void SyncStore::recordOrMergePendingSyncChange(const PendingSyncChange &change)
{
    const QString entityType = normalisedType(change.entityType);
    const QString operation = normalisedType(change.operation);
    const QString localKey = change.localKey.trimmed();

    // Lookup and write share one transaction, so no other change can slip in a second waiting
    // entry for the same triple between them.
    m_db.transaction([&](SqlExecutor &txn) {
        SqlQueryOptions options;
        options.columns = {QStringLiteral("id"), QStringLiteral("details_json")};
        options.where = QStringLiteral("processed = 0 AND entity_type = ? AND local_key = ? "
                                       "AND operation = ?");
        options.whereArgs = {entityType, localKey, operation};
        // Oldest first is required: appendOrMerge keeps the first entry and deletes the rest.
        options.orderBy = QStringLiteral("changed_at_milliseconds ASC, id ASC");
        PendingSyncEntries::Entries pending;
        for (const SqlRow &row : txn.query(kChanges, options))
            pending.append({row.integer(u"id"), row.text(u"details_json")});
        appendOrMerge(txn, change, entityType, localKey, operation, pending);
    });
}

// Reads the waiting entries of many keys with one query per 500 keys instead of one per change.
// The result serves the two-argument recordOrMergePendingSyncChange.
PendingSyncEntries SyncStore::getPendingSyncEntries(const QString &entityType, const QStringList &localKeys)
{
    PendingSyncEntries result;
    result.m_entityType = normalisedType(entityType);
    QStringList keys;
    for (const QString &localKey : localKeys) {
        const QString key = localKey.trimmed();
        // Keys are compared after trimming, so "a" and " a " are asked for once. Were a key to
        // land in two chunks, its entries would be appended twice. Keys with nothing waiting are
        // remembered too, which tells them apart from keys never loaded.
        if (!result.m_keys.contains(key)) {
            result.m_keys.insert(key);
            keys.append(key);
        }
    }
    for (qsizetype start = 0; start < keys.size(); start += 500) {
        SqlArgs args{result.m_entityType};
        for (const QString &key : keys.mid(start, 500))
            args.append(key);
        // The first argument is the entity type, hence one placeholder fewer than there are
        // arguments: 500 keys make 501 bound values. All rows of a key come from the same query,
        // so each list stays oldest first.
        const SqlRows rows = m_db.rawQuery(
            QStringLiteral("SELECT id, local_key, operation, details_json FROM sync_change_log WHERE processed = 0 "
                           "AND entity_type = ? AND local_key IN (")
                + sqlPlaceholders(args.size() - 1) + QStringLiteral(") ORDER BY changed_at_milliseconds ASC, id ASC"),
            args);
        for (const SqlRow &row : rows)
            result.m_entries[{row.text(u"local_key"), row.text(u"operation")}].append(
                {row.integer(u"id"), row.text(u"details_json")});
    }
    return result;
}

void SyncStore::recordOrMergePendingSyncChange(const PendingSyncChange &change, PendingSyncEntries &pending)
{
    const QString entityType = normalisedType(change.entityType);
    const QString operation = normalisedType(change.operation);
    const QString localKey = change.localKey.trimmed();
    // A type or key that was not loaded takes the slower path, which reads the table itself and
    // leaves pending as it is.
    if (!pending.covers(entityType, localKey)) {
        recordOrMergePendingSyncChange(change);
        return;
    }
    // The table is not read again here, so pending must still match it; entries journalled since
    // it was loaded would go unnoticed and not be merged.
    PendingSyncEntries::Entries after = m_db.transaction([&](SqlExecutor &txn) {
        return appendOrMerge(txn, change, entityType, localKey, operation, pending.entries(localKey, operation));
    });
    // Reached only once the transaction has succeeded. If it throws, pending still describes the
    // rows as they were, and otherwise the next change to this triple merges into the entry just
    // written.
    pending.setEntries(localKey, operation, std::move(after));
}

// Oldest change first, with the id settling equal times, so changes are handed out in a stable
// order.
SqlRows SyncStore::getPendingSyncChanges(int limit)
{
    SqlQueryOptions options;
    options.where = QStringLiteral("processed = 0");
    options.orderBy = QStringLiteral("changed_at_milliseconds ASC, id ASC");
    options.limit = limit;
    return m_db.query(kChanges, options);
}

// Takes the uuid stored in the journal row, which after a merge is the oldest entry's. Once
// processed, the entry is no longer merged into: the next change for its triple starts a new one.
void SyncStore::markSyncChangeProcessed(const QString &changeUuid)
{
    m_db.update(kChanges, SqlRow{{QStringLiteral("processed"), 1}}, QStringLiteral("change_uuid = ?"),
                {changeUuid.trimmed()});
}

SqlRows SyncStore::getOpenSyncConflicts()
{
    SqlQueryOptions options;
    options.where = QStringLiteral("status = 'open'");
    options.orderBy = QStringLiteral("created_at_milliseconds DESC, id DESC");
    return m_db.query(kConflicts, options);
}

// Runs one COUNT query per line of the table below; a null condition counts all rows. The keys
// appear in the result even when their count is 0.
QMap<QString, qint64> SyncStore::getSyncFoundationSummary()
{
    struct Count {
        const char *key;
        const QString &table;
        const char *condition;
    };
    const Count counts[] = {
        {"devices", kDevices, nullptr},
        {"connected_sources", kSources, nullptr},
        {"sync_records", kRecords, nullptr},
        {"pending_changes", kChanges, "processed = 0"},
        {"open_conflicts", kConflicts, "status = 'open'"},
    };
    QMap<QString, qint64> summary;
    for (const Count &count : counts) {
        QString sql = QStringLiteral("SELECT COUNT(*) AS total FROM ") + count.table;
        if (count.condition)
            sql += QLatin1String(" WHERE ") + QLatin1String(count.condition);
        summary.insert(QLatin1String(count.key), sqlMapInt(m_db.scalar(sql)));
    }
    return summary;
}

// Compares both arguments exactly as given, so callers pass them in stored form: the type trimmed
// and in lower case, the key trimmed.
bool SyncStore::hasSyncRecord(const QString &entityType, const QString &localKey)
{
    return !m_db.rawQuery(QStringLiteral("SELECT 1 FROM sync_records WHERE entity_type = ? AND "
                                         "local_key = ? LIMIT 1"),
                          {entityType, localKey})
                .isEmpty();
}

SqlRows SyncStore::getPhotosForSyncRecords()
{
    return m_db.rawQuery(QStringLiteral("SELECT file_path, modified_milliseconds FROM indexed_photos "
                                        "ORDER BY file_name COLLATE NOCASE, file_path COLLATE NOCASE"));
}
