#pragma once

#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "models/veyra_book_page.h"

#include <QList>
#include <QString>

class VeyraBookRepository;

// What the page editor and the page designer write for a book: a page row rewritten from
// its setup dialog, a page's design (with the backup of the design it replaces), and the
// continuation pages a design brings with it. Blocks: call these off the UI thread.
namespace catalog_edits {

// The refusals of a design save; each is raised as a StateError with this text.
inline constexpr const char *kDesignNoObjectList = "The editor returned no valid object list. Nothing was overwritten.";
inline constexpr const char *kDesignEmptyPage = "Refusing to save an empty page with no artwork.";
inline constexpr const char *kDesignLostContent =
    "Save blocked: the design lost its artwork, template, or all objects. Previous design preserved.";
inline constexpr const char *kDesignReadBackEmpty = "Database returned an empty page design after saving.";
inline constexpr const char *kDesignReadBackDiffers = "Saved page objects did not match the editor.";

// The two checks that need nothing stored: "items" must be a list, and a page without
// objects needs an artwork. Throws StateError with the refusal's text.
void checkReturnedDesign(const OrderedJson &design);
// Whether replacing previous by design would lose the artwork, the template or every object.
bool designLosesContent(const OrderedJson &previous, const OrderedJson &design);

// Stores a page's design in one catalog transaction: the two checks above, then the stored
// text is read; when it is not empty it must be a JSON object (a text that does not parse
// fails with FormatError and is never overwritten) and the new design must not lose its
// content. The stored text, when there was one, goes under the backup key, then the new
// design's compact text under the page's key. Returns the text written. Nothing is written
// when a check fails.
QString storeBookPageDesign(SqlExecutor &db, qint64 bookId, qint64 pageId, const OrderedJson &design);

// Stores the designs of new pages (no checks and no backups), in one transaction.
void storeNewPageDesigns(SqlExecutor &db, qint64 bookId, const QList<QPair<qint64, OrderedJson>> &designs);

// Inserts rows right after the page afterPageId in one book database transaction: the rows
// are appended, then the book's order is rewritten with them following that page (at the
// end when the page is not in the book). Returns the rows with their ids.
QList<VeyraBookPage> insertBookPagesAfter(VeyraBookRepository &books, qint64 bookId, qint64 afterPageId,
                                          QList<VeyraBookPage> rows);

// Rewrites one page row from its setup dialog's result with now as its change time; id,
// book, type, sort order and creation time are those of the stored row. A page without id
// is refused with an ArgumentError.
void rewriteBookPage(VeyraBookRepository &books, const VeyraBookPage &page);

} // namespace catalog_edits
