/*
 * Saves one batch edit to the catalog by translating the form and plan into options for
 * saveBatchPhotoEdits, which receives a callback that builds each photo's record. Place names are
 * resolved through a small built-in list first and the supplied geocoder second.
 */
#include "screens/batch_editor/batch_edit_apply.h"

#include "catalog_edits/batch_photo_edits.h"
#include "core/clock.h"

namespace batch_edit {

namespace {

// Lower case, every character other than a-z and 0-9 a space, runs of spaces one, trimmed.
QString builtInKey(const QString &place)
{
    QString key = place.toLower();
    for (QChar &c : key)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char(' ');
    // "Cocoa Beach, FL" becomes "cocoa beach  fl" after the replacement, and this joins the double
    // space to give "cocoa beach fl".
    return key.simplified();
}

} // namespace

std::optional<MapCoordinates> resolveBatchMapLocation(const QString &place, const Geocoder &geocode)
{
    const QString key = builtInKey(place);
    if (key == QLatin1String("cocoa beach") || key == QLatin1String("cocoa beach fl")
        || key == QLatin1String("cocoa beach florida"))
        return MapCoordinates{28.32, -80.6076};
    // The geocoder gets the place as typed, not the reduced key. Without a geocoder, an unknown
    // place gives no coordinates.
    return geocode ? geocode(place) : std::nullopt;
}

QList<PhotoCatalogMetadata> applyToCatalog(SqlExecutor &db, const Form &form, const Plan &plan,
                                           const QStringList &paths, const Geocoder &geocode,
                                           const std::function<void(int)> &onProgress, const Journal &journal,
                                           const std::function<void(std::function<void()>)> &runJournal)
{
    catalog_edits::BatchPhotoEditOptions options;
    options.journalFields = plan.changedFields;
    options.onProgress = onProgress;
    options.journal = journal;
    options.runJournal = runJournal;
    // Without this choice the placement keeps its default. The clock is read once here, so the
    // whole batch shares one time.
    if (form.applyLocation)
        options.placement = catalog_edits::BatchPlacement{plan.location,
                                                          [geocode](const QString &place) {
                                                              return resolveBatchMapLocation(place, geocode);
                                                          },
                                                          Clock::milliseconds()};
    return catalog_edits::saveBatchPhotoEdits(
        db, paths,
        [&form, &plan](const QString &path, const PhotoCatalogMetadata *stored) {
            return batchRecord(form, plan, path, stored);
        },
        options);
}

} // namespace batch_edit
