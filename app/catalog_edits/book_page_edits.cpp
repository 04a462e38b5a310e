/*
 * Changes a book's page rows through VeyraBookRepository: append, copy, reorder and delete. New
 * rows lose their id, take the next free sort order and get equal creation and change times.
 * duplicateBookPage is a plain append of the given page, and upgradeMilitaryBook appends its cover
 * first and moves it to the front by a reorder. Where a write depends on a value read before it,
 * both happen in one transaction of the book database.
 */
#include "catalog_edits/book_page_edits.h"

#include "models/veyra_book_page_content.h"

#include "core/iso_time.h"
#include "core/sql/sql_database.h"
#include "database/veyra_book_repository.h"

namespace catalog_edits {

void saveBookPageOrder(VeyraBookRepository &books, qint64 bookId, const QList<VeyraBookPage> &pages)
{
    QList<qint64> ids;
    ids.reserve(pages.size());
    for (const VeyraBookPage &page : pages) {
        // An unsaved page has no row to order, so it is skipped and the pages behind it close up:
        // ids 7, none, 9 are passed on as 7, 9.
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

QList<VeyraBookPage> appendBookPages(VeyraBookRepository &books, qint64 bookId, QList<VeyraBookPage> rows)
{
    return books.database().transaction([&](SqlExecutor &) {
        // The free place is read once and counted up in memory: when it is 5, three rows get 5, 6
        // and 7.
        const qint64 start = books.getNextBookPageSortOrder(bookId);
        const iso_time::Moment now = iso_time::now();
        for (qsizetype k = 0; k < rows.size(); ++k) {
            VeyraBookPage &row = rows[k];
            row.id.reset();
            row.bookId = bookId;
            row.sortOrder = start + k;
            row.createdAt = now;
            row.updatedAt = now;
        }
        return books.insertBookPages(rows);
    });
}

// Needs a non-empty list in which each page has its id, because first() and the id dereferences
// below are unchecked.
void upgradeMilitaryBook(VeyraBookRepository &books, qint64 bookId, const QList<VeyraBookPage> &pages)
{
    books.database().transaction([&](SqlExecutor &) {
        VeyraBookPage chapterCover = pages.first();
        chapterCover.collagePhotoLayoutJson = veyra_book_content::withChapterCoverRole(
            chapterCover.collagePhotoLayoutJson, QStringLiteral("Military"));
        chapterCover.updatedAt = iso_time::now();
        books.updateBookPage(chapterCover);

        VeyraBookPage cover;
        cover.bookId = bookId;
        cover.pageType = QString::fromLatin1(VeyraBookPage::kCoverPage);
        cover.collageTitle = QStringLiteral("Our Family History");
        cover.collagePhotoLayoutJson = veyra_book_content::coverRoleJson(
            QString::fromLatin1(veyra_book_content::kBookCoverRole));
        // The append puts the cover behind the other pages, so the reorder has to come after it:
        // with pages 11 to 15 and new id 16 the order becomes 16, 11, 12, 13, 14, 15.
        const VeyraBookPage added = appendBookPage(books, cover);

        QList<qint64> order{*added.id};
        for (const VeyraBookPage &page : pages)
            order.append(*page.id);
        books.reorderBookPages(bookId, order);
    });
}

void removeBookPage(VeyraBookRepository &books, const VeyraBookPage &page)
{
    if (page.id)
        books.deleteBookPage(*page.id);
}

} // namespace catalog_edits
