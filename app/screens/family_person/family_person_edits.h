#pragma once

#include "database/family_tree_store.h"
#include "models/family_person.h"

class SqlExecutor;

// The changes a person's page makes to the catalog. Each is one user-level edit committed
// in one transaction, announcing the persons it touched; the page reloads after it.
// Catalog work: call these off the UI thread. Failures propagate and nothing is written.
namespace family_person_edits {

// The relations the page adds: the person chosen in the picker becomes the hub person's
// "Father", "Mother", "Spouse" or "Child".
enum class Relation { Father, Mother, Spouse, Child };
std::optional<Relation> relationFromText(const QString &text);
QString relationText(Relation relation);

// The role of the hub person as a new child's parent: "Mother" for the sex "Female",
// "Father" for "Male" (exactly as written), "Parent" for anything else.
QString parentRoleForSex(const QString &sex);

// Adds the relation between the hub person and the chosen person.
void addRelationship(SqlExecutor &db, const FamilyPerson &hubPerson, Relation relation, qint64 chosenId);
// Removes the parent/child row (parent first) or the spouse pair; nothing when absent.
void removeParentChild(SqlExecutor &db, qint64 parentId, qint64 childId);
void removeSpouse(SqlExecutor &db, qint64 personId, qint64 otherId);

// Adds the person (no id: the new row id) or writes it over its row (the rows changed).
qint64 savePerson(SqlExecutor &db, const FamilyPerson &person);

// Life events of the person: the new id, and the rows changed or deleted.
qint64 addLifeEvent(SqlExecutor &db, qint64 personId, const FamilyLifeEventValues &values);
int updateLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId, const FamilyLifeEventValues &values);
int deleteLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId);

// Links the documents (paths) to the person; the number of links written.
int linkDocuments(SqlExecutor &db, qint64 personId, const QStringList &paths);
void unlinkDocument(SqlExecutor &db, qint64 personId, const QString &path);
// Unlinks the collection items first, then links the others, all in one transaction.
void changeCollectionItemLinks(SqlExecutor &db, qint64 personId, const QList<qint64> &unlink,
                               const QList<qint64> &link);
// Ties a photo name to the person: the alias and the photo-person link of the same name.
void linkPhotoName(SqlExecutor &db, qint64 personId, const QString &name);

} // namespace family_person_edits
