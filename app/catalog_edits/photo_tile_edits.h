#pragma once

#include "core/sql/sql_executor.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"

#include <QString>

#include <optional>

// The quick edits of a photo tile in the photo library: change, confirm, unconfirm or remove
// one photo's date or location. Each reads the stored record, writes it back whole with the
// inferred-date fields empty (the save keeps the stored ones) and journals the one changed
// field ("Date" or "Location"), in one transaction, and returns the record as stored.
// Blocks: call these off the UI thread.
namespace catalog_edits {

// "1956.07.04", "1956.07" or "1956" from the start of a file name (extension dropped).
QString filenameDateSuggestion(const QString &fileName);
// The date a tile shows: the first non-blank of the catalog date and the three evidence
// dates, else the file-name date; "" without a record.
QString tileDateEvidence(const CofraPhoto &photo, const PhotoCatalogMetadata *record);

// The stored record as the tile edits change it: the inferred-date fields emptied.
PhotoCatalogMetadata readForTileEdit(SqlExecutor &db, const QString &path);

// Date set, confirmed now, source "thumbnail_quick_edit".
PhotoCatalogMetadata saveTileDate(SqlExecutor &db, const QString &path, const QString &date, qint64 now);
PhotoCatalogMetadata saveTileLocation(SqlExecutor &db, const QString &path, const QString &location);
// The date's confirmation flipped (a blank catalog date takes the tile's date); nullopt,
// nothing written, when the tile shows no date.
std::optional<PhotoCatalogMetadata> toggleTileDateConfirmation(SqlExecutor &db, const CofraPhoto &photo, qint64 now);
// Date, its source and its confirmation cleared ("unconfirmed").
PhotoCatalogMetadata clearTileDate(SqlExecutor &db, const QString &path);
// Location cleared; with mapPlacements, the map placements ("photo_assigned_map_locations",
// the whole map as text) are written in the same transaction.
PhotoCatalogMetadata clearTileLocation(SqlExecutor &db, const QString &path,
                                       const std::optional<QString> &mapPlacements = std::nullopt);

// One photo of a bulk confirmation of dates: the date confirmed (now) or unconfirmed, a
// blank catalog date taking the shown one when confirmed. The shown date is the tile's
// (photo given) or the catalog's.
struct TileDateConfirmation {
    std::optional<PhotoCatalogMetadata> saved; // the record when it changed
    bool skipped = false;                      // no date shown: nothing written
};
TileDateConfirmation setTileDateConfirmation(SqlExecutor &db, const QString &path, const CofraPhoto *photo,
                                             bool confirm, qint64 now);

// A location confirmed or unconfirmed on a tile: the photo's "Location" is journalled (the
// confirmed set itself is written by saveConfirmedLocations).
void journalTileLocationConfirmation(SqlExecutor &db, const QString &path);

} // namespace catalog_edits
