/*
 * Declares the editable record columns in one table and answers from it which fields differ and
 * which of them belong in the photo file. Records are compared through their toMap() text, column
 * by column. The labels that come out of changedFields are the same ones isPortableField looks up.
 */
#include "catalog_edits/photo_record_columns.h"

#include <algorithm>

namespace catalog_edits {

namespace {

// A column not listed here is never reported by changedFields, however much it differs.
constexpr PhotoRecordColumn kColumns[] = {
    {"people_json", "People", true, true},
    {"tags_json", "Tags", true, true},
    {"approximate_date", "Date", true, false},
    {"location", "Location", false, false},
    {"description", "Description", true, false},
    {"back_writing", "Back writing", false, false},
    {"notes", "Notes", false, false},
};

} // namespace

std::span<const PhotoRecordColumn> photoRecordColumns()
{
    return kColumns;
}

QString wholeRecordLabel()
{
    return QStringLiteral("Photo details");
}

QStringList changedFields(const std::optional<PhotoCatalogMetadata> &stored, const PhotoCatalogMetadata &record)
{
    if (!stored)
        return {wholeRecordLabel()};
    const SqlRow before = stored->toMap();
    const SqlRow after = record.toMap();
    QStringList changed;
    for (const PhotoRecordColumn &column : kColumns) {
        const QString name = QLatin1String(column.column);
        QString a = before.text(name);
        QString b = after.text(name);
        // For plain text " Rome " equals "Rome". List columns skip the trim and compare as JSON
        // text, so ["a","b"] and ["b","a"] differ.
        if (!column.list) {
            a = a.trimmed();
            b = b.trimmed();
        }
        if (a != b)
            changed.append(QLatin1String(column.journalLabel));
    }
    return changed;
}

bool isPortableField(const QString &label)
{
    // A label that is not in the table, such as "Photo details", gives false.
    return std::any_of(std::begin(kColumns), std::end(kColumns), [&label](const PhotoRecordColumn &column) {
        return column.portable && label == QLatin1String(column.journalLabel);
    });
}

bool anyPortable(const QStringList &labels)
{
    return std::any_of(labels.begin(), labels.end(), [](const QString &label) { return isPortableField(label); });
}

} // namespace catalog_edits
