// The arithmetic of the designer canvas's gestures on one object: moving it inside the page,
// panning the picture inside a photo's frame, resizing from the bottom-right handle and the
// 2 % grid a dropped photo snaps to. Each function takes the object and returns the changed
// copy; the page box is W x H pixels and the movement is in pixels.
#pragma once

#include "core/json.h"

#include <QSizeF>

namespace page_designer {

inline constexpr double kMinimumObjectSize = 0.08; // the smallest width or height a resize leaves
inline constexpr double kGridStep = 0.02;          // "Snap 2%"
inline constexpr double kMinimumSlotPixels = 18;   // a drawn slot smaller than this is forgotten

// x and y moved by the drag step, kept inside the page (0 to 1 - w, 0 to 1 - h). A locked
// object, and an object wider or higher than the page, stays as it is.
OrderedJson movedObject(const OrderedJson &object, double dx, double dy, const QSizeF &page);
// cropX and cropY moved by the drag step against the frame's size, kept within
// ±(cropZoom - 1) / 2 (cropZoom limited to 1 … 3). A locked object stays as it is.
OrderedJson pannedCrop(const OrderedJson &object, double dx, double dy, const QSizeF &page);
// w and h grown by the handle's drag step, from 0.08 up to the page's right and bottom edge.
// A locked object, and one whose upper bound falls below the minimum, stays as it is.
OrderedJson resizedObject(const OrderedJson &object, double dx, double dy, const QSizeF &page);
// x and y rounded to the nearest multiple of 0.02.
OrderedJson snappedObject(const OrderedJson &object);
double snappedToGrid(double value);

bool isPhoto(const OrderedJson &object);
bool isText(const OrderedJson &object);
bool isTemplateSlot(const OrderedJson &object);
// A template photo slot whose path is missing or empty.
bool isEmptySlot(const OrderedJson &object);

} // namespace page_designer
