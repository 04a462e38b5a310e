// The template studio's records: the nine-key record a studio template is kept as, the
// snapshot of the working design it is made from, the studio catalog that lists the records
// (one entry per record key, the most recently saved last), and the page design a record
// becomes again when it is chosen in the gallery.
#pragma once

#include "core/json.h"
#include "page_designs/studio_keys.h"

#include <QString>

#include <vector>

namespace page_designs {

inline constexpr const char *kServiceStoryTemplate = "military_airforce_service_story";
inline constexpr const char *kServiceStoryArtwork = "military_airforce_service_story_01.png";
inline constexpr const char *kServiceStoryPlaceholder = "Write the service member’s story here...";
// What the studio's dialogs offer when the design has no name or category of its own.
inline constexpr const char *kDefaultStudioName = "Navy Quenmoor";
inline constexpr const char *kDefaultStudioCategory = "Military";

// The design's objects as a record keeps them: photos that are not template regions left
// out, template regions emptied with their crop reset, texts with their wording (the service
// story's body placeholder on that template), anything else copied. The design is not changed.
OrderedJson studioSnapshotItems(const OrderedJson &design);

// A new record from the design: schemaVersion 1, id, name, category, format, status,
// artwork, items (the snapshot) and thumbnail (always empty), in that order.
OrderedJson studioSnapshot(const OrderedJson &design, const QString &name, const QString &category,
                           const QString &status);

// The draft copy "Duplicate" registers: the snapshot under the new name, the design's
// category (or "Military") and the id "studio_" + the encoded name.
OrderedJson duplicateStudioRecord(const OrderedJson &design, const QString &name);

// The record's settings key (from its id and format).
QString studioRecordKey(const OrderedJson &record);

// The catalog after registering the record: the stored catalog's object elements (none when
// it holds nothing or a value that is not a list) without the entries of the record's key,
// then {key, name, id} of the record at the end. Throws std::runtime_error when the stored
// catalog is not JSON.
OrderedJson catalogWithRecord(const std::optional<QString> &storedCatalog, const OrderedJson &record);

// The records the catalog lists, in catalog order: for each object entry with a non-empty
// key, the setting of that key when it holds a JSON object. Anything else is skipped. A
// failure (a catalog that is not JSON, a read that throws) ends the loading; the records
// read until then are kept and the error text goes to *error.
std::vector<OrderedJson> loadStudioRecords(const SettingReader &read, QString *error = nullptr);

// The page design a record becomes when it is chosen: its objects (the service story's body
// placeholders restored), with template, studioName, studioCategory, pageFormat, artwork,
// paper "parchment", texture "plain" and items, in that order.
OrderedJson designFromStudioRecord(const OrderedJson &record);

} // namespace page_designs
