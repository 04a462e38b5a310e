/*
 * Stores the design a page designer hands back, checks it by reading it again, and turns any
 * continuation entries into pages of their own. saveReturnedDesign goes strictly in that order, so
 * a failed check throws before a page is added. The remaining functions read a stored design
 * leniently, count its drawn photo regions and word the result for the user.
 */
#include "screens/books/book_design_save.h"

#include "catalog_edits/book_edits.h"
#include "catalog_edits/book_page_editor_edits.h"
#include "core/errors.h"
#include "core/iso_time.h"
#include "database/database_helper.h"
#include "models/veyra_book_page_content.h"

namespace book_design_save {

std::optional<OrderedJson> readStoredDesign(SqlExecutor &catalog, qint64 bookId, qint64 pageId)
{
    const std::optional<QString> text = DatabaseHelper::getSetting(catalog,
                                                                   catalog_edits::bookPageDesignKey(bookId, pageId));
    // The nesting depth is tested on the raw text before parsing. A missing, empty, too deep,
    // unreadable or non-object design all give nothing, so a caller cannot tell these cases apart.
    if (!text || text->isEmpty() || json::nestsDeeperThan(text->toStdString(), json::kMaxOutsideNesting))
        return std::nullopt;
    std::optional<OrderedJson> design = json::parseOrdered(*text);
    if (!design || !design->is_object())
        return std::nullopt;
    return design;
}

int drawnPhotoRegions(const OrderedJson &design)
{
    int count = 0;
    if (!design.is_object())
        return 0;
    const auto items = design.find("items");
    if (items == design.end() || !items->is_array())
        return 0;
    for (const OrderedJson &item : *items) {
        if (!item.is_object())
            continue;
        const auto region = item.find("templateRegion");
        // Only a boolean true counts; a 1 or the text "true" does not.
        if (region != item.end() && region->is_boolean() && region->get<bool>())
            ++count;
    }
    return count;
}

QString savedMessage(int regions)
{
    // One region gives "1 drawn photo region"; 0 and 3 take the plural.
    return QStringLiteral("Saved and verified • %1 drawn photo %2")
        .arg(regions)
        .arg(regions == 1 ? QStringLiteral("region") : QStringLiteral("regions"));
}

QString failureText(const std::exception_ptr &error)
{
    try {
        // Rethrowing recovers the exception's type, so that a StateError gets its prefix. Other
        // errors are swallowed by the catch-all and, like a null pointer, go to errorText below.
        if (error)
            std::rethrow_exception(error);
    } catch (const StateError &e) {
        return QStringLiteral("Bad state: ") + errorText(e);
    } catch (...) {
    }
    return errorText(error);
}

SaveOutcome saveReturnedDesign(SqlExecutor &catalog, VeyraBookRepository &books, qint64 bookId,
                               const VeyraBookPage &page, OrderedJson returned)
{
    if (!page.id)
        throw ArgumentError(QStringLiteral("page: a page without id has no design"));
    QList<OrderedJson> continuation;
    if (returned.is_object()) {
        const auto it = returned.find(kContinuationKey);
        if (it != returned.end()) {
            if (it->is_array())
                for (const OrderedJson &entry : *it)
                    if (entry.is_object())
                        continuation.append(entry);
            // Erased even when its value is not an array, so the key is never stored with the
            // page. It comes after the loop because erasing invalidates the iterator.
            returned.erase(kContinuationKey);
        }
    }

    const QString written = catalog_edits::storeBookPageDesign(catalog, bookId, *page.id, returned);

    const std::optional<QString> stored = DatabaseHelper::getSetting(catalog,
                                                                     catalog_edits::bookPageDesignKey(bookId,
                                                                                                      *page.id));
    if (!stored || stored->isEmpty())
        throw StateError(QString::fromUtf8(catalog_edits::kDesignReadBackEmpty));
    // The depth test comes first here too, and text that is too deep counts as a failed read-back.
    const std::optional<OrderedJson> readBack = json::nestsDeeperThan(stored->toStdString(), json::kMaxOutsideNesting)
                                                    ? std::nullopt
                                                    : json::parseOrdered(*stored);
    // Comparing compact text of ordered JSON means that a changed key order also counts as a
    // difference.
    if (!readBack || !readBack->is_object() || json::compact(*readBack) != written)
        throw StateError(QString::fromUtf8(catalog_edits::kDesignReadBackDiffers));

    SaveOutcome outcome;
    outcome.saved = returned;
    outcome.regions = drawnPhotoRegions(returned);
    if (!continuation.isEmpty()) {
        QList<VeyraBookPage> rows;
        for (qsizetype k = 0; k < continuation.size(); ++k) {
            VeyraBookPage row = veyra_book_content::newPage(bookId, QString::fromLatin1(VeyraBookPage::kDesignPage), 0,
                                                            iso_time::now());
            row.collageTitle = QStringLiteral("Story continuation %1").arg(k + 1);
            rows.append(row);
        }
        // The pages go in first because each design is stored under its page's id. Pages and
        // entries are then paired by position, so the returned pages must have ids and keep the
        // order of rows.
        outcome.continuationPages = catalog_edits::insertBookPagesAfter(books, bookId, *page.id, rows);
        QList<QPair<qint64, OrderedJson>> designs;
        for (qsizetype k = 0; k < outcome.continuationPages.size(); ++k)
            designs.append(qMakePair(*outcome.continuationPages.at(k).id, continuation.at(k)));
        catalog_edits::storeNewPageDesigns(catalog, bookId, designs);
        outcome.continuationDesigns = continuation;
    }
    return outcome;
}

} // namespace book_design_save
