/*
 * Works out how two recorded people are related and puts it into words. buildRelationships() first
 * looks for blood lines by joining the ancestor paths of both people at shared ancestors, and
 * falls back to the shortest path over parents, children and spouses when there is none. Both
 * searches produce a list of PathItem that starts with A, without a relation, and ends with B;
 * each later item's relation says what that person is to the one before. relationshipTitle() works
 * from those relations and the last person's sex, so a title describes B as seen from A.
 */
#include "services/relationship_finder.h"

#include <QQueue>
#include <QSet>

#include <algorithm>

namespace relationship_finder {

namespace {

// A blood line before sorting. The key is the chain of person ids and serves to drop repeated
// lines.
struct Candidate {
    QList<PathItem> items;
    QString key;
    QString title;
    // True when title is a real relationship name and not a count of steps; it decides which
    // sentence the result gets.
    bool named = false;
};

QString stepsApart(const QList<PathItem> &items)
{
    // The list holds both ends, so there is one step fewer than there are people.
    return QString::number(items.size() - 1) + QLatin1String(" relationship steps apart");
}

// The title belongs to b: with "aunt" the sentence reads "B is an aunt of A."
QString namedSentence(const QString &title, const FamilyPerson &a, const FamilyPerson &b)
{
    return b.displayName() + QLatin1String(" is ") + articleFor(title) + QLatin1Char(' ') + title
           + QLatin1String(" of ") + a.displayName() + QLatin1Char('.');
}

QString greats(int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(QStringLiteral("great"));
    return words.join(QLatin1Char('-'));
}

// The person of an id: the graph's record, or A or B themselves when the graph lacks them.
class People {
public:
    // Keeps references, so the graph and both people must outlive this object.
    People(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b) : m_graph(graph), m_a(a), m_b(b)
    {}
    const FamilyPerson *find(qint64 id) const
    {
        if (const FamilyPerson *person = m_graph.person(id))
            return person;
        // An id that is not set compares unequal to every number, so a person without an id is not
        // matched here.
        if (m_a.id == id)
            return &m_a;
        if (m_b.id == id)
            return &m_b;
        return nullptr;
    }

private:
    const FamilyTreeGraph &m_graph;
    const FamilyPerson &m_a;
    const FamilyPerson &m_b;
};

} // namespace

// ---------------------------------------------------------------- names

QString gendered(const FamilyPerson &person, const QString &female, const QString &male, const QString &neutral)
{
    // Anything but the four accepted spellings, a blank included, gives the neutral word.
    const QString sex = person.sex.trimmed().toLower();
    if (sex == QLatin1String("m") || sex == QLatin1String("male"))
        return male;
    if (sex == QLatin1String("f") || sex == QLatin1String("female"))
        return female;
    return neutral;
}

// Expects n of at least 1, the number of generations up. From 3 on, n - 2 "great" words are joined
// by hyphens and the noun brings its own leading hyphen: n = 4 gives "great-great" and
// "-grandmother".
QString ancestorTitle(const FamilyPerson &person, int n)
{
    if (n == 1)
        return gendered(person, QStringLiteral("mother"), QStringLiteral("father"), QStringLiteral("parent"));
    if (n == 2)
        return gendered(person, QStringLiteral("grandmother"), QStringLiteral("grandfather"),
                        QStringLiteral("grandparent"));
    return greats(n - 2)
           + gendered(person, QStringLiteral("-grandmother"), QStringLiteral("-grandfather"),
                      QStringLiteral("-grandparent"));
}

QString descendantTitle(const FamilyPerson &person, int n)
{
    if (n == 1)
        return gendered(person, QStringLiteral("daughter"), QStringLiteral("son"), QStringLiteral("child"));
    if (n == 2)
        return gendered(person, QStringLiteral("granddaughter"), QStringLiteral("grandson"),
                        QStringLiteral("grandchild"));
    return greats(n - 2)
           + gendered(person, QStringLiteral("-granddaughter"), QStringLiteral("-grandson"),
                      QStringLiteral("-grandchild"));
}

QString ordinal(int n)
{
    static const char *const words[] = {"first", "second",  "third",  "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth",  "tenth"};
    if (n >= 1 && n <= 10)
        return QLatin1String(words[n - 1]);
    return QString::number(n) + QLatin1String("th");
}

QString removedText(int n)
{
    static const char *const words[] = {"once removed", "twice removed", "three times removed", "four times removed"};
    if (n >= 1 && n <= 4)
        return QLatin1String(words[n - 1]);
    return QString::number(n) + QLatin1String(" times removed");
}

// Goes by the first letter alone, so "uncle" takes "an"; an empty title takes "a".
QString articleFor(const QString &title)
{
    const QString t = title.trimmed().toLower();
    if (!t.isEmpty() && QStringLiteral("aeiou").contains(t.at(0)))
        return QStringLiteral("an");
    return QStringLiteral("a");
}

// Accepts the specific roles as well as the general one, since the relations in a path are the
// roles the graph gives for its parents.
bool isParentRelation(const QString &relation)
{
    const QString r = relation.toLower();
    return r == QLatin1String("parent") || r == QLatin1String("father") || r == QLatin1String("mother");
}

bool isChildRelation(const QString &relation)
{
    return relation.toLower() == QLatin1String("child");
}

// Returns nullopt for paths that have no name here, and the callers then describe them by their
// number of steps. The shapes with a name of their own are tested before the general cousin rule.
std::optional<QString> relationshipTitle(const QList<PathItem> &items)
{
    if (items.isEmpty())
        return std::nullopt;
    if (items.size() == 1)
        return QStringLiteral("same person");
    // The first item is skipped because it is the starting person and has no relation; n is
    // therefore the number of steps.
    QStringList r;
    for (qsizetype i = 1; i < items.size(); ++i)
        r.append(items.at(i).relation);
    const FamilyPerson &s = items.last().person;
    const int n = int(r.size());
    const auto all = [&r](bool (*test)(const QString &)) { return std::all_of(r.begin(), r.end(), test); };
    const auto shape = [&r](std::initializer_list<bool (*)(const QString &)> tests) {
        // Comparing the lengths first keeps the index below within the list.
        if (r.size() != qsizetype(tests.size()))
            return false;
        qsizetype i = 0;
        for (auto test : tests)
            if (!test(r.at(i++)))
                return false;
        return true;
    };

    if (all(isParentRelation))
        return ancestorTitle(s, n);
    if (all(isChildRelation))
        return descendantTitle(s, n);
    if (n == 1 && r.first().toLower() == QLatin1String("spouse"))
        return gendered(s, QStringLiteral("wife"), QStringLiteral("husband"), QStringLiteral("spouse"));
    if (shape({isParentRelation, isChildRelation}))
        return gendered(s, QStringLiteral("sister"), QStringLiteral("brother"), QStringLiteral("sibling"));
    if (shape({isParentRelation, isParentRelation, isChildRelation}))
        return gendered(s, QStringLiteral("aunt"), QStringLiteral("uncle"), QStringLiteral("aunt/uncle"));
    if (shape({isParentRelation, isChildRelation, isChildRelation}))
        return gendered(s, QStringLiteral("niece"), QStringLiteral("nephew"), QStringLiteral("niece/nephew"));

    // Counts the steps up from A and then the steps down to B. Requiring i + j == n rules out a
    // path that contains a spouse or climbs again after going down.
    int i = 0;
    while (i < n && isParentRelation(r.at(i)))
        ++i;
    int j = 0;
    while (i + j < n && isChildRelation(r.at(i + j)))
        ++j;
    // Both sides need two generations or more, so a path with three steps up and one down gets no
    // name here.
    if (i >= 2 && j >= 2 && i + j == n) {
        // The shorter side sets the degree and the difference sets the removal. Two up and two
        // down give "first cousin"; two up and three down give "first cousin once removed".
        QString title = ordinal(std::min(i, j) - 1) + QLatin1String(" cousin");
        if (i != j)
            title += QLatin1Char(' ') + removedText(std::abs(i - j));
        return title;
    }
    return std::nullopt;
}

// Finds the turning point of a path that goes up through parents and then down through children.
// Parent, Parent, Child gives 2, the index of the grandparent.
std::optional<int> commonAncestorIndex(const QList<PathItem> &items)
{
    if (items.size() < 3)
        return std::nullopt;
    const qsizetype n = items.size() - 1;
    int up = 0;
    while (up < n && isParentRelation(items.at(up + 1).relation))
        ++up;
    // Without a step up, or without a step down after it, one end of the path is the top itself,
    // so there is no separate common ancestor.
    if (up == 0 || up == n)
        return std::nullopt;
    // After the turn, each remaining step has to lead to a child; a spouse or another parent means
    // the path is no plain blood line.
    for (qsizetype k = up + 1; k <= n; ++k)
        if (!isChildRelation(items.at(k).relation))
            return std::nullopt;
    return up;
}

// ---------------------------------------------------------------- searches

AncestorMap ancestorPaths(const FamilyTreeGraph &graph, const FamilyPerson &person)
{
    AncestorMap map;
    if (!person.id)
        return map;
    // The person counts as their own ancestor with no steps. This is what lets a direct line be
    // found: when B is A's grandmother, the two maps meet at B.
    const AncestorPath start{{*person.id}, {}};
    map.order.append(*person.id);
    map.paths[*person.id].append(start);
    QQueue<AncestorPath> queue;
    queue.enqueue(start);
    while (!queue.isEmpty()) {
        const AncestorPath path = queue.dequeue();
        // A path at the limit stays in the map but is not extended.
        if (path.roles.size() >= kMaxAncestorSteps)
            continue;
        for (const FamilyTreeGraph::Parent &parent : graph.parents(path.people.last())) {
            // Stops a loop in the recorded data, where someone would turn up as their own
            // ancestor.
            if (path.people.contains(parent.id))
                continue;
            AncestorPath grown = path;
            grown.people.append(parent.id);
            grown.roles.append(parent.role);
            auto it = map.paths.find(parent.id);
            if (it == map.paths.end()) {
                map.order.append(parent.id);
                it = map.paths.insert(parent.id, {});
            }
            // A path dropped here is not queued either, so nothing above it is explored through
            // it. Since shorter paths arrive first, those are the ones kept.
            if (it->size() >= kMaxPathsPerAncestor)
                continue;
            // The comparison ignores roles, so a parent recorded twice with different roles gives
            // one path.
            const bool known = std::any_of(it->begin(), it->end(),
                                           [&](const AncestorPath &other) { return other.people == grown.people; });
            if (known)
                continue;
            it->append(grown);
            queue.enqueue(std::move(grown));
        }
    }
    return map;
}

// Pairs each path from A to a shared ancestor with each path from B to the same one, and turns
// every accepted pair into one line that goes up from A and down to B. Full siblings get two
// lines, one through each parent.
QList<Result> bloodRelationshipPaths(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b)
{
    const AncestorMap fromA = ancestorPaths(graph, a);
    const AncestorMap fromB = ancestorPaths(graph, b);
    const People people(graph, a, b);
    std::vector<Candidate> candidates;
    QSet<QString> keys;
    for (qint64 ancestor : fromA.order) {
        const auto inB = fromB.paths.constFind(ancestor);
        if (inB == fromB.paths.constEnd())
            continue;
        for (const AncestorPath &pathA : fromA.paths.value(ancestor)) {
            const QList<qint64> belowA = pathA.people.mid(0, pathA.people.size() - 1);
            for (const AncestorPath &pathB : *inB) {
                const QList<qint64> belowB = pathB.people.mid(0, pathB.people.size() - 1);
                // If the two paths already share someone below this ancestor, that person is the
                // nearer meeting point and the line would pass through them twice. Siblings who
                // share father F thus meet at F and not again at F's parents.
                const bool meetBelow = std::any_of(belowA.begin(), belowA.end(),
                                                   [&](qint64 id) { return belowB.contains(id); });
                if (meetBelow)
                    continue;
                Candidate candidate;
                QStringList ids;
                const auto add = [&](qint64 id, const QString &relation) {
                    if (const FamilyPerson *person = people.find(id)) {
                        candidate.items.append({*person, relation});
                        ids.append(person->id ? QString::number(*person->id) : QStringLiteral("-1"));
                    }
                };
                // Person i is reached by the role stored one place earlier; A comes first and has
                // none.
                for (qsizetype i = 0; i < pathA.people.size(); ++i)
                    add(pathA.people.at(i), i == 0 ? QString() : pathA.roles.at(i - 1));
                // Starts below the ancestor, who was already added from A's side, and ends with B
                // at index 0. When B is the ancestor there is nothing to add.
                for (qsizetype k = pathB.people.size() - 2; k >= 0; --k)
                    add(pathB.people.at(k), QStringLiteral("Child"));
                candidate.key = ids.join(QLatin1Char('>'));
                if (keys.contains(candidate.key))
                    continue;
                keys.insert(candidate.key);
                const std::optional<QString> title = relationshipTitle(candidate.items);
                candidate.named = title.has_value();
                candidate.title = title.value_or(stepsApart(candidate.items));
                candidates.push_back(std::move(candidate));
            }
        }
    }
    // Shorter lines come first, then titles in string order, and equal ones keep the order in
    // which they were found. buildRelationships() relies on this when it cuts the list.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &x, const Candidate &y) {
        if (x.items.size() != y.items.size())
            return x.items.size() < y.items.size();
        return x.title < y.title;
    });
    QList<Result> results;
    results.reserve(qsizetype(candidates.size()));
    for (Candidate &candidate : candidates) {
        Result result;
        result.title = candidate.title;
        result.sentence = candidate.named ? namedSentence(candidate.title, a, b)
                                          : QLatin1String("This is a recorded blood line between ") + a.displayName()
                                                + QLatin1String(" and ") + b.displayName() + QLatin1Char('.');
        result.items = std::move(candidate.items);
        results.append(std::move(result));
    }
    return results;
}

// Breadth-first search in which each step costs the same. If both ids are equal the chain is empty
// and the result is "same person".
Result shortestRelationship(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b)
{
    struct Step {
        qint64 fromId;
        QString relation;
    };
    const People people(graph, a, b);
    QHash<qint64, Step> steps;
    QSet<qint64> visited;
    QQueue<qint64> queue;
    bool reached = false;
    // When either id is missing the queue stays empty, so the loop that reads b's id does not run
    // and the result is the one for no connection.
    if (a.id && b.id) {
        visited.insert(*a.id);
        queue.enqueue(*a.id);
    }
    while (!queue.isEmpty()) {
        const qint64 current = queue.dequeue();
        if (current == *b.id) {
            reached = true;
            break;
        }
        const auto visit = [&](qint64 id, const QString &relation) {
            if (visited.contains(id))
                return;
            // Marking people when they are queued, not when they are taken out, keeps the first
            // and therefore shortest way to each of them.
            visited.insert(id);
            steps.insert(id, {current, relation});
            queue.enqueue(id);
        };
        // The order of the three loops settles ties: among equally short paths, parents are tried
        // before children and children before spouses.
        for (const FamilyTreeGraph::Parent &parent : graph.parents(current))
            visit(parent.id, parent.role);
        for (qint64 child : graph.children(current))
            visit(child, QStringLiteral("Child"));
        for (qint64 spouse : graph.spouses(current))
            visit(spouse, QStringLiteral("Spouse"));
    }

    Result result;
    if (!reached) {
        result.title = kNoRelationshipTitle;
        result.sentence = QStringLiteral("Keldmark Veyra could not connect these two people using the parent, child, "
                                         "and spouse relationships currently recorded.");
        return result;
    }
    QList<std::pair<qint64, QString>> chain;
    // Walks back from B by the recorded steps and prepends, so the chain ends up in order from A
    // to B. A has no step of its own, which is why the walk stops there.
    for (qint64 id = *b.id; id != *a.id;) {
        const Step step = steps.value(id);
        chain.prepend({id, step.relation});
        id = step.fromId;
    }
    result.items.append({a, QString()});
    for (const auto &[id, relation] : chain)
        if (const FamilyPerson *person = people.find(id))
            result.items.append({*person, relation});
    if (const std::optional<QString> title = relationshipTitle(result.items)) {
        result.title = *title;
        result.sentence = namedSentence(*title, a, b);
    } else {
        result.title = stepsApart(result.items);
        result.sentence = QLatin1String("This is the shortest recorded path between ") + a.displayName()
                          + QLatin1String(" and ") + b.displayName() + QLatin1Char('.');
    }
    return result;
}

// A blood line wins over a path by marriage even when that one is shorter: married cousins are
// reported as cousins. The list returned has at least one entry, because the fallback gives a
// result even when no connection exists.
QList<Result> buildRelationships(const FamilyTreeGraph &graph, const FamilyPerson &a, const FamilyPerson &b)
{
    QList<Result> blood = bloodRelationshipPaths(graph, a, b);
    if (!blood.isEmpty()) {
        // The list is sorted by length, so the longest lines are the ones cut.
        if (blood.size() > kMaxBloodResults)
            blood.resize(kMaxBloodResults);
        return blood;
    }
    return {shortestRelationship(graph, a, b)};
}

} // namespace relationship_finder
