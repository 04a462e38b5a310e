/*
 * Converts a video's details between a catalog row and VideoMetadata. Texts pass through
 * unchanged, while people and tags travel as JSON text that jsonArray writes and textList reads
 * back. fromMap and toMap must agree on the column names, or a saved detail is not found again.
 */
#include "models/video_records.h"

#include "core/json.h"

namespace {

// Blank text, broken JSON and JSON that is no array all give an empty list, so one bad column does
// not stop the rest of the row from loading.
QStringList textList(const SqlValue &value)
{
    if (!value.isText() || value.text().trimmed().isEmpty())
        return {};
    try {
        const nlohmann::json parsed = nlohmann::json::parse(value.text().toStdString());
        if (!parsed.is_array())
            return {};
        QStringList list;
        for (const nlohmann::json &element : parsed) {
            // An element that is no string is kept as its JSON text: ["Ann", 7] reads as "Ann" and
            // "7".
            if (element.is_string())
                list << QString::fromStdString(element.get<std::string>());
            else
                list << QString::fromStdString(element.dump());
        }
        return list;
    } catch (const std::exception &) {
        return {};
    }
}

std::string jsonArray(const QStringList &list)
{
    // Made an array explicitly so that an empty list is written as "[]"; a default json value
    // would be written as "null".
    nlohmann::json array = nlohmann::json::array();
    for (const QString &entry : list)
        array.push_back(entry.toStdString());
    return array.dump();
}

} // namespace

// The path is left out, so a record that holds nothing but its key counts as empty.
bool VideoMetadata::hasAny() const
{
    return !people.isEmpty() || !tags.isEmpty() || !approximateDate.isEmpty() || !location.isEmpty()
           || !description.isEmpty() || !notes.isEmpty();
}

VideoMetadata VideoMetadata::fromMap(const SqlRow &row)
{
    VideoMetadata metadata;
    metadata.path = row.text(u"file_path");
    metadata.people = textList(row.value(u"people_json"));
    metadata.tags = textList(row.value(u"tags_json"));
    metadata.approximateDate = row.text(u"approximate_date");
    metadata.location = row.text(u"location");
    metadata.description = row.text(u"description");
    metadata.notes = row.text(u"notes");
    return metadata;
}

SqlRow VideoMetadata::toMap() const
{
    return SqlRow{{QStringLiteral("file_path"), path},
                  {QStringLiteral("people_json"), QString::fromStdString(jsonArray(people))},
                  {QStringLiteral("tags_json"), QString::fromStdString(jsonArray(tags))},
                  {QStringLiteral("approximate_date"), approximateDate},
                  {QStringLiteral("location"), location},
                  {QStringLiteral("description"), description},
                  {QStringLiteral("notes"), notes}};
}
