/*
 * Moves and resizes the objects of a design held as JSON, where positions and sizes are fractions
 * of the page. fitCompositionToFormat compares the old page shape with the new one, then either
 * drops the first photos and texts into a fixed slot table or scales each object about the centre.
 * fitSelectedPhotoToOpening places one photo by fixed numbers. Each object is changed as a copy
 * and then moved back into the list, so its other fields stay as they were.
 */
#include "page_designs/composition_refit.h"

#include "page_designs/page_design_document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace page_designs {

namespace {

// Left edge, top edge, width and height as fractions of the page, so 0.25 on a page 800 wide is
// 200.
struct Slot {
    double x, y, w, h;
};

// The slots of the military signature layouts, by page shape: the first two photos, then
// the first four texts (the name, the rank line, the years line and the additional line).
struct SlotTable {
    // texts and fontSizes run in parallel: entry i of both belongs to the i-th text object of the
    // design.
    std::array<Slot, 2> photos;
    std::array<Slot, 4> texts;
    std::array<double, 4> fontSizes;
};

const SlotTable &slotTable(double aspect)
{
    static const SlotTable portrait{{{{0.25, 0.54, 0.315, 0.22}, {0.615, 0.54, 0.315, 0.22}}},
                                    {{{0.27, 0.365, 0.62, 0.045},
                                      {0.31, 0.405, 0.54, 0.026},
                                      {0.26, 0.815, 0.65, 0.032},
                                      {0.26, 0.865, 0.65, 0.045}}},
                                    {18, 12, 12, 11}};
    static const SlotTable square{{{{0.235, 0.52, 0.34, 0.22}, {0.615, 0.52, 0.33, 0.22}}},
                                  {{{0.27, 0.335, 0.61, 0.043},
                                    {0.31, 0.377, 0.53, 0.026},
                                    {0.26, 0.79, 0.64, 0.035},
                                    {0.26, 0.845, 0.64, 0.045}}},
                                  {20, 12, 12, 11}};
    static const SlotTable landscape{{{{0.225, 0.51, 0.345, 0.245}, {0.605, 0.51, 0.335, 0.245}}},
                                     {{{0.27, 0.292, 0.61, 0.047},
                                       {0.31, 0.342, 0.53, 0.029},
                                       {0.26, 0.775, 0.64, 0.038},
                                       {0.26, 0.835, 0.64, 0.05}}},
                                     {20, 12, 12, 11}};
    if (aspect < 0.9)
        return portrait;
    if (aspect <= 1.1)
        return square;
    return landscape;
}

void place(OrderedJson &object, const Slot &slot)
{
    object["x"] = slot.x;
    object["y"] = slot.y;
    object["w"] = slot.w;
    object["h"] = slot.h;
}

bool isOfType(const OrderedJson &item, const char *type)
{
    return item.is_object() && textValue(item, "type") == QLatin1String(type);
}

// One sign is enough: the artwork, the template, or an item that still holds the exact placeholder
// line. Once that line is edited, the design is recognised by its artwork or template alone.
bool isMilitarySignatureLayout(const OrderedJson &design, const OrderedJson &items)
{
    if (textValue(design, "artwork").contains(QLatin1String("military"))
        || textValue(design, "template").contains(QLatin1String("military_signature")))
        return true;
    for (const OrderedJson &item : items) {
        if (textValue(item, "text") == QStringLiteral("Rank • Branch • Unit"))
            return true;
    }
    return false;
}

} // namespace

void fitCompositionToFormat(OrderedJson &design, const QString &formatName, int &selectedIndex)
{
    if (!design.is_object())
        return;
    // Taken before pageFormat is rewritten, since the scale below needs both the old and the new
    // shape.
    const double a0 = formatAspect(design);
    const std::optional<PageFormat> format = findPageFormat(formatName);
    if (!format)
        return;
    const double a1 = format->aspect();
    // Formats of one shape need no refit: the name changes, while the objects and the selection
    // stay.
    if (std::abs(a1 - a0) < 1e-5) {
        design["pageFormat"] = formatName;
        return;
    }
    // Stands in when the design has no item array, so that the layout test can still run over an
    // empty list.
    static const OrderedJson noItems = OrderedJson::array();
    const auto found = design.find("items");
    const bool hasItems = found != design.end() && found->is_array();
    const OrderedJson &items = hasItems ? *found : noItems;

    if (isMilitarySignatureLayout(design, items)) {
        std::vector<size_t> photos;
        std::vector<size_t> texts;
        for (size_t i = 0; i < items.size(); ++i) {
            if (isOfType(items[i], "photo"))
                photos.push_back(i);
            else if (isOfType(items[i], "text"))
                texts.push_back(i);
        }
        // With fewer photos or texts the slots cannot all be filled, and the design falls through
        // to the plain scale. Passing this test also proves that found points at a real array,
        // which the next lines write to.
        if (photos.size() >= 2 && texts.size() >= 4) {
            const SlotTable &table = slotTable(a1);
            OrderedJson &list = *found;
            // The order in the list decides the slot: the first photo goes left, the second right.
            // Photos and texts beyond the slots keep their old places.
            for (size_t i = 0; i < 2; ++i) {
                OrderedJson copy = list[photos[i]];
                place(copy, table.photos[i]);
                list[photos[i]] = std::move(copy);
            }
            for (size_t i = 0; i < 4; ++i) {
                OrderedJson copy = list[texts[i]];
                place(copy, table.texts[i]);
                copy["fontSize"] = table.fontSizes[i];
                list[texts[i]] = std::move(copy);
            }
            design["pageFormat"] = formatName;
            selectedIndex = -1;
            return;
        }
    }

    // One scale about the page's centre that fits the composition to the new shape.
    const double r = std::min(1.0, a1 / a0);
    // r scales heights and k widths, both as page fractions and neither above 1. From shape 0.8 to
    // 1.25, r is 1 and k is 0.64, so a width of 0.5 becomes 0.32 and the object keeps its
    // proportions on the wider page. From 1.25 to 0.8, r is 0.64 and k is 1.
    const double k = (a0 / a1) * r;
    if (hasItems) {
        for (OrderedJson &item : *found) {
            if (!item.is_object())
                continue;
            const double x = numberValue(item, "x", defaults::kX);
            const double y = numberValue(item, "y", defaults::kY);
            const double w = numberValue(item, "w", defaults::kW);
            const double h = numberValue(item, "h", defaults::kH);
            const double newW = w * k;
            const double newH = h * r;
            // The distance from the centre is scaled, then the object is held on the page: x 0.1
            // with k 0.64 gives 0.244. The inner max keeps the upper limit at 0 or more for an
            // object wider than the page, as std::clamp needs its limits in order.
            const double newX = std::clamp((x - 0.5) * k + 0.5, 0.0, std::max(0.0, 1 - newW));
            const double newY = std::clamp((y - 0.5) * r + 0.5, 0.0, std::max(0.0, 1 - newH));
            OrderedJson copy = item;
            copy["x"] = newX;
            copy["y"] = newY;
            // The lower limit of 0.01 keeps a very small object from shrinking away to nothing.
            copy["w"] = std::clamp(newW, 0.01, 1.0);
            copy["h"] = std::clamp(newH, 0.01, 1.0);
            item = std::move(copy);
        }
    }
    design["pageFormat"] = formatName;
}

OpeningFit fitSelectedPhotoToOpening(OrderedJson &design, int selectedIndex, bool right)
{
    if (!design.is_object() || selectedIndex < 0)
        return OpeningFit::NotAPhoto;
    const auto found = design.find("items");
    // The index comes from outside and may be out of step with the list, so it is checked against
    // the list's size before use.
    if (found == design.end() || !found->is_array() || static_cast<size_t>(selectedIndex) >= found->size())
        return OpeningFit::NotAPhoto;
    OrderedJson &item = (*found)[static_cast<size_t>(selectedIndex)];
    if (!isOfType(item, "photo"))
        return OpeningFit::NotAPhoto;
    // Tested after the type, so a locked text reports NotAPhoto and not Locked.
    if (boolValue(item, "locked", defaults::kLocked))
        return OpeningFit::Locked;
    OrderedJson copy = item;
    // These are the two photo slots of the landscape table in slotTable, used here for every page
    // format. A change to the artwork's openings has to be made in both places.
    copy["x"] = right ? 0.605 : 0.225;
    copy["y"] = 0.51;
    copy["w"] = right ? 0.335 : 0.345;
    copy["h"] = 0.245;
    copy["border"] = "none";
    item = std::move(copy);
    return OpeningFit::Moved;
}

} // namespace page_designs
