#pragma once

#include "core/sql/sql_executor.h"
#include "database/photo_location_assignment_store.h"
#include "models/photo_catalog_metadata.h"
#include "screens/batch_editor/batch_edit_form.h"

#include <QStringList>

#include <functional>
#include <optional>

// The catalog part of a batch apply, run on a worker thread: the form turned into the
// batch edit of the catalog edit layer (catalog_edits::saveBatchPhotoEdits), which saves
// the new record of every selected photo in chunks, places the photos on the map, updates
// the confirmed locations and journals the photos. Any failure throws and leaves the later
// steps undone; the chunks saved before it stay saved.
namespace batch_edit {

using Geocoder = std::function<std::optional<MapCoordinates>(const QString &place)>;
using Journal = std::function<void(const QStringList &changedFields, const QString &path)>;

// Coordinates of the place: the built-in answer for Cocoa Beach (with or without "FL" or
// "Florida", in any case and punctuation) without asking, otherwise the geocoder's.
std::optional<MapCoordinates> resolveBatchMapLocation(const QString &place, const Geocoder &geocode);

// Steps of the apply from the first read to the journal. onProgress gets the number of
// records saved after each chunk (on the calling thread). The photos are journalled with
// the plan's changed fields, through journal when one is given, else the sync journal; by
// runJournal when one is given (the editor's worker, which the apply does not wait for),
// else before this returns. Answers the new records in the order of paths.
QList<PhotoCatalogMetadata> applyToCatalog(SqlExecutor &db, const Form &form, const Plan &plan,
                                           const QStringList &paths, const Geocoder &geocode,
                                           const std::function<void(int saved)> &onProgress,
                                           const Journal &journal = {},
                                           const std::function<void(std::function<void()>)> &runJournal = {});

} // namespace batch_edit
