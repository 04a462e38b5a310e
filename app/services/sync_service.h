#pragma once

#include "core/sql/sql_executor.h"

#include <QMap>

struct OneDriveRemoteMatchResult;
struct OutboundSyncPlan;
class PendingSyncEntries;
class SyncStore;

// The provider of a connected source.
enum class SyncProviderType { localFolder, oneDrive, googleDrive, iCloud };

// The key stored in connected_sources.provider_type ("local_folder", "onedrive",
// "google_drive", "icloud").
QString syncProviderKey(SyncProviderType provider);
// The provider's name as the Sync & Storage page shows it.
QString syncProviderLabel(SyncProviderType provider);

// A connected source to register; every text is trimmed by the catalog.
struct SyncSourceRegistration {
    QString sourceId; // required
    QString displayName;
    SyncProviderType provider = SyncProviderType::localFolder;
    QString rootPath;
    QString rootIdentifier;
    QString connectionStatus; // blank: "disconnected"
    QString capabilitiesJson; // blank: "{}"
};

// The application's entry to the sync foundation of the catalog: the device, the
// connected sources, one sync record per tracked photo and the journal of local changes.
// It records only; it sends nothing anywhere and talks to no provider.
//
// Journal of photo edits (entity type "photo", operation "update"):
//
//   edit of a photo ──queueLocalChange──> pending entry (processed 0)
//       another edit of the same path ──> merged into that entry: the union of the
//                                         changed fields, sorted, and the latest time
//
//   sync record of the photo:
//       (none) ──registerExistingPhotoRecords──> "local_only"
//       (none) or "local_only" ──queueLocalChange──> "local_changed"
//
// Invariants: one photo has at most one pending update; its change id is that of the
// first edit since it was journalled. Nothing here marks a photo update processed or
// turns a record back to "local_only". Paths are compared exactly, letter case included.
//
// Holds only the executor it runs on, so instances are interchangeable; methods block on
// the catalog and are thread-safe as the executor is.
class SyncService {
public:
    SyncService(); // over DatabaseHelper::instance()
    explicit SyncService(SqlExecutor &catalog) : m_db(catalog) {}

    // Journals an edit of the photo at localKey (an absolute path) naming the changed
    // fields ("Date", "Location", ...). The device row is refreshed first; a blank key then
    // raises ArgumentError "localKey cannot be empty." and nothing is journalled.
    void queueLocalChange(const QStringList &changedFields, const QString &localKey);
    // Journals the same edit of every photo at localKeys, leaving the journal and the
    // records as queueLocalChange called for each in turn (each in a savepoint) would: a
    // transaction per chunk of chunkSize photos, each photo in a savepoint of its own, so a
    // photo that cannot be journalled (a blank key among them) is skipped and the others are
    // journalled. Per chunk the device is refreshed once and the pending entries of the
    // chunk's photos are read in one statement. Answers how many photos were journalled.
    int queueLocalChanges(const QStringList &changedFields, const QStringList &localKeys, int chunkSize = 250);
    // Journals the same edit of every photo at localKeys as part of an edit that is itself
    // one transaction: it runs on the executor it was given, which must be that edit's
    // transaction, and commits nothing itself (the store's savepoints nest in it). The
    // journal and records are left as queueLocalChange called for each in turn would leave
    // them, but the device is refreshed once and the pending entries of all the photos are
    // read once (500 keys a statement).
    // A photo that cannot be journalled (a blank key among them) raises, so the caller's
    // transaction rolls back with everything it wrote.
    void queueLocalChangesInTransaction(const QStringList &changedFields, const QStringList &localKeys);
    // Inserts or replaces the connected source with the provider's key and an empty
    // account identifier; the created time of an existing source is kept.
    void registerSource(const SyncSourceRegistration &source);
    // Creates a "local_only" record for every indexed photo that has none; returns how
    // many were created.
    int registerExistingPhotoRecords();

    SqlRows pendingChanges(int limit = 500);
    SqlRows openConflicts();
    SqlRows connectedSources();
    // devices, connected_sources, sync_records, pending_changes and open_conflicts.
    QMap<QString, qint64> statusSummary();
    // The current device row, created on first use, its last-seen time refreshed.
    SqlRow initializeDevice();

    // The capabilities of a photo source and of the sync folder, as stored.
    static QString photoSourceCapabilitiesJson();
    static QString syncFolderCapabilitiesJson();

    // The outbound plan of the 500 oldest pending changes (services/sync_plan.h).
    OutboundSyncPlan buildOutboundSyncPlan();
    // The placeholder matcher of pending photo changes with the linked OneDrive's items
    // (services/onedrive_source_mapping.h); writes nothing.
    OneDriveRemoteMatchResult matchPendingOneDrivePhotoItems();

    // Base64url of the UTF-8 bytes without "=".
    static QString safeKey(const QString &text);
    // "kv_" + entity type + "_" + safe key of entity type + "|" + local key: the same entity
    // always gets the same id (the antique 42 is kv_antique_YW50aXF1ZXw0Mg).
    static QString stableRecordUuid(const QString &entityType, const QString &localKey);

private:
    // Journals one photo's edit (details as built from its fields) on store; the pending
    // entries read for a batch, or nothing to look them up.
    void journalPhoto(SyncStore &store, const QString &deviceId, const QString &detailsJson, const QString &localKey,
                      PendingSyncEntries *pending);

    SqlExecutor &m_db;
};
