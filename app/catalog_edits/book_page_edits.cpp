#include "catalog_edits/book_page_edits.h"

#include "core/iso_time.h"
#include "core/sql/sql_database.h"
#include "database/veyra_book_repository.h"

namespace catalog_edits {

void saveBookPageOrder(VeyraBookRepository &books, qint64 bookId, const QList<VeyraBookPage> &pages)
{
    QList<qint64> ids;
    ids.reserve(pages.size());
    for (const VeyraBookPage &page : pages) {
        if (page.id)
            ids.append(*page.id);
    }
    books.reorderBookPages(bookId, ids);
}

VeyraBookPage duplicateBookPage(VeyraBookRepository &books, const VeyraBookPage &page)
{
    return appendBookPage(books, page);
}

VeyraBookPage appendBookPage(VeyraBookRepository &books, const VeyraBookPage &page)
{
    // The free sort order and the insert in one transaction, so two pages added at once
    // never share a place.
    return books.database().transaction([&](SqlExecutor &) {
        VeyraBookPage copy = page;
        copy.id.reset();
        copy.sortOrder = books.getNextBookPageSortOrder(page.bookId);
        copy.createdAt = iso_time::now();
        copy.updatedAt = copy.createdAt;
        return books.insertBookPage(copy);
    });
}

void removeBookPage(VeyraBookRepository &books, const VeyraBookPage &page)
{
    if (page.id)
        books.deleteBookPage(*page.id);
}

} // namespace catalog_edits
