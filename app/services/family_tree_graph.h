#pragma once

#include "core/sql/sql_executor.h"
#include "database/family_relations_store.h"
#include "models/family_person.h"

#include <QHash>
#include <QList>

// The whole family tree read once into memory: every person and, per person, its parents
// (with the stored roles), children and spouses, each list in the order of the catalog's
// per-person reads: parents "Father" first, "Mother" second, any other role third, then by
// last and first name; children and spouses by last and first name (ASCII case folded,
// ties by id). Work that walks the tree (the GEDCOM export, the relationship finder) reads
// it here instead of asking the catalog person by person.
class FamilyTreeGraph {
public:
    struct Parent {
        qint64 id = 0;
        QString role;
    };

    // Three statements: persons, parent/child relations, spouse pairs.
    static FamilyTreeGraph read(SqlExecutor &db);
    // From persons and relations already at hand (tests, benchmarks). The persons keep
    // their order; relations naming an id that is not among them are left out.
    static FamilyTreeGraph build(QList<FamilyPerson> people, const QList<FamilyParentLink> &parentLinks,
                                 const QList<std::pair<qint64, qint64>> &spousePairs);

    // In the catalog's directory order (last, first, middle name).
    const QList<FamilyPerson> &people() const { return m_people; }
    const FamilyPerson *person(qint64 id) const;
    const QList<Parent> &parents(qint64 childId) const;
    const QList<qint64> &children(qint64 parentId) const;
    const QList<qint64> &spouses(qint64 personId) const;
    // The stored role of the pair; "Parent" when there is no such relation.
    QString parentRole(qint64 childId, qint64 parentId) const;

private:
    QList<FamilyPerson> m_people;
    QHash<qint64, qsizetype> m_index;
    QHash<qint64, QList<Parent>> m_parents;
    QHash<qint64, QList<qint64>> m_children;
    QHash<qint64, QList<qint64>> m_spouses;
};
