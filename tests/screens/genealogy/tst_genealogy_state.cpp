/*
 * Checks the logic behind three genealogy views without showing them: the visual tree, the fan
 * chart and the relationship finder. The layout tests pass made-up people straight to
 * layout::build() and compare coordinates, so they need no database. The other groups create a
 * TestHome first, store a small family through the tree store and then query the state objects or
 * their static functions. Calls that load or search run in the background, so settle() has to come
 * between such a call and the checks on its outcome.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "models/detected_face_record.h"
#include "screens/genealogy/fan_chart_state.h"
#include "screens/genealogy/relationship_finder_state.h"
#include "screens/genealogy/visual_tree_layout.h"
#include "screens/genealogy/visual_tree_state.h"
#include "support/test_home.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineF>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace layout = visual_tree_layout;

namespace {

FamilyPerson p(qint64 id)
{
    FamilyPerson person;
    person.id = id;
    // The id is part of the name, so a list of names shows which persons came out and in what
    // order.
    person.firstName = QStringLiteral("P%1").arg(id);
    return person;
}

// Ids run upwards from firstId, so people(10, 3) gives 10, 11 and 12. A count of 0 gives an empty
// list, which the canvas rows use for "no spouses" and "no children".
QList<FamilyPerson> people(qint64 firstId, int count)
{
    QList<FamilyPerson> list;
    for (int i = 0; i < count; ++i)
        list.append(p(firstId + i));
    return list;
}

const layout::Node *nodeOf(const layout::Layout &l, qint64 id)
{
    // The search does not stop at the first match, because a person can have several cards and the
    // lines attach to the last one. The result is null for a person without a card and points into
    // the given layout, which must therefore outlive it.
    const layout::Node *found = nullptr;
    for (const layout::Node &node : l.nodes)
        if (node.person.id == id)
            found = &node; // the card placed last
    return found;
}

double centreX(const layout::Layout &l, qint64 id)
{
    // The result of nodeOf() is used unchecked, so the person asked for must have a card in this
    // layout.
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
        // The focus is centred whatever the canvas width. With 105 as half a card, 1500 / 2 - 105
        // = 645 here, 2350 / 2 - 105 = 1070 for seven children and 1750 / 2 - 105 = 770 for three
        // spouses.
        QTest::newRow("alone, five rows") << 0 << 0 << true << QSizeF(1500, 1305) << QPointF(645, 490);
        // Without the grandparents row the focus moves up by one row pitch: 490 - 185 = 305.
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
        // No parents or grandparents are given, so the focus is the first card. With grandparents
        // present, their cards come before it.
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
        // Several spouses fill the columns from the inside out, left before right: the first two
        // stand 250 from the focus and the next two 500.
        QCOMPARE(centreX(l, 10), cx - 250);
        QCOMPARE(centreX(l, 11), cx + 250);
        QCOMPARE(centreX(l, 12), cx - 500);
        QCOMPARE(centreX(l, 13), cx + 500);
        in.spouses = people(10, 1);
        // A single spouse is the exception and goes to the right, where the first of several would
        // go to the left.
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
        // Child 4 gets no entry, which makes it a child of the focus alone.
        in.coParentByChild.insert(3, 2);
        const layout::Layout l = layout::build(in);
        const double cx = l.width / 2;
        // The focus is in the third row, 120 + 2 * 185 = 490, so the grandparents row takes up its
        // space even when it is empty.
        const double focusTop = 490, focusBottom = focusTop + layout::kCardHeight;
        QCOMPARE(l.edges.size(), 3);
        const layout::Edge &spouse = l.edges.at(0);
        QVERIFY(spouse.isSpouseLink);
        // 72.5 is half the height of a card, so the spouse link leaves from the centre of the
        // focus card.
        QCOMPARE(spouse.from, QPointF(cx, focusTop + 72.5));
        const layout::Edge &couple = l.edges.at(1);
        QVERIFY(couple.fromCouple);
        // The only spouse stands 250 to the right, so the middle of the link is 125 from the
        // focus.
        QCOMPARE(couple.from, QPointF(cx + 125, focusTop + 72.5));
        QCOMPARE(layout::barY(couple), focusBottom + 26);
        const layout::Edge &single = l.edges.at(2);
        QVERIFY(!single.fromCouple);
        QCOMPARE(single.from, QPointF(cx, focusBottom));
        // Rows are 185 apart and cards 145 high, which leaves a gap of 40 with its middle 20 below
        // the card.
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
        // Centred under its own spouse link at cx - 125, the first group takes cx - 250 and cx.
        // The single child of the other couple would stand at cx + 125, just 125 from its
        // neighbour, so it has to move out to cx + 250 to keep a full column.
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
        // Two grandparents, one parent, the focus and one child. Person 1 is counted twice, as
        // grandparent and as focus.
        QCOMPARE(on.nodes.size(), 5);
        QCOMPARE(nodeOf(on, 4)->topLeft.y(), 120 + 185 * 3.0);
        // The focus's card placed last is its own; the grandparent card came first.
        QVERIFY(nodeOf(on, 1)->isFocus);
        const layout::Edge &toFocus = on.edges.at(0);
        // Had the line gone to the first card of person 1, it would end in the grandparents row
        // instead of at the top of the focus card.
        QCOMPARE(toFocus.to.y(), nodeOf(on, 1)->topLeft.y());
        in.showGrandparents = false;
        const layout::Layout off = layout::build(in);
        // Both grandparent cards are gone, including the second card of the focus, which leaves
        // the parent, the focus and the child.
        QCOMPARE(off.nodes.size(), 3);
        QCOMPARE(nodeOf(off, 4)->topLeft.y(), nodeOf(on, 4)->topLeft.y() - 185);
        QCOMPARE(nodeOf(off, 2)->topLeft.y(), nodeOf(on, 2)->topLeft.y() - 185);
        QCOMPARE(off.edges.size(), 2);
    }

    // ---- visual tree state

    void historyAndZoom()
    {
        // Declared first so that it is destroyed last, after the store and the state that work on
        // its database.
        TestHome home;
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        QList<FamilyPerson> persons;
        for (const char *name : {"Start", "Ada", "Bo", "Gran"}) {
            FamilyPerson person;
            person.firstName = QString::fromLatin1(name);
            person.id = tree.insertFamilyPerson(person);
            persons.append(person);
        }
        // The child's id comes first and the parent's second: Ada is the mother of Start, and Gran
        // the mother of Ada. Bo is related to nobody.
        tree.addFamilyParentChild(*persons[0].id, *persons[1].id, QStringLiteral("Mother"));
        tree.addFamilyParentChild(*persons[1].id, *persons[3].id, QStringLiteral("Mother"));
        VisualTreeState state(persons[0]);
        state.load();
        settle();
        QCOMPARE(state.relationshipToFocus(persons[0]), QStringLiteral("Highlighted person"));
        QCOMPARE(state.relationshipToFocus(persons[1]), QStringLiteral("Parent"));
        QCOMPARE(state.relationshipToFocus(persons[3]), QStringLiteral("Grandparent"));
        QCOMPARE(state.selected()->id, persons[0].id);
        state.recenter(persons[0]);
        // Recentring on the present focus adds no history entry, otherwise Back would lead to the
        // same person.
        QVERIFY(!state.canGoBack());
        state.recenter(persons[1]);
        settle();
        state.recenter(persons[2]);
        settle();
        state.goBack();
        settle();
        // The moves so far were Start, Ada, Bo, so the first step back lands on Ada and the second
        // on Start.
        QCOMPARE(state.focus().id, persons[1].id);
        state.goBack();
        settle();
        QCOMPARE(state.focus().id, persons[0].id);
        QVERIFY(!state.canGoBack());
        state.goForward();
        settle();
        QCOMPARE(state.focus().id, persons[1].id);
        // Moving through the history selects the new focus as well.
        QCOMPARE(state.selected()->id, persons[1].id);
        state.recenter(persons[2]);
        settle();
        // Bo was still ahead in the history, but a new move made from the middle discards what lay
        // ahead.
        QVERIFY(!state.canGoForward());

        for (int i = 0; i < 5; ++i)
            state.zoomIn();
        // Each step adds 15 points: 100 + 5 * 15 = 175.
        QCOMPARE(state.zoomText(), QStringLiteral("175%"));
        for (int i = 0; i < 10; ++i)
            state.zoomIn();
        // Ten more steps would reach 325 %, so the value stops at the upper limit.
        QCOMPARE(state.zoom(), 2.5);
        for (int i = 0; i < 20; ++i)
            state.zoomOut();
        // Twenty steps down from 250 % would pass below zero, so the zoom stops at the lower
        // limit.
        QCOMPARE(state.zoom(), 0.35);
        QCOMPARE(state.zoomText(), QStringLiteral("35%"));
        // Centring: back to 100 %, the focus card in the middle unless the top row would
        // start less than 28 px below the top.
        const QPointF pan = state.centre(QSizeF(1000, 200));
        QCOMPARE(state.zoom(), 1.0);
        const visual_tree_layout::Layout l = state.layout();
        double top = 1e9;
        for (const auto &node : l.nodes)
            top = std::min(top, node.topLeft.y());
        QCOMPARE(top + pan.y(), 28.0);
        QCOMPARE(pan.x(), 500 - (l.width / 2));
        // The grandparents row off: a grandparent has no label.
        state.recenter(persons[0]);
        settle();
        state.setShowGrandparents(false);
        settle();
        // The link to Gran is still stored, but with her row switched off she gets no label, while
        // the parent keeps hers.
        QVERIFY(state.relationshipToFocus(persons[3]).isEmpty());
        QCOMPARE(state.relationshipToFocus(persons[1]), QStringLiteral("Parent"));
    }

    void recentPeople()
    {
        QList<FamilyPerson> everyone;
        for (qint64 id = 1; id <= 8; ++id)
            everyone.append(p(id));
        everyone.removeAt(6); // person 7 was deleted
        // The order follows lastViewed, not counts: person 3 has the highest count but misses the
        // list of five with 300. Person 7 is the latest, yet being deleted takes up none of the
        // five places. The key "x" is no person id and is passed over.
        const QString setting = QStringLiteral(
            R"({"counts":{"1":2,"2":1,"3":5,"4":1,"5":1,"6":1,"7":1,"x":3},)"
            R"("lastViewed":{"1":100,"2":700,"3":300,"4":400,"5":500,"6":600,"7":900,"8":800}})");
        QStringList names;
        for (const FamilyPerson &person : VisualTreeState::recentPeople(setting, everyone))
            names.append(person.firstName);
        QCOMPARE(names, (QStringList{"P8", "P2", "P6", "P5", "P4"}));
        // A JSON array where an object is expected, or a blank setting, gives an empty list and no
        // error.
        QVERIFY(VisualTreeState::recentPeople(QStringLiteral("[1,2]"), everyone).isEmpty());
        QVERIFY(VisualTreeState::recentPeople(QStringLiteral("  "), everyone).isEmpty());
    }

    // ---- fan chart

    // Keys 0, 1, 00 .. 11; two parents stored as Father and Father become father and
    // mother, parents without a role take the places in list order; portraits come from a
    // linked photo, else from a confirmed face of the person's photo name.
    void fanAncestorsAndPortraits()
    {
        TestHome home;
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        const auto add = [&](const QString &first, const QString &last) {
            FamilyPerson person;
            person.firstName = first;
            person.lastName = last;
            // No such file exists, so a portrait can come only from the links and faces set up
            // further down.
            person.profilePhotoPath = QStringLiteral("/gone/%1.jpg").arg(first);
            person.id = tree.insertFamilyPerson(person);
            return person;
        };
        const FamilyPerson kid = add(QStringLiteral("Kid"), QStringLiteral("A"));
        const FamilyPerson dad = add(QStringLiteral("Dad"), QStringLiteral("B"));
        const FamilyPerson second = add(QStringLiteral("Second"), QStringLiteral("C"));
        const FamilyPerson gp1 = add(QStringLiteral("Gp1"), QStringLiteral("Z"));
        // Inserted after Gp1 but sorted before it by last name, so the expected order cannot come
        // from the order of insertion.
        const FamilyPerson gp2 = add(QStringLiteral("Gp2"), QStringLiteral("A"));
        tree.addFamilyParentChild(*kid.id, *dad.id, QStringLiteral("Father"));
        tree.addFamilyParentChild(*kid.id, *second.id, QStringLiteral("Father"));
        tree.addFamilyParentChild(*dad.id, *gp1.id, QStringLiteral("Parent"));
        tree.addFamilyParentChild(*dad.id, *gp2.id, QStringLiteral("Parent"));
        FanChartState::Ancestors walked = FanChartState::walkAncestors(DatabaseHelper::instance(), kid, 4);
        QStringList keys;
        QStringList names;
        for (const auto &[key, person] : walked) {
            keys.append(key);
            names.append(person.firstName);
        }
        // Each character is one step up, 0 for the father's place and 1 for the mother's. The keys
        // come out in text order, not by generation, so the father's parents 00 and 01 stand
        // before the mother's place 1.
        QCOMPARE(keys, (QStringList{"", "0", "00", "01", "1"}));
        // Without roles the list order (by last name) decides: Gp2 (A) before Gp1 (Z).
        QCOMPARE(names, (QStringList{"Kid", "Dad", "Gp2", "Gp1", "Second"}));
        // The depth counts the start person as the first generation, so 2 gives the child and two
        // parents.
        QCOMPARE(FanChartState::walkAncestors(DatabaseHelper::instance(), kid, 2).size(), 3);

        const QString linked = home.writeFile(QStringLiteral("linked.jpg"), "x");
        const QString faced = home.writeFile(QStringLiteral("faced.jpg"), "x");
        // The first linked photo does not exist, so the search has to go on to the second link.
        DatabaseHelper::instance().personLinks().linkFamilyPersonToPhoto(*dad.id, QStringLiteral("/gone/x.jpg"));
        DatabaseHelper::instance().personLinks().linkFamilyPersonToPhoto(*dad.id, linked);
        DatabaseHelper::instance().photoPersonNames().setFamilyTreeLinkForPhotoPerson(*second.id,
                                                                                      QStringLiteral("Sec C"));
        DetectedFaceRecord face;
        face.photoFilePath = faced;
        // Case and the trailing space differ from the stored name "Sec C", so the face is found
        // only if names are compared without regard to both.
        face.personName = QStringLiteral("sec c ");
        face.confirmed = true;
        DatabaseHelper::instance().faceScans().replaceFacesForPhotos({faced}, {face});
        const QHash<qint64, QString> portraits = FanChartState::findPortraits(DatabaseHelper::instance(), walked,
                                                                              [](const QString &path) {
                                                                                  return QFileInfo::exists(path);
                                                                              });
        QCOMPARE(portraits.value(*dad.id), linked);
        QCOMPARE(portraits.value(*second.id), faced);
        // The one path known for the child points to a missing file, so there is no entry for this
        // person.
        QVERIFY(!portraits.contains(*kid.id));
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
        // Two chosen people are needed before a search can start.
        QVERIFY(!state.canFind());
        state.setFirst(ann);
        state.setSecond(bob);
        QVERIFY(state.canFind());
        state.findRelationship();
        QVERIFY(state.isFinding());
        // While a search is running no second one can be started.
        QVERIFY(!state.canFind());
        settle();
        QVERIFY(!state.isFinding());
        // Ann and Bob share both parents, so there is one path through each of them.
        QCOMPARE(state.results().size(), 2);
        QCOMPARE(state.positionText(), QStringLiteral("1 of 2"));
        QCOMPARE(state.countText(), QStringLiteral("2 relationship paths found"));
        // The title says what the second person is to the first: Bob is Ann's brother.
        QCOMPARE(state.result()->title, QStringLiteral("brother"));
        QVERIFY(!state.hasPrevious());
        state.nextResult();
        QCOMPARE(state.positionText(), QStringLiteral("2 of 2"));
        QVERIFY(!state.hasNext());
        // The item in the middle of a sibling path is the shared parent, which is Mum in the
        // second result.
        QCOMPARE(state.result()->items.at(1).person.id, mum.id);
        // A new choice clears the results.
        state.setSecond(dad);
        QVERIFY(state.results().isEmpty());
        QVERIFY(!state.result());
        // Lets anything still under way finish before the state and the home are destroyed.
        settle();
    }
};

// The states are used here without widgets, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestGenealogyState)
#include "tst_genealogy_state.moc"
