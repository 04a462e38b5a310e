/*
 * Checks the two walks that collect a person's relatives for a book, together with the people
 * picker's search and the texts shown around them. Small in-memory family trees are built from
 * people and child-to-parent links, then handed to BookFamilyTree, so no database is involved. The
 * expected lists are compared in order, which makes the visiting order part of the contract as
 * well as the set of people. Further cases cover a person reached by two chains and links that
 * form a loop.
 */
#include "books/book_family_walks.h"

#include <QTest>

namespace {

FamilyPerson person(qint64 id, const QString &first, const QString &last, const QString &birthDate = {},
                    const QString &birthPlace = {})
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.birthDate = birthDate;
    p.birthPlace = birthPlace;
    return p;
}

// The child comes first and the parent second; swapping them would turn ancestors into
// descendants.
FamilyParentLink link(qint64 child, qint64 parent, const QString &role)
{
    return FamilyParentLink{child, parent, role};
}

// Four generations above the starting person (1): parents 2 (father) and 3 (mother),
// grandparents 4-7, great-grandparents 8-15, every couple complete; the starting person's
// children 16 and 17 and sibling 18; 19 is a spouse with no relation rows.
struct PedigreeTree {
    QList<FamilyPerson> people;
    QList<FamilyParentLink> links;

    PedigreeTree()
    {
        // The position gives the id: the name at index 0 becomes person 1 and the fifteenth,
        // "Lena", becomes person 15.
        const QStringList names = {"Start", "Frank", "Mary", "George", "Gina", "Hugo", "Hanna", "Ivo",
                                   "Ida",   "Jon",   "Jill", "Karl",   "Kate", "Leon", "Lena"};
        for (int i = 0; i < names.size(); ++i)
            people.append(person(i + 1, names.at(i), QStringLiteral("Tree")));
        // Mothers are stored before fathers: the walk still takes the father first.
        for (qint64 child = 1; child <= 7; ++child) {
            // Parents are numbered from the child: father is child * 2 and mother is child * 2 +
            // 1. Child 3 gets 6 and 7, and the last child, 7, gets 14 and 15, the end of the name
            // list.
            links.append(link(child, child * 2 + 1, QStringLiteral("Mother")));
            links.append(link(child, child * 2, QStringLiteral("Father")));
        }
        // Zoe has the lower id but the later name, so the expected order 17, 16 can come from
        // sorting by name and not by id.
        people.append(person(16, QStringLiteral("Zoe"), QStringLiteral("Tree")));
        people.append(person(17, QStringLiteral("Adam"), QStringLiteral("Tree")));
        people.append(person(18, QStringLiteral("Sister"), QStringLiteral("Tree")));
        people.append(person(19, QStringLiteral("Spouse"), QStringLiteral("Other")));
        links.append(link(16, 1, QStringLiteral("Father")));
        links.append(link(17, 1, QStringLiteral("Father")));
        // The sibling hangs on both parents, so a walk that went up and then down again would
        // wrongly pick up 18.
        links.append(link(18, 2, QStringLiteral("Father")));
        links.append(link(18, 3, QStringLiteral("Mother")));
    }
};

// A person (3) who is both the starting person's mother and the father's (2) parent:
// first reached at the walk's limit through the father, then by the shorter chain.
struct CollapsedTree {
    QList<FamilyPerson> people = {person(1, "Start", "C"), person(2, "Father", "C"), person(3, "Mother", "C"),
                                  person(4, "Elder", "C")};
    // Person 3 is two steps up through 2 but one step up directly, and 4 can be reached through 3
    // alone.
    QList<FamilyParentLink> links = {link(1, 2, "Father"), link(1, 3, "Mother"), link(2, 3, "Mother"),
                                     link(3, 4, "Father")};
};

// Gives a braced list the exact type of the "expected" column, which QFETCH and QCOMPARE need to
// match.
QList<qint64> ids(std::initializer_list<qint64> list)
{
    return QList<qint64>(list);
}

} // namespace

class TestBookFamilyWalks : public QObject {
    Q_OBJECT

private slots:
    void walks_data()
    {
        QTest::addColumn<QString>("walk");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("expected");

        // The generation walk counts the start as generation 1, while the branch walk counts steps
        // away from it. A count of 3 therefore yields 7 people in one and 15 in the other.
        QTest::newRow("one generation is the start alone")
            << "generations" << int(BookGenerationDirection::Ancestors) << 1 << ids({1});
        // Each line is followed to its end before the next begins: 2 with 4 and 5, then 3 with 6
        // and 7.
        QTest::newRow("three generations up: father's line first")
            << "generations" << int(BookGenerationDirection::Ancestors) << 3 << ids({1, 2, 4, 5, 3, 6, 7});
        QTest::newRow("two generations down: children by name")
            << "generations" << int(BookGenerationDirection::Descendants) << 2 << ids({1, 17, 16});
        QTest::newRow("branch up three reaches the great-grandparents")
            << "branch" << int(BookBranchDirection::Ancestors) << 3
            << ids({1, 2, 4, 8, 9, 5, 10, 11, 3, 6, 12, 13, 7, 14, 15});
        QTest::newRow("branch both one: parents then children, no sibling or spouse")
            << "branch" << int(BookBranchDirection::Both) << 1 << ids({1, 2, 3, 17, 16});
        // The children 16 and 17 have none of their own, so the walk ends after one step although
        // five are allowed.
        QTest::newRow("branch down from a leaf")
            << "branch" << int(BookBranchDirection::Descendants) << 5 << ids({1, 17, 16});
    }
    void walks()
    {
        QFETCH(QString, walk);
        QFETCH(int, direction);
        QFETCH(int, count);
        QFETCH(QList<qint64>, expected);
        const PedigreeTree fixture;
        const BookFamilyTree tree(fixture.people, fixture.links);
        // The direction travels through the data table as an int and is cast back to the enum of
        // the chosen walk; the final 1 is the starting person.
        const QList<qint64> found = walk == QLatin1String("branch")
                                        ? bookFamilyBranchPersonIds(tree, BookBranchDirection(direction), count, 1)
                                        : bookGenerationPersonIds(tree, BookGenerationDirection(direction), count, 1);
        QCOMPARE(found, expected);
    }

    // The two walks part on a collapsed pedigree: the generation walk follows every chain,
    // the branch walk expands each person once, at its first visit.
    void pedigreeCollapse()
    {
        const CollapsedTree fixture;
        const BookFamilyTree tree(fixture.people, fixture.links);
        // With three generations the chain 1, 2, 3 stops at 3, but the chain 1, 3, 4 still has
        // room for 4. Person 3 is met twice and listed once.
        QCOMPARE(bookGenerationPersonIds(tree, BookGenerationDirection::Ancestors, 3, 1), ids({1, 2, 3, 4}));
        // With two steps, 3 is first met through 2 with no steps left. The later, shorter visit
        // does not expand it again, so 4 stays out.
        QCOMPARE(bookFamilyBranchPersonIds(tree, BookBranchDirection::Ancestors, 2, 1), ids({1, 2, 3}));
    }

    // Relations stored in a loop (bad data) end at the walk's limit.
    void loopsEnd()
    {
        const QList<FamilyPerson> people = {person(1, "A", "L"), person(2, "B", "L")};
        const QList<FamilyParentLink> links = {link(1, 2, "Father"), link(2, 1, "Father")};
        const BookFamilyTree tree(people, links);
        QCOMPARE(bookGenerationPersonIds(tree, BookGenerationDirection::Ancestors, 5, 1), ids({1, 2}));
        // Person 2 is both parent and child of 1 here, yet must be listed once.
        QCOMPARE(bookFamilyBranchPersonIds(tree, BookBranchDirection::Both, 5, 1), ids({1, 2}));
    }

    void pickerMatches_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("expected");
        // Blanks count as no search. The order anna, Bea, Carl ignores case; a case-sensitive sort
        // would put "anna" last.
        QTest::newRow("empty keeps everyone, by display name") << "  " << ids({3, 2, 1});
        // The search is looked for as one run of text, ignoring case, so the surname must be
        // directly followed by the year.
        QTest::newRow("surname and birth year as one piece") << "smith 1901" << ids({1});
        QTest::newRow("the words apart do not match") << "1901 smith" << ids({});
        QTest::newRow("birth place") << "BOSTON" << ids({2});
    }
    void pickerMatches()
    {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, expected);
        const QList<FamilyPerson> people = {person(1, "Carl", "Smith", "1901-02-03"),
                                            person(2, "Bea", "Smith", "1890", "Boston"),
                                            person(3, "anna", "Smith", "1950")};
        QList<qint64> found;
        // The id is dereferenced without a check, which holds because person() sets it on everyone
        // in the list.
        for (const FamilyPerson &p : bookTreePickerMatches(people, search))
            found.append(*p.id);
        QCOMPARE(found, expected);
    }

    void texts()
    {
        // People and generations each choose singular or plural from their own count.
        QCOMPARE(bookGenerationsAddedMessage(7, 3), QStringLiteral("7 people added from 3 generations."));
        QCOMPARE(bookGenerationsAddedMessage(1, 1), QStringLiteral("1 person added from 1 generation."));
        QCOMPARE(bookBranchAddedMessage(1), QStringLiteral("1 person added from this family branch."));
        QCOMPARE(bookBranchDepthLine(1), QStringLiteral("Follow 1 generation from the starting person."));
        QCOMPARE(bookBranchDepthLine(4), QStringLiteral("Follow 4 generations from the starting person."));
        // Generation 1 is the start, 2 parents, 3 grandparents, 4 great-grandparents, so 5 is
        // written with 2×.
        QCOMPARE(bookGenerationExplanation(BookGenerationDirection::Ancestors, 5),
                 QStringLiteral("Generation 1 through 2\u00D7 great-grandparents."));
        QCOMPARE(bookGenerationExplanation(BookGenerationDirection::Descendants, 3),
                 QStringLiteral("Generation 1 + children + grandchildren."));
        QCOMPARE(bookPeopleSelectedLine(1), QStringLiteral("1 person selected"));
        // With nobody selected the button drops the count instead of offering to add 0.
        QCOMPARE(bookPeopleSaveButtonText(0), QStringLiteral("Save Selection"));
        QCOMPARE(bookPeopleSaveButtonText(3), QStringLiteral("Add 3 to Book"));
    }
};

QTEST_GUILESS_MAIN(TestBookFamilyWalks)
#include "tst_book_family_walks.moc"
