// The photo openings of a template (photo objects marked as template regions) as the studio
// works on them: the master of a template in one page format (its slots and its texts),
// saved slots put back onto a page, one edge of an opening moved in fine steps, and a region
// drawn on the canvas turned into an opening. Each works on a design and its selection in
// place and stores nothing.
#pragma once

#include "core/json.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace page_designs {

inline constexpr const char *kNavySignatureTemplate = "military_navy_signature";
// The narrowest or lowest an opening becomes when one edge is moved (a fraction of the page).
inline constexpr double kMinimumSlotEdge = 0.005;
// The smallest drawn region that becomes an opening, in pixels of the page box, each way.
inline constexpr double kMinimumDrawnRegion = 18.0;
// "Snap 2%": the step that a drawn region's fractions are rounded to.
inline constexpr double kSlotSnapStep = 0.02;

// Whether the entry is a photo object marked as a template region.
bool isTemplateRegion(const OrderedJson &object);
int templateRegionCount(const OrderedJson &design);

// The slot kept for an opening: x, y, w, h as stored, frameOverlay, frameOverlayColor,
// photoOpeningShape and cornerCut (their defaults filled in).
OrderedJson slotFromRegion(const OrderedJson &region);

// What "Save master alignment" keeps of a page: its openings as slots and full copies of its
// text objects, each in object order.
struct TemplateMaster {
    OrderedJson openings = OrderedJson::array(); // the slots
    OrderedJson texts = OrderedJson::array();
};
TemplateMaster templateMaster(const OrderedJson &design);

// The opening a saved slot becomes on a page of the template: an empty photo region with the
// slot's box and frame (an angled-corner opening by default on the Navy signature template).
OrderedJson photoFromSlot(const OrderedJson &slot, const QString &templateKey);

// The slot objects of a stored slot list: nullopt when the text is not a JSON list or holds
// no objects. Throws std::runtime_error when the text is not JSON at all.
std::optional<std::vector<OrderedJson>> storedSlots(const QString &text);

// Replaces the design's template regions by the slots, in stored order, skipping slots
// without a positive numeric box, and clears the selection. The design's template decides
// the default opening shape.
void applyTemplateSlots(OrderedJson &design, const std::vector<OrderedJson> &slotList, int &selectedIndex);

// Moves one edge ("left", "right", "top" or "bottom") of an opening by delta, keeping the
// opposite edge, never narrower or lower than kMinimumSlotEdge and never past the page on
// the moved side; writes all of x, y, w and h. False (nothing written) for another edge name
// or when the edge has no room to move within those limits.
bool nudgeSlotEdge(OrderedJson &object, const QString &edge, double delta);
// The same on the selected object of the design; false without a valid selection.
bool nudgeSelectedSlotEdge(OrderedJson &design, int selectedIndex, const QString &edge, double delta);

// A region drawn from start to end (page-box pixels, any direction, limited to the box)
// becomes a new opening at the end of the design when it is at least kMinimumDrawnRegion
// pixels each way, its fractions each rounded to kSlotSnapStep when snapping; the new
// opening is selected. False, with nothing changed, for a smaller region or an empty page box.
bool finishDrawnRegion(OrderedJson &design, int &selectedIndex, QPointF start, QPointF end, QSizeF page, bool snap);

} // namespace page_designs
