#pragma once

#include "book_pages/collage_layout.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

// The arithmetic of the photo crop dialog: the preview frame from the aspect of the photo's
// frame on the page, dragging the focal point, zooming with the wheel, turning, mirroring
// and the two resets. The dialog draws and forwards its events; everything it changes goes
// through here.
namespace photo_crop {

inline constexpr double kMinimumAspect = 0.25;
inline constexpr double kMaximumAspect = 4;
inline constexpr double kFrameBaseWidth = 350;
inline constexpr double kFrameMaximumWidth = 470;
// The zoom change per logical pixel of vertical wheel scroll.
inline constexpr double kWheelZoomPerPixel = 0.002;
// The frame size used for a drag before the frame was first laid out.
inline constexpr QSizeF kUnlaidFrame{470, 310};

// The preview frame: the aspect taken to 0.25..4, the width the smaller of 350 times the
// aspect and 470, the height that width over the aspect.
QSizeF frameSize(double frameAspect);

// The focal point after a drag of delta logical pixels in a frame of that size: each axis
// moves against the pointer by twice the delta over the frame's side times the zoom (at
// least 1), within -1..1.
collage_layout::VeyraPhotoCrop dragged(collage_layout::VeyraPhotoCrop crop, const QPointF &delta, const QSizeF &frame);
// The zoom after a wheel scroll of verticalDelta logical pixels (up is positive): zoom less
// 0.002 per pixel, within 1..3.
collage_layout::VeyraPhotoCrop wheeled(collage_layout::VeyraPhotoCrop crop, double verticalDelta);
// A further quarter turn clockwise.
collage_layout::VeyraPhotoCrop rotated(collage_layout::VeyraPhotoCrop crop);
collage_layout::VeyraPhotoCrop flipped(collage_layout::VeyraPhotoCrop crop);
// "Fit / reset crop": zoom 1 and the centre; the turns and the mirror stay.
collage_layout::VeyraPhotoCrop fitReset(collage_layout::VeyraPhotoCrop crop);
// The sliders.
collage_layout::VeyraPhotoCrop withZoom(collage_layout::VeyraPhotoCrop crop, double zoom);
collage_layout::VeyraPhotoCrop withX(collage_layout::VeyraPhotoCrop crop, double x);
collage_layout::VeyraPhotoCrop withY(collage_layout::VeyraPhotoCrop crop, double y);

// The crop being edited with the pointer that drags it. Only the primary button starts a
// drag, and only one pointer drags at a time; a move without the primary button held ends
// the drag.
class CropEditing {
public:
    explicit CropEditing(const collage_layout::VeyraPhotoCrop &initial = {}) : m_crop(initial) {}

    const collage_layout::VeyraPhotoCrop &crop() const { return m_crop; }
    void setCrop(const collage_layout::VeyraPhotoCrop &crop) { m_crop = crop; }
    // The laid-out frame the drag is measured against.
    void setFrame(const QSizeF &frame) { m_frame = frame; }
    QSizeF frame() const { return m_frame; }

    bool dragging() const { return m_pointer.has_value(); }
    // True when this press started a drag.
    bool press(int pointer, bool primaryButton, const QPointF &position);
    // True when the crop changed.
    bool move(int pointer, bool primaryHeld, const QPointF &position);
    void release(int pointer);

private:
    collage_layout::VeyraPhotoCrop m_crop;
    QSizeF m_frame = kUnlaidFrame;
    std::optional<int> m_pointer;
    std::optional<QPointF> m_last;
};

} // namespace photo_crop
