#pragma once

#include "models/cofra_photo.h"
#include "models/photo_catalog_map.h"
#include "models/photo_catalog_metadata.h"

#include <QHash>
#include <QList>

#include <optional>

// What a write of portable metadata would put into one photo, worked out without touching
// the file: the record's cleaned people and tags, and its trimmed date, location and
// description (all empty when the photo has no record).
struct PhotoMetadataWritePlan {
    CofraPhoto photo;
    QStringList people;
    QStringList tags;
    QString date;
    QString location;
    QString description;

    bool operator==(const PhotoMetadataWritePlan &other) const = default;
};

// Builds write plans for the write preview. No state; any instance serves.
class PhotoMetadataWriteService {
public:
    // One plan per photo, in the photos' order, from the record stored under its path.
    QList<PhotoMetadataWritePlan> createPlans(const PhotoCatalogMap &records, const QList<CofraPhoto> &photos) const;
    PhotoMetadataWritePlan createPlan(const std::optional<PhotoCatalogMetadata> &record, const CofraPhoto &photo) const;

    // Each value trimmed, empty ones and exact duplicates dropped, first-seen order.
    static QStringList cleanList(const QStringList &values);
};
