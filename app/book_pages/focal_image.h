#pragma once

#include "book_pages/collage_layout.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <optional>

class QPainter;

// One photo drawn into a rectangle by its crop: turned and mirrored, scaled to cover the
// rectangle times the zoom, and shifted so that the focal point sits at the centre as far
// as the covering allows. Nothing is cut out of the photo: the rectangle clips it.
namespace focal_image {

// Where the turned photo's box lies in a space of the given size, in the space's
// coordinates (its top-left corner at 0, 0): at least as large as the space, the focal
// point on the centre unless an edge would show. nullopt when the space is empty or not
// finite, or the pixel size is not positive.
std::optional<QRectF> focalBox(const QSizeF &space, const QSize &pixelSize, const collage_layout::VeyraPhotoCrop &crop);

// The photo scaled to cover the space, centred (what the default crop gives, and what shows
// while the photo's size is not yet known), or with the focal point (fractions of the
// upright photo, a confirmed face's centre) on the space's centre as far as it goes.
std::optional<QRectF> coverBox(const QSizeF &space, const QSize &pixelSize,
                               std::optional<QPointF> focus = std::nullopt);
// The crop that puts the focal point on the centre at zoom 1, unturned.
collage_layout::VeyraPhotoCrop cropAt(QPointF focus);
// The crop a photo that fills its frame is drawn with: the crop the user set wins; else the
// confirmed face's centre at zoom 1; else the default crop (centred).
collage_layout::VeyraPhotoCrop fillCrop(const std::optional<collage_layout::VeyraPhotoCrop> &userCrop,
                                        std::optional<QPointF> face);
// The photo centred and scaled to fit entirely inside the space.
std::optional<QRectF> fitBox(const QSizeF &space, const QSize &pixelSize);

// Draws image into box as the crop says: the image stretched to the box's unturned size,
// mirrored left to right about its centre when the crop flips, then turned clockwise by its
// quarter turns. The caller clips to the space.
void drawTurned(QPainter &painter, const QRectF &box, const QImage &image, const collage_layout::VeyraPhotoCrop &crop);

// The focal image in space: the box of focalBox when the photo's pixel size is known and
// positive, else the covering of the decoded image, centred. Clipped to space; nothing is
// drawn for an empty space or an image that is null.
void paint(QPainter &painter, const QRectF &space, const QImage &image, const QSize &pixelSize,
           const collage_layout::VeyraPhotoCrop &crop);

} // namespace focal_image
