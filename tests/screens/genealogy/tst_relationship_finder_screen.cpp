/*
 * Drives the relationship finder page against a small family in a test database and checks the
 * result title, the drawn path, the paging and the person choosers. The family is inserted once,
 * and each test builds its own screen over it, so tests share people but no page state. Two people
 * go in through the page's state, the button is clicked, and the result is read back from child
 * widgets found by object name. Searches and choices are followed by settle() before their outcome
 * is read, because the answers arrive through the event loop.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_tree/family_person_search.h"
#include "screens/family_tree/family_tree_dialogs.h"
#include "screens/genealogy/relationship_finder_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <thread>

namespace {

// Alternates waiting for background work with delivering events, because handling one answer may
// start more work that the next round has to wait for. Six rounds bound that chain; a page that
// hands work back and forth more often would need a higher count.
void settle()
{
    for (int i = 0; i < 6; ++i) {
        async::waitForIdle();
        QApplication::processEvents();
    }
}

// A missing label gives a null string, so comparing it with the expected text fails with a
// readable message instead of dereferencing a null pointer.
QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

} // namespace

class TestRelationshipFinderScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Keyed by first name, so first names must be unique within the family. Filled by add() during
    // initTestCase() and only read by the tests, including from inside the replaced searcher.
    QHash<QString, FamilyPerson> m_people;

    // Parents are looked up by first name and must have been added already, since their stored id
    // is dereferenced here. The role follows from the parent's sex: "F" is recorded as Mother, any
    // other value as Father.
    FamilyPerson add(const QString &first, const QString &sex, const QStringList &parents = {},
                     const QString &birth = {})
    {
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        FamilyPerson person;
        person.firstName = first;
        person.lastName = QStringLiteral("Marrow");
        person.sex = sex;
        person.birthDate = birth;
        // The id has to be set before the person is put into m_people, because children added
        // later take the parent's id from that stored copy.
        person.id = tree.insertFamilyPerson(person);
        for (const QString &parent : parents) {
            const FamilyPerson &p = m_people[parent];
            tree.addFamilyParentChild(*person.id, *p.id,
                                      p.sex == QLatin1String("F") ? QStringLiteral("Mother")
                                                                  : QStringLiteral("Father"));
        }
        m_people.insert(first, person);
        return person;
    }

    // Puts both people straight into the page's state, bypassing the choosers. The button is
    // looked up after the first settle(), so the click goes to the one the page holds once the new
    // selection has been processed.
    void find(RelationshipFinderScreen &screen, const QString &a, const QString &b)
    {
        screen.state().setFirst(m_people.value(a));
        screen.state().setSecond(m_people.value(b));
        settle();
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("findRelationshipButton")), Qt::LeftButton);
        settle();
    }

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        m_home = std::make_unique<TestHome>();
        // Edmund and Clara are both parents of Arthur and Beatrice, so the siblings are connected
        // twice, once through each parent. Daniel and Eliza, one generation further down, are
        // first cousins.
        add(QStringLiteral("Edmund"), QStringLiteral("M"), {}, QStringLiteral("1880"));
        add(QStringLiteral("Clara"), QStringLiteral("F"), {}, QStringLiteral("1884"));
        add(QStringLiteral("Arthur"), QStringLiteral("M"), {QStringLiteral("Edmund"), QStringLiteral("Clara")},
            QStringLiteral("1910"));
        add(QStringLiteral("Beatrice"), QStringLiteral("F"), {QStringLiteral("Edmund"), QStringLiteral("Clara")},
            QStringLiteral("1912"));
        add(QStringLiteral("Daniel"), QStringLiteral("M"), {QStringLiteral("Arthur")}, QStringLiteral("1940"));
        add(QStringLiteral("Eliza"), QStringLiteral("F"), {QStringLiteral("Beatrice")}, QStringLiteral("1943"));
        // Has neither parents nor a spouse, which makes her the person no path can reach.
        add(QStringLiteral("Stranger"), QStringLiteral("F"));
    }
    void cleanupTestCase()
    {
        // Work still in flight may use the database, so it is finished before the test home is
        // dropped.
        settle();
        m_home.reset();
    }

    void siblingsShowTheirPositionAndTheFork()
    {
        RelationshipFinderScreen screen;
        screen.resize(1100, 900);
        screen.show();
        find(screen, QStringLiteral("Arthur"), QStringLiteral("Beatrice"));
        // Two paths lead from Arthur to Beatrice, one through Edmund and one through Clara, so the
        // page starts at the first of two.
        QCOMPARE(labelText(&screen, QStringLiteral("resultPosition")), QStringLiteral("1 of 2"));
        QCOMPARE(labelText(&screen, QStringLiteral("resultCount")), QStringLiteral("2 relationship paths found"));
        // The title says what the second person is to the first: Beatrice is Arthur's sister.
        QCOMPARE(labelText(&screen, QStringLiteral("resultTitle")), QStringLiteral("sister"));
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("relationshipFork")));
        QVERIFY(!screen.findChild<QToolButton *>(QStringLiteral("previousRelationship"))->isEnabled());
        QVERIFY(screen.findChild<QToolButton *>(QStringLiteral("nextRelationship"))->isEnabled());
        QTest::mouseClick(screen.findChild<QToolButton *>(QStringLiteral("nextRelationship")), Qt::LeftButton);
        settle();
        QCOMPARE(labelText(&screen, QStringLiteral("resultPosition")), QStringLiteral("2 of 2"));
        QVERIFY(!screen.findChild<QToolButton *>(QStringLiteral("nextRelationship"))->isEnabled());
        // One card on each side of the fork, the ancestor above them: three cards.
        QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("treePersonCard")).size(), 3);
    }

    void parentAndChildIsAStraightPath()
    {
        RelationshipFinderScreen screen;
        screen.resize(1100, 900);
        screen.show();
        // The order of the two people matters: with Daniel first, the title describes Arthur as
        // his father. A direct line has no shared ancestor to branch from, hence a linear path and
        // no fork.
        find(screen, QStringLiteral("Daniel"), QStringLiteral("Arthur"));
        QCOMPARE(labelText(&screen, QStringLiteral("resultTitle")), QStringLiteral("father"));
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("linearPath")));
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("relationshipFork")));
        QCOMPARE(labelText(&screen, QStringLiteral("pathRelation")), QStringLiteral("Father"));
        // With a single path there is nothing to page through, so the position label is absent
        // rather than reading "1 of 1".
        QVERIFY(!screen.findChild<QLabel *>(QStringLiteral("resultPosition")));
    }

    void noConnectionHasNoDrawing()
    {
        RelationshipFinderScreen screen;
        screen.resize(1100, 700);
        screen.show();
        find(screen, QStringLiteral("Daniel"), QStringLiteral("Stranger"));
        QCOMPARE(labelText(&screen, QStringLiteral("resultTitle")), QStringLiteral("No recorded relationship found"));
        QCOMPARE(labelText(&screen, QStringLiteral("resultSentence")),
                 QStringLiteral("Keldmark Veyra could not connect these two people using the parent, child, and "
                                "spouse relationships currently recorded."));
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("treePersonCard")));
        saveScreenshot(&screen, QStringLiteral("relationship_finder_no_connection"), 1100, 700);
    }

    // A chooser search overtaken by a newer one never replaces the newer one's list, even
    // when it answers last.
    void newestChooserSearchWins()
    {
        RelationshipFinderScreen screen;
        screen.show();
        screen.selectFirst();
        auto *chooser = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QVERIFY(chooser);
        chooser->search()->setSearcherForTesting([this](const QString &text) {
            // The older search is held back by 300 ms, so when both run side by side "mar" answers
            // first with Eliza and "ma" comes last with Arthur, the order in which a late answer
            // could overwrite a newer list.
            if (text == QLatin1String("ma")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return QList<FamilyPerson>{m_people.value(QStringLiteral("Arthur"))};
            }
            return QList<FamilyPerson>{m_people.value(QStringLiteral("Eliza"))};
        });
        chooser->field()->setText(QStringLiteral("ma"));
        // No events are processed between the two edits, so the second search is requested before
        // any answer to the first can be shown.
        chooser->field()->setText(QStringLiteral("mar"));
        settle();
        QCOMPARE(chooser->shownTitles(), QStringList{QStringLiteral("Eliza Marrow")});
        chooser->reject();
    }

    // The second chooser leaves out the first person; choosing clears the results; the
    // cousin result with its fork is what the page shows.
    void choosersAndACousin()
    {
        QList<FamilyPerson> opened;
        // The list is declared before the screen and so outlives the callback that refers to it.
        RelationshipFinderScreen screen([&opened](const FamilyPerson &person) { opened.append(person); });
        screen.resize(1100, 1000);
        screen.show();
        screen.state().setFirst(m_people.value(QStringLiteral("Daniel")));
        screen.selectSecond();
        auto *chooser = qobject_cast<FamilyPersonChooserDialog *>(screen.lastDialog());
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose Second Person"));
        QCOMPARE(chooser->shownText(), QStringLiteral("Search for a family person."));
        chooser->field()->setText(QStringLiteral("marrow"));
        settle();
        // Everyone in the family is called Marrow, so Daniel matches the text and can be missing
        // only because he is already the first person.
        QVERIFY(!chooser->shownTitles().contains(QStringLiteral("Daniel Marrow")));
        QVERIFY(chooser->shownTitles().contains(QStringLiteral("Eliza Marrow")));
        // Emitting the signal stands in for picking a row, so the test does not depend on how the
        // list handles clicks.
        emit chooser->chosen(m_people.value(QStringLiteral("Eliza")));
        settle();
        QCOMPARE(screen.state().second()->firstName, QStringLiteral("Eliza"));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("findRelationshipButton")), Qt::LeftButton);
        settle();
        QCOMPARE(labelText(&screen, QStringLiteral("resultTitle")), QStringLiteral("first cousin"));
        const QList<QWidget *> cards = screen.findChildren<QWidget *>(QStringLiteral("treePersonCard"));
        // Daniel, Arthur, the shared grandparent, Beatrice and Eliza: two cards down each side of
        // the fork and one at its top.
        QCOMPARE(cards.size(), 5);
        saveScreenshot(&screen, QStringLiteral("relationship_finder_cousin"), 1100, 1000);
        QTest::mouseClick(cards.first(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000); // a card's click arrives from the event loop
    }
};

// The test class is declared in this source file, so the code moc generates for it has to be
// included below, after the class is complete.
QTEST_MAIN(TestRelationshipFinderScreen)
#include "tst_relationship_finder_screen.moc"
