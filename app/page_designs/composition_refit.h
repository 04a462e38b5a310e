// Moving a design's objects in one step: the refit of the whole composition to another page
// format, and the placing of a selected photo in one of the Navy signature artwork's two
// openings. Both change the design in place and save nothing.
#pragma once

#include "core/json.h"

#include <QString>

namespace page_designs {

// Changes the design's page format to the named one and refits its objects (the military
// signature layouts from their fixed slot tables, every other design by one scale about the
// page's centre). A name that is not a page format leaves the design untouched. The
// selection is cleared (-1) when the slot tables are used and kept otherwise.
void fitCompositionToFormat(OrderedJson &design, const QString &formatName, int &selectedIndex);

enum class OpeningFit { Moved, NotAPhoto, Locked };
inline constexpr const char *kUnlockFrameMessage = "Unlock the frame before moving it.";
// Puts the selected photo into the right (true) or left opening. Nothing moves for no
// selection or a selection that is not a photo (NotAPhoto) or a locked photo (Locked: the
// caller shows kUnlockFrameMessage for 4 seconds).
OpeningFit fitSelectedPhotoToOpening(OrderedJson &design, int selectedIndex, bool right);

} // namespace page_designs
