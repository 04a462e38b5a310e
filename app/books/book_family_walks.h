#pragma once

#include "database/family_relations_store.h"
#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QString>

#include <unordered_map>
#include <vector>

// The family walks that choose a book's people: from one starting person up through
// parents or down through children, a number of generations. The tree is read once (every
// person and every parent/child relation) and walked in memory; the relatives of a person
// come in the order the per-person reads give them (parents: the father, then the mother,
// then other roles, then by last and first name; children by last and first name).

enum class BookGenerationDirection { Ancestors, Descendants };
enum class BookBranchDirection { Ancestors, Descendants, Both };

// The whole tree as the walks see it: each person's parents and children in walk order.
// Relations whose persons are not both among the given persons are left out. A person's
// relatives are put in order when the walk first asks for them, so a walk over a large
// tree costs what it visits, not the tree's size.
class BookFamilyTree {
public:
    BookFamilyTree() = default;
    BookFamilyTree(const QList<FamilyPerson> &people, const QList<FamilyParentRank> &links);
    BookFamilyTree(const QList<FamilyPerson> &people, const QList<FamilyParentLink> &links);

    const QList<qint64> &parentsOf(qint64 personId) const;
    const QList<qint64> &childrenOf(qint64 personId) const;

private:
    struct Edge {
        qint64 from;
        qint64 to;
        int rank;
    };
    void build(const QList<FamilyPerson> &people, QList<FamilyParentRank> links);
    using Cache = std::unordered_map<qint64, QList<qint64>>; // references stay valid as it grows
    const QList<qint64> &relatives(const std::vector<Edge> &edges, Cache &cache, qint64 personId, bool byRank) const;

    QList<FamilyPerson> m_people;
    QHash<qint64, int> m_index;      // person id -> position in the persons
    std::vector<Edge> m_parentEdges; // child -> parent, sorted by child
    std::vector<Edge> m_childEdges;  // parent -> child, sorted by parent
    mutable Cache m_parents;
    mutable Cache m_children;
};

// The generation walk: the starting person counts as generation 1, so the walk follows
// generations - 1 steps. A person is walked again each time another chain reaches it, so
// everyone within that many steps along any chain is found; ids in order of discovery,
// the starting person first.
QList<qint64> bookGenerationPersonIds(const BookFamilyTree &tree, BookGenerationDirection direction, int generations,
                                      qint64 startPersonId);

// The branch walk: follows `generations` steps from the starting person (ancestors first
// for both directions). A person already found is never expanded again, even when a
// shorter chain reaches it later.
QList<qint64> bookFamilyBranchPersonIds(const BookFamilyTree &tree, BookBranchDirection direction, int generations,
                                        qint64 startPersonId);

// The persons the two tree pickers list for a search: with a query (trimmed, lower-cased),
// those whose display name, life span and birth place joined by spaces contain it as one
// piece; sorted by lower-cased display name. The texts are prepared once per tree, so a
// keystroke over tens of thousands of persons is one pass of substring tests.
class BookTreePickerIndex {
public:
    explicit BookTreePickerIndex(QList<FamilyPerson> people = {});

    const QList<FamilyPerson> &people() const { return m_people; }
    // Indexes into people() of the matches, in display order.
    QList<int> matches(const QString &search) const;
    // Any person of the tree by id, matching or not (the chosen starting person stays
    // chosen while a search hides it).
    const FamilyPerson *person(qint64 id) const;

private:
    QList<FamilyPerson> m_people;
    QStringList m_texts;
    QList<int> m_byName;
    QHash<qint64, int> m_byId;
};
QList<FamilyPerson> bookTreePickerMatches(const QList<FamilyPerson> &people, const QString &search);

// The line under the generation picker's slider, and the branch picker's.
QString bookGenerationExplanation(BookGenerationDirection direction, int generations);
QString bookBranchDepthLine(int generations);

// The messages after a choice: "7 people added from 3 generations." and
// "5 people added from this family branch.".
QString bookGenerationsAddedMessage(int personCount, int generations);
QString bookBranchAddedMessage(int personCount);

// "1 person selected" / "3 people selected", and the direct picker's button text.
QString bookPeopleSelectedLine(int count);
QString bookPeopleSaveButtonText(int count);
