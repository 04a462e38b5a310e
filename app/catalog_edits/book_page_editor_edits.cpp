/*
 * Stores page designs as JSON text in the catalog settings, and inserts and rewrites the page rows
 * in the book repository. An edited design is first checked by itself, then against the stored
 * one, and replaces it only after the old text has been kept as a backup. Designs and rows go
 * through separate calls with separate transactions, so a caller that adds pages needs the ids
 * from insertBookPagesAfter before it can store their designs.
 */
#include "catalog_edits/book_page_editor_edits.h"

#include "catalog_edits/book_edits.h"
#include "catalog_edits/book_page_edits.h"
#include "core/errors.h"
#include "core/iso_time.h"
#include "core/sql/sql_database.h"
#include "database/database_helper.h"
#include "database/veyra_book_repository.h"

namespace catalog_edits {

namespace {

bool hasText(const OrderedJson &design, const char *key)
{
    if (!design.is_object())
        return false;
    const auto it = design.find(key);
    return it != design.end() && !json::asText(*it).isEmpty();
}

bool hasObjects(const OrderedJson &design)
{
    if (!design.is_object())
        return false;
    const auto it = design.find("items");
    return it != design.end() && it->is_array() && !it->empty();
}

} // namespace

void checkReturnedDesign(const OrderedJson &design)
{
    // For a design that is not an object, end() is only a placeholder; the next condition tests
    // is_object first and refuses it. A page with an empty object list still passes if it has
    // artwork.
    const auto items = design.is_object() ? design.find("items") : design.end();
    if (!design.is_object() || items == design.end() || !items->is_array())
        throw StateError(QString::fromUtf8(kDesignNoObjectList));
    if (items->empty() && !hasText(design, "artwork"))
        throw StateError(QString::fromUtf8(kDesignEmptyPage));
}

bool designLosesContent(const OrderedJson &previous, const OrderedJson &design)
{
    // Loss means that a whole part is gone, not that it shrank. Going from three objects to one
    // passes, as does different artwork, but going from three to none is refused.
    return (hasText(previous, "artwork") && !hasText(design, "artwork"))
           || (hasText(previous, "template") && !hasText(design, "template"))
           || (hasObjects(previous) && !hasObjects(design));
}

QString storeBookPageDesign(SqlExecutor &db, qint64 bookId, qint64 pageId, const OrderedJson &design)
{
    checkReturnedDesign(design);
    const QString key = bookPageDesignKey(bookId, pageId);
    // Reading, comparing, backing up and writing share one transaction, so the backup is the very
    // text that was compared and replaced.
    return db.transaction([&](SqlExecutor &txn) {
        const QString previousText = DatabaseHelper::getSetting(txn, key).value_or(QString());
        if (!previousText.isEmpty()) {
            // The depth is tested on the raw text, before the parser has to work through the
            // nesting.
            if (json::nestsDeeperThan(previousText.toStdString(), json::kMaxOutsideNesting))
                throw FormatError(QStringLiteral("The stored page design nests too deeply."));
            const std::optional<OrderedJson> previous = json::parseOrdered(previousText);
            if (!previous)
                throw FormatError(QStringLiteral("The stored page design is not valid JSON."));
            // Stored JSON that is not an object has no parts to lose, so it skips the comparison
            // but is still backed up below.
            if (previous->is_object() && designLosesContent(*previous, design))
                throw StateError(QString::fromUtf8(kDesignLostContent));
        }
        const QString text = json::compact(design);
        // One backup is kept per page, and each save over an existing design replaces it. The
        // first save of a page has nothing to back up.
        if (!previousText.isEmpty())
            setBookSetting(txn, bookPageDesignBackupKey(bookId, pageId), previousText);
        setBookSetting(txn, key, text);
        return text;
    });
}

void storeNewPageDesigns(SqlExecutor &db, qint64 bookId, const QList<QPair<qint64, OrderedJson>> &designs)
{
    db.transaction([&](SqlExecutor &txn) {
        // No check or backup happens here, so this suits only pages that have no design yet. One
        // failure undoes the whole list.
        for (const auto &[pageId, design] : designs)
            setBookSetting(txn, bookPageDesignKey(bookId, pageId), json::compact(design));
    });
}

QList<VeyraBookPage> insertBookPagesAfter(VeyraBookRepository &books, qint64 bookId, qint64 afterPageId,
                                          QList<VeyraBookPage> rows)
{
    return books.database().transaction([&](SqlExecutor &) {
        // The old pages are read before the new rows are appended; otherwise the new ids would
        // enter the order twice.
        const QList<VeyraBookPage> before = books.getBookPages(bookId);
        const QList<VeyraBookPage> added = appendBookPages(books, bookId, std::move(rows));
        QList<qint64> order;
        bool placed = false;
        for (const VeyraBookPage &page : before) {
            if (!page.id)
                continue;
            order.append(*page.id);
            // With pages 4, 5, 6, afterPageId 5 and new rows 9 and 10, the order becomes 4, 5, 9,
            // 10, 6. An unknown afterPageId leaves the new rows at the end.
            if (*page.id == afterPageId) {
                for (const VeyraBookPage &row : added)
                    order.append(*row.id);
                placed = true;
            }
        }
        if (!placed)
            for (const VeyraBookPage &row : added)
                order.append(*row.id);
        books.reorderBookPages(bookId, order);
        return added;
    });
}

void rewriteBookPage(VeyraBookRepository &books, const VeyraBookPage &page)
{
    if (!page.id)
        throw ArgumentError(QStringLiteral("page: a page without id cannot be rewritten"));
    books.database().transaction([&](SqlExecutor &) {
        // The row is copied because page is const; any updatedAt the caller set is replaced by the
        // current time.
        VeyraBookPage row = page;
        row.updatedAt = iso_time::now();
        books.updateBookPage(row);
    });
}

} // namespace catalog_edits
