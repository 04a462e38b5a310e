#pragma once

#include "database/photo_location_assignment_store.h"
#include "models/photo_catalog_metadata.h"
#include "screens/batch_editor/batch_edit_form.h"

#include <QStringList>

#include <functional>
#include <optional>

class DatabaseHelper;

// The catalog part of a batch apply, run on a worker thread: the records read once, the
// new record of every selected photo saved in chunks, the map placements and the
// confirmed-location set. Any failure throws and leaves the later steps undone; the
// chunks saved before it stay saved.
namespace batch_edit {

using Geocoder = std::function<std::optional<MapCoordinates>(const QString &place)>;

// Coordinates of the place: the built-in answer for Cocoa Beach (with or without "FL" or
// "Florida", in any case and punctuation) without asking, otherwise the geocoder's.
std::optional<MapCoordinates> resolveBatchMapLocation(const QString &place, const Geocoder &geocode);

// Places the photos at label (resolved first) or, for an empty label, removes their
// placements; StateError when label cannot be resolved, before anything is written.
void saveBatchLocationMapAssignments(DatabaseHelper &db, const QStringList &paths, const QString &label,
                                     const QHash<QString, QString> &catalogLabelsBefore, const Geocoder &geocode,
                                     qint64 now);

// Steps of the apply from the first read to the confirmed-location set. onProgress gets
// the number of records saved after each chunk (on the calling thread). Answers the new
// records in the order of paths.
QList<PhotoCatalogMetadata> applyToCatalog(DatabaseHelper &db, const Form &form, const Plan &plan,
                                           const QStringList &paths, const Geocoder &geocode,
                                           const std::function<void(int saved)> &onProgress);

} // namespace batch_edit
