#pragma once

#include "core/iso_time.h"
#include "database/veyra_book_repository.h"
#include "models/veyra_book_project.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace books {

// The counts a book's card shows. A book without a summary shows zeros.
struct BookSummary {
    qint64 peopleCount = 0;
    qint64 photoCount = 0;
    qint64 pageCount = 0;
    bool operator==(const BookSummary &) const = default;
};

// What the new-book dialog hands back: the trimmed name (not empty), the trimmed subtitle
// and the scope.
struct NewBookData {
    QString title;
    QString subtitle;
    VeyraBookScope scope = VeyraBookScope::People;
};

// The texts and choices of the library page that depend on a book alone.
namespace library_text {

// "BOOK" / "PAGE" for exactly one, else the plural ("BOOKS", "PAGES").
QString countWord(qint64 count, const QString &singular, const QString &plural);
// Month/day/year without leading zeros, from the local creation time: 3/7/2025.
QString cardDate(iso_time::Moment createdAt);
// Which of the four cover colourings a book takes (0 to 3): |id| mod 4; 0 without an id.
int coverColouring(std::optional<qint64> id);
// "<pages> pages  •  <photos> photos  •  <people> people".
QString countsLine(const BookSummary &summary);
// "<status>  •  Created <date>".
QString statusLine(const VeyraBookProject &book);
// "Continue Book" when the book has a page, else "Build Book".
QString openButtonLabel(const BookSummary &summary);
// Whether the book shows for a query already trimmed and lower-cased (empty: every book):
// its lower-cased title, subtitle, scope label or status contains the query.
bool matchesSearch(const VeyraBookProject &book, const QString &query);
// The search text as the filter uses it: trimmed and lower-cased.
QString searchQuery(const QString &text);

} // namespace library_text

// The library page's state: every book with its counts, the search text and the books it
// shows, and the create and delete actions. Qt Core only; the page draws it.
//
// A load reads the whole library in one statement off the UI thread. Each load takes a new
// generation and a result overtaken by a newer load is dropped, so the newest load wins
// whatever order they finish in. A failed load leaves everything as it was. The search
// filters the loaded books in memory over keys prepared when the load lands.
class BookLibraryState : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QList<VeyraBookLibraryEntry>()>;

    explicit BookLibraryState(std::shared_ptr<VeyraBookRepository> repository = {}, QObject *parent = nullptr);

    // Replaces the read of a load (tests); runs off the UI thread like the real one.
    void setLoaderForTesting(Loader loader) { m_loader = std::move(loader); }

    // Reads the library anew; landed runs once the read has succeeded (its result shown, or
    // dropped for a newer load's), never after a failure.
    void load(std::function<void()> landed = {});
    bool loading() const { return m_loading; }
    int generation() const { return m_generation; }

    const QList<VeyraBookProject> &books() const { return m_books; }
    BookSummary summaryOf(const VeyraBookProject &book) const;
    // Both count every book, whatever the search shows.
    qint64 bookCount() const { return m_books.size(); }
    qint64 totalPages() const { return m_totalPages; }

    void setSearch(const QString &text);
    const QString &search() const { return m_search; }
    // The books the search shows, in library order.
    const QList<VeyraBookProject> &visibleBooks() const { return m_visible; }

    // Stores a new book (status "Planning", created now), reloads, then announces it with
    // bookCreated so the page opens it. A failure changes nothing and says nothing.
    void createBook(const NewBookData &data);
    // Deletes a stored book and its rows from the book database, reloads, then announces
    // bookDeleted with its title. A book without an id is ignored.
    void deleteBook(const VeyraBookProject &book);

    std::shared_ptr<VeyraBookRepository> repository() const { return m_repository; }

signals:
    // A load has landed: new books and counts (changed follows).
    void loaded();
    // Anything shown changed: a load landed or the search changed.
    void changed();
    void bookCreated(const VeyraBookProject &book);
    void bookDeleted(const QString &title);

private:
    void apply(QList<VeyraBookLibraryEntry> entries);
    void filter();

    std::shared_ptr<VeyraBookRepository> m_repository;
    Loader m_loader;
    int m_generation = 0;
    bool m_loading = true;
    QList<VeyraBookProject> m_books;
    QHash<qint64, BookSummary> m_summaries;
    QList<std::array<QString, 4>> m_keys; // per book: title, subtitle, scope label, status, lower-cased
    qint64 m_totalPages = 0;
    QString m_search;
    QList<VeyraBookProject> m_visible;
};

} // namespace books
