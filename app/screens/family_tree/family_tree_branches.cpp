/*
 * Splits the ancestors of a starting person into a father's and a mother's side. The catalog's
 * pairs are first turned into a lookup from child to parents, then build() picks the two parents
 * and walks upward from each. Everything works on the values passed in and keeps no state between
 * calls.
 */
#include "screens/family_tree/family_tree_branches.h"

namespace family_tree_branches {

ParentsByChild parentsByChild(const QList<std::pair<qint64, qint64>> &pairs)
{
    ParentsByChild parents;
    for (const auto &[parent, child] : pairs)
        parents[child].append(parent);
    return parents;
}

QSet<qint64> ancestorsOf(qint64 personId, const ParentsByChild &parents)
{
    QSet<qint64> result;
    QList<qint64> stack{personId};
    while (!stack.isEmpty()) {
        const qint64 id = stack.takeLast();
        // An ancestor reached along two lines can be on the stack twice; the second copy is
        // skipped here, before its parents are pushed again.
        if (result.contains(id))
            continue;
        result.insert(id);
        const auto it = parents.constFind(id);
        if (it != parents.cend())
            stack.append(*it);
    }
    return result;
}

BranchParents branchParents(qint64 anchorId, const ParentsByChild &parents, const QList<FamilyPerson> &loaded)
{
    const QList<qint64> list = parents.value(anchorId);
    const auto sexOf = [&](qint64 id) {
        // A parent who is not among the loaded persons gets an empty sex and matches neither side.
        for (const FamilyPerson &person : loaded)
            if (person.id == id)
                return person.sex.trimmed().toLower();
        return QString();
    };
    BranchParents result;
    for (qint64 parent : list) {
        const QString sex = sexOf(parent);
        if (!result.father && (sex == QLatin1String("male") || sex == QLatin1String("m")))
            result.father = parent;
        if (!result.mother && (sex == QLatin1String("female") || sex == QLatin1String("f")))
            result.mother = parent;
    }
    if (!result.father && !list.isEmpty())
        result.father = list.first();
    // With parents 5 and 8, where only 8 has a recorded sex and it is male, the father is 8 and
    // the mother becomes 5.
    if (!result.mother && list.size() >= 2) {
        result.mother = list.at(1);
        for (qint64 parent : list) {
            if (parent != *result.father) {
                result.mother = parent;
                break;
            }
        }
    }
    return result;
}

// A side without a chosen parent stays an empty set. An ancestor shared by both parents appears in
// both sets.
Branches build(qint64 anchorId, const ParentsByChild &parents, const QList<FamilyPerson> &loaded)
{
    const BranchParents chosen = branchParents(anchorId, parents, loaded);
    Branches branches;
    if (chosen.father)
        branches.paternal = ancestorsOf(*chosen.father, parents);
    if (chosen.mother)
        branches.maternal = ancestorsOf(*chosen.mother, parents);
    return branches;
}

} // namespace family_tree_branches
