// The designed-page renderer: draws one page design (paper, texture or artwork, theme
// ornaments, the military continuation look, and every photo and text object with its
// frame, crop, text style and rotation) into any box, over an underlying page. It keeps no
// state between drawings and never changes the design it draws. The book reader, the page
// thumbnails, the template gallery and the designer's canvas all draw through it.
#pragma once

#include "core/json.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace page_designs {

// Draws the underlying page (another page kind's rendering) into a box of the given size,
// with the painter's origin at the box's top-left corner.
using UnderlyingPagePainter = std::function<void(QPainter &, const QSizeF &)>;

// Where the renderer gets the pictures of photo objects: an image of the file at that path
// scaled to cover at least the wanted size, or a null image when the file cannot be read.
// A provider may answer from a cache of scaled copies; the renderer asks once per photo
// object per drawing. The default provider (none given) decodes synchronously on a miss of
// the shared cache of scaled copies (design_photo_cache.h).
using DesignPhotoProvider = std::function<QImage(const QString &path, const QSize &wanted)>;

// Where the faces of photos are, by photo path: a point of the photo as fractions of its
// width and height (0..1) that a cover crop brings to its frame's centre as far as the
// photo's edges allow, so the head of a tall portrait placed in a wide opening stays in view.
// A photo without an entry is centred.
using DesignFaceFocus = QHash<QString, QPointF>;

struct DesignedPageOptions {
    bool isDesignPage = true;         // a free-form design page (false: a design over another kind)
    UnderlyingPagePainter underlying; // empty: an empty box
    DesignPhotoProvider photos;       // empty: decode each photo when drawn
    DesignFaceFocus faceFocus;        // empty: every photo centred
};

// The page width font sizes are measured against; a narrower page is drawn at this width and
// scaled down.
inline constexpr double kReferencePageWidth = 500.0;

// The whole page: the ten layers in their order, clipped to the box.
void paintDesignedPage(QPainter &painter, const QRectF &box, const OrderedJson &design,
                       const DesignedPageOptions &options = {});
// The same into a new image of that size (device pixel ratio 1), for thumbnails and tests.
QImage renderDesignedPage(const OrderedJson &design, const QSize &size, const DesignedPageOptions &options = {});

// Width over height of the box a design is drawn into (its page format; 1.25 without one).
double designedPageAspect(const OrderedJson &design);

// The copy of an object as it is drawn on that design's page (the portrait-signature and
// military continuation adjustments applied), or nullopt for an object that is not drawn.
std::optional<OrderedJson> adjustedObject(const OrderedJson &design, const OrderedJson &object);
// The height in pixels of an object's box on a page W x H.
double itemHeight(const OrderedJson &object, double pageWidth, double pageHeight);
// The object's box on a page W x H: x·W, y·H, w·W and itemHeight.
QRectF objectBox(const OrderedJson &object, double pageWidth, double pageHeight);
// One object's framed, clipped and rotated content, drawn into its box (origin at the box's
// top-left corner); W is the page width the sizes scale with.
void paintDesignObject(QPainter &painter, const OrderedJson &object, const QSizeF &box, double pageWidth,
                       const DesignPhotoProvider &photos = {}, const DesignFaceFocus &faceFocus = {});
// The artwork layer of a design over the whole page box (nothing for a design without one).
void paintArtworkLayer(QPainter &painter, const OrderedJson &design, const QSizeF &page);

// The content area of an object's box: the box inset by its frame's border and inner margin.
QRectF objectContentArea(const OrderedJson &object, const QSizeF &box);
// Where a picture of that size is drawn in a photo's content area (origin at the area's
// top-left corner): scaled to cover the area, magnified by the zoom (limited to 1 … 3) about
// its centre, and shifted by the crop (each limited to ±(zoom − 1) / 2) times the area's size.
// With a focus (fractions of the picture) the unshifted picture has that point on the area's
// centre instead of its own centre, held so that it still covers the area, and the shifted
// one is held there too.
QRectF coverCropRect(const QSize &picture, const QSizeF &area, double zoom, double cropX, double cropY,
                     std::optional<QPointF> focus = std::nullopt);
// The height of a text object's text laid out as an ordinary text, wrapped at the box's
// width less 12, on a page W wide.
double textHeight(const OrderedJson &object, double pageWidth);

// Text and box alignment of a text object: -1 left/top, 0 centre, 1 right/bottom.
int textAlignment(const OrderedJson &object);
int verticalBoxAlignment(const OrderedJson &object);

} // namespace page_designs
