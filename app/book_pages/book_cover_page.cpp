/*
 * Checks what was typed for a cover and draws covers, for the book page and for the dialog's
 * preview alike. resultFor turns the typed fields into a result, and appliedTo copies that onto a
 * page, from which paint later reads. paint and paintDialogPreview differ in their CoverLook and
 * fallback title and share paintCover, which measures all texts first, gives the photo what space
 * remains, and then draws the column from top to bottom.
 */
#include "book_pages/book_cover_page.h"

#include <QPainter>

#include <algorithm>

VeyraBookPage CoverPageResult::appliedTo(VeyraBookPage page) const
{
    page.collageTitle = title;
    page.collageSubtitle = subtitle;
    // Assigned even when no photo is chosen, so a path the page held before is cleared.
    page.heroPhotoPath = photoPath.value_or(QString());
    return page;
}

namespace book_cover_page {

std::optional<CoverPageResult> resultFor(const QString &title, const QString &subtitle,
                                         const std::optional<QString> &photoPath)
{
    const QString trimmed = title.trimmed();
    // Tested after trimming, so a title of blanks alone gives no result either.
    if (trimmed.isEmpty())
        return std::nullopt;
    return CoverPageResult{trimmed, subtitle.trimmed(), photoPath};
}

QString shownTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Veyra Book") : title;
}

QString previewTitle(const QString &typed)
{
    // Only an empty string brings the placeholder; typed blanks are not trimmed here.
    return typed.isEmpty() ? QStringLiteral("Book title") : typed;
}

namespace {

using Style = VeyraBookTheme::TextStyle;

// The sizes of one cover layout: the page's or the dialog preview's.
struct CoverLook {
    // The looks below are filled by position, so a field added or moved here must be added or
    // moved in both of them.
    qreal margin;
    Style title;
    Style subtitle;
    Style mark;
    // Space below the photo, counted only when a photo is drawn.
    qreal photoGap;
    qreal subtitleGap;
    qreal ruleWidth;
    std::optional<QSizeF> photoBox; // the largest photo box; none: the space left
    // Width of the frame around the photo; 0 draws none.
    qreal photoBorder;
};

Style serifStyle(qreal size, int weight, QRgb color, bool italic = false, qreal spacing = 0)
{
    Style style = VeyraBookTheme::sectionTitle().sized(size).weighted(weight);
    style.font.setItalic(italic);
    // Absolute spacing adds pixels between letters; it is not a percentage of their width.
    style.font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    style.color = QColor::fromRgba(color);
    return style;
}

void paintCover(QPainter &painter, const QRectF &rect, const QString &title, const QString &subtitle,
                const QString &photoPath, const CoverLook &look, const book_painting::PhotoLoader &photos)
{
    VeyraBookTheme::pageDecoration().paint(painter, rect);
    const QRectF inner = rect.adjusted(look.margin, look.margin, -look.margin, -look.margin);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    painter.save();
    painter.setClipRect(inner);
    const qreal width = inner.width();
    // Heights are measured before anything is drawn, because centring the column needs its total
    // height.
    const qreal titleHeight = book_painting::measureText(title, look.title, width).size.height();
    // The gap above the subtitle is part of this height, so an empty subtitle takes no space at
    // all.
    const qreal subtitleHeight = subtitle.isEmpty()
                                     ? 0
                                     : look.subtitleGap
                                           + book_painting::measureText(subtitle, look.subtitle, width).size.height();
    const qreal markHeight = book_painting::measureText(QString::fromLatin1(kMark), look.mark, width).size.height();
    const qreal textHeight = titleHeight + subtitleHeight + 12 + 1 + 12 + markHeight;

    QImage photo;
    QRectF photoRect;
    if (book_painting::photoFileExists(photoPath)) {
        // On a page of 600 by 800 with margin 24, the inner area is 552 by 752; with texts 150
        // high and a gap of 18, the room is 584, and the page look then limits the box to 520 by
        // 300.
        const qreal room = inner.height() - textHeight - look.photoGap;
        QSizeF box(width, room);
        if (look.photoBox)
            box = QSizeF(std::min(width, look.photoBox->width()), std::min(room, look.photoBox->height()));
        const qreal border = look.photoBorder;
        // Also rejects a negative room, when the texts alone fill the page: the cover is then
        // drawn without its photo.
        if (box.width() > 2 * border && box.height() > 2 * border) {
            photo = photos(photoPath, QSize(int(box.width()), int(box.height())));
            // The photo is fitted inside the box less the border on each side, so the frame stays
            // within the box: 520 by 300 with border 2 leaves 516 by 296. Only the size of this
            // rectangle is used later. A null image leaves the texts centred on their own.
            if (!photo.isNull())
                photoRect = book_painting::fittedRect(
                    QSizeF(photo.size()), QRectF(QPointF(0, 0), box).adjusted(border, border, -border, -border));
        }
    }
    const qreal photoHeight = photo.isNull() ? 0 : photoRect.height() + 2 * look.photoBorder + look.photoGap;
    // A column taller than the inner area starts at its top, and the clip cuts off the lower end.
    qreal y = inner.top() + std::max<qreal>(0, (inner.height() - photoHeight - textHeight) / 2);
    if (!photo.isNull()) {
        const QRectF at(inner.center().x() - photoRect.width() / 2, y + look.photoBorder, photoRect.width(),
                        photoRect.height());
        book_painting::drawImageFitted(painter, at, photo);
        // A pen of width 0 would still draw a thin line in Qt, so the preview's border of 0 has to
        // skip the frame.
        if (look.photoBorder > 0) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor::fromRgba(VeyraBookTheme::kAccent), look.photoBorder));
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on its path, so moving the path out by half the border keeps the
            // stroke off the photo: with border 2, it covers the 2 pixels just outside.
            const qreal half = look.photoBorder / 2;
            painter.drawRect(at.adjusted(-half, -half, half, half));
            painter.restore();
        }
        // photoHeight already includes both borders and the gap, so y lands on the title's top.
        y += photoHeight;
    }
    y += book_painting::drawText(painter, QRectF(inner.left(), y, width, titleHeight), title, look.title);
    if (!subtitle.isEmpty()) {
        y += look.subtitleGap;
        y += book_painting::drawText(painter, QRectF(inner.left(), y, width, subtitleHeight), subtitle, look.subtitle);
    }
    y += 12;
    painter.fillRect(QRectF(inner.center().x() - look.ruleWidth / 2, y, look.ruleWidth, 1),
                     QColor::fromRgba(VeyraBookTheme::kAccent));
    y += 1 + 12;
    book_painting::drawText(painter, QRectF(inner.left(), y, width, markHeight), QString::fromLatin1(kMark), look.mark);
    painter.restore();
}

} // namespace

void paint(QPainter &painter, const QRectF &rect, const VeyraBookPage &page, const book_painting::PhotoLoader &photos)
{
    const CoverLook look{24,
                         serifStyle(42, 800, VeyraBookTheme::kInk),
                         serifStyle(22, 400, VeyraBookTheme::kBrown, true),
                         serifStyle(11, 400, VeyraBookTheme::kAccent, false, 3),
                         18,
                         14,
                         120,
                         QSizeF(520, 300),
                         2};
    paintCover(painter, rect, shownTitle(page.collageTitle), page.collageSubtitle, page.heroPhotoPath, look, photos);
}

void paintDialogPreview(QPainter &painter, const QRectF &rect, const QString &title, const QString &subtitle,
                        const std::optional<QString> &photoPath, const book_painting::PhotoLoader &photos)
{
    // Without a photo box, the photo may use the full width and all the height the texts leave
    // within the 294 by 394 inner area.
    const CoverLook look{18,
                         serifStyle(27, 700, VeyraBookTheme::kInk),
                         serifStyle(16, 400, VeyraBookTheme::kBrown, true),
                         serifStyle(10, 400, VeyraBookTheme::kAccent, false, 2),
                         14,
                         10,
                         100,
                         std::nullopt,
                         0};
    // The preview page keeps its fixed size whatever rect measures; rect sets only its centre.
    const QRectF page(rect.center().x() - kDialogPreviewWidth / 2, rect.center().y() - kDialogPreviewHeight / 2,
                      kDialogPreviewWidth, kDialogPreviewHeight);
    paintCover(painter, page, previewTitle(title), subtitle, photoPath.value_or(QString()), look, photos);
}

} // namespace book_cover_page
