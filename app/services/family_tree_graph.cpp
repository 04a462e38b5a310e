/*
 * Indexes people and their relations by id, filtered and sorted once so that later lookups are
 * plain hash reads. The rows that read() fetches go to build(), which has to fill the id index
 * first, because both the filtering and the name order depend on it. The accessors return
 * references or pointers into the graph, so these must not outlive it.
 */
#include "services/family_tree_graph.h"

#include "core/nocase.h"

#include "database/family_relations_store.h"

#include <algorithm>

namespace {

// The match is exact, so "father" in lower case ranks with the other roles.
int roleRank(const QString &role)
{
    if (role == QLatin1String("Father"))
        return 0;
    if (role == QLatin1String("Mother"))
        return 1;
    return 2;
}

} // namespace

FamilyTreeGraph FamilyTreeGraph::read(SqlExecutor &db)
{
    FamilyRelationsStore store(db);
    QList<FamilyPerson> people = store.allPeople();
    const QList<FamilyParentLink> links = store.allParentLinks();
    const QList<std::pair<qint64, qint64>> pairs = store.allSpousePairs();
    return build(std::move(people), links, pairs);
}

FamilyTreeGraph FamilyTreeGraph::build(QList<FamilyPerson> people, const QList<FamilyParentLink> &parentLinks,
                                       const QList<std::pair<qint64, qint64>> &spousePairs)
{
    FamilyTreeGraph graph;
    graph.m_people = std::move(people);
    graph.m_index.reserve(graph.m_people.size());
    // The index stores positions, so m_people must not be reordered afterwards. A person without
    // an id stays in the list but cannot be looked up; for a repeated id the later person wins.
    for (qsizetype i = 0; i < graph.m_people.size(); ++i)
        if (const auto id = graph.m_people.at(i).id)
            graph.m_index.insert(*id, i);

    for (const FamilyParentLink &link : parentLinks) {
        // Both ends must be known: byName looks positions up with value(), which gives 0 for a
        // missing id and would compare the first person's name instead.
        if (!graph.m_index.contains(link.childId) || !graph.m_index.contains(link.parentId))
            continue;
        graph.m_parents[link.childId].append({link.parentId, link.parentRole});
        graph.m_children[link.parentId].append(link.childId);
    }
    for (const auto &[first, second] : spousePairs) {
        if (!graph.m_index.contains(first) || !graph.m_index.contains(second))
            continue;
        // A pair names each person as the other's spouse; a pair of one person once.
        graph.m_spouses[first].append(second);
        if (first != second)
            graph.m_spouses[second].append(first);
    }

    const auto byName = [&graph](qint64 a, qint64 b) {
        const FamilyPerson &x = graph.m_people.at(graph.m_index.value(a));
        const FamilyPerson &y = graph.m_people.at(graph.m_index.value(b));
        if (const int c = compareNoCase(x.lastName, y.lastName))
            return c < 0;
        if (const int c = compareNoCase(x.firstName, y.firstName))
            return c < 0;
        // The id makes the order definite for people with equal names.
        return a < b;
    };
    for (auto it = graph.m_parents.begin(); it != graph.m_parents.end(); ++it)
        std::sort(it->begin(), it->end(), [&](const Parent &a, const Parent &b) {
            const int ra = roleRank(a.role);
            const int rb = roleRank(b.role);
            if (ra != rb)
                return ra < rb;
            return byName(a.id, b.id);
        });
    for (auto it = graph.m_children.begin(); it != graph.m_children.end(); ++it)
        std::sort(it->begin(), it->end(), byName);
    for (auto it = graph.m_spouses.begin(); it != graph.m_spouses.end(); ++it)
        std::sort(it->begin(), it->end(), byName);
    return graph;
}

const FamilyPerson *FamilyTreeGraph::person(qint64 id) const
{
    const auto it = m_index.constFind(id);
    return it == m_index.constEnd() ? nullptr : &m_people.at(*it);
}

const QList<FamilyTreeGraph::Parent> &FamilyTreeGraph::parents(qint64 childId) const
{
    // One shared empty list lets the function return a reference without adding a key for a
    // childless lookup.
    static const QList<Parent> none;
    const auto it = m_parents.constFind(childId);
    return it == m_parents.constEnd() ? none : *it;
}

const QList<qint64> &FamilyTreeGraph::children(qint64 parentId) const
{
    static const QList<qint64> none;
    const auto it = m_children.constFind(parentId);
    return it == m_children.constEnd() ? none : *it;
}

const QList<qint64> &FamilyTreeGraph::spouses(qint64 personId) const
{
    static const QList<qint64> none;
    const auto it = m_spouses.constFind(personId);
    return it == m_spouses.constEnd() ? none : *it;
}

QString FamilyTreeGraph::parentRole(qint64 childId, qint64 parentId) const
{
    // If a pair is linked twice with different roles, the sorted order decides, so "Father" is
    // found before "Mother".
    for (const Parent &parent : parents(childId))
        if (parent.id == parentId)
            return parent.role;
    return QStringLiteral("Parent");
}
