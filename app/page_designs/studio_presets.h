// Layout presets of the template studio: a named arrangement of objects, {format, items},
// saved from one page and loaded onto any other. Loading replaces the page's objects and
// leaves its format, paper, texture, artwork and template as they are.
#pragma once

#include "core/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace page_designs {

// The name the preset dialogs offer.
inline constexpr const char *kDefaultPresetName = "Two photo layout";

// The preset of a design: {"format": its page format, "items": its snapshot objects}.
OrderedJson studioLayoutPreset(const OrderedJson &design);

// The objects of a stored preset, in stored order; nullopt when the text is not a JSON object
// whose "items" is a list of objects.
std::optional<std::vector<OrderedJson>> presetObjects(const QString &storedPreset);

// Replaces the design's objects by the preset's, in order, and clears the selection. The
// preset's format is not applied.
void loadLayoutPreset(OrderedJson &design, const std::vector<OrderedJson> &objects, int &selectedIndex);

} // namespace page_designs
