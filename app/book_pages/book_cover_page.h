#pragma once

#include "book_pages/book_page_painting.h"
#include "models/veyra_book_page.h"

#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// Cover pages (the book cover, chapter covers and the back cover, page type "cover_page"):
// what the cover dialog returns and the renderer that draws a cover at any size.

// The cover dialog's result: the title trimmed (never empty), the subtitle trimmed.
struct CoverPageResult {
    QString title;
    QString subtitle;
    std::optional<QString> photoPath;

    // The page with the columns a cover uses set from the result; no photo is the empty path.
    VeyraBookPage appliedTo(VeyraBookPage page) const;
};

namespace book_cover_page {

inline constexpr const char *kMark = "KELDMARK VEYRA";

// The result of "Save Changes" for the fields as typed: nothing while the trimmed title is
// empty (the dialog stays open).
std::optional<CoverPageResult> resultFor(const QString &title, const QString &subtitle,
                                         const std::optional<QString> &photoPath);
// The title a cover draws: "Veyra Book" for an empty one.
QString shownTitle(const QString &title);
// The title the dialog's preview draws: the placeholder "Book title" while the field is empty.
QString previewTitle(const QString &typed);

// The cover page: the page decoration, a margin of 24 and a column centred vertically: the
// hero photo (when its file exists) fitted in at most 520 by 300 with a 2-pixel gold
// border, the title (42, extra bold), the subtitle (22, italic), a gold rule 120 by 1 and
// the mark. Reads collageTitle, collageSubtitle and heroPhotoPath only.
void paint(QPainter &painter, const QRectF &rect, const VeyraBookPage &page,
           const book_painting::PhotoLoader &photos = book_painting::loadPhotoFile);

// The dialog's live preview, drawn on a page of 330 by 430 centred in rect: margin 18, the
// selected photo fitted in the space the texts leave, the title as typed (27, bold), the
// subtitle (16, italic), a gold rule 100 by 1 and the mark (10).
void paintDialogPreview(QPainter &painter, const QRectF &rect, const QString &title, const QString &subtitle,
                        const std::optional<QString> &photoPath,
                        const book_painting::PhotoLoader &photos = book_painting::loadPhotoFile);
inline constexpr qreal kDialogPreviewWidth = 330;
inline constexpr qreal kDialogPreviewHeight = 430;

} // namespace book_cover_page
