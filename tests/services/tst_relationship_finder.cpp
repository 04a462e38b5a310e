/*
 * Tests how two people in a family tree are connected, and how the connection is named. A pedigree
 * is written to a database once, read into an in-memory graph, and then queried by first name to
 * check the number, order, title and wording of the results. The rules for titles, articles and
 * the turning point of a path are tested apart from the database, on paths made from lists of
 * relation words. The graph tests depend on the set-up slot having run and do not change what it
 * built.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "services/relationship_finder.h"
#include "support/test_home.h"

#include <QTest>

namespace rf = relationship_finder;

namespace {

// Persons in made-up paths all carry id 1, so a title can come only from the relations and the
// sex, not from who the persons are.
FamilyPerson withSex(const QString &sex)
{
    FamilyPerson p;
    p.id = 1;
    p.sex = sex;
    return p;
}

// A path of the given relations, ending at a person of the given sex.
QList<rf::PathItem> path(const QStringList &relations, const QString &lastSex = {})
{
    // The first item has an empty relation, and each later one says how it is reached from the
    // item before it. Two relations thus give three items; no relations give one, whose sex is
    // then set by the line after the loop.
    QList<rf::PathItem> items{{withSex({}), QString()}};
    for (const QString &relation : relations)
        items.append({withSex({}), relation});
    items.last().person.sex = lastSex;
    return items;
}

QStringList repeated(const QString &word, int count)
{
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(word);
    return words;
}

} // namespace

// The set-up slot fills the three fields and the tests only read them. Since the graph is read
// once, a person added to the database afterwards would not appear in it.
class TestRelationshipFinder : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Keyed by first name, so names in the pedigree must be unique: a repeated one would replace
    // the earlier id and attach later relatives to the wrong person.
    QHash<QString, qint64> m_ids;
    FamilyTreeGraph m_graph;

    // Parents are looked up by name, so they must have been added before their children. An
    // unknown name would silently give id 0.
    qint64 add(const QString &name, const QString &sex, const QList<std::pair<QString, QString>> &parents = {})
    {
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        FamilyPerson p;
        p.firstName = name;
        p.sex = sex;
        const qint64 id = tree.insertFamilyPerson(p);
        m_ids.insert(name, id);
        for (const auto &[parent, role] : parents)
            tree.addFamilyParentChild(id, m_ids.value(parent), role);
        return id;
    }
    void marry(const QString &a, const QString &b)
    {
        DatabaseHelper::instance().familyTree().addFamilySpouse(m_ids.value(a), m_ids.value(b));
    }
    // Dereferences the lookup directly, so the name must belong to someone stored before the graph
    // was read.
    FamilyPerson byName(const QString &name) const { return *m_graph.person(m_ids.value(name)); }

private slots:
    // One pedigree for the whole table: four generations above Anna, her siblings, aunts,
    // uncles and cousins, her husband's family, a cycle in bad data (Cy1 and Cy2 each the
    // other's father: the two ways up from Cy3 name the same persons, so one result) and a
    // chain of eleven generations. Read once into memory, as the finder screen reads it.
    void initTestCase()
    {
        // Comes before the first use of the database, so that the test home is in place when the
        // pedigree is written.
        m_home = std::make_unique<TestHome>();
        const QString F = QStringLiteral("Father"), M = QStringLiteral("Mother");
        add("Ivo", "M");
        add("Ida", "F");
        add("Henry", "M", {{"Ivo", F}, {"Ida", M}});
        add("Hedda", "F");
        add("George", "M", {{"Henry", F}, {"Hedda", M}});
        add("Walter", "M", {{"Henry", F}, {"Hedda", M}});
        add("Greta", "F");
        add("Frank", "M", {{"George", F}, {"Greta", M}});
        add("Ulrich", "M", {{"George", F}, {"Greta", M}});
        add("Tess", "F", {{"George", F}, {"Greta", M}});
        add("Mary", "F");
        add("Olga", "F");
        add("Anna", "F", {{"Frank", F}, {"Mary", M}});
        add("Ben", "M", {{"Frank", F}, {"Mary", M}});
        // Shares only Frank with Anna, which makes him a half sibling with a single path to her.
        add("Hal", "M", {{"Frank", F}, {"Olga", M}});
        add("Nell", "F", {{"Ben", F}});
        add("Carl", "M", {{"Ulrich", F}});
        add("Dora", "F", {{"Carl", F}});
        // Walter's line runs to Wren, five steps below Henry, while Anna is three below him. The
        // uneven depths give a cousin who is also removed.
        add("Wes", "M", {{"Walter", F}});
        add("Wim", "M", {{"Wes", F}});
        add("Wyn", "M", {{"Wim", F}});
        add("Wren", "F", {{"Wyn", F}});
        // These two use the long words for sex, where most of the others have a single letter; the
        // husband row depends on "male" being understood.
        add("Marta", "female");
        add("Hugo", "male", {{"Marta", M}});
        marry("Anna", "Hugo");
        add("Sam", "M", {{"Hugo", F}, {"Anna", M}});
        add("Tim", "M", {{"Sam", F}});
        add("Zed", "Unknown");
        add("Cy1", "M");
        add("Cy2", "M", {{"Cy1", F}});
        // The second half of the cycle has to be added by hand, because Cy1 was stored before Cy2
        // existed.
        DatabaseHelper::instance().familyTree().addFamilyParentChild(m_ids.value("Cy1"), m_ids.value("Cy2"), F);
        add("Cy3", "M", {{"Cy1", F}});
        add("L10", "M");
        // Counts down because each father must exist before his child: L9 is a child of L10, and
        // L0 ends up ten steps below L10.
        for (int i = 9; i >= 0; --i)
            add(QStringLiteral("L%1").arg(i), "M", {{QStringLiteral("L%1").arg(i + 1), F}});
        add("N1", "M", {{"L9", F}});
        add("M1", "M", {{"L10", F}});
        // Pedigree collapse: Quin's eight children are the grandparents of both Pia and Rex,
        // so each reaches Quin four ways up and the two meet over him in many ways.
        add("Quin", "M");
        // Odd numbers are men and even ones women, so each pair can supply a father and a mother.
        // The Qa children lead to Pia and the Qb children to Rex.
        for (const char *child : {"Qa1", "Qa3", "Qb1", "Qb3"})
            add(child, "M", {{"Quin", F}});
        for (const char *child : {"Qa2", "Qa4", "Qb2", "Qb4"})
            add(child, "F", {{"Quin", F}});
        add("Pio", "M", {{"Qa1", F}, {"Qa2", M}});
        add("Pina", "F", {{"Qa3", F}, {"Qa4", M}});
        add("Pia", "F", {{"Pio", F}, {"Pina", M}});
        add("Rolf", "M", {{"Qb1", F}, {"Qb2", M}});
        add("Rita", "F", {{"Qb3", F}, {"Qb4", M}});
        add("Rex", "M", {{"Rolf", F}, {"Rita", M}});
        // Must stay after the last insertion, since the graph holds what was recorded at this
        // moment.
        m_graph = FamilyTreeGraph::read(DatabaseHelper::instance());
    }
    void cleanupTestCase()
    {
        // Background work is waited for first, as it might otherwise still be using the home when
        // that is taken away.
        async::waitForIdle();
        m_home.reset();
    }

    // The count covers all results, while title and sentence describe the first one only.
    void finds_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("father") << "Anna"
                                << "Frank" << 1 << "father"
                                << "Frank is a father of Anna.";
        // Ida is four steps up, by way of Frank, George and Henry. Two steps make a grandparent,
        // and each further step adds one "great".
        QTest::newRow("great-great-grandmother") << "Anna"
                                                 << "Ida" << 1 << "great-great-grandmother"
                                                 << "Ida is a great-great-grandmother of Anna.";
        QTest::newRow("grandson") << "Anna"
                                  << "Tim" << 1 << "grandson"
                                  << "Tim is a grandson of Anna.";
        // Two results, one through each shared parent. The half sibling in the next row has one,
        // and is still called a brother.
        QTest::newRow("full siblings") << "Anna"
                                       << "Ben" << 2 << "brother"
                                       << "Ben is a brother of Anna.";
        QTest::newRow("half sibling") << "Anna"
                                      << "Hal" << 1 << "brother"
                                      << "Hal is a brother of Anna.";
        QTest::newRow("uncle") << "Anna"
                               << "Ulrich" << 2 << "uncle"
                               << "Ulrich is an uncle of Anna.";
        QTest::newRow("aunt") << "Anna"
                              << "Tess" << 2 << "aunt"
                              << "Tess is an aunt of Anna.";
        QTest::newRow("niece") << "Anna"
                               << "Nell" << 2 << "niece"
                               << "Nell is a niece of Anna.";
        QTest::newRow("first cousin") << "Anna"
                                      << "Carl" << 2 << "first cousin"
                                      << "Carl is a first cousin of Anna.";
        // Anna is two steps below George and Dora three. The shorter side sets the degree (2 - 1 =
        // first) and the difference the removal (3 - 2 = once).
        QTest::newRow("first cousin once removed") << "Anna"
                                                   << "Dora" << 2 << "first cousin once removed"
                                                   << "Dora is a first cousin once removed of Anna.";
        // Three steps from Anna up to Henry and five down to Wren: 3 - 1 gives second, 5 - 3 gives
        // twice removed.
        QTest::newRow("second cousin twice removed") << "Anna"
                                                     << "Wren" << 2 << "second cousin twice removed"
                                                     << "Wren is a second cousin twice removed of Anna.";
        // Anna and Hugo are also linked through their son Sam, but the marriage is the one result
        // reported.
        QTest::newRow("spouse") << "Anna"
                                << "Hugo" << 1 << "husband"
                                << "Hugo is a husband of Anna.";
        // A path over a spouse has no title of its own, so the steps are counted: Anna to Hugo,
        // Hugo to Marta.
        QTest::newRow("spouse's mother") << "Anna"
                                         << "Marta" << 1 << "2 relationship steps apart"
                                         << "This is the shortest recorded path between Anna and Marta.";
        QTest::newRow("no connection") << "Anna"
                                       << "Zed" << 1 << rf::kNoRelationshipTitle
                                       << "Keldmark Veyra could not connect these two people using the parent, "
                                          "child, and spouse relationships currently recorded.";
        // Cy1 is the father of both, giving the path Cy3, Cy1, Cy2. Cy2 is also recorded as the
        // father of Cy1, so climbing straight up passes the same three persons.
        QTest::newRow("cycle in the parents ends") << "Cy3"
                                                   << "Cy2" << 1 << "brother"
                                                   << "Cy2 is a brother of Cy3.";
        // Nine steps up to L9 and one down to N1. There is no title for that shape, but the
        // sentence still calls it a blood line.
        QTest::newRow("common ancestor 9 steps up") << "L0"
                                                    << "N1" << 1 << "10 relationship steps apart"
                                                    << "This is a recorded blood line between L0 and N1.";
        QTest::newRow("an ancestor reached four ways up keeps three") << "Pia"
                                                                      << "Quin" << 3 << "great-grandfather"
                                                                      << "Quin is a great-grandfather of Pia.";
        // With three ways kept from each side to Quin, 3 times 3 makes nine combinations, and the
        // list is cut to eight.
        QTest::newRow("nine blood paths give eight") << "Pia"
                                                     << "Rex" << 8 << "second cousin"
                                                     << "Rex is a second cousin of Pia.";
        // L10 lies beyond the nine steps searched for ancestors, so the pair is joined by the
        // general shortest path, and the sentence does not speak of blood.
        QTest::newRow("common ancestor 10 steps up is out of reach")
            << "L0"
            << "M1" << 1 << "11 relationship steps apart"
            << "This is the shortest recorded path between L0 and M1.";
    }

    void finds()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, sentence);
        const QList<rf::Result> results = rf::buildRelationships(m_graph, byName(a), byName(b));
        // Every row expects at least one result, and a wrong size leaves the slot here, so first()
        // below is never called on an empty list.
        QCOMPARE(results.size(), count);
        QCOMPARE(results.first().title, title);
        QCOMPARE(results.first().sentence, sentence);
        // Two unconnected people still yield one result, which carries the explanation but no
        // path.
        if (title == rf::kNoRelationshipTitle) {
            QVERIFY(results.first().items.isEmpty());
        } else {
            QCOMPARE(results.first().items.first().person.id, byName(a).id);
            QCOMPARE(results.first().items.last().person.id, byName(b).id);
            QVERIFY(results.first().items.first().relation.isEmpty());
        }
    }

    // Full siblings: one path through each parent, father first; the turn is the parent.
    void siblingPathsGoThroughEachParent()
    {
        // The expected path is Anna, Frank, Ben with the relations "", "Father" and "Child"; the
        // second differs in passing through Mary.
        const QList<rf::Result> results = rf::buildRelationships(m_graph, byName("Anna"), byName("Ben"));
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).items.at(1).person.firstName, QStringLiteral("Frank"));
        QCOMPARE(results.at(0).items.at(1).relation, QStringLiteral("Father"));
        QCOMPARE(results.at(1).items.at(1).person.firstName, QStringLiteral("Mary"));
        QCOMPARE(results.at(1).items.at(2).relation, QStringLiteral("Child"));
        QCOMPARE(rf::commonAncestorIndex(results.at(0).items), std::optional<int>(1));
    }

    void ancestorPathsStopAtNineSteps()
    {
        const rf::AncestorMap map = rf::ancestorPaths(m_graph, byName("L0"));
        // Ten entries for nine steps, because the starting person comes first in the order with no
        // steps at all. L10 would be the eleventh and is left out.
        QCOMPARE(map.order.size(), 10);
        QCOMPARE(map.order.first(), m_ids.value("L0"));
        QCOMPARE(map.order.last(), m_ids.value("L9"));
        QCOMPARE(map.paths.value(m_ids.value("L9")).first().roles.size(), 9);
    }

    // Relations and sex are matched without regard to case, as the mixed spellings show. A sex
    // that is empty, blank or unknown leads to the neutral word.
    void titles_data()
    {
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<QString>("sex");
        QTest::addColumn<QString>("title"); // "" for no name
        QTest::newRow("same person") << QStringList{} << QString() << "same person";
        QTest::newRow("great-grandfather") << repeated("Father", 3) << "m"
                                           << "great-grandfather";
        QTest::newRow("neutral grandparent") << QStringList{"Parent", "mother"} << "Unknown"
                                             << "grandparent";
        QTest::newRow("great-great-granddaughter") << repeated("child", 4) << "F"
                                                   << "great-great-granddaughter";
        QTest::newRow("neutral child") << QStringList{"Child"} << ""
                                       << "child";
        QTest::newRow("wife") << QStringList{"SPOUSE"} << "female"
                              << "wife";
        QTest::newRow("neutral sibling") << QStringList{"Mother", "Child"} << " "
                                         << "sibling";
        QTest::newRow("neutral aunt/uncle") << QStringList{"Father", "Father", "Child"} << ""
                                            << "aunt/uncle";
        QTest::newRow("nephew") << QStringList{"Father", "Child", "Child"} << "M"
                                << "nephew";
        // Three up and three down: the degree is one less than the shorter side, so 3 - 1 gives
        // second.
        QTest::newRow("second cousin") << repeated("Father", 3) + repeated("Child", 3) << ""
                                       << "second cousin";
        // Two up and seven down: first cousin, and 7 - 2 = 5 times removed. Five is written as a
        // digit, whereas three in the next row is a word.
        QTest::newRow("first cousin five times removed") << repeated("Father", 2) + repeated("Child", 7) << ""
                                                         << "first cousin 5 times removed";
        // Here the longer side is the way up: seven up and four down give third cousin, 7 - 4 =
        // three times removed. The direction does not affect the name.
        QTest::newRow("third cousin three times removed") << repeated("Father", 7) + repeated("Child", 4) << ""
                                                          << "third cousin three times removed";
        QTest::newRow("11th cousin") << repeated("Father", 12) + repeated("Child", 12) << ""
                                     << "11th cousin";
        // Three up and one down is recognised as neither aunt nor cousin, so no title is given
        // rather than a wrong one.
        QTest::newRow("great-aunt has no name") << QStringList{"Father", "Father", "Father", "Child"} << "F"
                                                << "";
        QTest::newRow("grand-nephew has no name") << QStringList{"Father", "Child", "Child", "Child"} << "M"
                                                  << "";
        QTest::newRow("spouse in a longer path") << QStringList{"Spouse", "Mother"} << "F"
                                                 << "";
        QTest::newRow("other role") << QStringList{"Adoptive", "Child"} << "F"
                                    << "";
        // Going down to a child and up again leads to its other parent, which is no blood
        // relation, so the order of steps matters and not just their number.
        QTest::newRow("down then up") << QStringList{"Child", "Father"} << "M"
                                      << "";
    }

    void titles()
    {
        QFETCH(QStringList, relations);
        QFETCH(QString, sex);
        QFETCH(QString, title);
        const std::optional<QString> found = rf::relationshipTitle(path(relations, sex));
        QCOMPARE(found.value_or(QString()), title);
        // Needed beside the line above, where a title of "" and no title at all would look the
        // same.
        QCOMPARE(found.has_value(), !title.isEmpty());
    }

    void articles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("article");
        QTest::newRow("aunt") << "aunt"
                              << "an";
        QTest::newRow("uncle") << "uncle"
                               << "an";
        // The leading space and the capital show that the article depends on the first letter
        // after trimming, in either case.
        QTest::newRow("eighth cousin") << " Eighth cousin"
                                       << "an";
        QTest::newRow("niece") << "niece"
                               << "a";
        QTest::newRow("first cousin") << "first cousin"
                                      << "a";
        QTest::newRow("empty") << ""
                               << "a";
    }

    void articles()
    {
        QFETCH(QString, title);
        QFETCH(QString, article);
        QCOMPARE(rf::articleFor(title), article);
    }

    // The index equals the number of steps up before the path turns down: Mother, Parent, Child,
    // Child turns at item 2. The path must go up first, then down, with nothing else in it.
    void commonAncestorIndex_data()
    {
        QTest::addColumn<QStringList>("relations");
        QTest::addColumn<int>("index"); // -1 for none
        QTest::newRow("siblings") << QStringList{"Father", "Child"} << 1;
        QTest::newRow("cousins") << QStringList{"Mother", "Parent", "Child", "Child"} << 2;
        QTest::newRow("two items") << QStringList{"Father"} << -1;
        QTest::newRow("only up") << QStringList{"Father", "Mother"} << -1;
        QTest::newRow("only down") << QStringList{"Child", "Child"} << -1;
        // The turn at Frank's place, item 1, looks like that of siblings, but the marriage after
        // it means the path as a whole has no common ancestor.
        QTest::newRow("spouse after the turn") << QStringList{"Father", "Child", "Spouse"} << -1;
    }

    void commonAncestorIndex()
    {
        QFETCH(QStringList, relations);
        QFETCH(int, index);
        const std::optional<int> found = rf::commonAncestorIndex(path(relations));
        // A real index is at least 1, since a step up must come first, so -1 cannot be mistaken
        // for one.
        QCOMPARE(found.value_or(-1), index);
    }
};

QTEST_GUILESS_MAIN(TestRelationshipFinder)
#include "tst_relationship_finder.moc"
