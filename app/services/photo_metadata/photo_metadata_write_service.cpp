/*
 * Turns catalog records into write plans without opening a photo: each photo is looked up by its
 * path, and the record found, or none, is reduced to trimmed text and cleaned lists.
 */
#include "services/photo_metadata/photo_metadata_write_service.h"

#include <QSet>

QList<PhotoMetadataWritePlan> PhotoMetadataWriteService::createPlans(const PhotoCatalogMap &records,
                                                                     const QList<CofraPhoto> &photos) const
{
    QList<PhotoMetadataWritePlan> plans;
    plans.reserve(photos.size());
    for (const CofraPhoto &photo : photos) {
        // A photo without a record still gets a plan, so plans[i] belongs to photos[i].
        const auto found = records.constFind(photo.filePath);
        plans.append(
            createPlan(found == records.constEnd() ? std::nullopt : std::optional<PhotoCatalogMetadata>(*found),
                       photo));
    }
    return plans;
}

PhotoMetadataWritePlan PhotoMetadataWriteService::createPlan(const std::optional<PhotoCatalogMetadata> &record,
                                                             const CofraPhoto &photo) const
{
    PhotoMetadataWritePlan plan{photo, {}, {}, {}, {}, {}};
    if (!record)
        return plan;
    plan.people = cleanList(record->people);
    plan.tags = cleanList(record->tags);
    // Stays free text: "c. 1950" appears in the plan, though PhotoMetadataWriter writes no date
    // for it.
    plan.date = record->approximateDate.trimmed();
    plan.location = record->location.trimmed();
    plan.description = record->description.trimmed();
    return plan;
}

QStringList PhotoMetadataWriteService::cleanList(const QStringList &values)
{
    QStringList cleaned;
    QSet<QString> seen;
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        // Compared after trimming and with case: " Anna", "Anna", "anna" gives "Anna", "anna",
        // whereas PhotoMetadataWriter::keywords() folds case.
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        cleaned.append(trimmed);
    }
    return cleaned;
}
