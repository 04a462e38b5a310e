/*
 * Converts a user-defined collection to and from its table row. The enabled fields travel as one
 * JSON list in a text column, written by toMap and decoded by the same routine that reads the path
 * lists of collection items.
 */
#include "models/custom_collection.h"

#include "core/json.h"
#include "models/custom_collection_item.h"
#include "models/record_reading.h"

CustomCollection CustomCollection::fromMap(const SqlRow &row)
{
    CustomCollection collection;
    collection.id = record::optionalId(row);
    collection.name = row.text(u"name");
    const SqlValue &icon = row.value(u"icon_key");
    // Only a null icon falls back to the default; a stored text is kept even when empty.
    collection.iconKey = icon.isNull() ? QString::fromLatin1(kDefaultIconKey) : icon.toText();
    collection.enabledFields = decodeFields(row.value(u"enabled_fields_json"));
    collection.createdAtMilliseconds = row.integer(u"created_at_milliseconds");
    return collection;
}

SqlRow CustomCollection::toMap() const
{
    SqlRow row;
    record::putId(row, id);
    row.insert(QStringLiteral("name"), name);
    row.insert(QStringLiteral("icon_key"), iconKey);
    row.insert(QStringLiteral("enabled_fields_json"), json::compactList(enabledFields));
    row.insert(QStringLiteral("created_at_milliseconds"), createdAtMilliseconds);
    return row;
}

QStringList CustomCollection::decodeFields(const SqlValue &value)
{
    // Kept as a forwarder so that both record types decode stored lists by one rule.
    return CustomCollectionItem::decodeList(value);
}
