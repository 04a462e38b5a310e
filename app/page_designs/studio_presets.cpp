/*
 * Saves a page's arrangement as a layout preset, reads a stored one back and puts its objects on a
 * page. presetObjects checks the whole text first, so loadLayoutPreset receives only complete
 * lists.
 */
#include "page_designs/studio_presets.h"

#include "page_designs/studio_keys.h"
#include "page_designs/studio_records.h"

namespace page_designs {

OrderedJson studioLayoutPreset(const OrderedJson &design)
{
    OrderedJson preset = OrderedJson::object();
    preset["format"] = studioFormat(design);
    preset["items"] = studioSnapshotItems(design);
    return preset;
}

std::optional<std::vector<OrderedJson>> presetObjects(const QString &storedPreset)
{
    // Checked before parsing, so that text nested beyond the limit never reaches the parser.
    if (json::nestsDeeperThan(storedPreset.toStdString(), json::kMaxOutsideNesting))
        return std::nullopt;
    const std::optional<OrderedJson> preset = json::parseOrdered(storedPreset);
    if (!preset || !preset->is_object())
        return std::nullopt;
    const auto items = preset->find("items");
    if (items == preset->end() || !items->is_array())
        return std::nullopt;
    std::vector<OrderedJson> objects;
    for (const OrderedJson &object : *items) {
        // One element that is not an object rejects the whole preset, not just that element.
        if (!object.is_object())
            return std::nullopt;
        objects.push_back(object);
    }
    return objects;
}

void loadLayoutPreset(OrderedJson &design, const std::vector<OrderedJson> &objects, int &selectedIndex)
{
    if (!design.is_object())
        return;
    OrderedJson items = OrderedJson::array();
    for (const OrderedJson &object : objects)
        items.push_back(object);
    design["items"] = std::move(items);
    // The old index pointed into the replaced list.
    selectedIndex = -1;
}

} // namespace page_designs
