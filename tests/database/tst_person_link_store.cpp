/*
 * Checks how links between family people and catalog items are written, replaced, removed and read
 * through PersonLinkStore. A test plants rows through the store or with raw SQL, calls the store,
 * then compares the table or the store's answer with exact values. The clock is shared state, so a
 * test that fixes the time relies on cleanup() to release it. Where the number of statements or
 * transactions matters, the store is built on a RecordingExecutor wrapped round the same database.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "recording_executor.h"
#include "support/test_home.h"

#include <QTest>

class TestPersonLinkStore : public QObject {
    Q_OBJECT

private:
    // Made anew in init() and dropped in cleanup(), which QtTest runs around every test function
    // and every data row, so links do not carry over from one case to the next.
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    PersonLinkStore links() { return db().personLinks(); }
    qint64 add(const QString &first, const QString &last)
    {
        FamilyPerson p;
        p.firstName = first;
        p.lastName = last;
        return db().familyTree().insertFamilyPerson(p);
    }
    // The condition is joined into the SQL as it is, so it must be a valid WHERE expression; the
    // default 1 is true for every row and counts the whole table.
    qint64 linkCount(const QString &where = QStringLiteral("1"))
    {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM family_person_links WHERE ") + where).integer();
    }
    // Writes the row past the store, so type, key and role land exactly as given, with no trimming
    // or case folding. Tests use it for states such as a second role or an empty key, and with
    // person ids that have no family person behind them.
    void insertLink(qint64 person, const QString &type, const QString &key, const QString &role)
    {
        db().rawInsert(QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key, role) "
                                      "VALUES (?, ?, ?, ?)"),
                       {person, type, key, role});
    }
    void setNow(qint64 milliseconds)
    {
        // The clock function returns microseconds: setNow(100) makes it give 100000, which the
        // store must record as 100 in created_at_milliseconds.
        Clock::setForTesting([milliseconds] { return milliseconds * 1000; });
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The override belongs to the Clock class, not to this fixture, so without this it would
        // still be in force in the next test.
        Clock::setForTesting({});
        m_home.reset();
    }

    void linkNormalisesAndKeepsTheFirstLink()
    {
        const qint64 anna = add(QStringLiteral("Anna"), QStringLiteral("Lee"));
        setNow(100);
        // The type is trimmed and lowered to photo, while the key loses only its outer spaces and
        // the tab and keeps its capitals.
        links().linkFamilyPersonToItem(anna, QStringLiteral("  PhoTo "), QStringLiteral("  /Photos/A.jpg \t"));
        setNow(200);
        // The photo call must arrive at the same type, key and role as the item call above. Only
        // then is this a repeat, and the row keeps time 100 instead of 200.
        links().linkFamilyPersonToPhoto(anna, QStringLiteral("/Photos/A.jpg"));
        const SqlRows rows = db().rawQuery(QStringLiteral("SELECT * FROM family_person_links"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text(u"item_type"), QStringLiteral("photo"));
        QCOMPARE(rows.first().text(u"item_key"), QStringLiteral("/Photos/A.jpg"));
        QCOMPARE(rows.first().text(u"role"), QStringLiteral("Associated"));
        QCOMPARE(rows.first().integer(u"created_at_milliseconds"), 100);

        QCOMPARE(links().getFamilyPeopleForPhoto(QStringLiteral("/Photos/A.jpg")).size(), 1);
        QCOMPARE(links().getFamilyPeopleForItem(QStringLiteral("PHOTO"), QStringLiteral(" /Photos/A.jpg")).size(), 1);
        // Keys keep their case: another case is another item.
        QVERIFY(links().getFamilyPeopleForPhoto(QStringLiteral("/photos/a.jpg")).isEmpty());
    }

    void blankTypeOrKey_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank key") << "photo"
                                   << "  "
                                   << "An item key is required.";
        // With both values blank the type is the one reported, which fixes the order of the two
        // checks.
        QTest::newRow("blank type and key") << " "
                                            << ""
                                            << "An item type is required.";
        QTest::newRow("blank type") << ""
                                    << "/a.jpg"
                                    << "An item type is required.";
    }
    void blankTypeOrKey()
    {
        QFETCH(QString, type);
        QFETCH(QString, key);
        QFETCH(QString, message);
        insertLink(1, QStringLiteral("photo"), QStringLiteral("/kept.jpg"), QStringLiteral("Associated"));
        // Linking and replacing must refuse the same input with the same message. An empty people
        // list is valid for a good key, so only the blank value can be the reason the replacement
        // fails.
        for (int operation = 0; operation < 2; ++operation) {
            try {
                if (operation == 0)
                    links().linkFamilyPersonToItem(1, type, key);
                else
                    links().replaceFamilyPeopleForItem(type, key, {});
                QFAIL("a blank type or key must fail");
            } catch (const ArgumentError &error) {
                QCOMPARE(errorText(error), message);
            }
        }
        // The planted row must survive, so neither call may have deleted or added anything by the
        // time it throws.
        QCOMPARE(linkCount(), 1);
    }

    void replaceCollapsesRepeatsInOneTransaction()
    {
        const QString photo = QStringLiteral("/p/family.jpg");
        insertLink(1, QStringLiteral("photo"), photo, QStringLiteral("Associated"));
        insertLink(2, QStringLiteral("photo"), photo, QStringLiteral("Subject"));
        insertLink(2, QStringLiteral("photo"), QStringLiteral("/p/other.jpg"), QStringLiteral("Associated"));

        RecordingExecutor recorder(db());
        setNow(777);
        // Three ids with one repeat become two rows, 3 before 7. The padded path has to be trimmed
        // to hit the links of persons 1 and 2, which go whatever their role.
        PersonLinkStore(recorder).replaceFamilyPeopleForPhoto({3, 3, 7}, QStringLiteral(" /p/family.jpg "));
        QCOMPARE(recorder.log().transactions, 1);
        const SqlRows rows = db().rawQuery(
            QStringLiteral(
                "SELECT person_id, created_at_milliseconds FROM family_person_links WHERE item_key = ? ORDER BY id"),
            {photo});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).integer(u"person_id"), 3);
        QCOMPARE(rows.at(1).integer(u"person_id"), 7);
        QCOMPARE(rows.at(0).integer(u"created_at_milliseconds"), 777);
        QCOMPARE(rows.at(1).integer(u"created_at_milliseconds"), 777);
        QCOMPARE(linkCount(QStringLiteral("item_key = '/p/other.jpg'")), 1);

        // A failure inside the replacement leaves the old links.
        recorder.log().failOn = QStringLiteral("INSERT OR IGNORE INTO family_person_links");
        // The insert is made to fail, so whatever the transaction did before it must be undone:
        // the two links for 3 and 7 are still counted.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, PersonLinkStore(recorder).replaceFamilyPeopleForPhoto({9}, photo));
        QCOMPARE(linkCount(QStringLiteral("item_key = '/p/family.jpg'")), 2);

        // An empty list clears the item: both links go and no new one is written. The other photo
        // keeps its link, which leaves one row in all.
        links().replaceFamilyPeopleForItem(QStringLiteral("Photo"), photo, {});
        QCOMPARE(linkCount(QStringLiteral("item_key = '/p/family.jpg'")), 0);
        QCOMPARE(linkCount(), 1);
    }

    void unlinkRemovesEveryRoleOfThatPerson()
    {
        insertLink(1, QStringLiteral("story"), QStringLiteral("12"), QStringLiteral("Associated"));
        insertLink(1, QStringLiteral("story"), QStringLiteral("12"), QStringLiteral("Author"));
        insertLink(2, QStringLiteral("story"), QStringLiteral("12"), QStringLiteral("Associated"));
        insertLink(1, QStringLiteral("story"), QStringLiteral("13"), QStringLiteral("Associated"));
        insertLink(5, QStringLiteral("photo"), QStringLiteral("12"), QStringLiteral("Associated"));
        // No type is passed, and person 5's photo link with the same key 12 stays out, so the call
        // looks at stories. Person 1 has two roles on that story but is listed once.
        QCOMPARE(links().getFamilyPersonIdsForItem(QStringLiteral(" 12 ")), (QList<qint64>{1, 2}));
        // Takes both roles of person 1 on story 12, so five rows become three.
        links().unlinkFamilyPersonFromItem(1, QStringLiteral(" STORY"), QStringLiteral("12"));
        QCOMPARE(links().getFamilyPersonIdsForItem(QStringLiteral("12")), QList<qint64>{2});
        QCOMPARE(linkCount(), 3);
        // Unlinking something that was never linked is no error and removes nothing.
        links().unlinkFamilyPersonFromItem(1, QStringLiteral("story"), QStringLiteral("99"));
        QCOMPARE(linkCount(), 3);
    }

    void peopleOfAnItemInNameOrder()
    {
        const qint64 zed = add(QStringLiteral("Bo"), QStringLiteral("zed"));
        const qint64 adams = add(QStringLiteral("Cy"), QStringLiteral("Adams"));
        // First names and insertion order would both put Bo zed first, so the expected order comes
        // from the last name. Adams has two roles on the item yet must appear once.
        insertLink(zed, QStringLiteral("antique"), QStringLiteral("4"), QStringLiteral("Associated"));
        insertLink(adams, QStringLiteral("antique"), QStringLiteral("4"), QStringLiteral("Associated"));
        insertLink(adams, QStringLiteral("antique"), QStringLiteral("4"), QStringLiteral("Owner"));
        const QList<FamilyPerson> people = links().getFamilyPeopleForItem(QStringLiteral("antique"),
                                                                          QStringLiteral("4"));
        QCOMPARE(people.size(), 2);
        QCOMPARE(people.at(0).lastName, QStringLiteral("Adams"));
        QCOMPARE(people.at(1).lastName, QStringLiteral("zed"));
    }

    void itemKeysOfPersons()
    {
        insertLink(1, QStringLiteral("photo"), QStringLiteral("/b.jpg"), QStringLiteral("Associated"));
        insertLink(1, QStringLiteral("photo"), QStringLiteral("/A.jpg"), QStringLiteral("Associated"));
        insertLink(2, QStringLiteral("photo"), QStringLiteral("/b.jpg"), QStringLiteral("Subject"));
        insertLink(2, QStringLiteral("photo"), QStringLiteral("/c.jpg"), QStringLiteral("Associated"));
        insertLink(2, QStringLiteral("document"), QStringLiteral("/d.pdf"), QStringLiteral("Associated"));
        insertLink(3, QStringLiteral("photo"), QStringLiteral("/z.jpg"), QStringLiteral("Associated"));

        RecordingExecutor recorder(db());
        PersonLinkStore store(recorder);
        // With no ids there is nothing to ask, so the store must answer without running a
        // statement.
        QVERIFY(store.getItemKeysForFamilyPeople(QStringLiteral("photo"), {}).isEmpty());
        QCOMPARE(recorder.log().statements.size(), 0);
        // Repeated ids do no harm. Persons 1 and 2 share /b.jpg, which comes back once; person 2's
        // document and person 3's photo are left out.
        QCOMPARE(store.getItemKeysForFamilyPeople(QStringLiteral(" Photo "), {2, 1, 2}),
                 (QStringList{"/A.jpg", "/b.jpg", "/c.jpg"}));

        // More ids than one statement binds: the keys come back as one statement gives them.
        QList<qint64> many;
        // The ids go from high to low, so person 1 is asked for last although that person's /A.jpg
        // must come first. Sorting each statement's rows is not enough: the merged list has to be
        // sorted and freed of repeats as a whole.
        for (qint64 id = 1200; id >= 1; --id)
            many.append(id);
        insertLink(1100, QStringLiteral("photo"), QStringLiteral("/a2.jpg"), QStringLiteral("Associated"));
        insertLink(700, QStringLiteral("photo"), QStringLiteral("/B2.jpg"), QStringLiteral("Associated"));
        insertLink(900, QStringLiteral("photo"), QStringLiteral("/b.jpg"), QStringLiteral("Associated"));
        // Drops the statement logged by the earlier call, so the three counted below belong to the
        // 1200 ids alone.
        recorder.log().statements.clear();
        // /b.jpg belongs to ids 900, 2 and 1 and must still appear once. The order ignores letter
        // case, so /a2.jpg stands between /A.jpg and /b.jpg.
        QCOMPARE(store.getItemKeysForFamilyPeople(QStringLiteral("photo"), many),
                 (QStringList{"/A.jpg", "/a2.jpg", "/b.jpg", "/B2.jpg", "/c.jpg", "/z.jpg"}));
        QCOMPARE(recorder.log().statements.size(), 3);
    }

    void itemLinksOfAPerson()
    {
        insertLink(4, QStringLiteral("story"), QStringLiteral("2"), QStringLiteral("Associated"));
        insertLink(4, QStringLiteral("photo"), QStringLiteral("/b.jpg"), QStringLiteral("Associated"));
        insertLink(4, QStringLiteral("photo"), QStringLiteral("/A.jpg"), QStringLiteral("Subject"));
        // A link with an empty key can be stored, but it must be missing from the result.
        insertLink(4, QStringLiteral("photo"), QStringLiteral(""), QStringLiteral("Associated"));
        insertLink(5, QStringLiteral("photo"), QStringLiteral("/x.jpg"), QStringLiteral("Associated"));
        const QList<FamilyItemLink> found = links().getFamilyItemLinksForPerson(4);
        // Sorted by type and then by key, so the photos precede the story that was inserted first.
        const QList<FamilyItemLink> expected{
            {QStringLiteral("photo"), QStringLiteral("/A.jpg"), QStringLiteral("Subject")},
            {QStringLiteral("photo"), QStringLiteral("/b.jpg"), QStringLiteral("Associated")},
            {QStringLiteral("story"), QStringLiteral("2"), QStringLiteral("Associated")}};
        QCOMPARE(found, expected);
    }
};

// Runs the tests without a GUI application. The moc include has to follow the class, since
// Q_OBJECT in a .cpp file needs its generated code compiled here.
QTEST_GUILESS_MAIN(TestPersonLinkStore)
#include "tst_person_link_store.moc"
