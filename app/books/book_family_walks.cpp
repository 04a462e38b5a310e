/*
 * Holds a family tree in memory, walks it from one person to collect ids, and prepares the lists
 * and wording for choosing people. BookFamilyTree sorts its relations by person once, then orders
 * and caches a person's relatives when a walk asks for them. The two walks share that order but
 * differ in how they count generations and in whether they expand a person again. The picker index
 * is separate from the tree and works on the persons alone, and the text functions at the end
 * depend only on the numbers passed in.
 */
#include "books/book_family_walks.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// The catalog orders names with SQLite's NOCASE, which folds ASCII letters only.
QString asciiFolded(const QString &text)
{
    // Letters outside A to Z stay as they are, so a name starting with Å sorts after one starting
    // with z, by code unit.
    QString folded = text;
    for (QChar &c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return folded;
}

// The match is exact, including case. Any other role shares rank 2, where the names then decide
// the order.
int parentRoleRank(const QString &role)
{
    if (role == QLatin1String("Father"))
        return 0;
    if (role == QLatin1String("Mother"))
        return 1;
    return 2;
}

// Ids in the order of their first discovery.
class OrderedIds {
public:
    explicit OrderedIds(qint64 first) { add(first); }
    bool contains(qint64 id) const { return m_seen.contains(id); }
    void add(qint64 id)
    {
        if (!m_seen.contains(id)) {
            m_seen.insert(id);
            m_order.append(id);
        }
    }
    // Moves the list out, so it must be the last call on the object.
    QList<qint64> take() { return std::move(m_order); }

private:
    // The set answers whether an id is known without searching the list; the two must change
    // together.
    QSet<qint64> m_seen;
    QList<qint64> m_order;
};

} // namespace

BookFamilyTree::BookFamilyTree(const QList<FamilyPerson> &people, const QList<FamilyParentRank> &links)
{
    build(people, links);
}

// Translates role names into ranks so that both constructors end in the same build step.
BookFamilyTree::BookFamilyTree(const QList<FamilyPerson> &people, const QList<FamilyParentLink> &links)
{
    QList<FamilyParentRank> ranks;
    ranks.reserve(links.size());
    for (const FamilyParentLink &link : links)
        ranks.append(FamilyParentRank{link.childId, link.parentId, parentRoleRank(link.parentRole)});
    build(people, ranks);
}

void BookFamilyTree::build(const QList<FamilyPerson> &people, QList<FamilyParentRank> links)
{
    m_people = people; // shared, not copied
    m_index.reserve(people.size());
    // Persons without an id get no position and so can never be reached by a walk. If an id occurs
    // twice, the later person takes it.
    for (int i = 0; i < people.size(); ++i)
        if (people.at(i).id)
            m_index.insert(*people.at(i).id, i);
    m_parentEdges.reserve(links.size());
    m_childEdges.reserve(links.size());
    for (const FamilyParentRank &link : links) {
        // Both ends must be known: relatives() looks up positions without a check, and an unknown
        // id would come out as position 0, a different person.
        if (!m_index.contains(link.childId) || !m_index.contains(link.parentId))
            continue;
        m_parentEdges.push_back(Edge{link.childId, link.parentId, link.rank});
        // Children have no rank of their own, so the reverse edge carries 0.
        m_childEdges.push_back(Edge{link.parentId, link.childId, 0});
    }
    const auto byFrom = [](const Edge &a, const Edge &b) { return a.from < b.from; };
    // The binary search in relatives() depends on this order by the from id.
    std::stable_sort(m_parentEdges.begin(), m_parentEdges.end(), byFrom);
    std::stable_sort(m_childEdges.begin(), m_childEdges.end(), byFrom);
}

// Finds the person's edges by binary search, sorts their far ends and keeps the result. A person
// without relations gets an empty list, which is cached as well. Although const, it writes to the
// mutable caches, so threads sharing one tree need a lock around it. The returned reference must
// survive later insertions, because a walk still loops over it while deeper steps add entries.
const QList<qint64> &BookFamilyTree::relatives(const std::vector<Edge> &edges, Cache &cache, qint64 personId,
                                               bool byRank) const
{
    if (const auto it = cache.find(personId); it != cache.end())
        return it->second;
    // Only the from id is compared, so the zeros in the probe have no effect.
    const auto range = std::equal_range(edges.begin(), edges.end(), Edge{personId, 0, 0},
                                        [](const Edge &a, const Edge &b) { return a.from < b.from; });
    struct Key {
        int rank;
        QString last;
        QString first;
        qint64 id;
    };
    std::vector<Key> keys;
    for (auto edge = range.first; edge != range.second; ++edge) {
        const FamilyPerson &person = m_people.at(m_index.value(edge->to));
        keys.push_back(
            Key{byRank ? edge->rank : 0, asciiFolded(person.lastName), asciiFolded(person.firstName), edge->to});
    }
    // Rank decides first, then last name, first name and id. Ending on the id gives persons of the
    // same name a fixed order from run to run.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (const int c = a.last.compare(b.last); c != 0)
            return c < 0;
        if (const int c = a.first.compare(b.first); c != 0)
            return c < 0;
        return a.id < b.id;
    });
    QList<qint64> ids;
    ids.reserve(qsizetype(keys.size()));
    for (const Key &key : keys)
        ids.append(key.id);
    return cache.emplace(personId, std::move(ids)).first->second;
}

const QList<qint64> &BookFamilyTree::parentsOf(qint64 personId) const
{
    return relatives(m_parentEdges, m_parents, personId, true);
}

const QList<qint64> &BookFamilyTree::childrenOf(qint64 personId) const
{
    return relatives(m_childEdges, m_children, personId, false);
}

QList<qint64> bookGenerationPersonIds(const BookFamilyTree &tree, BookGenerationDirection direction, int generations,
                                      qint64 startPersonId)
{
    OrderedIds found(startPersonId);
    // The starting person uses up one generation: with 3 generations the limit is 2, which reaches
    // grandparents or grandchildren. With 1 or fewer only the starting id comes back.
    const int limit = generations - 1;
    if (limit <= 0)
        return found.take();

    const bool up = direction == BookGenerationDirection::Ancestors;
    // Every chain is followed, so a person reached again by a shorter chain is walked again.
    // A walk from a depth at or beyond one that already finished for the same person cannot
    // find anyone new, so it is skipped; walks still on the stack (a loop in the stored
    // relations) are never taken as finished, which keeps the order of discovery exactly as
    // walking every chain gives it.
    QHash<qint64, int> finishedAt;
    QSet<qint64> onStack;
    std::function<void(qint64, int)> walk = [&](qint64 personId, int depth) {
        // The depth limit is also what ends a walk around a loop in the relations.
        if (depth >= limit)
            return;
        // With a limit of 4, a person finished at depth 2 is skipped when met at depth 3, but
        // walked again from depth 1, since one more step is then left for finding relatives.
        if (const auto done = finishedAt.constFind(personId);
            done != finishedAt.cend() && depth >= done.value() && !onStack.contains(personId))
            return;
        onStack.insert(personId);
        const QList<qint64> &relatives = up ? tree.parentsOf(personId) : tree.childrenOf(personId);
        for (const qint64 relative : relatives) {
            found.add(relative);
            walk(relative, depth + 1);
        }
        onStack.remove(personId);
        const auto done = finishedAt.find(personId);
        if (done == finishedAt.end())
            finishedAt.insert(personId, depth);
        else
            done.value() = std::min(done.value(), depth);
    };
    walk(startPersonId, 0);
    return found.take();
}

QList<qint64> bookFamilyBranchPersonIds(const BookFamilyTree &tree, BookBranchDirection direction, int generations,
                                        qint64 startPersonId)
{
    OrderedIds found(startPersonId);
    // Here the starting person does not count as a step, so 2 generations reach grandparents,
    // where the generation walk needs 3.
    const int limit = generations;
    std::function<void(qint64, int, bool)> walk = [&](qint64 personId, int depth, bool up) {
        if (depth >= limit)
            return;
        const QList<qint64> &relatives = up ? tree.parentsOf(personId) : tree.childrenOf(personId);
        for (const qint64 relative : relatives) {
            // The walk goes deep first, so order matters. With a limit of 2, let the start have
            // parents A and B, where B is also a parent of A. B is found through A at depth 2 and
            // not expanded, and is then skipped as the start's own parent, so B's parents stay
            // out.
            if (found.contains(relative))
                continue;
            found.add(relative);
            walk(relative, depth + 1, up);
        }
    };
    // Both walks begin at the starting person and share the found ids. Neither changes direction
    // on the way, so siblings are not picked up by going through the parents.
    if (direction != BookBranchDirection::Descendants)
        walk(startPersonId, 0, true);
    if (direction != BookBranchDirection::Ancestors)
        walk(startPersonId, 0, false);
    return found.take();
}

BookTreePickerIndex::BookTreePickerIndex(QList<FamilyPerson> people) : m_people(std::move(people))
{
    QStringList names;
    names.reserve(m_people.size());
    m_texts.reserve(m_people.size());
    // The loop reads the member because the parameter has been moved from. The names and texts are
    // filled in step with the persons, so one index serves all three lists.
    for (int i = 0; i < m_people.size(); ++i) {
        const FamilyPerson &person = m_people.at(i);
        const QString name = person.displayName();
        names.append(name.toLower());
        m_texts.append((name + QLatin1Char(' ') + person.lifeSpan() + QLatin1Char(' ') + person.birthPlace).toLower());
        if (person.id)
            m_byId.insert(*person.id, i);
    }
    m_byName.resize(m_people.size());
    // Sorts positions instead of persons, which leaves the indexes in the other lists valid.
    // Persons with equal names keep the order they were given in.
    std::iota(m_byName.begin(), m_byName.end(), 0);
    std::stable_sort(m_byName.begin(), m_byName.end(), [&](int a, int b) { return names.at(a) < names.at(b); });
}

QList<int> BookTreePickerIndex::matches(const QString &search) const
{
    const QString query = search.trimmed().toLower();
    // A blank search lists everyone.
    if (query.isEmpty())
        return m_byName;
    QList<int> found;
    // Going through the positions in name order yields sorted matches without sorting again on
    // each search.
    for (const int index : m_byName)
        if (m_texts.at(index).contains(query))
            found.append(index);
    return found;
}

// The pointer leads into the index's own list, so it must not outlive the index; an unknown id
// gives null.
const FamilyPerson *BookTreePickerIndex::person(qint64 id) const
{
    const auto it = m_byId.constFind(id);
    return it == m_byId.cend() ? nullptr : &m_people.at(it.value());
}

// Builds a whole index for one search and copies the matches out, so repeated searches over the
// same people are cheaper on a kept BookTreePickerIndex.
QList<FamilyPerson> bookTreePickerMatches(const QList<FamilyPerson> &people, const QString &search)
{
    const BookTreePickerIndex index(people);
    QList<FamilyPerson> matches;
    for (const int i : index.matches(search))
        matches.append(index.people().at(i));
    return matches;
}

QString bookGenerationExplanation(BookGenerationDirection direction, int generations)
{
    const bool up = direction == BookGenerationDirection::Ancestors;
    switch (generations) {
    case 1:
        return QStringLiteral("Generation 1: the starting person only.");
    case 2:
        return up ? QStringLiteral("Generation 1 + parents.") : QStringLiteral("Generation 1 + children.");
    case 3:
        return up ? QStringLiteral("Generation 1 + parents + grandparents.")
                  : QStringLiteral("Generation 1 + children + grandchildren.");
    case 4:
        return up ? QStringLiteral("Generation 1 through great-grandparents.")
                  : QStringLiteral("Generation 1 through great-grandchildren.");
    // Worded for 5 generations, and also used for every count outside 1 to 4, so a wider range in
    // the picker needs more cases here.
    default:
        return up ? QStringLiteral("Generation 1 through 2\u00D7 great-grandparents.")
                  : QStringLiteral("Generation 1 through great-great-grandchildren.");
    }
}

QString bookBranchDepthLine(int generations)
{
    if (generations == 1)
        return QStringLiteral("Follow 1 generation from the starting person.");
    return QStringLiteral("Follow %1 generations from the starting person.").arg(generations);
}

namespace {
// Only exactly 1 takes the singular, so 0 reads "0 people".
QString people(int count)
{
    return count == 1 ? QStringLiteral("person") : QStringLiteral("people");
}
} // namespace

QString bookGenerationsAddedMessage(int personCount, int generations)
{
    // Each arg() fills the lowest marker still open, so the calls must stay in the order of the
    // numbers: count, noun, count, noun.
    return QStringLiteral("%1 %2 added from %3 %4.")
        .arg(personCount)
        .arg(people(personCount))
        .arg(generations)
        .arg(generations == 1 ? QStringLiteral("generation") : QStringLiteral("generations"));
}

QString bookBranchAddedMessage(int personCount)
{
    return QStringLiteral("%1 %2 added from this family branch.").arg(personCount).arg(people(personCount));
}

QString bookPeopleSelectedLine(int count)
{
    return QStringLiteral("%1 %2 selected").arg(count).arg(people(count));
}

QString bookPeopleSaveButtonText(int count)
{
    // An empty selection gets a label without a number; 3 persons give "Add 3 to Book".
    return count == 0 ? QStringLiteral("Save Selection") : QStringLiteral("Add %1 to Book").arg(count);
}
