/*
 * Keeps the sync journal and the sync records in step with local photo edits, and passes other
 * sync queries to the store, the planner and the OneDrive matcher. The queue methods turn the
 * edited field names into one details text, obtain the device id and send the keys through
 * journalPhoto, which writes the journal entry and then the record. They differ in failure
 * handling: a single photo, chunks with a savepoint per photo, or a run that lets errors reach the
 * caller. Record ids depend only on entity type and key, so repeated calls arrive at the same id.
 */
#include "services/sync_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/sync_store.h"
#include "services/onedrive_source_mapping.h"
#include "services/sync_plan.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <set>

namespace {

const QString kPhoto = QStringLiteral("photo");

// sync_plan searches this text for upload set to true, so the compact form must keep a spelling
// that search accepts.
QString capabilitiesJson(bool upload, const char *connectionMode)
{
    OrderedJson capabilities = OrderedJson::object();
    capabilities["discover"] = true;
    capabilities["index"] = true;
    capabilities["upload"] = upload;
    capabilities["move"] = false;
    capabilities["rename"] = false;
    capabilities["delete"] = false;
    capabilities["connection_mode"] = connectionMode;
    return json::compact(capabilities);
}

} // namespace

// registerSource stores these keys as the provider type and sync_plan compares "local_folder" and
// "onedrive" literally, so a changed key would no longer match rows already stored.
QString syncProviderKey(SyncProviderType provider)
{
    switch (provider) {
    case SyncProviderType::localFolder:
        return QStringLiteral("local_folder");
    case SyncProviderType::oneDrive:
        return QStringLiteral("onedrive");
    case SyncProviderType::googleDrive:
        return QStringLiteral("google_drive");
    case SyncProviderType::iCloud:
        return QStringLiteral("icloud");
    }
    // Reached only by a value outside the enumerators, such as one cast from an unexpected number.
    return QStringLiteral("local_folder");
}

QString syncProviderLabel(SyncProviderType provider)
{
    switch (provider) {
    case SyncProviderType::localFolder:
        return QStringLiteral("Local Folder / This Computer");
    case SyncProviderType::oneDrive:
        return QStringLiteral("OneDrive");
    case SyncProviderType::googleDrive:
        return QStringLiteral("Google Drive");
    case SyncProviderType::iCloud:
        return QStringLiteral("iCloud");
    }
    return QStringLiteral("Local Folder / This Computer");
}

SyncService::SyncService() : m_db(DatabaseHelper::instance()) {}

QString SyncService::safeKey(const QString &text)
{
    // This Base64 alphabet has only letters, digits, "-" and "_" once the padding is dropped, so a
    // path becomes one token without slashes or spaces: "a/b" gives "YS9i". Unlike a hash, the
    // encoding does not make two different paths collide.
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString SyncService::stableRecordUuid(const QString &entityType, const QString &localKey)
{
    // Holds no time and no device, so the same item gives the same id on each call. Changing the
    // format would give items already recorded a different id.
    return QStringLiteral("kv_") + entityType + QLatin1Char('_') + safeKey(entityType + QLatin1Char('|') + localKey);
}

QString SyncService::photoSourceCapabilitiesJson()
{
    // With upload false, the plan reports a local folder registered with this text as
    // blockedBySafety; the sync folder's text leads to readyForProvider.
    return capabilitiesJson(false, "windows_folder");
}

QString SyncService::syncFolderCapabilitiesJson()
{
    return capabilitiesJson(true, "sync_folder");
}

SqlRow SyncService::initializeDevice()
{
    return SyncStore(m_db).ensureCurrentSyncDevice();
}

namespace {

// {"changed_fields": [...]}: the trimmed, non-blank names, sorted by UTF-16 code unit,
// duplicates dropped.
QString photoEditDetails(const QStringList &changedFields)
{
    // The set makes the text independent of the order and repetition in the input: "title", " date
    // ", "title" gives date, then title.
    std::set<QString> names;
    for (const QString &field : changedFields) {
        const QString name = field.trimmed();
        if (!name.isEmpty())
            names.insert(name);
    }
    Json fields = Json::array();
    for (const QString &name : names)
        fields.push_back(name.toStdString());
    return json::compact(Json{{"changed_fields", fields}});
}

const QString kUpdate = QStringLiteral("update");

} // namespace

void SyncService::queueLocalChange(const QStringList &changedFields, const QString &localKey)
{
    const QString deviceId = initializeDevice().text(u"device_id");
    SyncStore store(m_db);
    journalPhoto(store, deviceId, photoEditDetails(changedFields), localKey, nullptr);
}

// Returns how many photos were committed. Failures inside the chunks are not raised, so a result
// below the number of keys is the caller's only sign of them.
int SyncService::queueLocalChanges(const QStringList &changedFields, const QStringList &localKeys, int chunkSize)
{
    const QString details = photoEditDetails(changedFields);
    // At least 1, because a step of zero or less would keep start from advancing and the loop
    // would not end.
    const qsizetype step = std::max(1, chunkSize);
    int journalled = 0;
    for (qsizetype start = 0; start < localKeys.size(); start += step) {
        const QStringList chunk = localKeys.mid(start, step);
        int inChunk = 0;
        try {
            m_db.transaction([&](SqlExecutor &txn) {
                SyncStore store(txn);
                // Asked for in each chunk, since a chunk that rolled back would have taken a newly
                // written device row with it.
                const QString deviceId = store.ensureCurrentSyncDevice().text(u"device_id");
                PendingSyncEntries pending = store.getPendingSyncEntries(kPhoto, chunk);
                for (const QString &localKey : chunk) {
                    const QString key = localKey.trimmed();
                    // What a savepoint that rolls back undoes in the catalog, undone here too.
                    const PendingSyncEntries::Entries before = pending.entries(key, kUpdate);
                    try {
                        // The nested transaction works as a savepoint: a photo that fails, for
                        // example on a blank key, is undone alone and the rest of the chunk goes
                        // on.
                        txn.transaction([&](SqlExecutor &photo) {
                            SyncStore photoStore(photo);
                            journalPhoto(photoStore, deviceId, details, key, &pending);
                        });
                        ++inChunk;
                    } catch (...) {
                        // Without this, the same key later in the chunk could be merged into an
                        // entry that the savepoint has just removed.
                        pending.setEntries(key, kUpdate, before);
                    }
                }
            });
            // Added only once the outer transaction has returned, because a failed commit loses
            // every photo of the chunk.
            journalled += inChunk;
        } catch (...) {
        }
        // Gives other threads a turn between chunks, when this loop holds no transaction open.
        QThread::yieldCurrentThread();
    }
    return journalled;
}

// Catches nothing, unlike queueLocalChanges: a blank key stops the loop, and what was written
// before it is left to the caller's transaction.
void SyncService::queueLocalChangesInTransaction(const QStringList &changedFields, const QStringList &localKeys)
{
    // Returns before the device row is touched, so an empty list writes nothing.
    if (localKeys.isEmpty())
        return;
    const QString details = photoEditDetails(changedFields);
    SyncStore store(m_db);
    const QString deviceId = store.ensureCurrentSyncDevice().text(u"device_id");
    PendingSyncEntries pending = store.getPendingSyncEntries(kPhoto, localKeys);
    for (const QString &localKey : localKeys)
        journalPhoto(store, deviceId, details, localKey, &pending);
}

void SyncService::journalPhoto(SyncStore &store, const QString &deviceId, const QString &detailsJson,
                               const QString &localKey, PendingSyncEntries *pending)
{
    // One clock reading serves both units, so the id and the stored times agree: 1700000000123456
    // microseconds is stored as 1700000000123 milliseconds.
    const qint64 nowMicroseconds = Clock::microseconds();
    const qint64 now = nowMicroseconds / 1000;
    const QString key = localKey.trimmed();
    if (key.isEmpty())
        throw ArgumentError(QStringLiteral("localKey cannot be empty."));

    // The device, the encoded path and the microseconds in the id tell apart edits of one photo
    // made on two devices or at different moments.
    const PendingSyncChange change{
        .changeUuid = deviceId + QLatin1Char('_') + kPhoto + QLatin1Char('_') + safeKey(key) + QLatin1Char('_')
                      + QString::number(nowMicroseconds),
        .changedAtMilliseconds = now,
        .detailsJson = detailsJson,
        .deviceId = deviceId,
        .entityType = kPhoto,
        .localKey = key,
        .operation = kUpdate,
    };
    if (pending)
        store.recordOrMergePendingSyncChange(change, *pending);
    else
        store.recordOrMergePendingSyncChange(change);

    // Looks up the one record of this path rather than reading every photo record.
    if (store.hasSyncRecord(kPhoto, key)) {
        store.markSyncRecordLocalChanged(kPhoto, key, now);
    } else {
        // A photo first met through an edit starts as local_changed, not as the local_only that
        // registerExistingPhotoRecords gives to unedited ones.
        store.upsertSyncRecord(SyncRecordFields{
            .recordUuid = stableRecordUuid(kPhoto, key),
            .entityType = kPhoto,
            .localKey = key,
            .localModifiedMilliseconds = now,
            .syncState = QStringLiteral("local_changed"),
            .lastSyncedAtMilliseconds = 0,
        });
    }
}

void SyncService::registerSource(const SyncSourceRegistration &source)
{
    SyncStore(m_db).upsertConnectedSource(ConnectedSourceFields{
        .sourceId = source.sourceId,
        .providerType = syncProviderKey(source.provider),
        .displayName = source.displayName,
        .connectionStatus = source.connectionStatus,
        .capabilitiesJson = source.capabilitiesJson,
        .accountIdentifier = QString(),
        .rootIdentifier = source.rootIdentifier,
        .rootPath = source.rootPath,
    });
}

int SyncService::registerExistingPhotoRecords()
{
    // One transaction: the photos and records are read and the new records written as one
    // step, and a large library is written in one commit.
    return m_db.transaction([&](SqlExecutor &txn) {
        SyncStore store(txn);
        // Collecting the recorded paths first keeps existing records and their states from being
        // overwritten with local_only, so a second run over the same photos creates none.
        QSet<QString> known;
        for (const SqlRow &record : store.getSyncRecords(kPhoto)) {
            const QString key = record.text(u"local_key");
            if (!key.isEmpty())
                known.insert(key);
        }
        const SqlRows photos = store.getPhotosForSyncRecords();
        int created = 0;
        for (const SqlRow &photo : photos) {
            const QString path = photo.text(u"file_path");
            if (known.contains(path))
                continue;
            store.upsertSyncRecord(SyncRecordFields{
                .recordUuid = stableRecordUuid(kPhoto, path),
                .entityType = kPhoto,
                .localKey = path,
                .localModifiedMilliseconds = photo.integer(u"modified_milliseconds"),
                .syncState = QStringLiteral("local_only"),
                .lastSyncedAtMilliseconds = 0,
            });
            // Added at once, so another photo row with the same path is neither written nor
            // counted again.
            known.insert(path);
            ++created;
        }
        return created;
    });
}

SqlRows SyncService::pendingChanges(int limit)
{
    return SyncStore(m_db).getPendingSyncChanges(limit);
}

SqlRows SyncService::openConflicts()
{
    return SyncStore(m_db).getOpenSyncConflicts();
}

SqlRows SyncService::connectedSources()
{
    return SyncStore(m_db).getConnectedSources();
}

QMap<QString, qint64> SyncService::statusSummary()
{
    return SyncStore(m_db).getSyncFoundationSummary();
}

// The planner makes its own SyncService over the same executor and reads through pendingChanges
// and connectedSources, so a change to either also changes the plan.
OutboundSyncPlan SyncService::buildOutboundSyncPlan()
{
    return sync_plan::build(m_db);
}

OneDriveRemoteMatchResult SyncService::matchPendingOneDrivePhotoItems()
{
    return onedrive_mapping::matchPendingPhotoItems(m_db);
}
