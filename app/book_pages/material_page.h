#pragma once

#include "book_pages/book_page_painting.h"
#include "models/veyra_book_page.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

// The pages that feature one item of catalog material: a family story, an archive
// document or a keepsake. One heading (the kind row, the title, the subtitle and a rule)
// over one of three arrangements of the page image and its text, on one of three papers.
// Drawn at any size: the layout is in the units of the area it is given.
namespace material_page {

inline constexpr QRgb kIvoryPaper = 0xFFF5EEDC;
inline constexpr QRgb kParchmentPaper = 0xFFF1E3BF;
inline constexpr QRgb kCleanPaper = 0xFFF9F7F2;

enum class Kind { story, document, feature };
// "story_page" and "document_page"; any other page type is a keepsake feature.
Kind kindOf(const QString &pageType);
// "FAMILY STORY", "ARCHIVE DOCUMENT", "KELDMARK FEATURE".
QString kindLabel(const QString &pageType);

// A key and the label of its choice chip, in the order the chips are shown.
struct Choice {
    const char *key;
    const char *label;
};
// "classic" ("Classic"), "feature" ("Photo Feature"), "narrative" ("Narrative").
const std::array<Choice, 3> &designs();
// "ivory" ("Warm Ivory"), "parchment" ("Parchment"), "clean" ("Clean").
const std::array<Choice, 3> &papers();

// The three members of the page's material object that the page shows, as stored: the
// body trimmed, the design and paper keys as text ("classic" and "ivory" when missing).
// Keys outside the tables are kept, so that an edit returns them unchanged. Text that is
// not JSON, not an object, or nested deeper than json::kMaxOutsideNesting reads as empty.
struct Metadata {
    QString body;
    QString designKey = QStringLiteral("classic");
    QString paperKey = QStringLiteral("ivory");
};
Metadata metadata(const QString &layoutJson);

// The page colour of a paper; any key outside the table is ivory.
QColor paperColor(const QString &paperKey);

// How the content below the heading is arranged.
enum class Arrangement {
    imageAlone,      // a document page's feature design with its image: the scan alone
    imageAboveText,  // feature design: image (6 parts of the height), then the text (3)
    textThenImage,   // narrative: the text (6 parts of the width), then the image (4) if any
    imageBesideText, // classic or any other design with an image: image (5), then text (4)
    textAlone,       // no image
};
Arrangement arrangement(const QString &pageType, const QString &designKey, bool imagePresent);

// The title shown: the stored title, or "Untitled Page" when it is empty.
QString shownTitle(const QString &title);
// The page text: the body, or when it is empty the kind's invitation.
QString textBlock(const QString &pageType, const QString &body);

// Where each part of the page goes within area; image is empty without an image.
struct Layout {
    Arrangement arrangement = Arrangement::textAlone;
    QRectF box;   // the paper
    QRectF inner; // the box less 42 units on every side
    QRectF icon;
    QRectF label;
    QRectF title;
    QRectF subtitle; // empty without a subtitle
    QRectF rule;
    QRectF content;
    QRectF image; // the frame the image is fitted into
    QRectF text;
};
Layout layout(const VeyraBookPage &page, const QRectF &area, bool imagePresent);

// Draws the page into area. The image counts only when the page's image path, trimmed,
// names an existing file and the loader gives an image for it.
void paint(QPainter &painter, const QRectF &area, const VeyraBookPage &page,
           const book_painting::PhotoLoader &loader = book_painting::loadPhotoFile);

// Whether a document page can show the file at path: its extension (the text after the
// last ".", lower-cased; the whole path when there is no dot) is jpg, jpeg, png, webp, bmp
// or gif.
bool isDocumentImage(const QString &path);
// The title a document page takes from its file when none is typed: the file name with its
// extension, as written in the path.
QString draftTitle(const QString &path);

} // namespace material_page
