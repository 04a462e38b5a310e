#pragma once

#include "database/veyra_book_repository.h"
#include "models/veyra_book_page.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace books {

// A book's pages in the workspace: the list in book order (ascending sort order, then id)
// and its loading. Every operation that adds, changes, removes or reorders pages ends with
// loadBookPages. Qt Core only.
//
// Each load takes a new generation; a result overtaken by a newer load is dropped, so the
// newest load wins. A failed load keeps the list as it was (on the first load, loading).
class BookPagesState : public QObject {
    Q_OBJECT
public:
    // Runs on the worker after each read, with the book id and the pages just read, and
    // gives the pages to show (the same list, or the pages read anew after it has rewritten
    // an old book's structure). Without one the pages are shown as read.
    using StructureCheck =
        std::function<QList<VeyraBookPage>(VeyraBookRepository &, qint64 bookId, QList<VeyraBookPage> pages)>;

    BookPagesState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                   QObject *parent = nullptr);

    void setStructureCheck(StructureCheck check) { m_structureCheck = std::move(check); }

    // Reads the pages off the UI thread; landed runs once this load's result is shown.
    void loadBookPages(std::function<void()> landed = {});

    // Shows pages that an operation already knows (a reorder on screen, the reload after a
    // write); a load still under way is dropped, since what it read is older.
    void showPages(QList<VeyraBookPage> pages);

    bool loadingPages() const { return m_loadingPages; }
    const QList<VeyraBookPage> &pages() const { return m_pages; }
    int generation() const { return m_generation; }

signals:
    void changed();

private:
    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    StructureCheck m_structureCheck;
    int m_generation = 0;
    bool m_loadingPages = true;
    QList<VeyraBookPage> m_pages;
};

} // namespace books
