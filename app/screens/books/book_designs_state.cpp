/*
 * Reads the stored design of each page of a book on a worker and keeps the parsed objects by page
 * id. The worker uses its own copies of the repository pointer and the book id and fills a local
 * map. m_pageDesigns changes only in the result callback and in setPageDesign(), and both then
 * emit changed().
 */
#include "screens/books/book_designs_state.h"

#include "catalog_edits/book_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "database/database_helper.h"

#include <exception>

namespace books {

BookDesignsState::BookDesignsState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                                   QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository))
{}

void BookDesignsState::loadPageDesigns(std::function<void()> landed)
{
    // With loads 1 and 2 both running, result 1 finds the count at 2 and is dropped, and its
    // landed is not called.
    const int generation = ++m_generation;
    if (!m_bookId)
        return;
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this,
        [repo, bookId] {
            Designs designs;
            for (const VeyraBookPage &page : repo->getBookPages(bookId)) {
                if (!page.id)
                    continue;
                try {
                    const std::optional<QString> text = DatabaseHelper::getSetting(
                        DatabaseHelper::instance(), catalog_edits::bookPageDesignKey(bookId, *page.id));
                    // The nesting is measured before the parse, so a text nested too deep is
                    // skipped without a message, like a missing one.
                    if (!text || text->isEmpty()
                        || json::nestsDeeperThan(text->toStdString(), json::kMaxOutsideNesting))
                        continue;
                    std::optional<OrderedJson> design = json::parseOrdered(*text);
                    if (design && design->is_object())
                        designs.insert(*page.id, std::move(*design));
                } catch (const std::exception &error) {
                    diagnostics::print(QStringLiteral("VEYRA BOOK"), QStringLiteral("Could not read page design %1: %2")
                                                                         .arg(*page.id)
                                                                         .arg(QString::fromUtf8(error.what())));
                }
            }
            return designs;
        },
        [this, generation, landed = std::move(landed)](Designs designs) {
            if (generation != m_generation)
                return;
            // Inserted key by key, not assigned as a whole, so a page that was skipped or failed
            // keeps the design it had.
            for (auto it = designs.begin(); it != designs.end(); ++it)
                m_pageDesigns.insert(it.key(), std::move(it.value()));
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

void BookDesignsState::setPageDesign(qint64 pageId, OrderedJson design)
{
    m_pageDesigns.insert(pageId, std::move(design));
    emit changed();
}

} // namespace books
