/*
 * Holds the book library in memory and does the page's reads, writes and searching on it. A load
 * runs m_loader through async::run, and apply then refills the lists, has filter work out the
 * visible books and tells the page by signals. Creating and deleting run their repository call the
 * same way and then go through load, so their own signals come after the reload. The free
 * functions in library_text turn one book, count or query into text or a choice and hold no state.
 */
#include "screens/books/book_library_state.h"

#include "core/async.h"

#include <QDateTime>

#include <chrono>

namespace books {

namespace library_text {

QString countWord(qint64 count, const QString &singular, const QString &plural)
{
    return count == 1 ? singular : plural;
}

QString cardDate(iso_time::Moment createdAt)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(createdAt.time_since_epoch()).count();
    // The date is the viewer's local day: a book created at 23:30 UTC on 7 March 2025 reads
    // 3/8/2025 one hour east of UTC.
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms).date();
    return QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
}

int coverColouring(std::optional<qint64> id)
{
    if (!id)
        return 0;
    // The % operator keeps the sign of its left side, so -7 % 4 is -3 and is turned into 3.
    // Negating the remainder rather than the id also keeps the smallest qint64 from overflowing.
    return int(*id % 4 < 0 ? -(*id % 4) : *id % 4);
}

QString countsLine(const BookSummary &summary)
{
    return QStringLiteral("%1 pages  •  %2 photos  •  %3 people")
        .arg(summary.pageCount)
        .arg(summary.photoCount)
        .arg(summary.peopleCount);
}

QString statusLine(const VeyraBookProject &book)
{
    return book.status + QStringLiteral("  •  Created ") + cardDate(book.createdAt);
}

QString openButtonLabel(const BookSummary &summary)
{
    return summary.pageCount > 0 ? QStringLiteral("Continue Book") : QStringLiteral("Build Book");
}

QString searchQuery(const QString &text)
{
    return text.trimmed().toLower();
}

bool matchesSearch(const VeyraBookProject &book, const QString &query)
{
    if (query.isEmpty())
        return true;
    return book.title.toLower().contains(query) || book.subtitle.toLower().contains(query)
           || veyra_book_scope::label(book.scope).toLower().contains(query) || book.status.toLower().contains(query);
}

} // namespace library_text

BookLibraryState::BookLibraryState(std::shared_ptr<VeyraBookRepository> repository, QObject *parent)
    : QObject(parent), m_repository(repository ? std::move(repository) : std::make_shared<VeyraBookRepository>())
{
    // The loader captures the shared pointer and not this, because it runs on another thread; the
    // repository then lives until the read ends, even if this object goes first.
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    m_loader = [repo] { return repo->getBookLibrary(); };
}

void BookLibraryState::load(std::function<void()> landed)
{
    // With loads 4 and 5 both running, 5 may land first and be applied; when 4 lands, its number
    // no longer equals m_generation and its entries are dropped.
    const int generation = ++m_generation;
    async::run(
        this, m_loader,
        [this, generation, landed = std::move(landed)](QList<VeyraBookLibraryEntry> entries) {
            // A newer load has been started: its result decides what is shown.
            if (generation == m_generation)
                apply(std::move(entries));
            // This stands outside the generation check so that a create or delete is still
            // announced when another load has overtaken its own reload.
            if (landed)
                landed();
        },
        [](std::exception_ptr) {}); // the page stays as it was
}

void BookLibraryState::apply(QList<VeyraBookLibraryEntry> entries)
{
    m_books.clear();
    m_summaries.clear();
    m_keys.clear();
    m_totalPages = 0;
    m_books.reserve(entries.size());
    m_keys.reserve(entries.size());
    for (VeyraBookLibraryEntry &entry : entries) {
        const BookSummary summary{entry.peopleCount, entry.photoCount, entry.pageCount};
        // A book without an id still adds to the lists and the page total, but has no key to keep
        // a summary under.
        if (entry.project.id)
            m_summaries.insert(*entry.project.id, summary);
        m_totalPages += summary.pageCount;
        // The keys are taken before the project is moved into m_books below. Both lists grow in
        // step, so index i means the same book in each, which filter relies on.
        m_keys.append({entry.project.title.toLower(), entry.project.subtitle.toLower(),
                       veyra_book_scope::label(entry.project.scope).toLower(), entry.project.status.toLower()});
        m_books.append(std::move(entry.project));
    }
    // Nothing here raises this flag again, so later reloads leave the old books on show until the
    // new ones land.
    m_loading = false;
    // Runs before the signals, so a slot that reads visibleBooks already gets the new selection.
    filter();
    emit loaded();
    emit changed();
}

BookSummary BookLibraryState::summaryOf(const VeyraBookProject &book) const
{
    return book.id ? m_summaries.value(*book.id) : BookSummary{};
}

void BookLibraryState::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    filter();
    emit changed();
}

void BookLibraryState::filter()
{
    const QString query = library_text::searchQuery(m_search);
    if (query.isEmpty()) {
        m_visible = m_books;
        return;
    }
    m_visible.clear();
    for (qsizetype i = 0; i < m_books.size(); ++i) {
        // This is the test of matchesSearch over prepared keys; a field added to one must be added
        // to the other.
        const std::array<QString, 4> &keys = m_keys.at(i);
        if (keys[0].contains(query) || keys[1].contains(query) || keys[2].contains(query) || keys[3].contains(query))
            m_visible.append(m_books.at(i));
    }
}

void BookLibraryState::createBook(const NewBookData &data)
{
    VeyraBookProject project;
    project.title = data.title.trimmed();
    project.subtitle = data.subtitle.trimmed();
    project.scope = data.scope;
    project.status = QString::fromLatin1(VeyraBookProject::kDefaultStatus);
    project.createdAt = iso_time::now();
    // A title made only of spaces is empty after trimming, so nothing is stored and no signal is
    // sent.
    if (project.title.isEmpty())
        return;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this, [repo, project] { return repo->createBook(project); },
        [this](VeyraBookProject stored) { load([this, stored] { emit bookCreated(stored); }); },
        [](std::exception_ptr) {});
}

void BookLibraryState::deleteBook(const VeyraBookProject &book)
{
    if (!book.id)
        return;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    // The id and title are copied because the delete and the reload finish after this call
    // returns, when the caller's book may be gone.
    const qint64 id = *book.id;
    const QString title = book.title;
    async::run(
        this, [repo, id] { repo->deleteBook(id); }, [this, title] { load([this, title] { emit bookDeleted(title); }); },
        [](std::exception_ptr) {});
}

} // namespace books
