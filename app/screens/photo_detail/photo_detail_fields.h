#pragma once

#include "models/photo_catalog_metadata.h"
#include "services/photo_metadata/photo_metadata.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// How the single-photo screen turns stored catalog values into the texts of its fields and
// back, and what its read-only panels derive from the photo: the rules only, no state.
namespace photo_detail {

// The six date certainties, in menu order.
const QStringList &dateCertainties();
// The hint of the empty date field under a certainty.
QString dateHint(const QString &certainty);

struct ParsedDate {
    QString certainty;
    QString text;
    bool operator==(const ParsedDate &other) const = default;
};
// A stored catalog date as certainty and field text ("c. 1956" is Approximate "1956").
ParsedDate parseStoredDate(const QString &stored);
// The catalog date stored for a certainty and a field text.
QString storedDate(const QString &certainty, const QString &text);

// True for an empty text and for a location that is only coordinates (gps_text).
bool locationLooksLikeRawGps(const QString &text);
// True for a media-type label such as "image/jpeg Primary" that some files carry as their
// description.
bool isMediaTypeDescription(const QString &text);

// The field names of change detection, in this order; "Photo details" stands alone for a
// record compared with nothing.
QStringList changedMetadataFields(const std::optional<PhotoCatalogMetadata> &loaded,
                                  const PhotoCatalogMetadata &record);
// True for the fields written into the photo file: People, Tags, Date, Description.
bool isPortableMetadataField(const QString &name);

// The embedded position as text: decimal degrees with five decimals, else the raw texts.
QString embeddedGpsFallback(const std::optional<PhotoMetadata> &metadata);
// "2004.03.05 09:07:02" in local time.
QString formatFileTimestamp(const QDateTime &time);
// The conservative date at the start of a file name ("1999-02-30 party.jpg" gives 1999.02).
QString filenameDateSuggestion(const QString &fileName);

// A file's creation (status change where the system keeps no creation time) and
// modification times as the date evidence shows them; empty texts when unknown.
struct FileTimes {
    QString created;
    QString modified;
};
FileTimes fileTimes(const QString &path);

} // namespace photo_detail
