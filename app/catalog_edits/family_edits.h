#pragma once

#include "database/family_tree_store.h"
#include "models/family_person.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class SqlExecutor;

// The changes the family tree page and a person's page make to the catalog: persons, their
// parents, spouses and children, life events, the items linked to a person, merging two
// records of one person, and what the family tree page remembers (the frequently viewed
// people and the dismissed hints). Each is one user-level edit committed in one
// transaction; the pages follow the notices of the commit. Blocks: call these off the UI
// thread. Failures propagate and nothing of the edit is written.
namespace catalog_edits {

// The settings the family tree page keeps: how often each person was opened (a JSON
// object of counts and last views) and the names whose hints were dismissed (a JSON array).
inline constexpr char kFamilyFrequentPeopleSettingKey[] = "family_frequent_people";
inline constexpr char kFamilyDismissedHintsSettingKey[] = "family_tree_dismissed_hints";

// The relations a person's page adds: the person chosen in the picker becomes the hub
// person's "Father", "Mother", "Spouse" or "Child".
enum class FamilyRelation { Father, Mother, Spouse, Child };
std::optional<FamilyRelation> familyRelationFromText(const QString &text);
QString familyRelationText(FamilyRelation relation);

// The role of the hub person as a new child's parent: "Mother" for the sex "Female",
// "Father" for "Male" (exactly as written), "Parent" for anything else.
QString parentRoleForSex(const QString &sex);

// The refusals of a relation that cannot hold: a loop of parents and children, and a
// spouse who is also the person's parent or child.
inline constexpr char kOwnAncestorRefusal[] = "A person cannot be their own ancestor.";
inline constexpr char kSpouseRelativeRefusal[] = "A person's spouse cannot also be their parent or child.";

// Why the relation between the hub person and the chosen person cannot be stored, or
// nothing: no one becomes their own parent, spouse or ancestor, and no spouse is also a
// parent or child.
std::optional<QString> familyRelationRefusal(SqlExecutor &db, qint64 hubId, FamilyRelation relation, qint64 chosenId);
// The persons a chooser of the relation leaves out: the hub person, those the relation
// would refuse, and the children or spouses the hub person already has (choosing one again
// changes nothing). Parents stay: choosing one as the other parent changes the role.
QSet<qint64> unchoosableFamilyRelatives(SqlExecutor &db, qint64 hubId, FamilyRelation relation);

// Adds the relation between the hub person and the chosen person; StateError with the
// refusal, and nothing written, when the relation cannot hold.
void addFamilyRelation(SqlExecutor &db, const FamilyPerson &hubPerson, FamilyRelation relation, qint64 chosenId);
// Removes the parent/child row (parent first) or the spouse pair; nothing when absent.
void removeFamilyParentChild(SqlExecutor &db, qint64 parentId, qint64 childId);
void removeFamilySpouse(SqlExecutor &db, qint64 personId, qint64 otherId);

// Adds the person (no id: the new row id) or writes it over its row (the rows changed).
qint64 saveFamilyPerson(SqlExecutor &db, const FamilyPerson &person);

// Life events of the person: the new id, and the rows changed or deleted.
qint64 addFamilyLifeEvent(SqlExecutor &db, qint64 personId, const FamilyLifeEventValues &values);
int updateFamilyLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId, const FamilyLifeEventValues &values);
int deleteFamilyLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId);

// Links the documents (paths) to the person; the number of links written.
int linkFamilyPersonDocuments(SqlExecutor &db, qint64 personId, const QStringList &paths);
void unlinkFamilyPersonDocument(SqlExecutor &db, qint64 personId, const QString &path);
// Unlinks the collection items first, then links the others.
void changeFamilyPersonCollectionItemLinks(SqlExecutor &db, qint64 personId, const QList<qint64> &unlink,
                                           const QList<qint64> &link);

// Moves everything of the duplicate to the keeper and deletes the duplicate (see
// FamilyMergeStore::mergeFamilyPeople), and stores the frequently viewed people as they are
// without the duplicate (frequentPeopleSetting, the setting's text).
void mergeFamilyPeople(SqlExecutor &db, qint64 duplicateId, qint64 keeperId, const QString &frequentPeopleSetting);

// Stores the frequently viewed people (the setting's text).
void storeFamilyFrequentPeople(SqlExecutor &db, const QString &setting);
// Stores the dismissed hints (the setting's text).
void storeDismissedFamilyHints(SqlExecutor &db, const QString &setting);
// A hint's photo name becomes an alias of the person, and the dismissed hints are stored as
// they are without the name (dismissedHintsSetting, the setting's text).
void linkFamilyHint(SqlExecutor &db, const QString &name, qint64 personId, const QString &dismissedHintsSetting);

} // namespace catalog_edits
