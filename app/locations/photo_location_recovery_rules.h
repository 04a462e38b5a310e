#pragma once

#include "core/json.h"
#include "models/cofra_photo.h"
#include "photo_library/photo_library_types.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Location recovery repairs a place name that was given to many photos by mistake: the
// photos carrying the chosen name are taken in batches, each photo's catalog location
// becomes the GPS position embedded in its file (in the bracketed EXIF form) or empty,
// and its placement and location confirmation go. Every applied batch commits with its
// history rows and an undo snapshot in one transaction; batches undo one at a time,
// newest first. Photo files are only read.
namespace photo_location_recovery {

inline constexpr int kBatchSizes[] = {10, 100, 1000, 5000, 10000};

// Trimmed, lower case, each run of white space one space.
QString normalize(const QString &text);
// The placement's label, else the catalog location (both trimmed); "" with neither.
QString placeNameOf(const QString &path, const PhotoCatalogByPath &catalog,
                    const QHash<QString, PhotoMapPlacement> &placements);
// A name counts when it is not empty and is no GPS text of any form.
bool countsAsPlaceName(const QString &name);

// One assigned place name of the library: its normalised key, the first form met in index
// order and the number of photos whose place name it is.
struct PlaceName {
    QString key;
    QString label;
    int photos = 0;
    bool operator==(const PlaceName &) const = default;
};
// Every counting place name of the photos, ordered by label ignoring case.
QList<PlaceName> collectPlaceNames(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                   const QHash<QString, PhotoMapPlacement> &placements);
// The photo carries the chosen key in its catalog location or in its placement's label.
bool matchesTarget(const QString &path, const QString &key, const PhotoCatalogByPath &catalog,
                   const QHash<QString, PhotoMapPlacement> &placements);

// The shortest decimal text that reads back as the same double: a whole number keeps one
// decimal ("38.0"), magnitudes below 0.000001 take the exponent form ("1e-7").
QString shortestNumber(double value);
// A usable position (finite, within range, not 0/0) as "[41.5, 0, 0] N, [89.25, 0, 0] W";
// nullopt for anything else.
std::optional<QString> exifStyleLocation(std::optional<double> latitude, std::optional<double> longitude);

// One candidate of a preview.
struct PreviewRow {
    bool accessible = false;
    QString filePath;
    std::optional<double> lat;
    std::optional<double> lon;
    QString location;
};
// The review text of a preview: matched, original GPS, cleared and skipped counts.
QString reviewText(const QList<PreviewRow> &rows);

// The undo stack from its two settings: the stack key when it holds a value (an array;
// its object elements are kept), else the older single snapshot (an object, or nothing).
// Throws StateError for a value of the wrong form.
std::vector<OrderedJson> decodeUndoStack(const std::optional<QString> &stack, const std::optional<QString> &older);

} // namespace photo_location_recovery
