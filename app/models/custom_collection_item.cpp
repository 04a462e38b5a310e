/*
 * Converts a collection item to and from its row, packing the field values into one JSON object
 * and each path list into a JSON array. Decoding is forgiving: a damaged column yields an empty
 * container and the rest of the item is still read.
 */
#include "models/custom_collection_item.h"

#include "core/json.h"
#include "models/record_reading.h"

namespace {

// The text form of a JSON value: a string as it is, anything else as its JSON text.
QString jsonText(const Json &value)
{
    // Strings are taken out directly because their JSON text would carry quotes and escapes; a
    // number 7 becomes "7".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return json::compact(value);
}

} // namespace

CustomCollectionItem CustomCollectionItem::fromMap(const SqlRow &row)
{
    CustomCollectionItem item;
    item.id = record::optionalId(row);
    item.collectionId = row.integer(u"collection_id");
    item.values = decodeValues(row.value(u"values_json"));
    item.photoPaths = decodeList(row.value(u"photo_paths_json"));
    item.documentPaths = decodeList(row.value(u"document_paths_json"));
    item.createdAtMilliseconds = row.integer(u"created_at_milliseconds");
    item.updatedAtMilliseconds = row.integer(u"updated_at_milliseconds");
    return item;
}

SqlRow CustomCollectionItem::toMap() const
{
    // Starts as an explicit object, since a default Json is null and an item without values would
    // not be written as an object.
    Json object = Json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();

    SqlRow row;
    record::putId(row, id);
    row.insert(QStringLiteral("collection_id"), collectionId);
    row.insert(QStringLiteral("values_json"), json::compact(object));
    row.insert(QStringLiteral("photo_paths_json"), json::compactList(photoPaths));
    row.insert(QStringLiteral("document_paths_json"), json::compactList(documentPaths));
    row.insert(QStringLiteral("created_at_milliseconds"), createdAtMilliseconds);
    row.insert(QStringLiteral("updated_at_milliseconds"), updatedAtMilliseconds);
    return row;
}

QString CustomCollectionItem::title() const
{
    // A missing key gives an empty text, so missing and blank titles take the same path.
    const QString value = values.value(QStringLiteral("title")).trimmed();
    return value.isEmpty() ? QStringLiteral("Untitled Item") : value;
}

QStringList CustomCollectionItem::decodeList(const SqlValue &value)
{
    QStringList list;
    // A NULL column is parsed as an empty list and needs no branch of its own.
    const auto parsed = json::parse(value.isNull() ? QStringLiteral("[]") : value.toText());
    // The parse result must be tested before it is dereferenced.
    if (!parsed || !parsed->is_array())
        return list;
    for (const Json &element : *parsed)
        list.append(jsonText(element));
    return list;
}

QMap<QString, QString> CustomCollectionItem::decodeValues(const SqlValue &value)
{
    QMap<QString, QString> map;
    const auto parsed = json::parse(value.isNull() ? QStringLiteral("{}") : value.toText());
    if (!parsed || !parsed->is_object())
        return map;
    // A JSON null turns into an empty text here, whereas decodeList passes it to jsonText and
    // keeps its JSON text.
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        map.insert(QString::fromStdString(it.key()), it.value().is_null() ? QString() : jsonText(it.value()));
    return map;
}
