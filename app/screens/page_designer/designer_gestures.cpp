/*
 * Turns pointer movement in pixels into new values for one JSON design object, whose position and
 * size are fractions of the page. The changing functions work on a copy and return it unaltered
 * when the input is no JSON object. Missing fields take the same defaults throughout, and nothing
 * is kept between calls.
 */
#include "screens/page_designer/designer_gestures.h"

#include "page_designs/page_design_document.h"

#include <algorithm>
#include <cmath>

namespace page_designer {

using page_designs::boolValue;
using page_designs::numberValue;
using page_designs::textValue;

namespace {

bool locked(const OrderedJson &object)
{
    return boolValue(object, "locked", false);
}

} // namespace

// The object check runs before the field is read, so the slot tests built on this one also answer
// false for a non-object.
bool isPhoto(const OrderedJson &object)
{
    return object.is_object() && textValue(object, "type") == QLatin1String("photo");
}

bool isText(const OrderedJson &object)
{
    return object.is_object() && textValue(object, "type") == QLatin1String("text");
}

bool isTemplateSlot(const OrderedJson &object)
{
    return isPhoto(object) && boolValue(object, "templateRegion", false);
}

bool isEmptySlot(const OrderedJson &object)
{
    return isTemplateSlot(object) && textValue(object, "path").isEmpty();
}

OrderedJson movedObject(const OrderedJson &object, double dx, double dy, const QSizeF &page)
{
    OrderedJson moved = object;
    if (!object.is_object() || locked(object) || page.width() <= 0 || page.height() <= 0)
        return moved;
    const double w = numberValue(object, "w", 0.3);
    const double h = numberValue(object, "h", 0.2);
    const double x = numberValue(object, "x", 0.1);
    const double y = numberValue(object, "y", 0.1);
    // An object larger than the page has no place inside it: it stays as it is.
    if (1 - w < 0 || 1 - h < 0)
        return moved;
    // With w = 0.3 on a page 500 pixels wide, x = 0.6 dragged by 100 gives 0.8, held at 0.7. The
    // check above keeps the upper bound from going below 0, which std::clamp requires.
    moved["x"] = std::clamp(x + dx / page.width(), 0.0, 1 - w);
    moved["y"] = std::clamp(y + dy / page.height(), 0.0, 1 - h);
    return moved;
}

OrderedJson pannedCrop(const OrderedJson &object, double dx, double dy, const QSizeF &page)
{
    OrderedJson panned = object;
    if (!object.is_object() || locked(object))
        return panned;
    const double zoom = std::clamp(numberValue(object, "cropZoom", 1.0), 1.0, 3.0);
    // At zoom 1 the margin is 0, so both offsets become 0; at zoom 2 they may reach 0.5 either
    // way.
    const double m = (zoom - 1) / 2;
    const double w = numberValue(object, "w", 0.3);
    const double h = numberValue(object, "h", 0.2);
    const double cropX = numberValue(object, "cropX", 0.0);
    const double cropY = numberValue(object, "cropY", 0.0);
    // The step is divided by the frame's pixels, not the page's: 30 pixels in a 150-pixel frame
    // add 0.2. The floor of 1 prevents division by zero.
    panned["cropX"] = std::clamp(cropX + dx / std::max(1.0, w * page.width()), -m, m);
    panned["cropY"] = std::clamp(cropY + dy / std::max(1.0, h * page.height()), -m, m);
    return panned;
}

OrderedJson resizedObject(const OrderedJson &object, double dx, double dy, const QSizeF &page)
{
    OrderedJson resized = object;
    if (!object.is_object() || locked(object) || page.width() <= 0 || page.height() <= 0)
        return resized;
    const double x = numberValue(object, "x", 0.1);
    const double y = numberValue(object, "y", 0.1);
    const double w = numberValue(object, "w", 0.3);
    const double h = numberValue(object, "h", 0.2);
    // At x = 0.95 only 0.05 is left, less than the minimum 0.08, and the clamp's bounds would
    // cross.
    if (1 - x < kMinimumObjectSize || 1 - y < kMinimumObjectSize)
        return resized;
    resized["w"] = std::clamp(w + dx / page.width(), kMinimumObjectSize, 1 - x);
    resized["h"] = std::clamp(h + dy / page.height(), kMinimumObjectSize, 1 - y);
    return resized;
}

double snappedToGrid(double value)
{
    // Fifty steps span the page: 0.333 becomes 16.65, rounds to 17 and returns as 0.34.
    return std::round(value * 50) / 50;
}

OrderedJson snappedObject(const OrderedJson &object)
{
    OrderedJson snapped = object;
    if (!object.is_object())
        return snapped;
    snapped["x"] = snappedToGrid(numberValue(object, "x", 0.1));
    snapped["y"] = snappedToGrid(numberValue(object, "y", 0.1));
    return snapped;
}

} // namespace page_designer
