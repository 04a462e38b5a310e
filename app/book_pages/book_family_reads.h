#pragma once

#include "core/sql/sql_executor.h"
#include "database/family_relations_store.h"
#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

// What a person page knows of the family tree: the persons it shows and the parent/child
// relations between them, read once per page (every relation of the tree in one statement,
// then the persons the page needs in one more) and asked in memory. The lists come in the
// order of the catalog's per-person reads: a child's parents "Father" first, then "Mother",
// then every other role, each group by last and first name (ASCII case folded, as the
// catalog compares); a person's children by last and first name.
class BookFamilySnapshot {
public:
    BookFamilySnapshot() = default;
    // The relations of the whole tree and the persons known so far.
    BookFamilySnapshot(const QList<FamilyParentLink> &links, const QList<FamilyPerson> &people);

    // Reads every relation of the tree (persons are added with addPeople).
    static BookFamilySnapshot readRelations(SqlExecutor &db);
    // Reads the persons among ids that are not known yet, in one statement.
    void readPeople(SqlExecutor &db, const QSet<qint64> &ids);
    void addPeople(const QList<FamilyPerson> &people);

    const FamilyPerson *person(qint64 id) const;

    struct Parent {
        qint64 id = 0;
        QString role; // "Parent" when the relation has none
    };
    // Parents whose persons are known, in the parents' order.
    QList<Parent> parentsOf(qint64 childId) const;
    // Every parent id of a child, known persons or not (no order).
    QList<qint64> parentIdsOf(qint64 childId) const;
    // Children whose persons are known, in the children's order.
    QList<FamilyPerson> childrenOf(qint64 parentId) const;
    // Every child id of a parent, known persons or not (no order).
    QList<qint64> childIdsOf(qint64 parentId) const;
    // The ids of the person's ancestors up to `steps` relations away, the person included.
    QSet<qint64> ancestorIds(qint64 personId, int steps) const;

    // Parent rank of a role: 0 "Father", 1 "Mother", 2 every other role.
    static int parentRank(const QString &role);
    // The catalog's name order: last name, then first name, ASCII case folded.
    static bool nameLess(const FamilyPerson &a, const FamilyPerson &b);

private:
    QHash<qint64, QList<FamilyParentLink>> m_parentLinks; // by child
    QHash<qint64, QList<qint64>> m_childIds;              // by parent
    QHash<qint64, FamilyPerson> m_people;
};
