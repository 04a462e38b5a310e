#pragma once

#include "core/sql/sql_executor.h"
#include "database/photo_location_provenance_store.h"
#include "models/photo_catalog_metadata.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The photo library's own location settings, written whole as the page holds them: the
// confirmed locations ("photo_confirmed_location_paths", a JSON list of paths) and the map
// placements ("photo_assigned_map_locations", path -> label, latitude and longitude), and
// the provenance of a location given: the first GPS position and the history.
// Blocks: call these off the UI thread.
namespace catalog_edits {

inline constexpr const char *kMapPlacementsSettingKey = "photo_assigned_map_locations";

// Runs edit (other catalog edits on the same executor), then writes the confirmed locations,
// in one transaction: the record, its journal entry and the set commit together or not at
// all. Without an edit only the set is written.
void saveConfirmedLocations(SqlExecutor &db, const QStringList &paths,
                            const std::function<void(SqlExecutor &txn)> &edit = {});

// Writes the map placements (their encoded text).
void saveMapPlacements(SqlExecutor &db, const QString &placements);

// A location given to or taken from photos on the map: the records saved as
// savePhotoLocations does and, when given, the map placements written, in one transaction.
void savePhotoLocationsAndPlacements(SqlExecutor &db, const QList<PhotoCatalogMetadata> &records,
                                     const std::optional<QString> &placements);

// The provenance of a location given by the user: the photo's first usable GPS position
// (kept for ever once stored: false when the photo has one already) and one history row of
// the change, each stamped with the given time.
bool captureOriginalGps(SqlExecutor &db, const QString &path, const PhotoLocationProvenanceStore::Position &position,
                        const QString &source, qint64 capturedAtMicroseconds);
void recordLocationHistory(SqlExecutor &db, const PhotoLocationProvenanceStore::HistoryEntry &entry,
                           qint64 changedAtMicroseconds);

} // namespace catalog_edits
