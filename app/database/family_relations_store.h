#pragma once

#include "core/sql/sql_executor.h"
#include "models/family_person.h"

// One parent/child relation as stored: the role is "Parent" when the row has none.
struct FamilyParentLink {
    qint64 childId = 0;
    qint64 parentId = 0;
    QString parentRole;
};

// One parent/child relation with the parent's rank in the order parents are listed: 0 for
// "Father", 1 for "Mother", 2 for any other role or none.
struct FamilyParentRank {
    qint64 childId = 0;
    qint64 parentId = 0;
    int rank = 2;
};

// Whole-tree reads of the family tables, for the work that walks the tree in memory (the
// GEDCOM export, the relationship finder): every person, every relation and every spouse
// pair in one statement each. Relations and pairs whose persons are not both stored are
// left out, as the per-person reads of FamilyTreeStore leave them out.
class FamilyRelationsStore {
public:
    explicit FamilyRelationsStore(SqlExecutor &db) : m_db(db) {}

    qint64 countPeople();
    // Every person, ordered by last, first and middle name (ASCII case folded). Texts are
    // read leniently: a number stored in a text column reads as its text.
    QList<FamilyPerson> allPeople();
    // The stored persons among these ids, in no particular order (ids without a person are
    // left out); 500 ids to a statement.
    QList<FamilyPerson> peopleWithIds(const QList<qint64> &ids);
    QList<FamilyParentLink> allParentLinks();
    // Every relation row as it is stored, persons present or not (the caller knows the
    // persons and leaves the others out): one plain read of the table, for walks.
    QList<FamilyParentRank> allParentRanks();
    // Every stored pair as (person1_id, person2_id), in the table's order.
    QList<std::pair<qint64, qint64>> allSpousePairs();

private:
    SqlExecutor &m_db;
};
