/*
 * Keeps a book's chosen people in step with the store and runs the reads needed for choosing them.
 * Database work happens in worker functions that hold copies of what they need, and the results
 * return to callbacks. replacePeople writes first and then goes through loadSelectedPeople, the
 * one place that fills m_selectedPeople. The other reads and the walks change no member and hand
 * their result to done.
 */
#include "screens/books/book_people_state.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/family_relations_store.h"

#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"

#include <QSet>

#include <algorithm>

namespace books {

BookPeopleState::BookPeopleState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                                 QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository))
{}

void BookPeopleState::loadSelectedPeople(std::function<void()> landed)
{
    // Taken before the book id is checked, so even a call that reads nothing outdates the loads
    // begun earlier.
    const int generation = ++m_generation;
    if (!m_bookId) {
        m_loadingPeople = false;
        emit changed();
        return;
    }
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this,
        [repo, bookId] {
            const QList<qint64> stored = repo->getBookPersonIds(bookId);
            QList<FamilyPerson> people;
            // An empty choice returns here and spares reading the whole tree.
            if (stored.isEmpty())
                return people;
            // Stored ids become a set for quick lookups. Walking the tree instead of the ids gives
            // the tree's order, and an id stored twice still yields one person.
            const QSet<qint64> ids(stored.cbegin(), stored.cend());
            for (FamilyPerson &person : DatabaseHelper::instance().familyTree().getFamilyPeople()) {
                if (person.id && ids.contains(*person.id))
                    people.append(std::move(person));
            }
            return people;
        },
        [this, generation, landed = std::move(landed)](QList<FamilyPerson> people) {
            // An overtaken result leaves without running landed, so the callback belongs only to a
            // load that was really shown.
            if (generation != m_generation)
                return;
            m_selectedPeople = std::move(people);
            m_loadingPeople = false;
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

QString BookPeopleState::stepDescription(bool loading, const QList<FamilyPerson> &people)
{
    if (loading)
        return QStringLiteral("Loading people...");
    if (people.isEmpty())
        return QStringLiteral("Choose people, a branch, or generations.");
    // Each name is lower-cased once here instead of in every comparison of the sort.
    QList<std::pair<QString, QString>> names; // lower-cased key, display name
    names.reserve(people.size());
    for (const FamilyPerson &person : people) {
        const QString name = person.displayName();
        names.append({name.toLower(), name});
    }
    // The sort is stable, so names that differ only in case, such as "Anna" and "anna", keep the
    // order they had in people.
    std::stable_sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < kNamesShown; ++i)
        shown.append(names.at(i).second);
    QString text = shown.join(QStringLiteral(", "));
    // With 7 people the text shows five names and ends in " +2 more"; with exactly 5 nothing is
    // added.
    if (people.size() > kNamesShown)
        text += QStringLiteral(" +%1 more").arg(people.size() - kNamesShown);
    return text;
}

QString BookPeopleState::stepButtonLabel(const QList<FamilyPerson> &people)
{
    return people.isEmpty() ? QStringLiteral("Choose People") : QStringLiteral("Edit People");
}

void BookPeopleState::replacePeople(QList<qint64> ids, std::function<void()> done)
{
    if (!m_bookId) {
        loadSelectedPeople(std::move(done));
        return;
    }
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this, [repo, bookId, ids] { repo->replaceBookPeople(bookId, ids); },
        [this, done = std::move(done)]() mutable { loadSelectedPeople(std::move(done)); },
        [this](std::exception_ptr error) {
            // After a failed write the list is read again, which shows what is really stored and,
            // once it lands, ends a loading state set by markLoading. done is dropped on this
            // path.
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("The book's people could not be stored: ") + errorText(error));
            loadSelectedPeople();
        });
}

void BookPeopleState::markLoading()
{
    // loadSelectedPeople lowers this flag but does not raise it, so this call is what brings the
    // loading text back after the first load.
    m_loadingPeople = true;
    emit changed();
}

void BookPeopleState::readStoredIds(std::function<void(QList<qint64>)> done)
{
    // done is not called without a book id, nor when the read fails, so a caller must not depend
    // on it to finish its work.
    if (!m_bookId)
        return;
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this, [repo, bookId] { return repo->getBookPersonIds(bookId); },
        [done = std::move(done)](QList<qint64> ids) { done(std::move(ids)); }, [](std::exception_ptr) {});
}

void BookPeopleState::readTree(std::function<void(QList<FamilyPerson>)> done)
{
    async::run(
        this, [] { return DatabaseHelper::instance().familyTree().getFamilyPeople(); },
        [done = std::move(done)](QList<FamilyPerson> people) { done(std::move(people)); }, [](std::exception_ptr) {});
}

namespace {
// Runs inside the walks' worker functions, since it reads all people and all parent ranks.
BookFamilyTree readWalkTree()
{
    FamilyRelationsStore relations(DatabaseHelper::instance());
    return BookFamilyTree(relations.allPeople(), relations.allParentRanks());
}
} // namespace

void BookPeopleState::walkGenerations(BookGenerationDirection direction, int generations, qint64 startPersonId,
                                      std::function<void(QList<qint64>)> done)
{
    async::run(
        this,
        [direction, generations, startPersonId] {
            // One generation is the starting person alone: no read at all.
            if (generations <= 1)
                return QList<qint64>{startPersonId};
            return bookGenerationPersonIds(readWalkTree(), direction, generations, startPersonId);
        },
        [done = std::move(done)](QList<qint64> ids) { done(std::move(ids)); }, [](std::exception_ptr) {});
}

void BookPeopleState::walkBranch(BookBranchDirection direction, int generations, qint64 startPersonId,
                                 std::function<void(QList<qint64>)> done)
{
    async::run(
        this,
        [direction, generations, startPersonId] {
            // There is no shortcut for one generation here: the tree is read for every count.
            return bookFamilyBranchPersonIds(readWalkTree(), direction, generations, startPersonId);
        },
        [done = std::move(done)](QList<qint64> ids) { done(std::move(ids)); }, [](std::exception_ptr) {});
}

} // namespace books
