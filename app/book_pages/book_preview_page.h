#pragma once

#include "book_pages/book_preview_assembly.h"
#include "book_pages/collage_page_renderer.h"
#include "core/json.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

// One page of the whole-book reader drawn at any size: the page kind's own renderer, and a
// stored design laid over it through the designed-page renderer (a free-form design page is
// the design alone, on its own paper). Headless, so pages render on worker threads.
namespace book_preview_page {

inline constexpr double kLandscapeAspect = 1.2941176470588236; // 11 by 8.5
inline constexpr double kPortraitAspect = 0.7727272727272727;  // 8.5 by 11
inline constexpr const char *kNotPreviewable = "This page could not be previewed.";

// Width over height of a page: a non-empty design's page format (a military continuation
// design without a format is portrait 8.5 by 11), else the book's orientation.
double aspect(const OrderedJson &design, const QString &bookOrientation);

// The collage look of book pages (the book theme's fonts and divider).
collage_page::Look collageLook();

// Reads what a page draws from files into the shared caches (collage photos and their
// header ratios), so that painting reads no file for them. Blocking: a worker's work.
void prepare(const BookPreviewPageData &data, const QString &bookOrientation);

// The page kind's own drawing (covers, material pages, collages, fan charts, group sheets,
// person profiles; a profile without person draws the page box with "This page could not
// be previewed.").
void paintOriginal(QPainter &painter, const QRectF &rect, const BookPreviewPageData &data,
                   const QString &bookOrientation);
// The page as the reader shows it: for a design page the design over an empty page; for
// another page with a non-empty design the design over its own drawing; else its own
// drawing alone. design is the stored design, or an empty object.
void paint(QPainter &painter, const QRectF &rect, const BookPreviewPageData &data, const OrderedJson &design,
           const QString &bookOrientation);
// The same into a new image (device pixel ratio 1), after prepare().
QImage render(const BookPreviewPageData &data, const OrderedJson &design, const QString &bookOrientation,
              const QSize &size);

} // namespace book_preview_page
