#pragma once

#include "core/ordered_map.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"
#include "photo_library/photo_library_types.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <optional>

class DatabaseHelper;
struct PhotoPersonNameLink;
struct PhotoLocationFields;

// The start-up enrichment of the photo library page, as plain functions over plain values
// so that each step runs off the UI thread and can be tested and measured on its own. The
// page's controller (PhotoStartupEnrichment in photo_startup_enrichment_run.h) runs the
// steps in order and puts their results into the page state.
namespace photo_enrichment {

// Step 1: catalog records by path; a later record of the same path replaces an earlier one.
PhotoCatalogByPath catalogByPath(const QList<PhotoCatalogMetadata> &records);
PhotoCatalogByPath catalogByPath(QList<PhotoCatalogMetadata> &&records);

// Step 2: the five counted health counts over the indexed photos (the other two members
// of counts stay as they are).
void countHealth(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog, PhotoHealthCounts &counts);

// Step 5: search text, sort name, normalised path and sort date of every indexed photo.
PhotoDerivedMaps buildDerivedMaps(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog);

// Empty or white space only.
bool isBlank(QStringView text);
// The absolute path with "." and ".." parts and repeated separators resolved, under the
// platform's letter-case rule (paths::pathKey): the key photos and faces are matched on.
QString normalizedPhotoPath(const QString &path);
// A sort date from a catalog date text; an invalid date when the text holds none.
QDate parsePhotoSortDate(const QString &text);

// A place label with empty comma parts dropped and a leading "City of", "Town of",
// "Village of", "Borough of" or "Municipality of" removed from its first part.
QString cleanFriendlyLocationLabel(const QString &label);
// The chunked place-label cache "photo_friendly_gps_cache_0" to "_31": coordinate key to
// cleaned label; a chunk that is missing, blank or unreadable is skipped.
QMap<QString, QString> loadFriendlyGpsCacheChunks(DatabaseHelper &db);
// The stored labels join the page's cache (a label learned during this visit stays), the
// lookups held while it was read are let go.
void adoptFriendlyGpsCache(PhotoLocationFields &fields, const QMap<QString, QString> &stored);

// Step 10: the settings, each parse on its own; a missing, blank or malformed value gives
// an empty result, and a failure part-way keeps what was parsed before it. The albums and
// the folder covers decode with the codecs of their edits (catalog_edits/photo_album_edits.h).
QMap<QString, QString> parseOlderFriendlyLabelCache(const std::optional<QString> &text);
QHash<QString, PhotoMapPlacement> parseAssignedMapLocations(const std::optional<QString> &text);
PhotoPathSet parseRecentlyAddedPaths(const std::optional<QString> &text);
PhotoPathSet parseConfirmedLocationPaths(const std::optional<QString> &text);

// Step 12: the identity names of each photo path, space-separated: the names of its
// catalog people and of its confirmed faces (matched on the normalised path), each with
// the tree person it stands for (by photo-person link or alias) and that person's other
// names. Worked out by computeDetails in one pass over the index, with the search text
// of each photo and its names.
struct IdentitySources {
    QList<DetectedFaceRecord> confirmedFaces;
    QList<PhotoPersonNameLink> aliases;
    QList<PhotoPersonNameLink> treeLinks;
    QList<FamilyPerson> familyPeople;
};

// Steps 9 to 12 together: everything the enrichment's second rebuild puts in place.
struct EnrichmentDetails {
    PathColumn<QString> identityNames;
    Utf8TextMap searchText; // the step 5 search text with the identity names
    PhotoPathSet recentlyAddedPaths;
    OrderedMap<QString> folderCovers;
    PhotoPathSet favoritePaths;
    PhotoPathSet confirmedLocationPaths;
    QMap<QString, QString> olderFriendlyLabels;
    QHash<QString, PhotoMapPlacement> assignedMapLocations;
    OrderedMap<PhotoAlbum> albums;
};
// Reads what steps 9 to 12 need from the catalog and computes them (worker).
EnrichmentDetails loadDetails(DatabaseHelper &db, const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                              const PhotoDerivedMaps &derived);
// The identity sources loadDetails reads (worker).
IdentitySources loadIdentitySources(DatabaseHelper &db);
// The identity sources with what is worked out of them alone (what each known name stands
// for, the confirmed faces grouped by path), so that it can be made before the derived maps
// are done.
class PreparedIdentities;
std::shared_ptr<const PreparedIdentities> prepareIdentities(IdentitySources sources);
// The same as loadDetails, with the identity sources read and prepared already.
EnrichmentDetails loadDetails(DatabaseHelper &db, const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                              const PhotoDerivedMaps &derived, const PreparedIdentities &identities);
// The pure part of loadDetails, over values already read.
struct DetailSettings {
    std::optional<QString> recentlyAdded, folderCovers, confirmedLocations, olderFriendlyLabels, assignedMapLocations,
        virtualAlbums;
};
EnrichmentDetails computeDetails(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                 const PhotoDerivedMaps &derived, const IdentitySources &sources,
                                 const DetailSettings &settings, const QStringList &favoriteKeys);
EnrichmentDetails computePreparedDetails(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                         const PhotoDerivedMaps &derived, const PreparedIdentities &identities,
                                         const DetailSettings &settings, const QStringList &favoriteKeys);

} // namespace photo_enrichment
