#pragma once

#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"

#include <QString>

#include <optional>

// The texts of a photo tile's date pill: catalog and evidence dates in their many stored
// forms, shown as one friendly form where the date is a real one.
namespace photo_tile_texts {

// YYYY.MM.DD (or YYYY.MM, YYYY) where the text is an EXIF, dashed or slashed date of the
// years 1800 to 2099; otherwise the text trimmed. The digits are kept as written.
QString normalizeQuickPhotoDate(const QString &text);

// "Jul 4, 1956" for a real calendar day, "Jul 1956" for a year and month; any other
// text as normalizeQuickPhotoDate gives it (an impossible day or month is left as it is).
QString friendlyPhotoCardDate(const QString &text);

// The date evidence a tile shows: the record's catalog date, else its date-taken,
// date-created and date-modified evidence (the first that is not blank), else a date at
// the start of the file name. Empty without a record.
QString photoTileDateEvidence(const CofraPhoto &photo, const std::optional<PhotoCatalogMetadata> &record);

} // namespace photo_tile_texts
