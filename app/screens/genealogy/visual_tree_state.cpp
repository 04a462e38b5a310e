/*
 * Keeps which person the tree centres on, who is selected, the browsing history and the zoom, and
 * gathers from the database the relatives that the layout is built from. A change of focus or of a
 * generation switch goes through load(), which queries into a fresh Inputs value and then swaps it
 * into m_inputs as a whole. Listeners hear changed() when a load starts and again when its result
 * is accepted, while viewReset() carries a zoom and pan for the view to adopt. Labels and centring
 * work from the inputs already held and do not query again.
 */
#include "screens/genealogy/visual_tree_state.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_tree/family_tree_frequent.h"

#include <QSet>

#include <algorithm>

namespace layout = visual_tree_layout;

namespace {

// A person without an id never matches, because an empty optional compares unequal to any value.
bool contains(const QList<FamilyPerson> &people, qint64 id)
{
    return std::any_of(people.begin(), people.end(), [id](const FamilyPerson &p) { return p.id == id; });
}

} // namespace

// Runs no query: until load() is called, the inputs hold just this person, who also starts out
// selected.
VisualTreeState::VisualTreeState(const FamilyPerson &person, QObject *parent)
    : QObject(parent), m_focus(person), m_selected(person)
{
    m_inputs.focus = person;
}

void VisualTreeState::load()
{
    if (!m_focus.id)
        return;
    // Each load takes a new number, so that when loads overlap only the latest may store its
    // result.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    emit changed();
    layout::Inputs wanted;
    wanted.focus = m_focus;
    wanted.showGrandparents = m_inputs.showGrandparents;
    wanted.showGrandchildren = m_inputs.showGrandchildren;
    async::run(
        this,
        [wanted] {
            // Works on a captured copy and not on the members, which may change while the queries
            // run.
            layout::Inputs in = wanted;
            FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
            const qint64 id = *in.focus.id;
            // Refreshes the focus from its row; if there is none, the person passed in stays.
            if (const std::optional<FamilyPerson> row = tree.getFamilyPerson(id))
                in.focus = *row;
            in.parents = tree.getFamilyParents(id);
            in.spouses = tree.getFamilySpouses(id);
            in.children = tree.getFamilyChildren(id);
            if (in.showGrandparents)
                for (const FamilyPerson &parent : in.parents)
                    if (parent.id)
                        in.grandparentsByParent.append({*parent.id, tree.getFamilyParents(*parent.id)});
            QSet<qint64> spouseIds;
            for (const FamilyPerson &spouse : in.spouses)
                if (spouse.id)
                    spouseIds.insert(*spouse.id);
            for (const FamilyPerson &child : in.children) {
                if (!child.id)
                    continue;
                // Links a child to the spouse who is its other parent. With focus 1, spouses 2 and
                // 3, and child 7 whose parents are 1 and 3, the entry is 7 to 3. A child whose
                // other parent is not a spouse gets no entry.
                for (const FamilyPerson &parent : tree.getFamilyParents(*child.id))
                    if (parent.id && *parent.id != id && spouseIds.contains(*parent.id)) {
                        in.coParentByChild.insert(*child.id, *parent.id);
                        break;
                    }
            }
            if (in.showGrandchildren)
                for (const FamilyPerson &child : in.children)
                    if (child.id)
                        in.grandchildrenByChild.append({*child.id, tree.getFamilyChildren(*child.id)});
            return in;
        },
        [this, generation](layout::Inputs in) {
            if (generation != m_loadGeneration)
                return;
            m_focus = in.focus;
            // Replacing everything cannot undo a switch, since flipping one starts a newer load
            // and this result would have been dropped above.
            m_inputs = std::move(in);
            m_loading = false;
            ++m_loadCount;
            emit changed();
        },
        [this, generation](std::exception_ptr error) {
            // The page keeps its progress indicator and says why in the diagnostics.
            if (generation == m_loadGeneration)
                diagnostics::print(QStringLiteral("VISUAL TREE: "),
                                   QStringLiteral("load failed: %1").arg(errorText(error)));
        });
}

void VisualTreeState::setShowGrandparents(bool on)
{
    if (m_inputs.showGrandparents == on)
        return;
    m_inputs.showGrandparents = on;
    load();
}

void VisualTreeState::setShowGrandchildren(bool on)
{
    if (m_inputs.showGrandchildren == on)
        return;
    m_inputs.showGrandchildren = on;
    load();
}

// Leaves the history alone, so callers must record the old focus before calling this.
void VisualTreeState::setFocus(const FamilyPerson &person)
{
    m_focus = person;
    m_selected = person;
    load();
}

void VisualTreeState::recenter(const FamilyPerson &person)
{
    if (!person.id || person.id == m_focus.id)
        return;
    m_back.append(m_focus);
    // A new step drops the forward branch: after A, B, C and one step back, going to D leaves A
    // and B behind and nothing ahead.
    m_forward.clear();
    setFocus(person);
}

void VisualTreeState::goBack()
{
    if (m_back.isEmpty())
        return;
    const FamilyPerson previous = m_back.takeLast();
    m_forward.append(m_focus);
    setFocus(previous);
}

void VisualTreeState::goForward()
{
    if (m_forward.isEmpty())
        return;
    const FamilyPerson next = m_forward.takeLast();
    m_back.append(m_focus);
    setFocus(next);
}

void VisualTreeState::selectPerson(const std::optional<FamilyPerson> &person)
{
    m_selected = person;
    emit changed();
}

// The first match wins, so someone who is both parent and grandparent is called a parent.
// Grandparents and grandchildren are found only if their switch was on for the load; no match
// gives an empty string.
QString VisualTreeState::relationshipToFocus(const FamilyPerson &person) const
{
    if (!person.id || !m_focus.id)
        return {};
    const qint64 id = *person.id;
    if (id == *m_focus.id)
        return QStringLiteral("Highlighted person");
    if (contains(m_inputs.parents, id))
        return QStringLiteral("Parent");
    if (contains(m_inputs.spouses, id))
        return QStringLiteral("Spouse");
    if (contains(m_inputs.children, id))
        return QStringLiteral("Child");
    for (const auto &entry : m_inputs.grandparentsByParent)
        if (contains(entry.second, id))
            return QStringLiteral("Grandparent");
    for (const auto &entry : m_inputs.grandchildrenByChild)
        if (contains(entry.second, id))
            return QStringLiteral("Grandchild");
    return {};
}

void VisualTreeState::setZoom(double factor)
{
    m_zoom = std::clamp(factor, kMinZoom, kMaxZoom);
    emit changed();
    emit viewReset(m_zoom, QPointF());
}

// Takes over a zoom the view already shows. Emitting viewReset here, as setZoom does, would also
// send a zero pan and lose the user's position.
void VisualTreeState::noteViewZoom(double zoom)
{
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    emit changed();
}

QString VisualTreeState::zoomText() const
{
    // Rounds because products can fall just short: 0.57 * 100 is slightly under 57 and would be
    // cut to 56.
    return QString::number(qRound(m_zoom * 100)) + QLatin1Char('%');
}

QPointF VisualTreeState::centre(const QSizeF &viewport)
{
    const layout::Layout l = layout();
    QPointF focusTopLeft;
    double top = std::numeric_limits<double>::max();
    for (const layout::Node &node : l.nodes) {
        if (node.isFocus)
            focusTopLeft = node.topLeft;
        top = std::min(top, node.topLeft.y());
    }
    // At zoom 1 a canvas point shows at itself plus the pan, so this puts the middle of the focus
    // card in the middle of the viewport.
    const double tx = viewport.width() / 2 - (focusTopLeft.x() + layout::kCardWidth / 2);
    double ty = viewport.height() / 2 - (focusTopLeft.y() + layout::kCardHeight / 2);
    // Keeping the topmost card visible outranks vertical centring: if it lies at y -300, ty
    // becomes kTopMargin + 300 and the card shows exactly at kTopMargin.
    if (top + ty < kTopMargin)
        ty = kTopMargin - top;
    m_zoom = 1.0;
    emit changed();
    emit viewReset(1.0, QPointF(tx, ty));
    return {tx, ty};
}

QList<FamilyPerson> VisualTreeState::recentPeople(const QString &setting, const QList<FamilyPerson> &everyone)
{
    FamilyFrequentPeople frequent;
    if (!frequent.readSetting(setting))
        return {};
    QList<qint64> ids = frequent.personIds();
    const auto timeOf = [&frequent](qint64 id) {
        const auto when = frequent.lastViewed(id);
        return when ? when->toMSecsSinceEpoch() : qint64(0);
    };
    // People without a viewing time count as 0 and go last, and the stable sort keeps ties in
    // their stored order.
    std::stable_sort(ids.begin(), ids.end(), [&](qint64 a, qint64 b) { return timeOf(a) > timeOf(b); });
    QHash<qint64, FamilyPerson> byId;
    for (const FamilyPerson &person : everyone)
        if (person.id)
            byId.insert(*person.id, person);
    QList<FamilyPerson> recent;
    for (qint64 id : ids) {
        if (frequent.count(id) <= 0 && !frequent.lastViewed(id))
            continue;
        // Ids no longer among everyone are skipped before the limit is checked, so they use up no
        // place in the list.
        const auto it = byId.constFind(id);
        if (it == byId.constEnd())
            continue;
        recent.append(*it);
        if (recent.size() == kRecentCount)
            break;
    }
    return recent;
}
