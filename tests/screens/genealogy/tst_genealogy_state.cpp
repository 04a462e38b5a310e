#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/genealogy/relationship_finder_state.h"
#include "screens/genealogy/visual_tree_layout.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace layout = visual_tree_layout;

namespace {

FamilyPerson p(qint64 id)
{
    FamilyPerson person;
    person.id = id;
    person.firstName = QStringLiteral("P%1").arg(id);
    return person;
}

QList<FamilyPerson> people(qint64 firstId, int count)
{
    QList<FamilyPerson> list;
    for (int i = 0; i < count; ++i)
        list.append(p(firstId + i));
    return list;
}

const layout::Node *nodeOf(const layout::Layout &l, qint64 id)
{
    const layout::Node *found = nullptr;
    for (const layout::Node &node : l.nodes)
        if (node.person.id == id)
            found = &node; // the card placed last
    return found;
}

double centreX(const layout::Layout &l, qint64 id)
{
    return nodeOf(l, id)->topLeft.x() + layout::kCardWidth / 2;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        async::waitForIdle();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestGenealogyState : public QObject {
    Q_OBJECT

private slots:
    // ---- visual tree layout

    void canvas_data()
    {
        QTest::addColumn<int>("spouses");
        QTest::addColumn<int>("children");
        QTest::addColumn<bool>("rowsOn");
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QPointF>("focusTopLeft");
        QTest::newRow("alone, five rows") << 0 << 0 << true << QSizeF(1500, 1305) << QPointF(645, 490);
        QTest::newRow("alone, three rows") << 0 << 0 << false << QSizeF(1500, 1000) << QPointF(645, 305);
        QTest::newRow("seven children") << 0 << 7 << true << QSizeF(2350, 1305) << QPointF(1070, 490);
        QTest::newRow("three spouses") << 3 << 0 << true << QSizeF(1750, 1305) << QPointF(770, 490);
    }

    void canvas()
    {
        QFETCH(int, spouses);
        QFETCH(int, children);
        QFETCH(bool, rowsOn);
        QFETCH(QSizeF, canvas);
        QFETCH(QPointF, focusTopLeft);
        layout::Inputs in;
        in.focus = p(1);
        in.spouses = people(10, spouses);
        in.children = people(20, children);
        in.showGrandparents = in.showGrandchildren = rowsOn;
        const layout::Layout l = layout::build(in);
        QCOMPARE(QSizeF(l.width, l.height), canvas);
        QCOMPARE(l.nodes.first().topLeft, focusTopLeft);
        QVERIFY(l.nodes.first().isFocus);
    }

    void spousesAlternateSides()
    {
        layout::Inputs in;
        in.focus = p(1);
        in.spouses = people(10, 4);
        const layout::Layout l = layout::build(in);
        const double cx = l.width / 2;
        QCOMPARE(centreX(l, 10), cx - 250);
        QCOMPARE(centreX(l, 11), cx + 250);
        QCOMPARE(centreX(l, 12), cx - 500);
        QCOMPARE(centreX(l, 13), cx + 500);
        in.spouses = people(10, 1);
        QCOMPARE(centreX(layout::build(in), 10), layout::build(in).width / 2 + 250);
    }

    // One spouse with a child, and a child of another parent: the couple's line starts
    // halfway along the spouse link with its bar 26 px below the cards, the other at the
    // focus's bottom centre with its bar in the middle of the gap (20 px below).
    void childLinesAndTheCoupleBar()
    {
        layout::Inputs in;
        in.focus = p(1);
        in.spouses = {p(2)};
        in.children = {p(3), p(4)};
        in.coParentByChild.insert(3, 2);
        const layout::Layout l = layout::build(in);
        const double cx = l.width / 2;
        const double focusTop = 490, focusBottom = focusTop + layout::kCardHeight;
        QCOMPARE(l.edges.size(), 3);
        const layout::Edge &spouse = l.edges.at(0);
        QVERIFY(spouse.isSpouseLink);
        QCOMPARE(spouse.from, QPointF(cx, focusTop + 72.5));
        const layout::Edge &couple = l.edges.at(1);
        QVERIFY(couple.fromCouple);
        QCOMPARE(couple.from, QPointF(cx + 125, focusTop + 72.5));
        QCOMPARE(layout::barY(couple), focusBottom + 26);
        const layout::Edge &single = l.edges.at(2);
        QVERIFY(!single.fromCouple);
        QCOMPARE(single.from, QPointF(cx, focusBottom));
        QCOMPARE(layout::barY(single), focusBottom + 20);
        // The two children stand a column apart, centred under the focus.
        QCOMPARE(centreX(l, 3) + centreX(l, 4), 2 * cx);
        QCOMPARE(std::abs(centreX(l, 3) - centreX(l, 4)), 250.0);
    }

    // The example of two spouses: A's two children and B's one end at cx-250, cx, cx+250.
    void childGroupsArePushedApartAndCentred()
    {
        layout::Inputs in;
        in.focus = p(1);
        in.spouses = {p(2), p(3)}; // 2 left, 3 right
        in.children = {p(10), p(11), p(12)};
        in.coParentByChild = {{10, 2}, {11, 2}, {12, 3}};
        const layout::Layout l = layout::build(in);
        const double cx = l.width / 2;
        QCOMPARE(centreX(l, 10), cx - 250);
        QCOMPARE(centreX(l, 11), cx);
        QCOMPARE(centreX(l, 12), cx + 250);
    }

    // Switching the grandparents row off moves every card up one pitch; a person found
    // twice (here the focus as its own grandparent, through bad data) gets two cards and
    // its lines attach to the later one.
    void grandparentsRowAndRepeatedPersons()
    {
        layout::Inputs in;
        in.focus = p(1);
        in.parents = {p(2)};
        in.grandparentsByParent = {{2, {p(3), p(1)}}};
        in.children = {p(4)};
        layout::Layout on = layout::build(in);
        QCOMPARE(on.nodes.size(), 5);
        QCOMPARE(nodeOf(on, 4)->topLeft.y(), 120 + 185 * 3.0);
        // The focus's card placed last is its own; the grandparent card came first.
        QVERIFY(nodeOf(on, 1)->isFocus);
        const layout::Edge &toFocus = on.edges.at(0);
        QCOMPARE(toFocus.to.y(), nodeOf(on, 1)->topLeft.y());
        in.showGrandparents = false;
        const layout::Layout off = layout::build(in);
        QCOMPARE(off.nodes.size(), 3);
        QCOMPARE(nodeOf(off, 4)->topLeft.y(), nodeOf(on, 4)->topLeft.y() - 185);
        QCOMPARE(nodeOf(off, 2)->topLeft.y(), nodeOf(on, 2)->topLeft.y() - 185);
        QCOMPARE(off.edges.size(), 2);
    }

    // ---- relationship finder

    void finderShowsResultsOneAtATime()
    {
        TestHome home;
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        const auto add = [&](const QString &name, const QString &sex) {
            FamilyPerson person;
            person.firstName = name;
            person.sex = sex;
            person.id = tree.insertFamilyPerson(person);
            return person;
        };
        const FamilyPerson dad = add(QStringLiteral("Dad"), QStringLiteral("M"));
        const FamilyPerson mum = add(QStringLiteral("Mum"), QStringLiteral("F"));
        const FamilyPerson ann = add(QStringLiteral("Ann"), QStringLiteral("F"));
        const FamilyPerson bob = add(QStringLiteral("Bob"), QStringLiteral("M"));
        for (const FamilyPerson &child : {ann, bob}) {
            tree.addFamilyParentChild(*child.id, *dad.id, QStringLiteral("Father"));
            tree.addFamilyParentChild(*child.id, *mum.id, QStringLiteral("Mother"));
        }
        RelationshipFinderState state;
        QVERIFY(!state.canFind());
        state.setFirst(ann);
        state.setSecond(bob);
        QVERIFY(state.canFind());
        state.findRelationship();
        QVERIFY(state.isFinding());
        QVERIFY(!state.canFind());
        settle();
        QVERIFY(!state.isFinding());
        QCOMPARE(state.results().size(), 2);
        QCOMPARE(state.positionText(), QStringLiteral("1 of 2"));
        QCOMPARE(state.countText(), QStringLiteral("2 relationship paths found"));
        QCOMPARE(state.result()->title, QStringLiteral("brother"));
        QVERIFY(!state.hasPrevious());
        state.nextResult();
        QCOMPARE(state.positionText(), QStringLiteral("2 of 2"));
        QVERIFY(!state.hasNext());
        QCOMPARE(state.result()->items.at(1).person.id, mum.id);
        // A new choice clears the results.
        state.setSecond(dad);
        QVERIFY(state.results().isEmpty());
        QVERIFY(!state.result());
        settle();
    }
};

QTEST_GUILESS_MAIN(TestGenealogyState)
#include "tst_genealogy_state.moc"
