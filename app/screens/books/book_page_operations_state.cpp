/*
 * Runs a book's page writes one at a time and turns each result into signals for the screen. An
 * action builds a Write, queues it and calls startNext(), which hands the front write to the
 * runner when none is running. The work saves, reads the pages anew and leaves what happened in an
 * Outcome it shares with the closing callback. finish() then decides what to show or report and
 * calls startNext() again, so the queue empties itself. Without a book id the actions do nothing.
 */
#include "screens/books/book_page_operations_state.h"

#include "books/book_page_list_rules.h"
#include "catalog_edits/book_page_edits.h"
#include "core/work_runner.h"
#include "database/veyra_book_repository.h"

#include <algorithm>

// Filled by the work and read afterwards by finish(). written with an empty reloaded means the
// save went through and only the read failed, which is reported differently from a failed save.
struct BookPageOperationsState::Outcome {
    bool written = false;
    QString writeError;
    std::optional<QList<VeyraBookPage>> reloaded;
    QString reloadError;
};

BookPageOperationsState::BookPageOperationsState(std::optional<qint64> bookId,
                                                 std::shared_ptr<VeyraBookRepository> repository,
                                                 std::shared_ptr<WorkRunner> runner, QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository)), m_runner(std::move(runner))
{}

BookPageOperationsState::~BookPageOperationsState() = default;

void BookPageOperationsState::reorderByDrag(const QList<VeyraBookPage> &shown, qsizetype from, qsizetype to)
{
    if (!m_bookId)
        return;
    const std::optional<QList<VeyraBookPage>> next = book_page_list::reorderedByDrag(shown, from, to);
    if (!next)
        return;
    // Drags made in quick succession share one starting point: going from order A to B and then to
    // C before the first save ends gives both writes A as previous.
    if (!m_unsavedFrom)
        m_unsavedFrom = shown;
    emit pagesShown(*next);
    Write write;
    write.kind = Write::Kind::Order;
    write.pages = *next;
    // Only the last waiting write can be replaced below. With an order and then a removal waiting,
    // a new order goes behind the removal, so the writes keep the sequence they were asked for in.
    write.previous = *m_unsavedFrom;
    // An order still waiting is part of this one: each order names every page.
    if (!m_queue.empty() && m_queue.back().kind == Write::Kind::Order)
        m_queue.back() = std::move(write);
    else
        enqueue(std::move(write));
    startNext();
}

void BookPageOperationsState::duplicatePage(const VeyraBookPage &page)
{
    if (!m_bookId)
        return;
    Write write;
    write.kind = Write::Kind::Duplicate;
    write.page = page;
    enqueue(std::move(write));
    startNext();
}

void BookPageOperationsState::removePage(const VeyraBookPage &page)
{
    if (!m_bookId || !page.id)
        return;
    Write write;
    write.kind = Write::Kind::Remove;
    write.page = page;
    enqueue(std::move(write));
    startNext();
}

void BookPageOperationsState::addPage(const VeyraBookPage &row, const QString &confirmation)
{
    addPages({row}, confirmation);
}

void BookPageOperationsState::addPages(const QList<VeyraBookPage> &rows, const QString &confirmation,
                                       std::function<void(const QList<VeyraBookPage> &)> added)
{
    if (!m_bookId || rows.isEmpty())
        return;
    Write write;
    write.kind = Write::Kind::Add;
    write.rows = rows;
    write.confirmation = confirmation;
    write.added = std::move(added);
    enqueue(std::move(write));
    startNext();
}

void BookPageOperationsState::saveOrder(const QList<VeyraBookPage> &pages)
{
    if (!m_bookId)
        return;
    Write write;
    write.kind = Write::Kind::Order;
    write.pages = pages;
    // Nothing is shown ahead of this save, so pages is also what to show if both the save and the
    // read after it fail.
    write.previous = pages;
    enqueue(std::move(write));
    startNext();
}

void BookPageOperationsState::enqueue(Write write)
{
    m_queue.push_back(std::move(write));
}

void BookPageOperationsState::startNext()
{
    if (m_running || m_queue.empty())
        return;
    m_running = true;
    // The write is copied out before the pop, and both callbacks carry their own copy. A later
    // drag can therefore replace only a waiting order, not the one being saved.
    const Write write = m_queue.front();
    m_queue.pop_front();
    const qint64 bookId = *m_bookId;
    auto outcome = std::make_shared<Outcome>();
    m_runner->run(
        this,
        [repository = m_repository, bookId, write, outcome] {
            try {
                switch (write.kind) {
                case Write::Kind::Order:
                    catalog_edits::saveBookPageOrder(*repository, bookId, write.pages);
                    break;
                case Write::Kind::Duplicate:
                    catalog_edits::duplicateBookPage(*repository, write.page);
                    break;
                case Write::Kind::Remove:
                    catalog_edits::removeBookPage(*repository, write.page);
                    break;
                case Write::Kind::Add:
                    catalog_edits::appendBookPages(*repository, bookId, write.rows);
                    break;
                }
                outcome->written = true;
            } catch (...) {
                outcome->writeError = WorkRunner::errorText(std::current_exception());
            }
            // A failed order is followed by a read too, to show what the database holds.
            if (!outcome->written && write.kind != Write::Kind::Order)
                return;
            try {
                outcome->reloaded = repository->getBookPages(bookId);
            } catch (...) {
                outcome->reloadError = WorkRunner::errorText(std::current_exception());
            }
        },
        [this, write, outcome](std::exception_ptr error) {
            Outcome result = *outcome;
            if (error && result.written && !result.reloaded && result.reloadError.isEmpty())
                result.reloadError = WorkRunner::errorText(error);
            finish(write, result);
        });
}

void BookPageOperationsState::finish(const Write &write, const Outcome &outcome)
{
    // Cleared before any signal goes out, so an action called from a slot can start the next
    // waiting write; the startNext() at the end then returns early if one is running.
    m_running = false;
    // Only the last write's reload decides what is shown.
    const bool last = m_queue.empty();
    const bool orderWaits = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                        [](const Write &w) { return w.kind == Write::Kind::Order; });
    switch (write.kind) {
    case Write::Kind::Order:
        // While another order waits, the starting point of the drags is kept; once none does, the
        // next drag records its own.
        if (!orderWaits)
            m_unsavedFrom.reset();
        if (outcome.written) {
            if (!outcome.reloaded)
                emit messageRaised(reloadFailedPrefix() + outcome.reloadError);
            else if (last)
                emit pagesShown(*outcome.reloaded);
        } else {
            if (last)
                emit pagesShown(outcome.reloaded ? *outcome.reloaded : write.previous);
            emit messageRaised(saveFailedPrefix() + outcome.writeError);
        }
        break;
    case Write::Kind::Duplicate:
    case Write::Kind::Remove:
    case Write::Kind::Add:
        if (!outcome.written) {
            const QString prefix = write.kind == Write::Kind::Duplicate ? duplicateFailedPrefix()
                                   : write.kind == Write::Kind::Add     ? addFailedPrefix()
                                                                        : removeFailedPrefix();
            emit messageRaised(prefix + outcome.writeError);
            break;
        }
        // The write is done, yet without the new pages neither the confirmation nor added follows.
        if (!outcome.reloaded) {
            emit messageRaised(reloadFailedPrefix() + outcome.reloadError);
            break;
        }
        if (last)
            emit pagesShown(*outcome.reloaded);
        if (write.kind == Write::Kind::Duplicate)
            emit messageRaised(duplicatedMessage());
        if (write.kind == Write::Kind::Add && !write.confirmation.isEmpty())
            emit messageRaised(write.confirmation);
        // added gets this write's own reload even when another write waits and pagesShown() was
        // skipped.
        if (write.kind == Write::Kind::Add && write.added)
            write.added(*outcome.reloaded);
        break;
    }
    // Failures reach this line too, so one failed write does not hold up the rest.
    startNext();
}
