#pragma once

#include "models/veyra_book_page.h"

#include <QList>

class VeyraBookRepository;

// The changes the page list makes to a book's pages in the book database, each one
// transaction through the book repository. Blocks: call these off the UI thread.
namespace catalog_edits {

// Saves pages as the book's order: the pages that have an id get their place in the list
// (0, 1, 2, ...) as sort order and now as change time. Pages of other books and pages of
// the book that are not listed keep theirs.
void saveBookPageOrder(VeyraBookRepository &books, qint64 bookId, const QList<VeyraBookPage> &pages);

// The page appended after the book's last page (a back cover included) as a new row: its
// id dropped, the next free sort order, now as creation and change time. Returns the row
// with its new id.
VeyraBookPage appendBookPage(VeyraBookRepository &books, const VeyraBookPage &page);

// The rows appended after the book's last page in their order, in one transaction: the
// first takes the next free sort order, each next one the following. Returns them with
// their ids.
QList<VeyraBookPage> appendBookPages(VeyraBookRepository &books, qint64 bookId, QList<VeyraBookPage> rows);

// The old five-page Military book made a chapter, in one transaction: its first page (a
// cover) becomes the chapter cover of "Military" with its other layout entries kept, a book
// cover "Our Family History" is added, and the order becomes the new cover, then the five
// pages as they were.
void upgradeMilitaryBook(VeyraBookRepository &books, qint64 bookId, const QList<VeyraBookPage> &pages);

// A copy of page appended after the book's last page (a back cover included): every value
// of the page but its id, the next free sort order, now as creation and change time.
// Returns the copy with its new id. A page design stored for the original is not copied.
VeyraBookPage duplicateBookPage(VeyraBookRepository &books, const VeyraBookPage &page);

// Deletes the page's row; a page without an id changes nothing. A stored page design
// stays in the catalog settings.
void removeBookPage(VeyraBookRepository &books, const VeyraBookPage &page);

} // namespace catalog_edits
