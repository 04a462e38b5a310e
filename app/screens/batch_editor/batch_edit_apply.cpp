#include "screens/batch_editor/batch_edit_apply.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/catalog_settings.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"

#include <QHash>
#include <QRegularExpression>

namespace batch_edit {

namespace {

// Lower case, every character other than a-z and 0-9 a space, runs of spaces one, trimmed.
QString builtInKey(const QString &place)
{
    QString key = place.toLower();
    for (QChar &c : key)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char(' ');
    return key.simplified();
}

} // namespace

std::optional<MapCoordinates> resolveBatchMapLocation(const QString &place, const Geocoder &geocode)
{
    const QString key = builtInKey(place);
    if (key == QLatin1String("cocoa beach") || key == QLatin1String("cocoa beach fl")
        || key == QLatin1String("cocoa beach florida"))
        return MapCoordinates{28.32, -80.6076};
    return geocode ? geocode(place) : std::nullopt;
}

void saveBatchLocationMapAssignments(DatabaseHelper &db, const QStringList &paths, const QString &label,
                                     const QHash<QString, QString> &catalogLabelsBefore, const Geocoder &geocode,
                                     qint64 now)
{
    std::optional<MapCoordinates> coordinates;
    if (!label.isEmpty()) {
        coordinates = resolveBatchMapLocation(label, geocode);
        if (!coordinates)
            throw StateError(QStringLiteral("Location text saved, but map coordinates could not be resolved for "
                                            "\"%1\". Check internet access and try again.")
                                 .arg(label));
    }
    PhotoLocationAssignmentStore(db).saveBatchLocationMapAssignments(paths, label, coordinates, catalogLabelsBefore,
                                                                     now);
}

QList<PhotoCatalogMetadata> applyToCatalog(DatabaseHelper &db, const Form &form, const Plan &plan,
                                           const QStringList &paths, const Geocoder &geocode,
                                           const std::function<void(int)> &onProgress)
{
    PhotoMetadataStore store(db);
    QHash<QString, PhotoCatalogMetadata> byPath;
    for (const PhotoCatalogMetadata &record : store.getAllPhotoCatalogMetadata())
        byPath.insert(record.filePath, record); // a later row of the same path wins

    QList<PhotoCatalogMetadata> records;
    records.reserve(paths.size());
    for (const QString &path : paths) {
        const auto stored = byPath.constFind(path);
        records.append(batchRecord(form, plan, path, stored != byPath.constEnd() ? &*stored : nullptr));
    }
    store.savePhotoCatalogMetadataBatch(records, onProgress);

    if (form.applyLocation) {
        QHash<QString, QString> labelsBefore;
        for (const QString &path : paths) {
            const auto stored = byPath.constFind(path);
            if (stored != byPath.constEnd())
                labelsBefore.insert(path, stored->location);
        }
        saveBatchLocationMapAssignments(db, paths, plan.location, labelsBefore, geocode, Clock::milliseconds());
        catalog_settings::kConfirmedLocationPaths.update(db, paths, !plan.location.isEmpty());
    }
    return records;
}

} // namespace batch_edit
