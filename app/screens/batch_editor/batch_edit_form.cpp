/*
 * Turns the batch editor's form into the values an apply stores, using plain functions that touch
 * neither the database nor the screen. plan() parses the texts once into lists, date, location and
 * journal field names; batchRecord() then merges that plan with the stored record of one photo at
 * a time. Both must get the same form, because batchRecord reads the check boxes again and takes
 * only some values from the plan. The remaining functions edit the People text, update the
 * confirmed-location setting and prepare location suggestions.
 */
#include "screens/batch_editor/batch_edit_form.h"

#include "core/gps_text.h"
#include "core/json.h"
#include "database/catalog_settings.h"

#include <QSet>

namespace batch_edit {

namespace {

// Appends the items not yet in list (exact comparison), keeping the order.
QStringList withoutRepeats(const QStringList &items)
{
    // The set answers whether an item was seen, while the list keeps the order. As the comparison
    // is exact, "Anna" and "anna" both stay.
    QStringList out;
    QSet<QString> seen;
    for (const QString &item : items) {
        if (seen.contains(item))
            continue;
        seen.insert(item);
        out.append(item);
    }
    return out;
}

} // namespace

const QStringList &dateTypes()
{
    static const QStringList types = {QStringLiteral("Exact"),     QStringLiteral("Year + Month"),
                                      QStringLiteral("Year only"), QStringLiteral("Approximate"),
                                      QStringLiteral("Decade"),    QStringLiteral("Unknown")};
    return types;
}

QString storedDate(const QString &dateType, const QString &dateText)
{
    const QString text = dateText.trimmed();
    // Tested before the empty check, because "Unknown" needs no date text and ignores any that was
    // typed.
    if (dateType == QLatin1String("Unknown"))
        return QStringLiteral("Unknown");
    if (text.isEmpty())
        return QString();
    if (dateType == QLatin1String("Approximate"))
        return QStringLiteral("c. ") + text;
    // "1950" becomes "1950s", and "1950s" stays as it is instead of gaining a second "s".
    if (dateType == QLatin1String("Decade"))
        return text.endsWith(QLatin1Char('s')) ? text : text + QLatin1Char('s');
    return text;
}

QStringList commaList(const QString &text)
{
    QStringList parts;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return withoutRepeats(parts);
}

QString peopleTextWithout(const QString &peopleText, const QString &name)
{
    QStringList kept;
    for (const QString &item : commaList(peopleText))
        if (item.compare(name, Qt::CaseInsensitive) != 0)
            kept.append(item);
    return kept.join(QStringLiteral(", "));
}

Plan plan(const Form &form, qint64 now)
{
    Plan out;
    out.names = commaList(form.peopleText);
    out.tags = commaList(form.tagsText);
    if (form.applyDate && !form.removeDate)
        out.storedDate = storedDate(form.dateCertainty, form.dateText).trimmed();
    if (form.applyLocation && !form.removeLocation)
        out.location = form.locationText.trimmed();
    // A date counts as confirmed only when there is a real one: a removed, unchecked or empty date
    // leaves storedDate empty, and "Unknown" typed by hand under another date type is caught by
    // the lower-cased comparison.
    out.dateConfirmed = !out.storedDate.isEmpty() && out.storedDate.toLower() != QLatin1String("unknown");
    out.now = now;
    // An empty People or Tags text adds nothing to a record, so those fields are journalled only
    // when there are items or the remove box is set. Date, Location and Description overwrite the
    // record's value whenever they are checked, even with an empty text, and so are listed each
    // time.
    if (form.applyPeople && (!out.names.isEmpty() || form.removePeople))
        out.changedFields.append(QStringLiteral("People"));
    if (form.applyTags && (!out.tags.isEmpty() || form.removeTags))
        out.changedFields.append(QStringLiteral("Tags"));
    if (form.applyDate)
        out.changedFields.append(QStringLiteral("Date"));
    if (form.applyLocation)
        out.changedFields.append(QStringLiteral("Location"));
    if (form.applyDescription)
        out.changedFields.append(QStringLiteral("Description"));
    return out;
}

// Starts from a copy of the stored record, so fields without a checked card carry over, apart from
// exact repeats in people and tags and the inferred date.
PhotoCatalogMetadata batchRecord(const Form &form, const Plan &plan, const QString &path,
                                 const PhotoCatalogMetadata *stored)
{
    PhotoCatalogMetadata record = stored ? *stored : PhotoCatalogMetadata(path);
    record.filePath = path;
    // Adds to the stored people and does not replace them: stored Anna and Ben with the text "Ben,
    // Carl" give Anna, Ben, Carl. The remove box wins over any typed names.
    if (form.applyPeople)
        record.people = form.removePeople ? QStringList() : withoutRepeats(record.people + plan.names);
    else
        record.people = withoutRepeats(record.people);
    if (form.applyTags)
        record.tags = form.removeTags ? QStringList() : withoutRepeats(record.tags + plan.tags);
    else
        record.tags = withoutRepeats(record.tags);
    if (form.applyDate) {
        record.approximateDate = form.removeDate ? QString() : storedDate(form.dateCertainty, form.dateText);
        record.dateStatus = plan.dateConfirmed ? QStringLiteral("confirmed") : QStringLiteral("unconfirmed");
        // Uses the one time held in the plan, so all photos of an apply share the same
        // confirmation time; 0 goes with an unconfirmed date.
        record.dateConfirmedAtMilliseconds = plan.dateConfirmed ? plan.now : 0;
        record.dateSource = plan.dateConfirmed ? QStringLiteral("batch_edit") : QString();
    }
    // Left empty, the save keeps the stored inferred date range.
    record.inferredDateStart.clear();
    record.inferredDateEnd.clear();
    record.inferredDateConfidence = 0;
    // An empty JSON object, not an empty string, so the field still parses as JSON.
    record.inferredDateEvidenceJson = QStringLiteral("{}");
    record.inferredDateUpdatedAtMilliseconds = 0;
    if (form.applyLocation)
        record.location = form.removeLocation ? QString() : plan.location;
    if (form.applyDescription)
        record.description = form.removeDescription ? QString() : form.descriptionText.trimmed();
    return record;
}

QString confirmedLocationPaths(const std::optional<QString> &setting, const QStringList &paths, bool present)
{
    using Setting = catalog_settings::PhotoPathListSetting;
    return Setting::encode(Setting::updated(Setting::decode(setting).paths, paths, present));
}

QStringList knownLocations(const QList<PhotoCatalogMetadata> &records)
{
    QHash<QString, QString> byKey;
    for (const PhotoCatalogMetadata &record : records) {
        const QString location = record.location.trimmed();
        if (location.isEmpty())
            continue;
        const QString key = location.toLower();
        if (key.startsWith(QLatin1String("gps:")) || gps_text::isCoordinatesOnly(location))
            continue;
        // The first spelling met wins: "Paris" followed by "paris" leaves only "Paris".
        if (!byKey.contains(key))
            byKey.insert(key, location);
    }
    QStringList out = byKey.values();
    // QHash returns its values in no fixed order, so the sort is what makes the list repeatable.
    // Comparing by character code puts "Zurich" before "aachen".
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a < b; });
    return out;
}

QStringList locationSuggestions(const QStringList &knownLocations, const QString &typed)
{
    const QString query = typed.trimmed().toLower();
    QStringList out;
    if (query.isEmpty())
        return out;
    for (const QString &location : knownLocations) {
        if (!location.toLower().contains(query))
            continue;
        out.append(location);
        if (out.size() == 8)
            break;
    }
    return out;
}

} // namespace batch_edit
