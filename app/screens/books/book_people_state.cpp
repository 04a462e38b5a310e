#include "screens/books/book_people_state.h"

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
            if (stored.isEmpty())
                return people;
            const QSet<qint64> ids(stored.cbegin(), stored.cend());
            for (FamilyPerson &person : DatabaseHelper::instance().familyTree().getFamilyPeople()) {
                if (person.id && ids.contains(*person.id))
                    people.append(std::move(person));
            }
            return people;
        },
        [this, generation, landed = std::move(landed)](QList<FamilyPerson> people) {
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
    QList<std::pair<QString, QString>> names; // lower-cased key, display name
    names.reserve(people.size());
    for (const FamilyPerson &person : people) {
        const QString name = person.displayName();
        names.append({name.toLower(), name});
    }
    std::stable_sort(names.begin(), names.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList shown;
    for (qsizetype i = 0; i < names.size() && i < kNamesShown; ++i)
        shown.append(names.at(i).second);
    QString text = shown.join(QStringLiteral(", "));
    if (people.size() > kNamesShown)
        text += QStringLiteral(" +%1 more").arg(people.size() - kNamesShown);
    return text;
}

QString BookPeopleState::stepButtonLabel(const QList<FamilyPerson> &people)
{
    return people.isEmpty() ? QStringLiteral("Choose People") : QStringLiteral("Edit People");
}

} // namespace books
