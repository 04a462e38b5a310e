/*
 * Saves photo catalog records, works out which fields changed and queues those for sync, then
 * reads the record back. The one-field setters go through editField, which loads the stored
 * record, applies the change and hands the result to savePhotoRecord. Several functions call one
 * another with the executor of a transaction already open, so the code needs
 * SqlExecutor::transaction to work when nested. An exception leaves through the enclosing
 * transaction too.
 */
#include "catalog_edits/photo_edits.h"

#include "catalog_edits/photo_record_columns.h"
#include "core/errors.h"
#include "database/catalog_settings.h"
#include "database/photo_metadata_store.h"
#include "services/sync_service.h"

namespace catalog_edits {

std::optional<PhotoCatalogMetadata> storedPhotoRecord(SqlExecutor &db, const QString &path)
{
    return PhotoMetadataStore(db).findPhotoCatalogMetadata(path);
}

PhotoRecordEdit savePhotoRecord(SqlExecutor &db, PhotoCatalogMetadata record, const PhotoRecordEditOptions &options)
{
    if (record.filePath.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("filePath: a photo path is required"));
    return db.transaction([&](SqlExecutor &txn) {
        // Read before the save, because the comparison below needs the old values.
        const std::optional<PhotoCatalogMetadata> stored = storedPhotoRecord(txn, record.filePath);
        // A list given by the caller is taken as it is, without a check against the stored record.
        // Otherwise, a photo without a row is compared with a record made from its path alone, so
        // its fields are still listed one by one and not under the whole-record label.
        const QStringList changed = options.changedFields
                                        ? *options.changedFields
                                        : changedFields(stored ? stored : PhotoCatalogMetadata(record.filePath),
                                                        record);
        // Matters for a list given by the caller: if the caller loaded people [A], another edit
        // stored [A, B] and the caller changed only "Notes", then [A, B] stays. A list computed
        // above names "People" whenever they differ from the stored ones.
        if (options.keepStoredPeopleUnlessChanged && !changed.contains(QStringLiteral("People")))
            record.people = stored ? stored->people : QStringList();
        PhotoMetadataStore(txn).savePhotoCatalogMetadata(record);
        // With no changed field the record is still saved, but no journal entry is queued.
        if (options.journal && !changed.isEmpty())
            SyncService(txn).queueLocalChange(changed, record.filePath);
        // The result carries what the store holds after the save, which may differ from what was
        // passed in. The passed record stands in only if no row is found.
        PhotoRecordEdit edit(storedPhotoRecord(txn, record.filePath).value_or(record));
        edit.changedFields = changed;
        edit.portableChanged = anyPortable(changed);
        return edit;
    });
}

LocationEdit confirmPhotoLocation(SqlExecutor &db, const PhotoCatalogMetadata &record,
                                  const PhotoRecordEditOptions &options, const QStringList &whenUnreadable)
{
    return db.transaction([&](SqlExecutor &txn) {
        LocationEdit edit{savePhotoRecord(txn, record, options), {}, false};
        const auto &setting = catalog_settings::kConfirmedLocationPaths;
        // Checked before the update, which may replace the unreadable text and so hide that
        // whenUnreadable was used.
        edit.settingUnreadable = !setting.read(txn).isList;
        edit.confirmedPaths = setting.update(txn, {record.filePath}, !record.location.trimmed().isEmpty(),
                                             whenUnreadable);
        return edit;
    });
}

void savePhotoLocations(SqlExecutor &db, const QList<PhotoCatalogMetadata> &records)
{
    // The whole list is checked before the transaction opens, so one blank path anywhere refuses
    // the batch before a write is made.
    for (const PhotoCatalogMetadata &record : records)
        if (record.filePath.trimmed().isEmpty())
            throw ArgumentError(QStringLiteral("filePath: a photo path is required"));
    db.transaction([&](SqlExecutor &txn) {
        PhotoMetadataStore(txn).savePhotoCatalogMetadataBatch(records);
        QStringList paths;
        paths.reserve(records.size());
        for (const PhotoCatalogMetadata &record : records)
            paths.append(record.filePath);
        // Each path is queued under "Location" without comparing the record with the stored one,
        // so the caller should pass only photos whose location was changed.
        SyncService(txn).queueLocalChangesInTransaction({QStringLiteral("Location")}, paths);
    });
}

namespace {

// Reading and saving share one transaction, so the untouched fields go back as they were read. The
// change receives the options as well, which lets a setter turn journalling off. savePhotoRecord
// compares with the stored record again, so setting a field to the value it already has reports no
// changed field.
template <typename Change>
PhotoRecordEdit editField(SqlExecutor &db, const QString &path, Change &&change)
{
    return db.transaction([&](SqlExecutor &txn) {
        PhotoCatalogMetadata record = storedPhotoRecord(txn, path).value_or(PhotoCatalogMetadata(path));
        PhotoRecordEditOptions options;
        change(record, options);
        return savePhotoRecord(txn, record, options);
    });
}

} // namespace

PhotoRecordEdit setPhotoDate(SqlExecutor &db, const QString &path, const QString &date,
                             const PhotoDateOptions &dateOptions)
{
    return editField(db, path, [&](PhotoCatalogMetadata &record, PhotoRecordEditOptions &options) {
        record.approximateDate = date.trimmed();
        // Null and empty differ here: QString() keeps the stored status, while a non-null ""
        // replaces it. Status and source are not among the compared columns, so changedFields
        // reports only a change of the date itself.
        if (!dateOptions.dateStatus.isNull())
            record.dateStatus = dateOptions.dateStatus;
        if (!dateOptions.dateSource.isNull())
            record.dateSource = dateOptions.dateSource;
        options.journal = dateOptions.journal;
    });
}

PhotoRecordEdit setPhotoLocation(SqlExecutor &db, const QString &path, const QString &location)
{
    return editField(db, path, [&](PhotoCatalogMetadata &record, PhotoRecordEditOptions &) {
        record.location = location.trimmed();
    });
}

PhotoRecordEdit setPhotoDescription(SqlExecutor &db, const QString &path, const QString &description)
{
    return editField(db, path, [&](PhotoCatalogMetadata &record, PhotoRecordEditOptions &) {
        record.description = description.trimmed();
    });
}

PhotoRecordEdit setPhotoTags(SqlExecutor &db, const QString &path, const QStringList &tags)
{
    // Tags are stored as given, and lists compare in order, so a mere reordering counts as a
    // change.
    return editField(db, path, [&](PhotoCatalogMetadata &record, PhotoRecordEditOptions &) { record.tags = tags; });
}

PhotoRecordEdit setPhotoPeople(SqlExecutor &db, const QString &path, const QStringList &people)
{
    return editField(db, path, [&](PhotoCatalogMetadata &record, PhotoRecordEditOptions &) { record.people = people; });
}

} // namespace catalog_edits
