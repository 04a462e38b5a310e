#pragma once

#include "core/sql/sql_executor.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <optional>

// A connected source to insert or replace. Every text is trimmed and the provider type
// lower-cased; a blank status is stored as "disconnected", blank capabilities as "{}".
struct ConnectedSourceFields {
    QString sourceId;     // required; photo sources use "photo_source_" + the source's id
    QString providerType; // required; a lower-case key
    QString displayName;
    QString connectionStatus;
    QString capabilitiesJson; // a JSON object
    QString accountIdentifier;
    QString rootIdentifier;
    QString rootPath;
};

// A sync record to insert or replace; the remote fields are always written empty.
struct SyncRecordFields {
    QString recordUuid;
    QString entityType;
    QString localKey;
    qint64 localModifiedMilliseconds = 0;
    QString syncState; // blank: "local_only"
    qint64 lastSyncedAtMilliseconds = 0;
};

// A journal entry to append, or to merge into the pending entry of the same entity.
struct PendingSyncChange {
    QString changeUuid;
    qint64 changedAtMilliseconds = 0;
    QString detailsJson; // a JSON object, {"changed_fields": [...]} for photo edits
    QString deviceId;
    QString entityType;
    QString localKey;
    QString operation;
};

// The pending journal entries of some local keys of one entity type, read in one go, so that
// a batch of changes is merged without a look-up per change (the journal has no index on
// its keys). Made by SyncStore::getPendingSyncEntries and kept up to date by the
// recordOrMergePendingSyncChange that takes it; good only within the transaction that read
// it, since other work may journal in between.
class PendingSyncEntries {
public:
    struct Entry {
        qint64 id = 0;
        QString detailsJson;
    };
    using Entries = QList<Entry>; // oldest first

    // Whether the entries of this entity type (normalised) and local key (trimmed) were read.
    bool covers(const QString &entityType, const QString &localKey) const
    {
        return entityType == m_entityType && m_keys.contains(localKey);
    }
    // The pending entries of a local key and operation (both normalised), oldest first.
    Entries entries(const QString &localKey, const QString &operation) const
    {
        return m_entries.value({localKey, operation});
    }
    void setEntries(const QString &localKey, const QString &operation, Entries entries)
    {
        if (entries.isEmpty())
            m_entries.remove({localKey, operation});
        else
            m_entries.insert({localKey, operation}, std::move(entries));
    }

private:
    friend class SyncStore;
    QString m_entityType;
    QSet<QString> m_keys;
    QHash<QPair<QString, QString>, Entries> m_entries;
};

// The local foundation of synchronisation kept in the catalog: this computer as a sync
// device (sync_devices), the connected sources, one sync record per tracked entity, the
// journal of local changes (sync_change_log) and the conflicts, which are only read.
// It stores and reads; it decides nothing about what to synchronise.
//
// The journal: an entry is pending while processed = 0. For one entity type, local key
// and operation there is at most one pending entry once recordOrMergePendingSyncChange has
// run: it merges every pending entry of that triple into the oldest one, whose changed
// fields become the sorted union of all of them; entries already processed are never
// merged into. recordSyncChange appends a "create" entry and never merges.
//
// Rows are handed out as maps by column name. Holds only the executor it runs on;
// thread-safe as that executor is.
class SyncStore {
public:
    explicit SyncStore(SqlExecutor &db) : m_db(db) {}

    // The current device row, created on first use ("windows_" + host name + "_" + the
    // time in microseconds) and its last-seen time refreshed; a non-blank name renames it.
    SqlRow ensureCurrentSyncDevice(const std::optional<QString> &displayName = std::nullopt);

    // Keeps the created time of an existing source and replaces the rest. Throws
    // ArgumentError for a blank source id or provider type before touching the database.
    void upsertConnectedSource(const ConnectedSourceFields &source);
    // By display name (ASCII case ignored), then provider type.
    SqlRows getConnectedSources();
    void removeConnectedSource(const QString &sourceId);

    // Replaces an existing record of the same uuid, or of the same entity and key, whole.
    void upsertSyncRecord(const SyncRecordFields &record);
    // The records of one entity type (blank: all), newest local change first.
    SqlRows getSyncRecords(const QString &entityType = {});
    // Whether a record of the entity with exactly this local key exists (one indexed look-up).
    bool hasSyncRecord(const QString &entityType, const QString &localKey);
    // The indexed photos a photo record is made for (file_path, modified_milliseconds), by
    // file name, then path (ASCII case ignored).
    SqlRows getPhotosForSyncRecords();
    void markSyncRecordLocalChanged(const QString &entityType, const QString &localKey,
                                    qint64 localModifiedMilliseconds);

    // Appends a "create" entry stamped now; a change uuid already journalled is ignored.
    void recordSyncChange(const QString &changeUuid, const QString &deviceId, const QString &entityType,
                          const QString &localKey, const QString &detailsJson);
    // Appends the change, or merges it into the pending entries of the same entity type,
    // local key and operation (one transaction).
    void recordOrMergePendingSyncChange(const PendingSyncChange &change);
    // The pending entries of entityType for these local keys (trimmed), by local key and
    // operation, each oldest first: one statement per 500 keys.
    PendingSyncEntries getPendingSyncEntries(const QString &entityType, const QStringList &localKeys);
    // Appends or merges the change as above, its pending entries taken from pending (read in
    // the current transaction) rather than looked up; pending is brought up to date once the
    // change is written. A change whose key pending does not cover is looked up.
    void recordOrMergePendingSyncChange(const PendingSyncChange &change, PendingSyncEntries &pending);
    // Pending entries, oldest first, at most limit of them.
    SqlRows getPendingSyncChanges(int limit);
    void markSyncChangeProcessed(const QString &changeUuid);

    // Conflicts with status "open", newest first.
    SqlRows getOpenSyncConflicts();

    // devices, connected_sources, sync_records, pending_changes and open_conflicts.
    QMap<QString, qint64> getSyncFoundationSummary();

    // Replaces the host name that new device ids are made of; nullopt restores it.
    static void setHostNameForTesting(std::optional<QString> hostName);

private:
    SqlExecutor &m_db;
};
