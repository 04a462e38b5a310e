/*
 * Checks the edits of the family tree: merging two records of one person, linking names, keepsakes
 * and documents, and adding relations. Before a test, a small set of rows is written and a
 * listener is attached to the catalog's change notices. Edits are judged by a text dump of the
 * database taken before and after, and by the notices that arrive once the posted events are
 * delivered. A refused edit must leave the dump equal and send nothing; in the table of
 * multi-write edits, a successful one must send a single notice.
 */
#include "catalog_edits/family_edits.h"
#include "core/errors.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "edit_checks.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>

namespace {

// The rows the edits start from: a keeper and a duplicate record of one person, the
// duplicate with a photo, an alias and a parent; the keeper with two keepsakes linked.
struct Fixture {
    // Row ids, filled in by makeFixture.
    qint64 keeper = 0;
    qint64 duplicate = 0;
    qint64 parent = 0;
};

// An edit run on the fixture, or the checks of what it stored.
using Edit = std::function<void(SqlExecutor &, const Fixture &)>;

qint64 addPerson(SqlExecutor &db, const QString &first, const QString &last)
{
    FamilyPerson person;
    person.firstName = first;
    person.lastName = last;
    return FamilyTreeStore(db).insertFamilyPerson(person);
}

// Keys of one link type for a person, sorted so that the comparison does not depend on the order
// of linking. Links of other types are left out: the keeper's keepsakes do not show up among its
// photos after the merge.
QStringList itemKeys(SqlExecutor &db, qint64 personId, const QString &type)
{
    QStringList keys;
    for (const FamilyItemLink &link : PersonLinkStore(db).getFamilyItemLinksForPerson(personId))
        if (link.itemType == type)
            keys.append(link.itemKey);
    keys.sort();
    return keys;
}

} // namespace

// The test tables carry whole functions as column values, one to run and one to check, which needs
// the metatype of the function type.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(QList<CatalogEntity>)

class TestFamilyEdits : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Notices received since init attached the listener, in the order they came.
    QList<CatalogChanges> m_notices;
    QMetaObject::Connection m_connection;
    Fixture m_fixture;

    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    // Change notices wait in the event queue. Without this call an empty m_notices would prove
    // nothing, as a notice could still be waiting.
    void deliver() { QCoreApplication::sendPostedEvents(); }

    // Gives the duplicate one of each thing a merge has to carry over: a photo link, an alias, a
    // parent and an entry in the frequently viewed people. Both setting values are overwritten by
    // edits in the tables below.
    Fixture makeFixture()
    {
        Fixture f;
        f.keeper = addPerson(db(), QStringLiteral("Ada"), QStringLiteral("Quell"));
        f.duplicate = addPerson(db(), QStringLiteral("Ada"), QStringLiteral("Quel"));
        f.parent = addPerson(db(), QStringLiteral("Orrin"), QStringLiteral("Quell"));
        PersonLinkStore links(db());
        links.linkFamilyPersonToPhoto(f.duplicate, QStringLiteral("/p/dup.jpg"));
        // The keys "1" and "2" are the text form of the item ids 1 and 2 that the keepsakes row
        // later unlinks.
        links.linkFamilyPersonToItem(f.keeper, QStringLiteral("custom_collection_item"), QStringLiteral("1"));
        links.linkFamilyPersonToItem(f.keeper, QStringLiteral("custom_collection_item"), QStringLiteral("2"));
        PhotoPersonNameStore(db()).setPhotoPersonAlias(QStringLiteral("Granny"), f.duplicate);
        // The child comes first and the parent second; the role describes the parent.
        FamilyTreeStore(db()).addFamilyParentChild(f.duplicate, f.parent, QStringLiteral("Father"));
        // The counts are keyed by person id, so a duplicate with id 2 gives {"counts":{"2":3}}.
        DatabaseHelper::setSetting(db(), QString::fromLatin1(catalog_edits::kFamilyFrequentPeopleSettingKey),
                                   QStringLiteral("{\"counts\":{\"%1\":3}}").arg(f.duplicate));
        DatabaseHelper::setSetting(db(), QString::fromLatin1(catalog_edits::kFamilyDismissedHintsSettingKey),
                                   QStringLiteral("[\"tamsin quell\"]"));
        return f;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fixture = makeFixture();
        // The notices of the fixture's own writes are delivered before the listener is attached,
        // so they cannot be counted as the notice of an edit. The clear below drops what an
        // earlier test collected, as the object outlives the single tests.
        deliver();
        m_notices.clear();
        m_connection = connect(&db().changes(), &CatalogChangeNotifier::changed, this,
                               [this](const CatalogChanges &changes) { m_notices.append(changes); });
    }
    void cleanup()
    {
        // Detached before the home goes, so that nothing sent during teardown is appended.
        disconnect(m_connection);
        m_home.reset();
    }

    // The match is exact and case-sensitive: "female" falls to "Parent" just as an empty or
    // unknown sex does.
    void parentRoleForSex_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("role");
        QTest::newRow("Female") << "Female"
                                << "Mother";
        QTest::newRow("Male") << "Male"
                              << "Father";
        QTest::newRow("lower case") << "female"
                                    << "Parent";
        QTest::newRow("empty") << ""
                               << "Parent";
        QTest::newRow("Unknown") << "Unknown"
                                 << "Parent";
    }
    void parentRoleForSex()
    {
        QFETCH(QString, sex);
        QFETCH(QString, role);
        QCOMPARE(catalog_edits::parentRoleForSex(sex), role);
    }

    // An edit that makes several writes for one user action: when its later write is
    // refused (a trigger on that table), nothing of the edit stays and nothing is
    // announced; without the trigger the edit lands whole in one notice.
    void severalWritesAreOneTransaction_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("refusedWrite"); // "<INSERT|UPDATE|DELETE> <table> [WHEN condition]"
        QTest::addColumn<QList<CatalogEntity>>("touched");
        QTest::addColumn<Edit>("check");
        using E = CatalogEntity;

        // The refused write is the setting, so the refusal must also bring back the duplicate's
        // row and the links, alias and parent that the merge moves to the keeper.
        QTest::newRow("merge with the frequently viewed people")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::mergeFamilyPeople(db, f.duplicate, f.keeper, QStringLiteral("{\"counts\":{}}"));
               })
            << "INSERT app_settings" << QList<E>{E::Person, E::PersonLink, E::PersonName, E::Setting}
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   // The duplicate is gone and what hung on it now answers for the keeper: the
                   // photo, the alias "Granny" and the father. The setting holds the text handed
                   // to the merge, without the duplicate's count.
                   QVERIFY(!FamilyTreeStore(db).getFamilyPerson(f.duplicate));
                   QCOMPARE(itemKeys(db, f.keeper, QStringLiteral("photo")), QStringList{QStringLiteral("/p/dup.jpg")});
                   QCOMPARE(PhotoPersonNameStore(db).resolveFamilyPersonIdForPhotoName(QStringLiteral("Granny")),
                            std::optional<qint64>(f.keeper));
                   QCOMPARE(FamilyTreeStore(db).getFamilyParentRole(f.keeper, f.parent), QStringLiteral("Father"));
                   QCOMPARE(DatabaseHelper::getSetting(db, QString::fromLatin1(
                                                               catalog_edits::kFamilyFrequentPeopleSettingKey)),
                            std::optional<QString>(QStringLiteral("{\"counts\":{}}")));
               });

        // Two tables are written: the name link and the setting. The fixture stored ["tamsin
        // quell"] as dismissed, and the edit replaces that with the list it is given, here an
        // empty one.
        QTest::newRow("hint linked, dismissed hints stored")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::linkFamilyHint(db, QStringLiteral("Tamsin Quell"), f.keeper, QStringLiteral("[]"));
               })
            << "INSERT app_settings" << QList<E>{E::PersonName, E::Setting}
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   QCOMPARE(PhotoPersonNameStore(db).resolveFamilyPersonIdForPhotoName(QStringLiteral("Tamsin Quell")),
                            std::optional<qint64>(f.keeper));
                   QCOMPARE(DatabaseHelper::getSetting(db, QString::fromLatin1(
                                                               catalog_edits::kFamilyDismissedHintsSettingKey)),
                            std::optional<QString>(QStringLiteral("[]")));
               });

        // Items 1 and 2 go and item 7 comes, so just "7" is left. The trigger refuses the insert;
        // the two removed links must then be back.
        QTest::newRow("keepsakes: unlinked, then linked")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   catalog_edits::changeFamilyPersonCollectionItemLinks(db, f.keeper, {1, 2}, {7});
               })
            << "INSERT family_person_links" << QList<E>{E::PersonLink} << Edit([](SqlExecutor &db, const Fixture &f) {
                   QCOMPARE(itemKeys(db, f.keeper, QStringLiteral("custom_collection_item")),
                            QStringList{QStringLiteral("7")});
               });

        // The condition lets the first document through and stops the second, so a link already
        // written has to be undone. The count of 2 inside the edit is reached in the run without
        // the trigger, since the refused run throws first.
        QTest::newRow("documents: the second refused")
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   QCOMPARE(catalog_edits::linkFamilyPersonDocuments(db, f.keeper,
                                                                     {QStringLiteral("/d/one.pdf"),
                                                                      QStringLiteral("/d/two.pdf")}),
                            2);
               })
            << "INSERT family_person_links WHEN NEW.item_key = '/d/two.pdf'" << QList<E>{E::PersonLink}
            << Edit([](SqlExecutor &db, const Fixture &f) {
                   QCOMPARE(itemKeys(db, f.keeper, QStringLiteral("document")),
                            (QStringList{QStringLiteral("/d/one.pdf"), QStringLiteral("/d/two.pdf")}));
               });
    }
    void severalWritesAreOneTransaction()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, refusedWrite);
        QFETCH(QList<CatalogEntity>, touched);
        QFETCH(Edit, check);
        const Fixture f = m_fixture;
        const QStringList before = dump(db());

        // Splits the text at spaces: "INSERT family_person_links WHEN NEW.item_key = '/d/two.pdf'"
        // gives the statement, the table and everything from WHEN on. For "INSERT app_settings"
        // the condition is empty and the trigger refuses any insert into that table.
        const QString op = refusedWrite.section(u' ', 0, 0);
        const QString table = refusedWrite.section(u' ', 1, 1);
        const QString condition = refusedWrite.section(u' ', 2);
        const bool failed = failsWhileRefused(db(), op, table, condition, [&] { edit(db(), f); });
        // Guards the test itself: if the edit ran through, it never made the write named in the
        // row, and the comparison below would say nothing about undoing.
        QVERIFY2(failed, "the trigger did not meet the edit's write");
        QCOMPARE(dump(db()), before);
        deliver();
        QVERIFY(m_notices.isEmpty());

        edit(db(), f);
        // A failed QCOMPARE inside the edit returns from the lambda alone, so the test function
        // has to ask whether it failed and stop here.
        if (QTest::currentTestFailed())
            return;
        check(db(), f);
        if (QTest::currentTestFailed())
            return;
        deliver();
        QCOMPARE(m_notices.size(), 1);
        // Looks for the entities the row names; a further entity in the notice does not fail the
        // test.
        for (const CatalogEntity entity : touched)
            QVERIFY2(touches(m_notices.first(), entity), qPrintable(QString::number(int(entity))));
    }

    // Three generations (grandfather, father, hub) and the hub's wife and son. A relation that
    // would make someone their own ancestor, or a spouse also a parent or child, is refused
    // with its message and writes nothing; the choosers leave out every person refused.
    void impossibleRelationsAreRefused_data()
    {
        QTest::addColumn<QString>("hub");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QString loop = QString::fromLatin1(catalog_edits::kOwnAncestorRefusal);
        const QString spouse = QString::fromLatin1(catalog_edits::kSpouseRelativeRefusal);
        // Builds a row from plain literals. An empty refusal means that the relation is expected
        // to be stored.
        const auto row = [](const char *name, const char *hub, const char *relation, const char *chosen,
                            const QString &refusal) {
            QTest::newRow(name) << QString::fromLatin1(hub) << QString::fromLatin1(relation)
                                << QString::fromLatin1(chosen) << refusal;
        };
        row("spouse as child", "hub", "Child", "wife", spouse);
        row("spouse as mother", "hub", "Mother", "wife", spouse);
        row("husband as child of his wife", "wife", "Child", "hub", spouse);
        // The son already has the hub as parent, so making him the hub's father would put each
        // above the other.
        row("child as father", "hub", "Father", "son", loop);
        row("parent as child", "hub", "Child", "father", loop);
        // The grandfather is reached from the hub through the father, so a check of direct parents
        // alone would miss this loop.
        row("loop of three generations", "grandfather", "Father", "hub", loop);
        row("grandson as grandfather's father", "grandfather", "Mother", "son", loop);
        row("grandfather as child", "hub", "Child", "grandfather", loop);
        row("parent as spouse", "hub", "Spouse", "father", spouse);
        row("child as spouse", "son", "Spouse", "hub", spouse);
        row("own parent", "hub", "Father", "hub", QStringLiteral("A person cannot be their own parent."));
        row("own spouse", "hub", "Spouse", "hub", QStringLiteral("A person cannot be their own spouse."));
        row("a stranger as child", "hub", "Child", "stranger", {});
        row("a stranger as grandfather's father", "grandfather", "Father", "stranger", {});
        // The pair is already linked with the role "Father". Adding it again as "Mother" is
        // allowed and must change the stored role, which the check at the end compares with the
        // relation's text.
        row("the father again as mother", "hub", "Mother", "father", {});
        // Marriage to the hub does not make the wife a parent of his son: the two have no link
        // yet, so this one is accepted.
        row("the wife's son as her child", "wife", "Child", "son", {});
        row("the father's wife-to-be", "father", "Spouse", "stranger", {});
    }
    void impossibleRelationsAreRefused()
    {
        QFETCH(QString, hub);
        QFETCH(QString, relation);
        QFETCH(QString, chosen);
        QFETCH(QString, refusal);
        QHash<QString, qint64> ids;
        for (const char *name : {"grandfather", "father", "hub", "wife", "son", "stranger"})
            ids.insert(QString::fromLatin1(name), addPerson(db(), QString::fromLatin1(name), QStringLiteral("Vale")));
        FamilyTreeStore tree(db());
        // Each call names the child first, then the parent, building son, hub, father, grandfather
        // from the bottom up.
        tree.addFamilyParentChild(ids["father"], ids["grandfather"], QStringLiteral("Father"));
        tree.addFamilyParentChild(ids["hub"], ids["father"], QStringLiteral("Father"));
        tree.addFamilyParentChild(ids["son"], ids["hub"], QStringLiteral("Father"));
        tree.addFamilySpouse(ids["hub"], ids["wife"]);
        // The listener is already attached while these rows are written, so their notices are
        // delivered and dropped before the relation under test is tried.
        deliver();
        m_notices.clear();
        const std::optional<catalog_edits::FamilyRelation> kind = catalog_edits::familyRelationFromText(relation);
        QVERIFY(kind);
        const FamilyPerson hubPerson = *tree.getFamilyPerson(ids[hub]);
        const QStringList before = dump(db());

        // The choosers and the refusal must agree: a person is listed as unchoosable exactly when
        // the row expects a refusal.
        QCOMPARE(catalog_edits::unchoosableFamilyRelatives(db(), ids[hub], *kind).contains(ids[chosen]),
                 !refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QCOMPARE(catalog_edits::familyRelationRefusal(db(), ids[hub], *kind, ids[chosen]),
                     std::optional<QString>(refusal));
            // Caught by hand because the message is compared too. QFAIL is reached if nothing was
            // thrown.
            try {
                catalog_edits::addFamilyRelation(db(), hubPerson, *kind, ids[chosen]);
                QFAIL("the relation was stored");
            } catch (const std::exception &error) {
                QCOMPARE(errorText(error), refusal);
            }
            // The refused relation is expected to have left no trace in any table of the dump.
            QCOMPARE(dump(db()), before);
            deliver();
            QVERIFY(m_notices.isEmpty());
            return;
        }
        catalog_edits::addFamilyRelation(db(), hubPerson, *kind, ids[chosen]);
        const qint64 a = ids[hub], b = ids[chosen];
        // The direction depends on the kind: for Father and Mother the chosen person is the parent
        // of the hub, for Child the hub is the parent, and a spouse is looked up from the hub's
        // side.
        switch (*kind) {
        case catalog_edits::FamilyRelation::Father:
        case catalog_edits::FamilyRelation::Mother:
            QCOMPARE(tree.getFamilyParentRole(a, b), relation);
            break;
        case catalog_edits::FamilyRelation::Child:
            QVERIFY(tree.getFamilyChildIds(a).contains(b));
            break;
        case catalog_edits::FamilyRelation::Spouse:
            QVERIFY(tree.getFamilySpouseIds(a).contains(b));
            break;
        }
    }

    // Id 999 belongs to no one, as the fixture adds three people, and gives a StateError; merging
    // a person into itself gives an ArgumentError. In both cases the new setting text "{}" must
    // not be stored.
    void refusedMergeLeavesTheFrequentPeople()
    {
        const QStringList before = dump(db());
        QVERIFY_THROWS_EXCEPTION(StateError, catalog_edits::mergeFamilyPeople(db(), m_fixture.duplicate, 999,
                                                                              QStringLiteral("{}")));
        QVERIFY_THROWS_EXCEPTION(ArgumentError,
                                 catalog_edits::mergeFamilyPeople(db(), m_fixture.keeper, m_fixture.keeper,
                                                                  QStringLiteral("{}")));
        QCOMPARE(dump(db()), before);
        deliver();
        QVERIFY(m_notices.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFamilyEdits)
#include "tst_family_edits.moc"
