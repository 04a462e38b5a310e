/*
 * Turns the relatives of one person into card positions and lines on a canvas. Cards are placed
 * first, row by row from the top, and the position of each person with an id is noted; the lines
 * are then built from those positions, so a line needs both of its ends placed. The rows are
 * arranged around the canvas centre, cx, where the focus stands. An edge stores only its two ends,
 * and barY gives the height at which it bends.
 */
#include "screens/genealogy/visual_tree_layout.h"

#include <algorithm>

namespace visual_tree_layout {

namespace {

constexpr double kHalfWidth = kCardWidth / 2;
constexpr double kHalfHeight = kCardHeight / 2;

double span(qsizetype n)
{
    // Distance between the centres of the first and last card: three cards give 500, one gives 0.
    // The test keeps an empty row from giving -250.
    return n >= 2 ? double(n - 1) * kColumnStep : 0;
}

QList<FamilyPerson> joined(const QList<std::pair<qint64, QList<FamilyPerson>>> &lists)
{
    QList<FamilyPerson> all;
    for (const auto &entry : lists)
        all += entry.second;
    return all;
}

const QList<FamilyPerson> *listFor(const QList<std::pair<qint64, QList<FamilyPerson>>> &lists, qint64 id)
{
    for (const auto &entry : lists)
        if (entry.first == id)
            return &entry.second;
    return nullptr;
}

} // namespace

int focusRow(const Inputs &inputs)
{
    return inputs.showGrandparents ? 2 : 1;
}

double barY(const Edge &edge)
{
    // A couple's line starts at the height of the card centres, so half a card is added to clear
    // the cards before the drop. With neighbouring rows the drop is max(0.34 * 40, 26) = 26 below
    // the card, while an ordinary line bends at 20, halfway through the gap of 40.
    if (edge.fromCouple)
        return edge.from.y() + kHalfHeight
               + std::max(0.34 * (edge.to.y() - edge.from.y() - kHalfHeight), kCoupleBarDrop);
    return (edge.from.y() + edge.to.y()) / 2;
}

Layout build(const Inputs &in)
{
    Layout layout;
    const QList<FamilyPerson> grandparents = in.showGrandparents ? joined(in.grandparentsByParent)
                                                                 : QList<FamilyPerson>();
    const QList<FamilyPerson> grandchildren = in.showGrandchildren ? joined(in.grandchildrenByChild)
                                                                   : QList<FamilyPerson>();

    // The focus shares its row with the spouses, hence the extra one.
    const qsizetype maxRow = std::max({qsizetype(1), grandparents.size(), in.parents.size(), in.spouses.size() + 1,
                                       in.children.size(), grandchildren.size()});
    const int focus = focusRow(in);
    // The parents' and children's rows count even when empty. Both switches on give 5 rows and a
    // height of 5 * 185 + 380 = 1305; both off give 3 rows, and their 935 is raised to 1000.
    const int rowCount = focus + 2 + (in.showGrandchildren ? 1 : 0);
    layout.width = std::max({double(maxRow) * kColumnStep + 600,
                             double(std::max<qsizetype>(in.spouses.size(), 1)) * kColumnStep + 1000, kMinimumWidth});
    layout.height = std::max(double(rowCount) * kRowPitch + 380, kMinimumHeight);
    const double cx = layout.width / 2;

    QHash<qint64, QPointF> positions;
    const auto addNodeAtX = [&](const FamilyPerson &person, double x, int row, bool isFocus = false) {
        const QPointF topLeft(x - kHalfWidth, kFirstRowTop + kRowPitch * row);
        layout.nodes.append({person, topLeft, isFocus});
        // A person placed twice keeps both cards, but the later position replaces the earlier one
        // here, so lines go to the later card.
        if (person.id)
            positions.insert(*person.id, topLeft);
        return topLeft;
    };
    const auto centredRow = [&](const QList<FamilyPerson> &people, int row) {
        const double start = cx - span(people.size()) / 2;
        for (qsizetype i = 0; i < people.size(); ++i)
            addNodeAtX(people.at(i), start + double(i) * kColumnStep, row);
    };

    if (in.showGrandparents)
        centredRow(grandparents, focus - 2);
    centredRow(in.parents, focus - 1);
    addNodeAtX(in.focus, cx, focus, true);

    QHash<qint64, double> spouseX;
    for (qsizetype i = 0; i < in.spouses.size(); ++i) {
        // A lone spouse stands to the right. Otherwise even indexes go left and odd ones right,
        // one column further out per pair: four spouses land at -250, +250, -500 and +500 from cx.
        const double side = (in.spouses.size() == 1 || i % 2 == 1) ? 1 : -1;
        const double x = cx + side * double(i / 2 + 1) * kColumnStep;
        addNodeAtX(in.spouses.at(i), x, focus);
        if (in.spouses.at(i).id)
            spouseX.insert(*in.spouses.at(i).id, x);
    }

    // Children: grouped by co-parent, each group centred between the focus and its
    // co-parent, then pushed at least a column apart and the row centred under the focus.
    struct Group {
        std::optional<qint64> coParent;
        QList<FamilyPerson> children;
    };
    QList<Group> groups;
    for (const FamilyPerson &child : in.children) {
        std::optional<qint64> coParent;
        if (child.id && in.coParentByChild.contains(*child.id))
            coParent = in.coParentByChild.value(*child.id);
        // Two empty optionals compare equal, so children without a known co-parent form one group,
        // which starts out centred on cx.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.coParent == coParent; });
        if (it == groups.end()) {
            groups.append({coParent, {}});
            it = groups.end() - 1;
        }
        it->children.append(child);
    }
    QList<std::pair<double, FamilyPerson>> placed;
    for (const Group &group : groups) {
        double centre = cx;
        if (group.coParent && spouseX.contains(*group.coParent))
            centre = (cx + spouseX.value(*group.coParent)) / 2;
        const double start = centre - span(group.children.size()) / 2;
        for (qsizetype i = 0; i < group.children.size(); ++i)
            placed.append({start + double(i) * kColumnStep, group.children.at(i)});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Three groups of one child each, centred at -125, 0 and +125 from cx, become -125, 125 and
    // 375 here; the shift of -125 below then gives -250, 0 and 250. The sort must come first, as
    // each card is compared only with the one before it.
    for (qsizetype i = 1; i < placed.size(); ++i)
        if (placed[i].first < placed[i - 1].first + kColumnStep)
            placed[i].first = placed[i - 1].first + kColumnStep;
    if (!placed.isEmpty()) {
        const double shift = cx - (placed.first().first + placed.last().first) / 2;
        for (const auto &[x, child] : placed)
            addNodeAtX(child, x + shift, focus + 1);
    }
    if (in.showGrandchildren)
        centredRow(grandchildren, focus + 2);

    // Lines.
    const auto centreOf = [&](const FamilyPerson &person) -> std::optional<QPointF> {
        if (!person.id || !positions.contains(*person.id))
            return std::nullopt;
        return positions.value(*person.id) + QPointF(kHalfWidth, kHalfHeight);
    };
    const auto ordinary = [&](const FamilyPerson &upper, const FamilyPerson &lower) {
        const auto a = centreOf(upper);
        const auto b = centreOf(lower);
        if (a && b)
            layout.edges.append({*a + QPointF(0, kHalfHeight), *b - QPointF(0, kHalfHeight), false, false});
    };
    for (const FamilyPerson &parent : in.parents) {
        ordinary(parent, in.focus);
        if (in.showGrandparents && parent.id)
            if (const QList<FamilyPerson> *list = listFor(in.grandparentsByParent, *parent.id))
                for (const FamilyPerson &grandparent : *list)
                    ordinary(grandparent, parent);
    }
    QHash<qint64, QPointF> couplePoints;
    const std::optional<QPointF> focusCentre = centreOf(in.focus);
    for (const FamilyPerson &spouse : in.spouses) {
        const auto centre = centreOf(spouse);
        if (!focusCentre || !centre)
            continue;
        layout.edges.append({*focusCentre, *centre, true, false});
        // centreOf found a position, so the id is set and may be dereferenced.
        couplePoints.insert(*spouse.id, QPointF((focusCentre->x() + centre->x()) / 2, focusCentre->y()));
    }
    for (const FamilyPerson &child : in.children) {
        const auto centre = centreOf(child);
        if (centre && focusCentre) {
            const QPointF top = *centre - QPointF(0, kHalfHeight);
            const auto coParent = child.id ? in.coParentByChild.constFind(*child.id) : in.coParentByChild.constEnd();
            // A child whose co-parent has no placed card falls back to a line from the focus
            // alone.
            if (coParent != in.coParentByChild.constEnd() && couplePoints.contains(*coParent))
                layout.edges.append({couplePoints.value(*coParent), top, false, true});
            else
                layout.edges.append({*focusCentre + QPointF(0, kHalfHeight), top, false, false});
        }
        if (in.showGrandchildren && child.id)
            if (const QList<FamilyPerson> *list = listFor(in.grandchildrenByChild, *child.id))
                for (const FamilyPerson &grandchild : *list)
                    ordinary(child, grandchild);
    }
    return layout;
}

} // namespace visual_tree_layout
