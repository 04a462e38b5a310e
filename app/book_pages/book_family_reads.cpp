/*
 * Keeps the parent links of the tree in two indexes, one by child and one by parent, beside a map
 * of the persons loaded so far. The links come first: readRelations fills the indexes with no
 * persons, the caller finds in them which ids it needs, and readPeople then loads those. The id
 * queries follow the links alone and so work before a person is read, while parentsOf and
 * childrenOf leave out whoever is not loaded.
 */
#include "book_pages/book_family_reads.h"

#include "core/nocase.h"

#include <algorithm>

BookFamilySnapshot::BookFamilySnapshot(const QList<FamilyParentLink> &links, const QList<FamilyPerson> &people)
{
    // Each link goes into both indexes, so they mirror each other; a link given twice is listed
    // twice in both.
    for (const FamilyParentLink &link : links) {
        m_parentLinks[link.childId].append(link);
        m_childIds[link.parentId].append(link.childId);
    }
    addPeople(people);
}

BookFamilySnapshot BookFamilySnapshot::readRelations(SqlExecutor &db)
{
    return BookFamilySnapshot(FamilyRelationsStore(db).allParentLinks(), {});
}

void BookFamilySnapshot::readPeople(SqlExecutor &db, const QSet<qint64> &ids)
{
    QList<qint64> missing;
    for (qint64 id : ids)
        if (!m_people.contains(id))
            missing.append(id);
    if (!missing.isEmpty())
        addPeople(FamilyRelationsStore(db).peopleWithIds(missing));
}

void BookFamilySnapshot::addPeople(const QList<FamilyPerson> &people)
{
    // A person without an id has no key and is skipped; one already known is replaced.
    for (const FamilyPerson &person : people)
        if (person.id)
            m_people.insert(*person.id, person);
}

const FamilyPerson *BookFamilySnapshot::person(qint64 id) const
{
    // The pointer leads into m_people, so use it before more persons are added, which may move the
    // entries.
    const auto it = m_people.constFind(id);
    return it == m_people.constEnd() ? nullptr : &it.value();
}

int BookFamilySnapshot::parentRank(const QString &role)
{
    if (role == QLatin1String("Father"))
        return 0;
    if (role == QLatin1String("Mother"))
        return 1;
    return 2;
}

bool BookFamilySnapshot::nameLess(const FamilyPerson &a, const FamilyPerson &b)
{
    // A nonzero comparison decides at once. Equal names fall through to the id, so namesakes keep
    // a fixed order.
    if (const int last = compareNoCase(a.lastName, b.lastName))
        return last < 0;
    if (const int first = compareNoCase(a.firstName, b.firstName))
        return first < 0;
    return a.id.value_or(0) < b.id.value_or(0);
}

QList<BookFamilySnapshot::Parent> BookFamilySnapshot::parentsOf(qint64 childId) const
{
    struct Entry {
        const FamilyPerson *person;
        Parent parent;
        int rank;
    };
    std::vector<Entry> entries;
    for (const FamilyParentLink &link : m_parentLinks.value(childId))
        if (const FamilyPerson *parent = person(link.parentId))
            entries.push_back({parent, {link.parentId, link.parentRole}, parentRank(link.parentRole)});
    // Rank outweighs name: mother Ann and father Zed come out as Zed, Ann.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return nameLess(*a.person, *b.person);
    });
    QList<Parent> parents;
    for (const Entry &entry : entries)
        parents.append(entry.parent);
    return parents;
}

QList<qint64> BookFamilySnapshot::parentIdsOf(qint64 childId) const
{
    QList<qint64> ids;
    for (const FamilyParentLink &link : m_parentLinks.value(childId))
        ids.append(link.parentId);
    return ids;
}

QList<FamilyPerson> BookFamilySnapshot::childrenOf(qint64 parentId) const
{
    QList<FamilyPerson> children;
    for (qint64 id : m_childIds.value(parentId))
        if (const FamilyPerson *child = person(id))
            children.append(*child);
    std::stable_sort(children.begin(), children.end(), nameLess);
    return children;
}

QList<qint64> BookFamilySnapshot::childIdsOf(qint64 parentId) const
{
    return m_childIds.value(parentId);
}

QSet<qint64> BookFamilySnapshot::ancestorIds(qint64 personId, int steps) const
{
    QSet<qint64> found{personId};
    QList<qint64> frontier{personId};
    // Each pass climbs one generation, so 2 steps reach the grandparents and 0 leaves just the
    // person. The found set stops a shared ancestor from being walked twice and a loop in the
    // links from being followed again.
    for (int step = 0; step < steps && !frontier.isEmpty(); ++step) {
        QList<qint64> next;
        for (qint64 id : frontier)
            for (const FamilyParentLink &link : m_parentLinks.value(id))
                if (!found.contains(link.parentId)) {
                    found.insert(link.parentId);
                    next.append(link.parentId);
                }
        frontier = std::move(next);
    }
    return found;
}
