/*
 * Reads a book's pages on a worker and announces them with changed(), while loadBookPages and
 * showPages both advance m_generation so that an older read can tell it was overtaken.
 */
#include "screens/books/book_pages_state.h"

#include "core/async.h"

namespace books {

BookPagesState::BookPagesState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                               QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository))
{}

void BookPagesState::loadBookPages(std::function<void()> landed)
{
    const int generation = ++m_generation;
    // Without a book id there is nothing to read: the loading state ends at once and landed is not
    // run.
    if (!m_bookId) {
        m_loadingPages = false;
        emit changed();
        return;
    }
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    // The worker gets copies, so it never touches this object's members from its own thread.
    StructureCheck check = m_structureCheck;
    async::run(
        this,
        [repo, bookId, check] {
            QList<VeyraBookPage> pages = repo->getBookPages(bookId);
            return check ? check(*repo, bookId, std::move(pages)) : pages;
        },
        [this, generation, landed = std::move(landed)](QList<VeyraBookPage> pages) {
            if (generation != m_generation)
                return;
            m_pages = std::move(pages);
            m_loadingPages = false;
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {}); // the list keeps what it showed
}

void BookPagesState::showPages(QList<VeyraBookPage> pages)
{
    ++m_generation;
    m_loadingPages = false;
    m_pages = std::move(pages);
    emit changed();
}

} // namespace books
