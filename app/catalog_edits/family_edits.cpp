/*
 * Turns the family pages' actions into store calls that run inside one transaction per edit. Edits
 * to persons, relations, life events and links also record a catalog change through the same
 * executor, so the notice belongs to the same commit as the rows. A new relation first passes a
 * refusal check that reads the tree, and the same tree queries build the set of people a chooser
 * hides, so the two must stay in step. Remembered page state goes into settings as ready-made
 * text, either alone or together with the merge or alias that makes it change.
 */
#include "catalog_edits/family_edits.h"

#include "catalog_edits/person_link_edits.h"
#include "core/errors.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/person_link_store.h"

namespace catalog_edits {

// The match is exact and case-sensitive, so "father" gives nothing. The words must stay the same
// as those familyRelationText returns, or a relation would not survive the round trip.
std::optional<FamilyRelation> familyRelationFromText(const QString &text)
{
    if (text == QLatin1String("Father"))
        return FamilyRelation::Father;
    if (text == QLatin1String("Mother"))
        return FamilyRelation::Mother;
    if (text == QLatin1String("Spouse"))
        return FamilyRelation::Spouse;
    if (text == QLatin1String("Child"))
        return FamilyRelation::Child;
    return std::nullopt;
}

QString familyRelationText(FamilyRelation relation)
{
    switch (relation) {
    case FamilyRelation::Father:
        return QStringLiteral("Father");
    case FamilyRelation::Mother:
        return QStringLiteral("Mother");
    case FamilyRelation::Spouse:
        return QStringLiteral("Spouse");
    case FamilyRelation::Child:
        return QStringLiteral("Child");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new relation is left out.
    return {};
}

// The result is stored as the role of the parent row when a child is added. Case matters: "female"
// falls through to "Parent".
QString parentRoleForSex(const QString &sex)
{
    if (sex == QLatin1String("Female"))
        return QStringLiteral("Mother");
    if (sex == QLatin1String("Male"))
        return QStringLiteral("Father");
    return QStringLiteral("Parent");
}

namespace {

// A loop would arise if the child already stands above the parent. With 1 the parent of 2 and 2
// the parent of 3, making 3 a parent of 1 finds 1 among the ancestors of 3 and is refused.
std::optional<QString> parentChildRefusal(FamilyTreeStore &tree, qint64 parentId, qint64 childId)
{
    if (parentId == childId)
        return QStringLiteral("A person cannot be their own parent.");
    if (tree.getFamilyAncestorIds(parentId).contains(childId))
        return QString::fromLatin1(kOwnAncestorRefusal);
    if (tree.getFamilySpouseIds(childId).contains(parentId))
        return QString::fromLatin1(kSpouseRelativeRefusal);
    return std::nullopt;
}

// Only direct parents and children bar a marriage here; more distant relatives are not looked at.
// Both directions are asked because either person may be the parent.
std::optional<QString> spouseRefusal(FamilyTreeStore &tree, qint64 personId, qint64 otherId)
{
    if (personId == otherId)
        return QStringLiteral("A person cannot be their own spouse.");
    if (tree.getFamilyParentIds(personId).contains(otherId) || tree.getFamilyChildIds(personId).contains(otherId))
        return QString::fromLatin1(kSpouseRelativeRefusal);
    return std::nullopt;
}

} // namespace

std::optional<QString> familyRelationRefusal(SqlExecutor &db, qint64 hubId, FamilyRelation relation, qint64 chosenId)
{
    FamilyTreeStore tree(db);
    switch (relation) {
    case FamilyRelation::Father:
    case FamilyRelation::Mother:
        // The chosen person is the parent here and the hub the child; for a new child the two ids
        // trade places.
        return parentChildRefusal(tree, chosenId, hubId);
    case FamilyRelation::Child:
        return parentChildRefusal(tree, hubId, chosenId);
    case FamilyRelation::Spouse:
        return spouseRefusal(tree, hubId, chosenId);
    }
    return std::nullopt;
}

// Answers for the whole tree at once what familyRelationRefusal answers for one pair, so a rule
// changed there needs its counterpart here. Spouses start the set for every relation: they are
// refused as parents or children, and already present as spouses.
QSet<qint64> unchoosableFamilyRelatives(SqlExecutor &db, qint64 hubId, FamilyRelation relation)
{
    FamilyTreeStore tree(db);
    QSet<qint64> left = tree.getFamilySpouseIds(hubId);
    switch (relation) {
    case FamilyRelation::Father:
    case FamilyRelation::Mother:
        // Descendants are the mirror of the ancestor test: a descendant of the hub has the hub
        // among their ancestors, so making them a parent would close a loop.
        left.unite(tree.getFamilyDescendantIds(hubId));
        break;
    case FamilyRelation::Child:
        left.unite(tree.getFamilyAncestorIds(hubId));
        left.unite(tree.getFamilyChildIds(hubId));
        break;
    case FamilyRelation::Spouse:
        left.unite(tree.getFamilyParentIds(hubId));
        left.unite(tree.getFamilyChildIds(hubId));
        break;
    }
    left.insert(hubId);
    return left;
}

void addFamilyRelation(SqlExecutor &db, const FamilyPerson &hubPerson, FamilyRelation relation, qint64 chosenId)
{
    if (!hubPerson.id)
        throw ArgumentError(QStringLiteral("A family person ID is required."));
    const qint64 hubId = *hubPerson.id;
    db.transaction([&](SqlExecutor &txn) {
        // Checked inside the transaction, so the answer rests on the same state the write goes to,
        // whatever the chooser showed earlier. Throwing here leaves the transaction before
        // anything is written.
        if (const std::optional<QString> refusal = familyRelationRefusal(txn, hubId, relation, chosenId))
            throw StateError(*refusal);
        FamilyTreeStore tree(txn);
        switch (relation) {
        case FamilyRelation::Father:
            // The store takes the child first, then the parent, then the parent's role; swapping
            // the ids would turn the relation upside down.
            tree.addFamilyParentChild(hubId, chosenId, QStringLiteral("Father"));
            break;
        case FamilyRelation::Mother:
            tree.addFamilyParentChild(hubId, chosenId, QStringLiteral("Mother"));
            break;
        case FamilyRelation::Spouse:
            tree.addFamilySpouse(hubId, chosenId);
            break;
        case FamilyRelation::Child:
            // The hub is the parent this time, so the role comes from the hub's sex and not from
            // the relation chosen.
            tree.addFamilyParentChild(chosenId, hubId, parentRoleForSex(hubPerson.sex));
            break;
        }
        // Both ids are named because the relation shows on either person's page.
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {hubId, chosenId});
    });
}

void removeFamilyParentChild(SqlExecutor &db, qint64 parentId, qint64 childId)
{
    db.transaction([&](SqlExecutor &txn) {
        // The store wants the child first, the reverse of this function's own order.
        FamilyTreeStore(txn).removeFamilyParentChild(childId, parentId);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {parentId, childId});
    });
}

void removeFamilySpouse(SqlExecutor &db, qint64 personId, qint64 otherId)
{
    db.transaction([&](SqlExecutor &txn) {
        FamilyTreeStore(txn).removeFamilySpouse(personId, otherId);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId, otherId});
    });
}

qint64 saveFamilyPerson(SqlExecutor &db, const FamilyPerson &person)
{
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        FamilyTreeStore tree(txn);
        // A missing id means a new person and the return value is the new row id; otherwise it is
        // a row count, so a caller must know which case it asked for.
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

qint64 addFamilyLifeEvent(SqlExecutor &db, qint64 personId, const FamilyLifeEventValues &values)
{
    return db.transaction([&](SqlExecutor &txn) -> qint64 {
        const qint64 id = FamilyTreeStore(txn).insertFamilyLifeEvent(personId, values);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId});
        return id;
    });
}

// The row is found by eventId alone; personId only names whose change is recorded, so the caller
// must pass the event's own person.
int updateFamilyLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId, const FamilyLifeEventValues &values)
{
    return db.transaction([&](SqlExecutor &txn) -> int {
        const int changed = FamilyTreeStore(txn).updateFamilyLifeEvent(eventId, values);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId});
        return changed;
    });
}

int deleteFamilyLifeEvent(SqlExecutor &db, qint64 personId, qint64 eventId)
{
    return db.transaction([&](SqlExecutor &txn) -> int {
        const int deleted = FamilyTreeStore(txn).deleteFamilyLifeEvent(eventId);
        recordCatalogChange(txn, CatalogEntity::Person, CatalogChange::Kind::Changed, {personId});
        return deleted;
    });
}

int linkFamilyPersonDocuments(SqlExecutor &db, qint64 personId, const QStringList &paths)
{
    // Leaving early keeps an empty list from opening a transaction and announcing links that were
    // never added.
    if (paths.isEmpty())
        return 0;
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore links(txn);
        for (const QString &path : paths)
            links.linkFamilyPersonToItem(personId, QStringLiteral("document"), path);
        recordCatalogChange(txn, CatalogEntity::PersonLink, CatalogChange::Kind::Added, {personId});
    });
    return int(paths.size());
}

void unlinkFamilyPersonDocument(SqlExecutor &db, qint64 personId, const QString &path)
{
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore(txn).unlinkFamilyPersonFromItem(personId, QStringLiteral("document"), path);
        recordCatalogChange(txn, CatalogEntity::PersonLink, CatalogChange::Kind::Removed, {personId});
    });
}

void changeFamilyPersonCollectionItemLinks(SqlExecutor &db, qint64 personId, const QList<qint64> &unlink,
                                           const QList<qint64> &link)
{
    if (unlink.isEmpty() && link.isEmpty())
        return;
    db.transaction([&](SqlExecutor &txn) {
        PersonLinkStore links(txn);
        const QString type = QStringLiteral("custom_collection_item");
        // Unlinking comes first, so an id in both lists ends up linked: unlink {4, 7} with link
        // {7, 9} removes 4 and leaves 7 and 9 linked. The ids become text because links are keyed
        // by string, as document paths are.
        for (qint64 id : unlink)
            links.unlinkFamilyPersonFromItem(personId, type, QString::number(id));
        for (qint64 id : link)
            links.linkFamilyPersonToItem(personId, type, QString::number(id));
        recordCatalogChange(txn, CatalogEntity::PersonLink, CatalogChange::Kind::Changed, {personId});
    });
}

void mergeFamilyPeople(SqlExecutor &db, qint64 duplicateId, qint64 keeperId, const QString &frequentPeopleSetting)
{
    db.transaction([&](SqlExecutor &txn) {
        FamilyMergeStore(txn).mergeFamilyPeople(duplicateId, keeperId);
        // Given txn and not db, so the setting is written as part of the merge and cannot go on
        // listing a person the merge has deleted.
        storeFamilyFrequentPeople(txn, frequentPeopleSetting);
    });
}

void storeFamilyFrequentPeople(SqlExecutor &db, const QString &setting)
{
    db.transaction([&](SqlExecutor &txn) {
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kFamilyFrequentPeopleSettingKey), setting);
    });
}

void storeDismissedFamilyHints(SqlExecutor &db, const QString &setting)
{
    db.transaction([&](SqlExecutor &txn) {
        DatabaseHelper::setSetting(txn, QString::fromLatin1(kFamilyDismissedHintsSettingKey), setting);
    });
}

// The alias and the shortened list of dismissed hints go together, so a failure cannot leave one
// stored without the other.
void linkFamilyHint(SqlExecutor &db, const QString &name, qint64 personId, const QString &dismissedHintsSetting)
{
    db.transaction([&](SqlExecutor &txn) {
        setPersonAlias(txn, name, personId);
        storeDismissedFamilyHints(txn, dismissedHintsSetting);
    });
}

} // namespace catalog_edits
