/*
 * Converts between the page design being edited and the record a studio template is kept as, and
 * maintains the catalog listing those records. Saving runs from the design through
 * studioSnapshotItems to studioSnapshot; the record's id and format then give the key that
 * catalogWithRecord registers. Loading follows each catalog entry's key to its record text, and
 * designFromStudioRecord makes a design of a chosen record. No state is kept here: stored text
 * arrives as an argument or through the reader, and writing the results is left to the caller.
 */
#include "page_designs/studio_records.h"

#include "page_designs/page_design_document.h"

#include <stdexcept>

namespace page_designs {

namespace {

bool isType(const OrderedJson &object, const char *type)
{
    return object.is_object() && textValue(object, "type") == QLatin1String(type);
}

// Returns a copy, and JSON null both for a missing key and for a value that is not an object, so
// callers need no check of their own.
OrderedJson member(const OrderedJson &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? OrderedJson() : *it;
}

QString memberText(const OrderedJson &object, const char *key)
{
    const OrderedJson value = member(object, key);
    return value.is_null() ? QString() : json::asText(value);
}

} // namespace

OrderedJson studioSnapshotItems(const OrderedJson &design)
{
    const bool serviceStory = studioTemplateId(design) == QLatin1String(kServiceStoryTemplate);
    OrderedJson items = OrderedJson::array();
    const OrderedJson source = member(design, "items");
    if (!source.is_array())
        return items;
    for (const OrderedJson &object : source) {
        if (!object.is_object())
            continue;
        // Starting from a full copy keeps every key not overwritten below, such as position, size
        // and frame.
        OrderedJson copy = object;
        if (isType(object, "photo")) {
            // A photo without the key counts as a placed picture, not an opening, and is dropped.
            if (!boolValue(object, "templateRegion", false))
                continue;
            copy["path"] = "";
            copy["cropZoom"] = 1.0;
            copy["cropX"] = 0.0;
            copy["cropY"] = 0.0;
        } else if (isType(object, "text") && serviceStory
                   && textValue(object, "role") == QLatin1String(roles::kServiceStoryBody)) {
            copy["text"] = kServiceStoryPlaceholder;
            copy["align"] = "left";
            copy["verticalAlign"] = "top";
        }
        items.push_back(std::move(copy));
    }
    return items;
}

OrderedJson studioSnapshot(const OrderedJson &design, const QString &name, const QString &category,
                           const QString &status)
{
    OrderedJson record = OrderedJson::object();
    record["schemaVersion"] = 1;
    record["id"] = studioTemplateId(design);
    record["name"] = name;
    record["category"] = category;
    record["format"] = studioFormat(design);
    record["status"] = status;
    // A missing or null artwork is stored as an empty text, so the record has a value under this
    // key either way.
    record["artwork"] = hasValue(design, "artwork") ? design.at("artwork") : OrderedJson("");
    record["items"] = studioSnapshotItems(design);
    record["thumbnail"] = "";
    return record;
}

OrderedJson duplicateStudioRecord(const OrderedJson &design, const QString &name)
{
    const QString category = hasValue(design, "studioCategory") ? memberText(design, "studioCategory")
                                                                : QString::fromLatin1(kDefaultStudioCategory);
    OrderedJson record = studioSnapshot(design, name, category, QStringLiteral("draft"));
    // Replaces the id taken from the design's template, so the copy gets a record key of its own.
    // The name "My Page" gives the id studio_My%20Page; studioRecordKey encodes that id once more,
    // so the key contains studio_My%2520Page.
    record["id"] = QStringLiteral("studio_") + uriComponent(name);
    return record;
}

QString studioRecordKey(const OrderedJson &record)
{
    return studioRecordKey(memberText(record, "id"), memberText(record, "format"));
}

OrderedJson catalogWithRecord(const std::optional<QString> &storedCatalog, const OrderedJson &record)
{
    const QString key = studioRecordKey(record);
    OrderedJson entries = OrderedJson::array();
    if (storedCatalog && !storedCatalog->isEmpty()) {
        if (json::nestsDeeperThan(storedCatalog->toStdString(), json::kMaxOutsideNesting))
            throw std::runtime_error("the studio catalog nests too deeply");
        const std::optional<OrderedJson> stored = json::parseOrdered(*storedCatalog);
        // Throwing, rather than starting from an empty list, keeps the caller from receiving a
        // one-entry catalog in place of text that could not be read.
        if (!stored)
            throw std::runtime_error("the studio catalog is not valid JSON");
        if (stored->is_array()) {
            for (const OrderedJson &entry : *stored) {
                // Dropping the old entry and appending the new one moves a saved record to the
                // end: A, B, C with B saved again becomes A, C, B. An entry without a key compares
                // as empty text and stays.
                if (entry.is_object() && memberText(entry, "key") != key)
                    entries.push_back(entry);
            }
        }
    }
    OrderedJson entry = OrderedJson::object();
    entry["key"] = key;
    entry["name"] = member(record, "name");
    entry["id"] = member(record, "id");
    entries.push_back(std::move(entry));
    return entries;
}

std::vector<OrderedJson> loadStudioRecords(const SettingReader &read, QString *error)
{
    // Declared outside the try block so that records read before a failure are still returned.
    std::vector<OrderedJson> records;
    try {
        const std::optional<QString> catalog = read(QString::fromLatin1(kStudioCatalogKey));
        if (!catalog || catalog->isEmpty())
            return records;
        if (json::nestsDeeperThan(catalog->toStdString(), json::kMaxOutsideNesting))
            throw std::runtime_error("the studio catalog nests too deeply");
        const std::optional<OrderedJson> entries = json::parseOrdered(*catalog);
        if (!entries)
            throw std::runtime_error("the studio catalog is not valid JSON");
        if (!entries->is_array())
            return records;
        for (const OrderedJson &entry : *entries) {
            if (!entry.is_object())
                continue;
            const QString key = memberText(entry, "key");
            if (key.isEmpty())
                continue;
            const std::optional<QString> text = read(key);
            // A damaged record costs only itself, while a damaged catalog above ends the loading
            // with an error.
            if (!text || text->isEmpty() || json::nestsDeeperThan(text->toStdString(), json::kMaxOutsideNesting))
                continue;
            std::optional<OrderedJson> record = json::parseOrdered(*text);
            if (record && record->is_object())
                records.push_back(std::move(*record));
        }
    } catch (const std::exception &failure) {
        // Written only on failure; after a successful load the caller's text is unchanged.
        if (error)
            *error = QString::fromUtf8(failure.what());
    }
    return records;
}

OrderedJson designFromStudioRecord(const OrderedJson &record)
{
    // The artwork is tested too because a duplicate has an id of its own, "studio_" and a name,
    // and would not match by id.
    const bool serviceStory = memberText(record, "id") == QLatin1String(kServiceStoryTemplate)
                              || textValue(record, "artwork").contains(QLatin1String(kServiceStoryArtwork));
    OrderedJson items = OrderedJson::array();
    const OrderedJson source = member(record, "items");
    if (source.is_array()) {
        for (const OrderedJson &object : source) {
            if (!object.is_object())
                continue;
            OrderedJson copy = object;
            const QString text = textValue(object, "text").trimmed();
            // A text still reading "Edit text" is taken for the story body whatever its role, and
            // is given that role below.
            if (serviceStory && isType(object, "text")
                && (textValue(object, "role") == QLatin1String(roles::kServiceStoryBody)
                    || text == QLatin1String("Edit text"))) {
                copy["role"] = roles::kServiceStoryBody;
                // Wording already written in the body is kept; only an empty text or "Edit text"
                // gives way to the placeholder. The alignment below is set in both cases.
                if (text.isEmpty() || text == QLatin1String("Edit text"))
                    copy["text"] = kServiceStoryPlaceholder;
                copy["align"] = "left";
                copy["verticalAlign"] = "top";
            }
            items.push_back(std::move(copy));
        }
    }
    OrderedJson design = OrderedJson::object();
    // Fields the record lacks become null here, which studioTemplateId and studioFormat treat like
    // missing keys and answer with their defaults.
    design["template"] = member(record, "id");
    design["studioName"] = member(record, "name");
    design["studioCategory"] = member(record, "category");
    design["pageFormat"] = member(record, "format");
    design["artwork"] = member(record, "artwork");
    // studioSnapshot stores neither paper nor texture, so both are fixed values here.
    design["paper"] = "parchment";
    design["texture"] = "plain";
    design["items"] = std::move(items);
    return design;
}

} // namespace page_designs
