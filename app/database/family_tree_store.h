#pragma once

#include "core/sql/sql_executor.h"
#include "models/family_person.h"

#include <QSet>

// The values a life-event write takes. Texts are trimmed when written; an empty event
// type becomes "Custom" and an empty importance "normal".
struct FamilyLifeEventValues {
    QString eventType;
    QString title;
    QString eventDate;
    QString place;
    QString description;
    QString importance;
    bool showOnTimeline = true;
    bool includeInVeyraBook = true;
    QStringList linkedPhotoPaths;
    QStringList linkedDocumentPaths;
};

// Persons, parent/child relations, spouse pairs and life events of the family tree, and
// the read side of person groups. Each method is one statement on the executor it was
// made over; persons are never deleted here (only the merge of duplicates removes one).
// Holds only the executor reference; thread-safe as the executor is.
class FamilyTreeStore {
public:
    explicit FamilyTreeStore(SqlExecutor &db) : m_db(db) {}

    // ---- persons

    // Every person when the text is blank; otherwise the persons for whom each word of the
    // text occurs in a name or a birth or death place. The words go into LIKE unchanged,
    // so "%" and "_" act as wildcards. Ordered by last, first and middle name.
    QList<FamilyPerson> getFamilyPeople(const QString &searchText = {});
    // The first count persons of getFamilyPeople() for a blank text, in its order.
    QList<FamilyPerson> getFirstFamilyPeople(int count);
    std::optional<FamilyPerson> getFamilyPerson(qint64 id);
    // The ids of every stored person (one read of the id column).
    QSet<qint64> getFamilyPersonIds();
    // Announces the new person (CatalogEntity::Person, Added).
    qint64 insertFamilyPerson(const FamilyPerson &person);
    // Inserts the persons in order, many to a statement, and announces them together. Each
    // gets the id AUTOINCREMENT would give it (one past the largest the table ever held).
    // ids receives each new id as its row is written, so after a failure it holds the ids of
    // the persons written before it (announced too). For many persons at once: run it in a
    // transaction, which holds the ids while it writes.
    void insertFamilyPeople(const QList<FamilyPerson> &people, QList<qint64> &ids);
    // ArgumentError "A family person ID is required." for a person without an id.
    int updateFamilyPerson(const FamilyPerson &person);

    // ---- relations (the child comes first)

    // Role "Father" first, "Mother" second, every other role third; then by name.
    QList<FamilyPerson> getFamilyParents(qint64 childId);
    QList<FamilyPerson> getFamilyChildren(qint64 parentId);
    QList<FamilyPerson> getFamilySpouses(qint64 personId);
    // "Parent" when the pair has no relation.
    QString getFamilyParentRole(qint64 childId, qint64 parentId);
    // The ids of the person's ancestors (parents, their parents and so on) or descendants,
    // the person left out; a loop already stored ends the walk. One statement.
    QSet<qint64> getFamilyAncestorIds(qint64 personId);
    QSet<qint64> getFamilyDescendantIds(qint64 personId);
    // The ids of the person's parents, children or spouses.
    QSet<qint64> getFamilyParentIds(qint64 childId);
    QSet<qint64> getFamilyChildIds(qint64 parentId);
    QSet<qint64> getFamilySpouseIds(qint64 personId);
    // Every parent/child pair as (parent id, child id), in the table's order; rows with a
    // missing id are left out.
    QList<std::pair<qint64, qint64>> getAllParentChildPairs();
    // Adds the relation or replaces the role of an existing one.
    void addFamilyParentChild(qint64 childId, qint64 parentId, const QString &parentRole);
    void removeFamilyParentChild(qint64 childId, qint64 parentId);
    // Stored once per pair, the smaller id first; adding an existing pair changes nothing.
    void addFamilySpouse(qint64 personId, qint64 otherPersonId);
    void removeFamilySpouse(qint64 personId, qint64 otherPersonId);

    // ---- life events (rows of family_life_events)

    SqlRows getFamilyLifeEvents(qint64 personId);
    qint64 insertFamilyLifeEvent(qint64 familyPersonId, const FamilyLifeEventValues &values);
    // Writes the values and the update time; the person and the creation time stay.
    int updateFamilyLifeEvent(qint64 id, const FamilyLifeEventValues &values);
    int deleteFamilyLifeEvent(qint64 id);

    // ---- person groups (read only)

    // Rows with id, name, created_at_milliseconds, people_count and photo_count.
    SqlRows getPersonGroups();
    QStringList getPersonNamesForGroup(qint64 groupId);
    QStringList getPhotoPathsForPersonGroup(qint64 groupId);

    // Reads persons from rows of family_people.
    static QList<FamilyPerson> peopleFromRows(const SqlRows &rows);

private:
    QSet<qint64> ids(const QString &sql, const SqlArgs &args, qint64 leftOut);

    SqlExecutor &m_db;
};
