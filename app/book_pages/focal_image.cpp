/*
 * Works out where a photo lies when it covers or fits a rectangle, then draws it there. focalBox
 * does the arithmetic for covering; coverBox reaches it through cropAt, which turns a focus in
 * fractions into crop coordinates. The boxes are relative to the space's own corner until paint
 * moves them to the painter's coordinates, clips, and hands them to drawTurned. Nothing is kept
 * between calls.
 */
#include "book_pages/focal_image.h"

#include "book_pages/safe_clamp.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace focal_image {

namespace {

bool usableSpace(const QSizeF &space)
{
    return std::isfinite(space.width()) && std::isfinite(space.height()) && space.width() > 0 && space.height() > 0;
}

} // namespace

std::optional<QRectF> focalBox(const QSizeF &space, const QSize &pixelSize, const collage_layout::VeyraPhotoCrop &crop)
{
    if (!usableSpace(space) || pixelSize.width() <= 0 || pixelSize.height() <= 0)
        return std::nullopt;
    // An odd number of quarter turns swaps the sides, so all that follows measures the photo as it
    // appears after turning.
    const bool turned = (crop.turns & 1) != 0;
    const double dw = turned ? pixelSize.height() : pixelSize.width();
    const double dh = turned ? pixelSize.width() : pixelSize.height();
    const double w = space.width();
    const double h = space.height();
    // The larger ratio covers both sides: a 200 by 100 photo in a 100 by 100 space gives max(0.5,
    // 1) = 1 and is drawn 200 by 100.
    const double scale = std::max(w / dw, h / dh);
    const double zoom = book_pages::safeClamp(crop.zoom, 1, 3);
    const double drawnWidth = dw * scale * zoom;
    const double drawnHeight = dh * scale * zoom;
    const double fx = book_pages::safeClamp((crop.x + 1) / 2, 0, 1);
    const double fy = book_pages::safeClamp((crop.y + 1) / 2, 0, 1);
    // With w = 100 and drawnWidth = 200, fx = 1 asks for -150 and is held at -100, where the right
    // edges meet. The min with 0 keeps the lower bound from passing the upper one when rounding
    // leaves drawnWidth a hair under w.
    const double left = book_pages::safeClamp(w / 2 - fx * drawnWidth, std::min(w - drawnWidth, 0.0), 0);
    const double top = book_pages::safeClamp(h / 2 - fy * drawnHeight, std::min(h - drawnHeight, 0.0), 0);
    return QRectF(left, top, drawnWidth, drawnHeight);
}

collage_layout::VeyraPhotoCrop cropAt(QPointF focus)
{
    collage_layout::VeyraPhotoCrop crop;
    crop.x = book_pages::safeClamp(focus.x(), 0, 1) * 2 - 1;
    crop.y = book_pages::safeClamp(focus.y(), 0, 1) * 2 - 1;
    return crop;
}

collage_layout::VeyraPhotoCrop fillCrop(const std::optional<collage_layout::VeyraPhotoCrop> &userCrop,
                                        std::optional<QPointF> face)
{
    if (userCrop)
        return *userCrop;
    return face ? cropAt(*face) : collage_layout::VeyraPhotoCrop{};
}

std::optional<QRectF> coverBox(const QSizeF &space, const QSize &pixelSize, std::optional<QPointF> focus)
{
    return focalBox(space, pixelSize, focus ? cropAt(*focus) : collage_layout::VeyraPhotoCrop{});
}

std::optional<QRectF> fitBox(const QSizeF &space, const QSize &pixelSize)
{
    if (!usableSpace(space) || pixelSize.width() <= 0 || pixelSize.height() <= 0)
        return std::nullopt;
    const double scale = std::min(space.width() / pixelSize.width(), space.height() / pixelSize.height());
    const QSizeF drawn(pixelSize.width() * scale, pixelSize.height() * scale);
    return QRectF(QPointF((space.width() - drawn.width()) / 2, (space.height() - drawn.height()) / 2), drawn);
}

void drawTurned(QPainter &painter, const QRectF &box, const QImage &image, const collage_layout::VeyraPhotoCrop &crop)
{
    const int turns = crop.turns & 3;
    const bool turned = (turns & 1) != 0;
    // The box is measured after turning, but the image is drawn before it in painter terms, so a
    // 100 by 200 box at one turn needs a 200 by 100 target.
    const QSizeF unturned = turned ? QSizeF(box.height(), box.width()) : box.size();
    painter.save();
    // Applied to the image from the last call back: mirror, then turn, then place.
    painter.translate(box.center());
    painter.rotate(90.0 * turns);
    if (crop.flip)
        painter.scale(-1, 1);
    painter.drawImage(QRectF(QPointF(-unturned.width() / 2, -unturned.height() / 2), unturned), image);
    painter.restore();
}

void paint(QPainter &painter, const QRectF &space, const QImage &image, const QSize &pixelSize,
           const collage_layout::VeyraPhotoCrop &crop)
{
    if (image.isNull())
        return;
    std::optional<QRectF> box = focalBox(space.size(), pixelSize, crop);
    collage_layout::VeyraPhotoCrop applied = crop;
    // Without a usable pixel size the crop is dropped as well, and the decoded image's own size
    // sets the box. An unusable space fails here again and ends the call below.
    if (!box) {
        box = coverBox(space.size(), image.size());
        applied = {};
    }
    if (!box)
        return;
    painter.save();
    // Intersecting keeps whatever clip the caller has already set.
    painter.setClipRect(space, Qt::IntersectClip);
    drawTurned(painter, box->translated(space.topLeft()), image, applied);
    painter.restore();
}

} // namespace focal_image
