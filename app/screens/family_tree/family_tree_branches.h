#pragma once

#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>
#include <utility>

// The paternal and maternal branches of a starting person, walked in memory over the
// parent/child pairs of the catalog.
namespace family_tree_branches {

using ParentsByChild = QHash<qint64, QList<qint64>>;

// Each child's parents in the order of the (parent, child) pairs.
ParentsByChild parentsByChild(const QList<std::pair<qint64, qint64>> &pairs);

// The person and every ancestor reachable through the pairs, each once (a depth-first walk
// with an explicit stack, so cycles end).
QSet<qint64> ancestorsOf(qint64 personId, const ParentsByChild &parents);

struct BranchParents {
    std::optional<qint64> father;
    std::optional<qint64> mother;
};
// The father and mother of the anchor: by recorded sex ("male"/"m", "female"/"f", looked
// up among the loaded persons), else the first parent as father and the first other
// parent as mother when there are at least two.
BranchParents branchParents(qint64 anchorId, const ParentsByChild &parents, const QList<FamilyPerson> &loaded);

struct Branches {
    QSet<qint64> paternal;
    QSet<qint64> maternal;
};
Branches build(qint64 anchorId, const ParentsByChild &parents, const QList<FamilyPerson> &loaded);

} // namespace family_tree_branches
