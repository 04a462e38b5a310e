#pragma once

#include "models/veyra_book_page.h"

#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class VeyraBookRepository;
class WorkRunner;

// What the page list's actions do to a book: a drag reorders the pages (shown at once,
// then saved and read anew), a page is duplicated to the end of the book or removed.
//
// The pages themselves belong to the workspace: each action is given the pages shown now,
// and pagesShown() tells what to show next. The writes run off the UI thread one after
// the other, in the order they were asked for; a drag made while an earlier save runs
// replaces any order still waiting, since each order is complete. Only the reload of the
// last write is shown, so a late reload never undoes a newer drag on screen.
//
// A failed save writes nothing: the list then shows what the book database holds (read
// anew, or the order before the drag when that read fails too) with "Could not save page
// order: " and the error. When the save succeeded and only the reload failed, the new
// order stays on screen (it is what the database holds) and only the reload failure is
// reported, so the next drag starts from the saved order.
class BookPageOperationsState : public QObject {
    Q_OBJECT
public:
    BookPageOperationsState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                            std::shared_ptr<WorkRunner> runner, QObject *parent = nullptr);
    ~BookPageOperationsState() override;

    static QString saveFailedPrefix() { return QStringLiteral("Could not save page order: "); }
    static QString reloadFailedPrefix() { return QStringLiteral("Could not reload the book's pages: "); }
    static QString duplicatedMessage() { return QStringLiteral("Page duplicated at the end of the book."); }
    static QString duplicateFailedPrefix() { return QStringLiteral("Could not duplicate page: "); }
    static QString removeFailedPrefix() { return QStringLiteral("Could not remove page: "); }
    static QString addFailedPrefix() { return QStringLiteral("Could not add page: "); }

    // The page at from dropped before the page at to (the number of pages for the end), as
    // the ordering rules place it. Nothing happens without a book id, or when the order
    // does not change.
    void reorderByDrag(const QList<VeyraBookPage> &shown, qsizetype from, qsizetype to);
    // Appends a copy of page to the book, then reads the pages anew.
    void duplicatePage(const VeyraBookPage &page);
    // Deletes page (without a confirmation), then reads the pages anew.
    void removePage(const VeyraBookPage &page);
    // Appends row as a new page after the book's last page, reads the pages anew and shows
    // confirmation (nothing when it is empty).
    void addPage(const VeyraBookPage &row, const QString &confirmation);
    // Appends the rows after the book's last page in one transaction, in their order; then
    // as addPage. added runs with the pages read anew once they are shown.
    void addPages(const QList<VeyraBookPage> &rows, const QString &confirmation,
                  std::function<void(const QList<VeyraBookPage> &)> added = {});
    // Saves pages as the book's order (each its position as sort order) and shows them.
    void saveOrder(const QList<VeyraBookPage> &pages);

    // A write is running or waiting.
    bool isBusy() const { return m_running || !m_queue.empty(); }

signals:
    // The pages to show now, in book order.
    void pagesShown(const QList<VeyraBookPage> &pages);
    // A transient message for the message bar.
    void messageRaised(const QString &text);

private:
    struct Write {
        enum class Kind { Order, Duplicate, Remove, Add } kind = Kind::Order;
        QList<VeyraBookPage> pages;                              // Order: the order to save
        QList<VeyraBookPage> previous;                           // Order: the order shown before the first unsaved drag
        VeyraBookPage page;                                      // Duplicate, Remove
        QList<VeyraBookPage> rows;                               // Add
        QString confirmation;                                    // Add
        std::function<void(const QList<VeyraBookPage> &)> added; // Add
    };
    struct Outcome;

    void enqueue(Write write);
    void startNext();
    void finish(const Write &write, const Outcome &outcome);

    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    std::shared_ptr<WorkRunner> m_runner;
    std::deque<Write> m_queue;
    bool m_running = false;
    // The order on screen before the drags whose saves have not finished.
    std::optional<QList<VeyraBookPage>> m_unsavedFrom;
};
