/*
 * Computes crop values for a photo shown in a preview frame, and follows one pointer while it
 * drags the crop. The free functions take a crop by value and return the changed copy, holding
 * zoom and focal point to their ranges. CropEditing keeps the state between events: press stores
 * the pointer and its position, each move feeds the difference through dragged, and release clears
 * both.
 */
#include "book_pages/photo_crop_geometry.h"

#include "book_pages/safe_clamp.h"

#include <algorithm>

using collage_layout::VeyraPhotoCrop;

namespace photo_crop {

QSizeF frameSize(double frameAspect)
{
    // Limiting the aspect first also keeps the division below away from zero. An aspect of 1 gives
    // 350 x 350; an aspect of 2 would be 700 wide, so it becomes 470 x 235.
    const double a = book_pages::safeClamp(frameAspect, kMinimumAspect, kMaximumAspect);
    const double width = std::min(kFrameBaseWidth * a, kFrameMaximumWidth);
    return {width, width / a};
}

VeyraPhotoCrop dragged(VeyraPhotoCrop crop, const QPointF &delta, const QSizeF &frame)
{
    const double z = std::max(crop.zoom, 1.0);
    // At zoom 1 in a frame 470 wide, a drag of 47 to the right lowers x by 0.2. An axis without a
    // size is left as it was.
    if (frame.width() > 0)
        crop.x = book_pages::safeClamp(crop.x - 2 * delta.x() / (frame.width() * z), -1, 1);
    if (frame.height() > 0)
        crop.y = book_pages::safeClamp(crop.y - 2 * delta.y() / (frame.height() * z), -1, 1);
    return crop;
}

VeyraPhotoCrop wheeled(VeyraPhotoCrop crop, double verticalDelta)
{
    crop.zoom = book_pages::safeClamp(crop.zoom - kWheelZoomPerPixel * verticalDelta, 1, 3);
    return crop;
}

VeyraPhotoCrop rotated(VeyraPhotoCrop crop)
{
    // The mask wraps the count, so a turn after 3 gives 0.
    crop.turns = (crop.turns + 1) & 3;
    return crop;
}

VeyraPhotoCrop flipped(VeyraPhotoCrop crop)
{
    crop.flip = !crop.flip;
    return crop;
}

VeyraPhotoCrop fitReset(VeyraPhotoCrop crop)
{
    crop.zoom = 1;
    crop.x = 0;
    crop.y = 0;
    return crop;
}

VeyraPhotoCrop withZoom(VeyraPhotoCrop crop, double zoom)
{
    crop.zoom = book_pages::safeClamp(zoom, 1, 3);
    return crop;
}

VeyraPhotoCrop withX(VeyraPhotoCrop crop, double x)
{
    crop.x = book_pages::safeClamp(x, -1, 1);
    return crop;
}

VeyraPhotoCrop withY(VeyraPhotoCrop crop, double y)
{
    crop.y = book_pages::safeClamp(y, -1, 1);
    return crop;
}

bool CropEditing::press(int pointer, bool primaryButton, const QPointF &position)
{
    if (m_pointer || !primaryButton)
        return false;
    m_pointer = pointer;
    m_last = position;
    return true;
}

bool CropEditing::move(int pointer, bool primaryHeld, const QPointF &position)
{
    if (!m_pointer || *m_pointer != pointer || !m_last)
        return false;
    if (!primaryHeld) {
        release(pointer);
        return false;
    }
    const QPointF delta = position - *m_last;
    // The position advances even when the crop is held at its limit, so a drag back takes effect
    // at once.
    m_last = position;
    const VeyraPhotoCrop before = m_crop;
    m_crop = dragged(m_crop, delta, m_frame);
    return !(m_crop == before);
}

void CropEditing::release(int pointer)
{
    if (!m_pointer || *m_pointer != pointer)
        return;
    m_pointer.reset();
    m_last.reset();
}

} // namespace photo_crop
