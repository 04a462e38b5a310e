/*
 * Runs the family tree store against a real database held in a temporary test home: person text
 * and row conversion, inserts, search, parent and spouse links, walks over generations, life
 * events and person groups. Qt Test calls init() and cleanup() around every test function and
 * around every data row of one, and the absolute row counts below rely on each home starting
 * empty. Tests write through the store, or with raw SQL on the same DatabaseHelper singleton where
 * they need a state that the store's own calls do not produce. They then read back through the
 * store, through SQL, or both. Where a method returns a list, the order is part of the check.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Builds an unsaved person: the id stays unset, so the insert chooses it, and every field not
// passed keeps its default.
FamilyPerson person(const QString &first, const QString &last, const QString &birthPlace = {},
                    const QString &deathPlace = {})
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    p.birthPlace = birthPlace;
    p.deathPlace = deathPlace;
    return p;
}

// Keeps the order of the list it is given, so comparing the names also checks how the store sorted
// the persons.
QStringList lastNames(const QList<FamilyPerson> &people)
{
    QStringList names;
    for (const FamilyPerson &p : people)
        names.append(p.lastName);
    return names;
}

} // namespace

class TestFamilyTreeStore : public QObject {
    Q_OBJECT

private:
    // Owns the home for one test run; the database singleton outlives it, so nothing may use db()
    // between cleanup() and the next init().
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    // Gives a new store by value on each call, so a test that writes and then reads goes through
    // the database and not through state kept in one store object.
    FamilyTreeStore store() { return db().familyTree(); }
    // Returns the id of the new row; p itself is const and its id stays unset.
    qint64 add(const FamilyPerson &p) { return store().insertFamilyPerson(p); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The clock set by lifeEvents() is shared by the whole process, so it is cleared here even
        // for tests that never set one.
        Clock::setForTesting({});
        // The old home has to go before init() runs again: assigning a new unique_ptr there would
        // build the second home while the first still existed.
        m_home.reset();
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all three") << "Anna"
                                   << "Maria"
                                   << "Lee"
                                   << "Anna Maria Lee";
        // A part of blanks alone is dropped together with its separator, so no double space is
        // left between the other two.
        QTest::newRow("blank middle left out") << "Anna"
                                               << "   "
                                               << "Lee"
                                               << "Anna Lee";
        QTest::newRow("last only") << ""
                                   << ""
                                   << "Lee"
                                   << "Lee";
        // A tab counts as blank too; with nothing left to join, the fallback text is used.
        QTest::newRow("all blank") << " "
                                   << ""
                                   << "\t"
                                   << "Unnamed Person";
        // Trimming only decides whether a part is blank; the joined text is untrimmed. " Anna ",
        // one separating space and "Lee" give two spaces in the middle and one in front.
        QTest::newRow("blanks kept around a name") << " Anna "
                                                   << ""
                                                   << "Lee"
                                                   << " Anna  Lee";
    }
    void displayName()
    {
        QFETCH(QString, first);
        QFETCH(QString, middle);
        QFETCH(QString, last);
        FamilyPerson p = person(first, last);
        p.middleName = middle;
        // QTEST compares with the "expected" column of the current data row, so that column needs
        // no QFETCH.
        QTEST(p.displayName(), "expected");
    }

    void lifeSpan_data()
    {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("death");
        QTest::addColumn<QString>("expected");
        // The year is looked for anywhere in the free text, and the two years are joined by an en
        // dash, not a hyphen.
        QTest::newRow("both years") << "12 May 1901"
                                    << "1975" << QStringLiteral("1901 \u2013 1975");
        // A hyphen ends the run of digits, so 1901 counts as a year while 05 and 12 are too short.
        QTest::newRow("hyphenated dates") << "1901-05-12"
                                          << "1975-01-02" << QStringLiteral("1901 \u2013 1975");
        QTest::newRow("birth only keeps the trailing space") << "abt. 1901"
                                                             << "" << QStringLiteral("1901 \u2013 ");
        // The two sides differ when a year is missing: an unknown birth is shown as "?", an
        // unknown death as nothing after the dash.
        QTest::newRow("death only") << ""
                                    << "Dec 1975" << QStringLiteral("? \u2013 1975");
        QTest::newRow("first year of a date") << "1901 or 1902"
                                              << "" << QStringLiteral("1901 \u2013 ");
        // Four digits must stand alone; neither 1901 nor 9011 is cut out of 19011.
        QTest::newRow("five digits are no year") << "19011"
                                                 << ""
                                                 << "";
        // A letter directly before or after the digits also rules the year out, unlike the space
        // in "abt. 1901".
        QTest::newRow("year glued to letters") << "c1901"
                                               << "1975x"
                                               << "";
        QTest::newRow("no dates") << ""
                                  << ""
                                  << "";
        // Text without a year counts the same as no date, so the result is empty and not "?" with
        // a dash.
        QTest::newRow("dates without years") << "spring"
                                             << "unknown"
                                             << "";
    }
    void lifeSpan()
    {
        QFETCH(QString, birth);
        QFETCH(QString, death);
        FamilyPerson p;
        p.birthDate = birth;
        p.deathDate = death;
        QTEST(p.lifeSpan(), "expected");
    }

    // Checks toMap() and fromMap() without touching the database: column set and order, defaults
    // for missing values, and refusal of wrong types.
    void rowConversion()
    {
        FamilyPerson p = person(QStringLiteral("Anna"), QStringLiteral("Lee"));
        p.profilePhotoPath = QStringLiteral("/photos/anna.jpg");
        p.createdAtMilliseconds = 11;
        p.updatedAtMilliseconds = 22;
        const SqlRow row = p.toMap();
        // One column for each stored field, the id included; a new field in the table changes this
        // number.
        QCOMPARE(row.size(), 15);
        QCOMPARE(row.columns().first(), QStringLiteral("id"));
        // An unset id is written as NULL and not as 0, which keeps "not saved yet" apart from a
        // real id.
        QVERIFY(row.value(u"id").isNull());
        QCOMPARE(row.columns().last(), QStringLiteral("updated_at_milliseconds"));

        // Missing and NULL values read as "" and 0; a real time is truncated.
        const FamilyPerson sparse = FamilyPerson::fromMap(SqlRow{{QStringLiteral("id"), 7},
                                                                 {QStringLiteral("last_name"), SqlValue()},
                                                                 {QStringLiteral("created_at_milliseconds"), 12.9}});
        QCOMPARE(sparse.id, std::optional<qint64>(7));
        QCOMPARE(sparse.lastName, QString());
        QCOMPARE(sparse.createdAtMilliseconds, 12);
        // An empty row is accepted, and its missing id stays unset instead of becoming 0 like a
        // missing time.
        QCOMPARE(FamilyPerson::fromMap(SqlRow()).id, std::nullopt);

        // Values of the wrong type are refused, not converted: the number 5 does not become the
        // text "5", nor is "seven" read as an id of 0.
        QVERIFY_THROWS_EXCEPTION(FormatError, FamilyPerson::fromMap(SqlRow{{QStringLiteral("first_name"), 5}}));
        QVERIFY_THROWS_EXCEPTION(FormatError, FamilyPerson::fromMap(SqlRow{{QStringLiteral("id"), "seven"}}));
    }

    // The tree's persons are read by position; each reads as the named read of its row.
    void readByPosition_data()
    {
        // SQL run after the insert to alter the stored row; empty leaves it as the store wrote it.
        // No WHERE is needed, as the table holds one person.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        QTest::newRow("as stored") << "" << false;
        // Both reads must cut 12.9 down to 12 for the comparison of the two maps to hold.
        QTest::newRow("a real time") << "UPDATE family_people SET created_at_milliseconds = 12.9" << false;
        QTest::newRow("a blob in a name") << "UPDATE family_people SET first_name = X'00'" << true;
        QTest::newRow("a text in a time") << "UPDATE family_people SET updated_at_milliseconds = 'soon'" << true;
    }
    void readByPosition()
    {
        QFETCH(QString, change);
        QFETCH(bool, refused);
        // The filled fields all hold different values, so a read that takes a column from the
        // wrong position shows up as a difference between the maps.
        FamilyPerson p = person(QStringLiteral("Anna"), QStringLiteral("Lee"), QStringLiteral("Oslo"));
        p.middleName = QStringLiteral("Marie");
        p.birthName = QStringLiteral("Anna Berg");
        p.sex = QStringLiteral("Female");
        p.deathPlace = QStringLiteral("Duluth");
        p.biography = QStringLiteral("Kept a diary.");
        p.notes = QStringLiteral("Check the census.");
        p.profilePhotoPath = QStringLiteral("/photos/anna.jpg");
        p.createdAtMilliseconds = 1000;
        p.updatedAtMilliseconds = 2000;
        const qint64 id = add(p);
        if (!change.isEmpty())
            db().execute(change);
        // The row read by column name is the reference that the store's read by position is
        // measured against.
        const SqlRows rows = db().rawQuery(QStringLiteral("SELECT * FROM family_people WHERE id = ?"), {id});
        QCOMPARE(rows.size(), 1);
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(FormatError, FamilyPerson::fromMap(rows.first()));
            // One unreadable person fails the whole list; it is neither skipped nor returned with
            // a default in the bad field.
            QVERIFY_THROWS_EXCEPTION(FormatError, store().getFamilyPeople({}));
            return;
        }
        const QList<FamilyPerson> people = store().getFamilyPeople({});
        QCOMPARE(people.size(), 1);
        // Comparing the maps covers every column at once, where a list of single field checks
        // could miss one.
        QCOMPARE(people.first().toMap(), FamilyPerson::fromMap(rows.first()).toMap());
        QCOMPARE(people.first().id, std::optional<qint64>(id));
    }

    // Follows one person through insert, read and update, then checks that an update without an id
    // is refused and changes nothing.
    void createReadUpdate()
    {
        FamilyPerson p = person(QStringLiteral("Anna"), QStringLiteral("Lee"), QStringLiteral("Oslo"));
        p.biography = QStringLiteral("Sailed to \"America\" in 1920; kept a diary.");
        p.createdAtMilliseconds = 1000;
        p.updatedAtMilliseconds = 2000;
        const qint64 id = add(p);
        QVERIFY(id > 0);
        std::optional<FamilyPerson> read = store().getFamilyPerson(id);
        QVERIFY(read);
        // The stored person carries an id and p does not, so it is set here to let the two maps be
        // compared whole.
        p.id = id;
        QCOMPARE(read->toMap(), p.toMap());
        // An id that no row has gives an empty optional, not an exception.
        QCOMPARE(store().getFamilyPerson(id + 1), std::nullopt);

        read->deathPlace = QStringLiteral("Bergen");
        // The result is the number of rows changed.
        QCOMPARE(store().updateFamilyPerson(*read), 1);
        QCOMPARE(store().getFamilyPerson(id)->deathPlace, QStringLiteral("Bergen"));

        FamilyPerson unsaved = *read;
        unsaved.id.reset();
        unsaved.lastName = QStringLiteral("Changed");
        // A try block is used here because the message is checked as well as the type. QFAIL
        // records the failure and returns, so a missing exception cannot pass unnoticed.
        try {
            store().updateFamilyPerson(unsaved);
            QFAIL("an update without an id must fail");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), QStringLiteral("A family person ID is required."));
        }
        // The refused update must not have reached the stored row under any id.
        QCOMPARE(store().getFamilyPerson(id)->lastName, QStringLiteral("Lee"));
    }

    // Many persons at once get the ids single inserts give (past the largest id the table
    // ever held, also one deleted since), each row its own person; a person refused part-way
    // through a statement keeps those before it, and ids names exactly them.
    void manyPersonsInsertAsSingleInsertsDo_data()
    {
        QTest::addColumn<int>("persons");
        QTest::addColumn<int>("refused"); // -1: none
        QTest::newRow("fewer than a statement") << 10 << -1;
        QTest::newRow("statements and persons left") << 150 << -1;
        QTest::newRow("refused inside a statement") << 150 << 100;
        QTest::newRow("refused among those left") << 150 << 140;
    }
    void manyPersonsInsertAsSingleInsertsDo()
    {
        QFETCH(int, persons);
        QFETCH(int, refused);
        // One old person stays and the newest is deleted, so the largest id ever given is no
        // longer in the table. Taking the largest present id plus one would reuse it: if the two
        // got 1 and 2, the first bulk person must get 3, not 2.
        add(person(QStringLiteral("Old"), QStringLiteral("One")));
        const qint64 deleted = add(person(QStringLiteral("Old"), QStringLiteral("Two")));
        db().execute(QStringLiteral("DELETE FROM family_people WHERE id = ?"), {deleted});
        // RAISE(ABORT) makes SQLite undo the whole running statement, including the rows it had
        // already inserted before the refused one. Keeping those persons therefore takes more from
        // the store than stopping at the error.
        if (refused >= 0)
            db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON family_people "
                                        "WHEN NEW.first_name = 'P%1' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                             .arg(refused));
        QList<FamilyPerson> people;
        for (int i = 0; i < persons; ++i)
            people.append(person(QStringLiteral("P%1").arg(i), QStringLiteral("Roe"), QStringLiteral("Oslo")));
        QList<qint64> ids;
        bool failed = false;
        db().transaction([&](SqlExecutor &txn) {
            // The exception is caught inside the callback, so transaction() sees a normal return
            // and the persons stored before the refusal can be kept.
            try {
                // The store is built on the transaction's own executor. ids is filled by
                // reference, because a return value would be lost when the call throws.
                FamilyTreeStore(txn).insertFamilyPeople(people, ids);
            } catch (const std::exception &) {
                failed = true;
            }
        });
        QCOMPARE(failed, refused >= 0);
        // Names count from P0, so the index of the refused person is also the number kept:
        // refusing P100 leaves P0 to P99, which is 100 persons.
        const int kept = refused >= 0 ? refused : persons;
        QCOMPARE(ids.size(), kept);
        for (int i = 0; i < kept; ++i) {
            // ids[i] has to belong to people[i], without gaps: the number is checked here and the
            // person behind it on the next line.
            QCOMPARE(ids[i], deleted + 1 + i);
            QCOMPARE(store().getFamilyPerson(ids[i])->firstName, QStringLiteral("P%1").arg(i));
        }
        // The extra one is the first "Old" person, which was never deleted.
        QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM family_people")).integer(), 1 + kept);
        // Needed before the next insert only in the refused cases; the others never made the
        // trigger, hence IF EXISTS.
        db().execute(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
        // A single insert carries on right behind the last kept person, so the refused ones must
        // not have used up ids. With 100 kept, it gets deleted + 101.
        QCOMPARE(add(person(QStringLiteral("Next"), QStringLiteral("One"))), deleted + 1 + kept);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Text of blanks alone has no words to match, so nobody is filtered out; the result is in
        // order of last name, not of adding.
        QTest::newRow("blank gives everyone") << " \t " << QStringList{"Ek", "Lee", "Smith", "Zed"};
        // Words are split at any run of blanks, case is ignored, and each word may match a
        // different column. Zed qualifies through Annapolis and Leeds, while Anna Smith has
        // nothing for "LEE".
        QTest::newRow("two words over names or places") << "anna  LEE" << QStringList{"Lee", "Zed"};
        QTest::newRow("inside a column") << "nn" << QStringList{"Lee", "Smith", "Zed"};
        // "olss" is found in the birth name and "ek" in the last name.
        QTest::newRow("birth name") << "olss ek" << QStringList{"Ek"};
        // The pattern must fit inside one column. "Annapolis" has an A and a later s; Anna Smith
        // has them only in two separate columns and is not found.
        QTest::newRow("percent is a wildcard") << "A%s" << QStringList{"Zed"};
        QTest::newRow("underscore is a wildcard") << "S_ith" << QStringList{"Smith"};
        // Every word has to match: "anna" alone would find three persons.
        QTest::newRow("no match") << "anna nobody" << QStringList{};
    }
    void search()
    {
        add(person(QStringLiteral("Anna"), QStringLiteral("Lee")));
        add(person(QStringLiteral("Bo"), QStringLiteral("Zed"), QStringLiteral("Annapolis"), QStringLiteral("Leeds")));
        add(person(QStringLiteral("Anna"), QStringLiteral("Smith")));
        FamilyPerson carl = person(QStringLiteral("Carl"), QStringLiteral("Ek"));
        carl.birthName = QStringLiteral("Olsson");
        add(carl);
        QFETCH(QString, text);
        QTEST(lastNames(store().getFamilyPeople(text)), "expected");
    }

    // Checks the order of parents, the role kept for each pair, replacing and removing a link, and
    // the refusal of a person as their own parent.
    void parentsAndChildren()
    {
        const qint64 child = add(person(QStringLiteral("Kid"), QStringLiteral("Lee")));
        const qint64 mother = add(person(QStringLiteral("Mia"), QStringLiteral("Adams")));
        const qint64 father = add(person(QStringLiteral("Max"), QStringLiteral("Young")));
        const qint64 guardian = add(person(QStringLiteral("Gus"), QStringLiteral("Brown")));
        const qint64 lowerFather = add(person(QStringLiteral("Al"), QStringLiteral("Abel")));
        // The child comes first and the parent second; both are plain integers, so swapping them
        // compiles and stores the reverse relation.
        store().addFamilyParentChild(child, mother, QStringLiteral("Mother"));
        store().addFamilyParentChild(child, guardian, QStringLiteral("Guardian"));
        store().addFamilyParentChild(child, father, QStringLiteral("Father"));
        store().addFamilyParentChild(child, lowerFather, QStringLiteral("father"));
        // "Father" comes first and "Mother" next, whatever the order of adding. The match is
        // exact: the lower-case "father" of Abel ranks with the other roles, behind Adams.
        QCOMPARE(lastNames(store().getFamilyParents(child)), (QStringList{"Young", "Adams", "Abel", "Brown"}));
        QCOMPARE(lastNames(store().getFamilyChildren(father)), QStringList{"Lee"});

        QCOMPARE(store().getFamilyParentRole(child, guardian), QStringLiteral("Guardian"));
        // The pair is asked the wrong way round, so there is no such link, and the answer is the
        // general "Parent" instead of an error.
        QCOMPARE(store().getFamilyParentRole(father, child), QStringLiteral("Parent"));

        // A second add for the pair replaces its role; one row remains.
        store().addFamilyParentChild(child, guardian, QStringLiteral(" Step-parent "));
        // The role is stored as given, with the blanks around it.
        QCOMPARE(store().getFamilyParentRole(child, guardian), QStringLiteral(" Step-parent "));
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM family_parent_child")).integer(), 4);

        store().removeFamilyParentChild(child, guardian);
        // Removing a link that is already gone does nothing and raises no error.
        store().removeFamilyParentChild(child, guardian);
        QCOMPARE(store().getFamilyParents(child).size(), 3);

        try {
            store().addFamilyParentChild(child, child, QStringLiteral("Father"));
            QFAIL("a person cannot be their own parent");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), QStringLiteral("A person cannot be their own parent."));
        }
    }

    // Ancestors and descendants over every generation, the person left out; a loop stored
    // by an older import (A is B's parent, B is C's, C is A's) ends the walk.
    void ancestorsAndDescendants()
    {
        QList<qint64> ids;
        for (const char *name : {"A", "B", "C", "D", "E"})
            ids.append(add(person(QString::fromLatin1(name), QStringLiteral("Lee"))));
        const qint64 a = ids[0], b = ids[1], c = ids[2], d = ids[3], e = ids[4];
        // Builds the chain A, B, C, D from oldest to youngest; E stays without links.
        store().addFamilyParentChild(b, a, QStringLiteral("Father"));
        store().addFamilyParentChild(c, b, QStringLiteral("Father"));
        store().addFamilyParentChild(d, c, QStringLiteral("Mother"));
        QCOMPARE(store().getFamilyAncestorIds(d), (QSet<qint64>{a, b, c}));
        QCOMPARE(store().getFamilyDescendantIds(a), (QSet<qint64>{b, c, d}));
        QCOMPARE(store().getFamilyAncestorIds(e), QSet<qint64>{});
        // Closes the loop A, B, C, A. The store accepts it, as it refuses only a person being
        // their own direct parent.
        store().addFamilyParentChild(a, c, QStringLiteral("Father"));
        // The walk goes from A to C, then B, then back to A, where it has to stop; A is reached
        // again but is still left out of its own ancestors.
        QCOMPARE(store().getFamilyAncestorIds(a), (QSet<qint64>{b, c}));
        // From B the walk reaches C, then both A and D; A leads back to B, which is left out.
        QCOMPARE(store().getFamilyDescendantIds(b), (QSet<qint64>{a, c, d}));
        // The id getters for parents and children stay at one generation, so B, an ancestor of A
        // by way of C, is not among A's parents.
        QCOMPARE(store().getFamilyParentIds(a), QSet<qint64>{c});
        QCOMPARE(store().getFamilyChildIds(c), (QSet<qint64>{a, d}));
    }

    // A couple is one row that counts in both directions, whichever of the two is named first.
    void spouses()
    {
        const qint64 a = add(person(QStringLiteral("Ann"), QStringLiteral("Bell")));
        const qint64 b = add(person(QStringLiteral("Bob"), QStringLiteral("Bell")));
        const qint64 c = add(person(QStringLiteral("Cy"), QStringLiteral("Adams")));
        // Adding the same couple three times in both orders must leave a single row.
        store().addFamilySpouse(b, a);
        store().addFamilySpouse(a, b);
        store().addFamilySpouse(b, a);
        store().addFamilySpouse(c, a);
        const SqlRows rows = db().rawQuery(
            QStringLiteral("SELECT person1_id, person2_id FROM family_spouses WHERE person2_id = ?"), {b});
        QCOMPARE(rows.size(), 1);
        // The first add named b first, yet a stands in person1_id: the store puts a pair into a
        // fixed order, which is how it recognises the reversed one.
        QCOMPARE(rows.first().integer(u"person1_id"), a);
        // Sorted by last name: Adams was linked after Bell but comes first.
        QCOMPARE(lastNames(store().getFamilySpouses(a)), (QStringList{"Adams", "Bell"}));
        QCOMPARE(store().getFamilySpouses(b).first().id, std::optional<qint64>(a));

        // Named in the other order than the row holds, and still found; the link between a and c
        // must stay.
        store().removeFamilySpouse(b, a);
        QVERIFY(store().getFamilySpouses(b).isEmpty());
        QCOMPARE(store().getFamilySpouses(a).size(), 1);
        QVERIFY_THROWS_EXCEPTION(ArgumentError, store().addFamilySpouse(c, c));
        QCOMPARE(store().getFamilySpouseIds(a), QSet<qint64>{c});
        QCOMPARE(store().getFamilySpouseIds(c), QSet<qint64>{a});
    }

    // Checks defaults and trimming on insert, the order of events, and that an update changes only
    // the later of the two times.
    void lifeEvents()
    {
        const qint64 anna = add(person(QStringLiteral("Anna"), QStringLiteral("Lee")));
        // The clock counts in microseconds and the columns in milliseconds, so 5000 * 1000 is
        // stored as 5000.
        Clock::setForTesting([] { return qint64(5000) * 1000; });
        FamilyLifeEventValues blank;
        blank.eventType = QStringLiteral("   ");
        blank.title = QStringLiteral("  Moved  ");
        blank.eventDate = QStringLiteral("1930");
        const qint64 first = store().insertFamilyLifeEvent(anna, blank);

        FamilyLifeEventValues wedding;
        wedding.eventType = QStringLiteral("Marriage");
        wedding.eventDate = QStringLiteral("1925");
        wedding.importance = QStringLiteral("major");
        wedding.showOnTimeline = false;
        wedding.linkedPhotoPaths = {QStringLiteral("/p/w.jpg")};
        // Added second but dated 1925, so it must be listed before the event of 1930.
        store().insertFamilyLifeEvent(anna, wedding);

        SqlRows events = store().getFamilyLifeEvents(anna);
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).text(u"event_type"), QStringLiteral("Marriage"));
        QCOMPARE(events.at(0).integer(u"show_on_timeline"), 0);
        QCOMPARE(events.at(0).text(u"linked_photo_paths_json"), QStringLiteral("[\"/p/w.jpg\"]"));
        const SqlRow &moved = events.at(1);
        // A type of blanks alone counts as missing and becomes "Custom".
        QCOMPARE(moved.text(u"event_type"), QStringLiteral("Custom"));
        QCOMPARE(moved.text(u"importance"), QStringLiteral("normal"));
        QCOMPARE(moved.text(u"title"), QStringLiteral("Moved"));
        // Empty path lists are stored as an empty JSON array, not as NULL or empty text.
        QCOMPARE(moved.text(u"linked_photo_paths_json"), QStringLiteral("[]"));
        QCOMPARE(moved.text(u"linked_document_paths_json"), QStringLiteral("[]"));
        QCOMPARE(moved.integer(u"created_at_milliseconds"), 5000);
        QCOMPARE(moved.integer(u"updated_at_milliseconds"), 5000);

        // Moved on so that the time of the update can be told from the time of creation.
        Clock::setForTesting([] { return qint64(9000) * 1000; });
        blank.place = QStringLiteral("Oslo");
        QCOMPARE(store().updateFamilyLifeEvent(first, blank), 1);
        const SqlRow updated = store().getFamilyLifeEvents(anna).at(1);
        QCOMPARE(updated.text(u"place"), QStringLiteral("Oslo"));
        // The update is given only the event's id and values, so the owner and the creation time
        // must survive it.
        QCOMPARE(updated.integer(u"family_person_id"), anna);
        QCOMPARE(updated.integer(u"created_at_milliseconds"), 5000);
        QCOMPARE(updated.integer(u"updated_at_milliseconds"), 9000);

        QCOMPARE(store().deleteFamilyLifeEvent(first), 1);
        // A second delete finds nothing and reports 0 rows instead of failing.
        QCOMPARE(store().deleteFamilyLifeEvent(first), 0);
        QCOMPARE(store().getFamilyLifeEvents(anna).size(), 1);
    }

    // Groups are set up with raw SQL, including entries with an empty name and an empty path, to
    // show where those count and where they are left out.
    void personGroups()
    {
        db().execute(QStringLiteral("INSERT INTO person_groups (id, name) VALUES (1, 'cousins'), (2, 'Aunts')"));
        db().execute(QStringLiteral(
            "INSERT INTO person_group_people (group_id, person_name) VALUES (1, 'bo'), (1, 'Al'), (1, '')"));
        db().execute(QStringLiteral("INSERT INTO person_group_photos (id, group_id, photo_file_path, "
                                    "created_at_milliseconds) VALUES (1, 1, '/b.jpg', 5), "
                                    "(2, 1, '/a.jpg', 5), (3, 1, '/c.jpg', 1), (4, 1, '', 0)"));
        const SqlRows groups = store().getPersonGroups();
        QCOMPARE(groups.size(), 2);
        // Listed by name and not by id: group 2 comes first, and it appears although it has no
        // members.
        QCOMPARE(groups.at(0).text(u"name"), QStringLiteral("Aunts"));
        QCOMPARE(groups.at(0).integer(u"people_count"), 0);
        // The counts include the empty entries, so 3 people and 4 photos are reported while the
        // two lists below hold 2 names and 3 paths.
        QCOMPARE(groups.at(1).integer(u"people_count"), 3);
        QCOMPARE(groups.at(1).integer(u"photo_count"), 4);
        QCOMPARE(store().getPersonNamesForGroup(1), (QStringList{"Al", "bo"}));
        // Oldest first; /b.jpg and /a.jpg share the time 5 and follow their row ids 1 and 2, not
        // their paths.
        QCOMPARE(store().getPhotoPathsForPersonGroup(1), (QStringList{"/c.jpg", "/b.jpg", "/a.jpg"}));
        QVERIFY(store().getPhotoPathsForPersonGroup(2).isEmpty());
    }
};

// The tests need an event loop application but no GUI. The include of the .moc file belongs after
// the class, since a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(TestFamilyTreeStore)
#include "tst_family_tree_store.moc"
