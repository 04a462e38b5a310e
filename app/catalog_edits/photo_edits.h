#pragma once

#include "core/sql/sql_executor.h"
#include "models/photo_catalog_metadata.h"

#include <QString>
#include <QStringList>

#include <optional>

// The edits of a photo's catalog record, each one transaction over the stores: the record
// is stored, the changed fields are journalled for sync (by their declared labels), and the
// stored record is read back. Whether the file must be written follows from the declaration
// too (portableChanged); the caller runs that write through writeBackPortable().
// Blocks: call these off the UI thread.
namespace catalog_edits {

// What a record edit changed.
struct PhotoRecordEdit {
    PhotoCatalogMetadata stored; // the record as read back after the write
    QStringList changedFields;   // the journalled labels; empty: nothing changed
    bool portableChanged = false;

    explicit PhotoRecordEdit(PhotoCatalogMetadata record) : stored(std::move(record)) {}
};

struct PhotoRecordEditOptions {
    // The changed fields, when the caller compared with its own loaded copy of the record;
    // by default they are found against the stored record inside the transaction.
    std::optional<QStringList> changedFields;
    // When the people did not change here, the people stored meanwhile (a face confirmed
    // elsewhere) are kept instead of the caller's copy.
    bool keepStoredPeopleUnlessChanged = true;
    // Whether the changed fields are journalled for sync.
    bool journal = true;
};

// Stores the whole record.
PhotoRecordEdit savePhotoRecord(SqlExecutor &db, PhotoCatalogMetadata record,
                                const PhotoRecordEditOptions &options = {});

// The one-field edits: the stored record with that field replaced.
struct PhotoDateOptions {
    QString dateStatus; // "confirmed", "unconfirmed" or "" (left as stored when null)
    QString dateSource; // what set the date (left as stored when null)
    bool journal = true;
};
PhotoRecordEdit setPhotoDate(SqlExecutor &db, const QString &path, const QString &date,
                             const PhotoDateOptions &options = {});
PhotoRecordEdit setPhotoLocation(SqlExecutor &db, const QString &path, const QString &location);
PhotoRecordEdit setPhotoDescription(SqlExecutor &db, const QString &path, const QString &description);
PhotoRecordEdit setPhotoTags(SqlExecutor &db, const QString &path, const QStringList &tags);
PhotoRecordEdit setPhotoPeople(SqlExecutor &db, const QString &path, const QStringList &people);

// Confirming a location: the record (with its location) is saved, and the photo's path joins
// the confirmed locations ("photo_confirmed_location_paths"), or leaves them when the
// location is blank, in the same transaction.
struct LocationEdit {
    PhotoRecordEdit record;
    QStringList confirmedPaths;     // the confirmed locations after the edit
    bool settingUnreadable = false; // the stored list was not a JSON list: whenUnreadable was used
};
LocationEdit confirmPhotoLocation(SqlExecutor &db, const PhotoCatalogMetadata &record,
                                  const PhotoRecordEditOptions &options = {}, const QStringList &whenUnreadable = {});

// A location given to a group of photos: every record (each a copy of the photo's record
// with its new location) is saved and journalled ("Location") in one transaction, with a
// location evidence row for each photo whose stored location changed. All or nothing.
void savePhotoLocations(SqlExecutor &db, const QList<PhotoCatalogMetadata> &records);

// The stored record of a photo, or nullopt when it has no row.
std::optional<PhotoCatalogMetadata> storedPhotoRecord(SqlExecutor &db, const QString &path);

} // namespace catalog_edits
