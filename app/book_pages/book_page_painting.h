#pragma once

#include "book_pages/book_page_theme.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

// What the book page renderers share to draw: wrapped text blocks, centred texts, photos
// fitted or cropped to a box, and the few outline icons of the pages.
namespace book_painting {

// Where a renderer gets a photo: the image for a path at about the bound given (covering
// or fitting it), or a null image when the file is gone or does not decode. The dialogs
// pass a caching loader; the default decodes the file each time through the program's
// guarded photo decode.
using PhotoLoader = std::function<QImage(const QString &path, const QSize &bound)>;
QImage loadPhotoFile(const QString &path, const QSize &bound);
// True when the path is not blank and a file exists there.
bool photoFileExists(const QString &path);

// A text laid out to a width: wrapped at word boundaries, at most maxLines lines (0 = any),
// "…" ending a text cut at its last line; lines spaced by the style's line height.
struct TextBlock {
    QSizeF size;    // the height of all lines, the width of the widest
    QSizeF boxSize; // size, with the width limit as width
};
TextBlock measureText(const QString &text, const VeyraBookTheme::TextStyle &style, qreal width, int maxLines = 0);
// Draws the text from the top of rect, aligned in its width (Qt::AlignLeft, AlignHCenter
// or AlignRight); returns the height used.
qreal drawText(QPainter &painter, const QRectF &rect, const QString &text, const VeyraBookTheme::TextStyle &style,
               Qt::Alignment alignment = Qt::AlignHCenter, int maxLines = 0);
// Lays the text out centred within the width limit and draws it so that the middle of its
// laid-out box lies on the point.
void drawTextCentredAt(QPainter &painter, const QPointF &point, qreal widthLimit, const QString &text,
                       const VeyraBookTheme::TextStyle &style, int maxLines);

// The image scaled to fit inside box without cropping, centred; returns where it went.
QRectF fittedRect(const QSizeF &image, const QRectF &box);
void drawImageFitted(QPainter &painter, const QRectF &box, const QImage &image);
// The image scaled to cover box and cropped to it: centred, or with the focal point
// (fractions of the image, a confirmed face's centre) in the middle as far as it can go.
void drawImageCovering(QPainter &painter, const QRectF &box, const QImage &image,
                       std::optional<QPointF> focus = std::nullopt);

// Outline icons in a square of the given size centred on the point.
void drawPersonIcon(QPainter &painter, const QPointF &centre, qreal size, const QColor &color);
void drawHeartIcon(QPainter &painter, const QPointF &centre, qreal size, const QColor &color);
void drawBrokenImageIcon(QPainter &painter, const QPointF &centre, qreal size, const QColor &color);

} // namespace book_painting
