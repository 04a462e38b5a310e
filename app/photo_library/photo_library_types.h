#pragma once

#include "models/photo_album.h"
#include "models/photo_catalog_metadata.h"
#include "services/photo_library_model.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// Plain values the photo library page keeps: catalog records by path, the derived maps,
// albums (PhotoAlbum, from the models), map placements and the health counts with their cached form.

// PhotoCatalogByPath, PhotoPathSet and PhotoDerivedMaps come with the photo library
// model, which keeps them.

// A map placement assigned to a photo (setting "photo_assigned_map_locations").
struct PhotoMapPlacement {
    QString label;
    double latitude = 0;
    double longitude = 0;
    bool operator==(const PhotoMapPlacement &) const = default;
};

// The seven counts of the dashboard's health panel and their cache in the setting
// "photo_health_counts_cache_v1". Five are counted by the start-up enrichment; the
// uncataloged and recently-added counts only travel with the cache.
struct PhotoHealthCounts {
    qint64 uncataloged = 0;
    qint64 missingPeople = 0;
    qint64 missingDate = 0;
    qint64 dateEvidence = 0;
    qint64 missingLocation = 0;
    qint64 missingDescription = 0;
    qint64 recentlyAdded = 0;

    static constexpr const char *kSettingKey = "photo_health_counts_cache_v1";

    // Sets all seven from the cached JSON object: an integer member as it is, any other
    // value parsed from its text as a decimal integer, a missing or unparsable one as 0.
    // Text that is blank, not JSON or not an object changes nothing (false).
    bool restoreFrom(const QString &text);
    // The JSON object of the seven counts, in the cache's member order.
    QString toJson() const;

    bool operator==(const PhotoHealthCounts &) const = default;
};
