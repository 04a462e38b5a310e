/*
 * Converts between photo openings on a page and the plain slots stored for them, and edits
 * openings in place. Boxes are fractions of the page, so slots do not depend on pixel size; pixels
 * appear just while a drawn region is being converted. Saving goes from a design through
 * templateMaster to slots, and restoring goes from stored text through storedSlots to
 * applyTemplateSlots. Functions that add or replace objects also update the selected index, since
 * it is a position in the design's "items" array.
 */
#include "page_designs/template_photo_slots.h"

#include "page_designs/page_design_document.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace page_designs {

namespace {

// The pointer leads into the design itself and is null when there is no usable array. Callers that
// need one create it and ask again.
OrderedJson *itemsOf(OrderedJson &design)
{
    if (!design.is_object())
        return nullptr;
    const auto it = design.find("items");
    return it != design.end() && it->is_array() ? &*it : nullptr;
}

bool isNumber(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number();
}

// Rounds to the nearest step: 0.333 / 0.02 is 16.65, which rounds to 17 and gives 0.34.
double snapped(double fraction)
{
    // Halves away from zero, as std::round does.
    return std::round(fraction / kSlotSnapStep) * kSlotSnapStep;
}

} // namespace

// The flag defaults to false, so an ordinary photo without it is never counted, replaced or saved
// as an opening.
bool isTemplateRegion(const OrderedJson &object)
{
    return object.is_object() && textValue(object, "type") == QLatin1String("photo")
           && boolValue(object, "templateRegion", false);
}

int templateRegionCount(const OrderedJson &design)
{
    int count = 0;
    if (design.is_object() && design.contains("items") && design.at("items").is_array()) {
        for (const OrderedJson &object : design.at("items"))
            count += isTemplateRegion(object) ? 1 : 0;
    }
    return count;
}

OrderedJson slotFromRegion(const OrderedJson &region)
{
    OrderedJson slot = OrderedJson::object();
    for (const char *key : {"x", "y", "w", "h"}) {
        const auto it = region.find(key);
        // A missing coordinate is stored as null instead of an invented number. applyTemplateSlots
        // later skips such a slot because its box is not fully numeric.
        slot[key] = it == region.end() ? OrderedJson() : *it;
    }
    slot["frameOverlay"] = boolValue(region, "frameOverlay", false);
    slot["frameOverlayColor"] = textValue(region, "frameOverlayColor",
                                          QString::fromLatin1(defaults::kFrameOverlayColor));
    slot["photoOpeningShape"] = textValue(region, "photoOpeningShape",
                                          QString::fromLatin1(defaults::kPhotoOpeningShape));
    slot["cornerCut"] = numberValue(region, "cornerCut", defaults::kCornerCut);
    return slot;
}

TemplateMaster templateMaster(const OrderedJson &design)
{
    TemplateMaster master;
    if (!design.is_object() || !design.contains("items") || !design.at("items").is_array())
        return master;
    for (const OrderedJson &object : design.at("items")) {
        // An object goes into one list at most, since a region must be a photo. Objects that are
        // neither regions nor texts are not part of the master.
        if (isTemplateRegion(object))
            master.openings.push_back(slotFromRegion(object));
        else if (object.is_object() && textValue(object, "type") == QLatin1String("text"))
            master.texts.push_back(object);
    }
    return master;
}

OrderedJson photoFromSlot(const OrderedJson &slot, const QString &templateKey)
{
    // This shape applies just to slots stored without one. Slots made by slotFromRegion already
    // carry a shape, so the Navy default does not override them.
    const QString shape = templateKey == QLatin1String(kNavySignatureTemplate)
                              ? QStringLiteral("chamfer")
                              : QString::fromLatin1(defaults::kPhotoOpeningShape);
    OrderedJson photo = OrderedJson::object();
    photo["type"] = "photo";
    photo["path"] = "";
    photo["border"] = "none";
    for (const char *key : {"x", "y", "w", "h"})
        photo[key] = numberValue(slot, key, 0.0);
    photo["templateRegion"] = true;
    photo["frameOverlay"] = boolValue(slot, "frameOverlay", false);
    photo["frameOverlayColor"] = textValue(slot, "frameOverlayColor",
                                           QString::fromLatin1(defaults::kFrameOverlayColor));
    photo["photoOpeningShape"] = textValue(slot, "photoOpeningShape", shape);
    photo["cornerCut"] = numberValue(slot, "cornerCut", defaults::kCornerCut);
    // The opening starts empty, so its crop starts neutral: zoom 1 and no offset.
    photo["cropZoom"] = 1.0;
    photo["cropX"] = 0.0;
    photo["cropY"] = 0.0;
    return photo;
}

// Throws for text that is too deep or unparsable, and gives nullopt for valid JSON without slot
// objects. Entries that are not objects are dropped, so a returned list is never empty.
std::optional<std::vector<OrderedJson>> storedSlots(const QString &text)
{
    if (json::nestsDeeperThan(text.toStdString(), json::kMaxOutsideNesting))
        throw std::runtime_error("the stored slot list nests too deeply");
    const std::optional<OrderedJson> stored = json::parseOrdered(text);
    if (!stored)
        throw std::runtime_error("the stored slot list is not valid JSON");
    if (!stored->is_array())
        return std::nullopt;
    std::vector<OrderedJson> slotList;
    for (const OrderedJson &slot : *stored) {
        if (slot.is_object())
            slotList.push_back(slot);
    }
    if (slotList.empty())
        return std::nullopt;
    return slotList;
}

void applyTemplateSlots(OrderedJson &design, const std::vector<OrderedJson> &slotList, int &selectedIndex)
{
    if (!design.is_object())
        return;
    // After this step the second itemsOf call cannot return null, which makes the dereference
    // below valid.
    if (!itemsOf(design))
        design["items"] = OrderedJson::array();
    OrderedJson &items = *itemsOf(design);
    OrderedJson kept = OrderedJson::array();
    // Other objects keep their relative order. A picture placed in a removed region goes with it,
    // because the new openings have an empty path.
    for (OrderedJson &object : items) {
        if (!isTemplateRegion(object))
            kept.push_back(std::move(object));
    }
    const QString templateKey = textValue(design, "template");
    for (const OrderedJson &slot : slotList) {
        // The type test comes first so that get<double>() below runs on numbers alone. A zero or
        // negative width or height is skipped as well.
        const bool boxed = isNumber(slot, "x") && isNumber(slot, "y") && isNumber(slot, "w") && isNumber(slot, "h");
        if (!boxed || slot.at("w").get<double>() <= 0 || slot.at("h").get<double>() <= 0)
            continue;
        kept.push_back(photoFromSlot(slot, templateKey));
    }
    items = std::move(kept);
    // Removing and appending objects shifts positions, so an old index could point at a different
    // object.
    selectedIndex = -1;
}

bool nudgeSlotEdge(OrderedJson &object, const QString &edge, double delta)
{
    if (!object.is_object())
        return false;
    double x = numberValue(object, "x", 0.0);
    double y = numberValue(object, "y", 0.0);
    double w = numberValue(object, "w", 0.2);
    double h = numberValue(object, "h", 0.2);
    // Limits whose range is empty leave the edge where it is.
    const auto limited = [](double value, double low, double high) -> std::optional<double> {
        // std::clamp is undefined when the low limit exceeds the high one, so an empty range is
        // answered here instead.
        if (low > high)
            return std::nullopt;
        return std::clamp(value, low, high);
    };
    if (edge == QLatin1String("left")) {
        // The right edge stays fixed, so the width must be computed before x is overwritten. With
        // x 0.10, w 0.30 and delta 0.05, the left edge becomes 0.15 and the width 0.25; the right
        // edge stays at 0.40.
        const std::optional<double> left = limited(x + delta, 0.0, x + w - kMinimumSlotEdge);
        if (!left)
            return false;
        w = x + w - *left;
        x = *left;
    } else if (edge == QLatin1String("right")) {
        // The width is limited by the space right of x: with x 0.70, w 0.25 and delta 0.10, it
        // stops at 0.30. An x above 0.995 leaves no valid range.
        const std::optional<double> width = limited(w + delta, kMinimumSlotEdge, 1.0 - x);
        if (!width)
            return false;
        w = *width;
    } else if (edge == QLatin1String("top")) {
        const std::optional<double> top = limited(y + delta, 0.0, y + h - kMinimumSlotEdge);
        if (!top)
            return false;
        h = y + h - *top;
        y = *top;
    } else if (edge == QLatin1String("bottom")) {
        const std::optional<double> height = limited(h + delta, kMinimumSlotEdge, 1.0 - y);
        if (!height)
            return false;
        h = *height;
    } else {
        return false;
    }
    // Reached once the edge has been accepted, so a refusal writes nothing. A move clamped back to
    // its old position still returns true.
    object["x"] = x;
    object["y"] = y;
    object["w"] = w;
    object["h"] = h;
    return true;
}

bool nudgeSelectedSlotEdge(OrderedJson &design, int selectedIndex, const QString &edge, double delta)
{
    OrderedJson *items = itemsOf(design);
    // Also covers -1, the value applyTemplateSlots leaves for no selection.
    if (!items || selectedIndex < 0 || selectedIndex >= int(items->size()))
        return false;
    OrderedJson copy = (*items)[selectedIndex];
    if (!nudgeSlotEdge(copy, edge, delta))
        return false;
    (*items)[selectedIndex] = std::move(copy);
    return true;
}

bool finishDrawnRegion(OrderedJson &design, int &selectedIndex, QPointF start, QPointF end, QSizeF page, bool snap)
{
    const double width = page.width();
    const double height = page.height();
    // Written as negated comparisons so that a NaN page size is refused too.
    if (!(width > 0) || !(height > 0) || !design.is_object())
        return false;
    // Sorting the corners allows a drag in any direction. Clamping comes before the size test, so
    // just the part inside the page counts towards the minimum.
    const double left = std::clamp(std::min(start.x(), end.x()), 0.0, width);
    const double right = std::clamp(std::max(start.x(), end.x()), 0.0, width);
    const double top = std::clamp(std::min(start.y(), end.y()), 0.0, height);
    const double bottom = std::clamp(std::max(start.y(), end.y()), 0.0, height);
    if (right - left < kMinimumDrawnRegion || bottom - top < kMinimumDrawnRegion)
        return false;
    double x = left / width;
    double y = top / height;
    double w = (right - left) / width;
    double h = (bottom - top) / height;
    // On a 600 by 800 page, a drag between (100, 100) and (400, 500) gives x 0.1667, y 0.125, w
    // 0.5 and h 0.5, snapped to 0.16, 0.12, 0.5 and 0.5. Position and size are rounded separately.
    if (snap) {
        x = snapped(x);
        y = snapped(y);
        w = snapped(w);
        h = snapped(h);
    }
    // Done after all the refusals, so a false result leaves the design untouched.
    if (!itemsOf(design))
        design["items"] = OrderedJson::array();
    OrderedJson region = OrderedJson::object();
    region["type"] = "photo";
    region["path"] = "";
    region["border"] = "none";
    region["x"] = x;
    region["y"] = y;
    region["w"] = w;
    region["h"] = h;
    region["templateRegion"] = true;
    OrderedJson &items = *itemsOf(design);
    items.push_back(std::move(region));
    selectedIndex = int(items.size()) - 1;
    return true;
}

} // namespace page_designs
