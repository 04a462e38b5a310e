/*
 * Writes the edits of a person's page to the catalog. Each writer opens one transaction, makes its
 * stores on the transaction's handle, and all but linkPhotoName then record a catalog change
 * naming the persons concerned through that same handle, so edit and record are committed
 * together. The text helpers turn relation names into enum values and back and choose the role a
 * hub person gets as a parent.
 */
#include "screens/family_person/family_person_edits.h"

#include "catalog_edits/person_link_edits.h"
#include "core/errors.h"
#include "database/catalog_changes.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"

namespace family_person_edits {

// The match is exact and case-sensitive: "Father" gives a relation, "father" gives nullopt. These
// texts must stay the same as those in relationText for a round trip to work.
std::optional<Relation> relationFromText(const QString &text)
{
    if (text == QLatin1String("Father"))
        return Relation::Father;
    if (text == QLatin1String("Mother"))
        return Relation::Mother;
    if (text == QLatin1String("Spouse"))
        return Relation::Spouse;
    if (text == QLatin1String("Child"))
        return Relation::Child;
    return std::nullopt;
}

QString relationText(Relation relation)
{
    switch (relation) {
    case Relation::Father:
        return QStringLiteral("Father");
    case Relation::Mother:
        return QStringLiteral("Mother");
    case Relation::Spouse:
        return QStringLiteral("Spouse");
    case Relation::Child:
        return QStringLiteral("Child");
    }
    // Reached only by a value outside the four relations. Leaving out a default case lets
    // compilers warn when a new relation is not handled.
    return {};
}

QString parentRoleForSex(const QString &sex)
{
    if (sex == QLatin1String("Female"))
        return QStringLiteral("Mother");
    if (sex == QLatin1String("Male"))
        return QStringLiteral("Father");
    return QStringLiteral("Parent");
}

// The hub person must already be stored, since the link needs its id; without one this throws
// before a transaction is opened.
void addRelationship(SqlExecutor &db, const FamilyPerson &hubPerson, Relation relation, qint64 chosenId)
{
    if (!hubPerson.id)
        throw ArgumentError(QStringLiteral("A family person ID is required."));
    const qint64 hubId = *hubPerson.id;
    db.transaction([&](SqlExecutor &txn) {
        FamilyTreeStore tree(txn);
        switch (relation) {
        case Relation::Father:
            // The child comes first, then the parent. For hub 7 and chosen person 9 this makes 9
            // the father of 7.
            tree.addFamilyParentChild(hubId, chosenId, QStringLiteral("Father"));
            break;
        case Relation::Mother:
            tree.addFamilyParentChild(hubId, chosenId, QStringLiteral("Mother"));
            break;
        case Relation::Spouse:
            tree.addFamilySpouse(hubId, chosenId);
            break;
        case Relation::Child:
            // The roles turn round here: with hub 7 and chosen person 9, 9 is the child and 7 the
            // parent. The role therefore comes from the hub person's sex, not from the chosen
            // person.
            tree.addFamilyParentChild(chosenId, hubId, parentRoleForSex(hubPerson.sex));
            break;
        }
        // Both ends are named, because the relation shows on the pages of both persons.
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {hubId, chosenId});
    });
}

void removeParentChild(SqlExecutor &db, qint64 parentId, qint64 childId)
{
    db.transaction([&](SqlExecutor &txn) {
        // The store takes the child first, while this function takes the parent first. Both are
        // plain qint64, so the compiler would not notice a swap.
        FamilyTreeStore(txn).removeFamilyParentChild(childId, parentId);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {parentId, childId});
    });
}

void removeSpouse(SqlExecutor &db, qint64 personId, qint64 otherId)
{
    db.transaction([&](SqlExecutor &txn) {
        FamilyTreeStore(txn).removeFamilySpouse(personId, otherId);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId, otherId});
    });
}

qint64 savePerson(SqlExecutor &db, const FamilyPerson &person)
{
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        FamilyTreeStore tree(txn);
        // The missing id decides between insert and update. The result has two meanings: a new row
        // id such as 42 after an insert, a row count after an update.
        if (!person.id) {
            const qint64 id = tree.insertFamilyPerson(person);
            recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Added, {id});
            return id;
        }
        const int changed = tree.updateFamilyPerson(person);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {*person.id});
        return changed;
    });
}

qint64 addLifeEvent(SqlExecutor &db, qint64 personId, const FamilyLifeEventValues &values)
{
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        // The change names the person rather than the event, since life events are part of the
        // person's entry.
        const qint64 id = FamilyTreeStore(txn).insertFamilyLifeEvent(personId, values);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId});
        return id;
    });
}

int updateLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId, const FamilyLifeEventValues &values)
{
    return db.transaction([&](SqlExecutor &txn) -> int {
        // The row is picked by eventId alone; personId serves the change record. The caller has to
        // pass the person the event belongs to, or the wrong one is announced.
        const int changed = FamilyTreeStore(txn).updateFamilyLifeEvent(eventId, values);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId});
        return changed;
    });
}

int deleteLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId)
{
    return db.transaction([&](SqlExecutor &txn) -> int {
        // As with an update, eventId picks the row and personId is used just for the record. The
        // returned count tells the caller whether a row was there.
        const int deleted = FamilyTreeStore(txn).deleteFamilyLifeEvent(eventId);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId});
        return deleted;
    });
}

int linkDocuments(SqlExecutor &db, qint64 personId, const QStringList &paths)
{
    // Without paths no transaction is opened and no change is announced.
    if (paths.isEmpty())
        return 0;
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore links(txn);
        // The links share one transaction, so a failure at the third path also takes back the
        // first two.
        for (const QString &path : paths)
            links.linkFamilyPersonToItem(personId, QStringLiteral("document"), path);
        recordCatalogChange(txn, CatalogEntity::PersonLink, CatalogChange::Kind::Added, {personId});
    });
    // Counts the paths passed in, not rows reported by the store.
    return int(paths.size());
}

void unlinkDocument(SqlExecutor &db, qint64 personId, const QString &path)
{
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore(txn).unlinkFamilyPersonFromItem(personId, QStringLiteral("document"), path);
        recordCatalogChange(txn, CatalogEntity::PersonLink, CatalogChange::Kind::Removed, {personId});
    });
}

void changeCollectionItemLinks(SqlExecutor &db, qint64 personId, const QList<qint64> &unlink, const QList<qint64> &link)
{
    // Returning here keeps an unchanged selection from announcing a change.
    if (unlink.isEmpty() && link.isEmpty())
        return;
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore links(txn);
        const QString type = QStringLiteral("custom_collection_item");
        // Item ids are stored as decimal text, so 15 becomes the key "15". Unlinking goes first,
        // so an id present in both lists ends up linked.
        for (qint64 id : unlink)
            links.unlinkFamilyPersonFromItem(personId, type, QString::number(id));
        for (qint64 id : link)
            links.linkFamilyPersonToItem(personId, type, QString::number(id));
        recordCatalogChange(txn, CatalogEntity::PersonLink, CatalogChange::Kind::Changed, {personId});
    });
}

void linkPhotoName(SqlExecutor &db, qint64 personId, const QString &name)
{
    // Uses the alias edit of catalog_edits inside this transaction and records no change of its
    // own.
    db.transaction([&](SqlExecutor &txn) { catalog_edits::setPersonAlias(txn, name, personId); });
}

} // namespace family_person_edits
