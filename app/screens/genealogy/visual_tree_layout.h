#pragma once

#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QPointF>

// Where the visual tree puts its cards and lines: the focus person with up to two
// generations above and two below. A pure function of the relatives the screen loaded;
// it keeps no state and cannot fail (missing ids or positions only drop lines).
namespace visual_tree_layout {

constexpr double kColumnStep = 250;
constexpr double kCardWidth = 210;
constexpr double kCardHeight = 145;
constexpr double kFirstRowTop = 120;
constexpr double kRowPitch = 185;
constexpr double kMinimumWidth = 1500;
constexpr double kMinimumHeight = 1000;
constexpr double kCoupleBarDrop = 26;

// The relatives of the focus, in the catalog's orders (parents "Father" first, then
// "Mother", then other roles, each by name; spouses and children by name).
struct Inputs {
    FamilyPerson focus;
    QList<FamilyPerson> parents;
    QList<FamilyPerson> spouses;
    QList<FamilyPerson> children;
    // parent id -> that parent's parents, in the order of parents.
    QList<std::pair<qint64, QList<FamilyPerson>>> grandparentsByParent;
    // child id -> that child's children, in the order of children.
    QList<std::pair<qint64, QList<FamilyPerson>>> grandchildrenByChild;
    // child id -> the spouse of the focus who is the child's other parent.
    QHash<qint64, qint64> coParentByChild;
    bool showGrandparents = true;
    bool showGrandchildren = true;
};

struct Node {
    FamilyPerson person;
    QPointF topLeft;
    bool isFocus = false;
};

struct Edge {
    QPointF from;
    QPointF to;
    bool isSpouseLink = false; // straight, between the focus and a spouse
    bool fromCouple = false;   // a child line from the midpoint of a couple
};

struct Layout {
    double width = 0;
    double height = 0;
    QList<Node> nodes; // in placement order: later cards lie on top of earlier ones
    QList<Edge> edges; // in creation order
};

Layout build(const Inputs &inputs);

// The height of an elbow line's horizontal bar.
double barY(const Edge &edge);
// The focus card's row (2 with the grandparents row, else 1).
int focusRow(const Inputs &inputs);

} // namespace visual_tree_layout
