/*
 * Tests merging two Family Tree persons, the diagnostics summary, GEDCOM import records and the
 * bulk import of relationships, on a real SQLite catalog. The merge tests build related rows,
 * merge the duplicate into the keeper and then query the tables that refer to persons, both for
 * leftovers and for what the keeper gained. Where the number of statements or a failure in the
 * middle matters, the store runs on a RecordingExecutor, which passes work on to the database,
 * logs it and can fail on a chosen statement. The database singleton and the test clock are shared
 * state, so cleanup resets the clock and the home after each test.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_many_rows.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "recording_executor.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The statements an insert of many rows takes: full statements, then one per row left.
int statementsFor(int rows)
{
    // If a statement held 400 rows, for example, 2500 rows would take 6 full statements and 100
    // single ones, 106 in all.
    return rows / int(SqlManyRows::kRowsPerStatement) + rows % int(SqlManyRows::kRowsPerStatement);
}

// Both the snapshot and the search for leftovers after a merge walk this list. A new table that
// refers to persons must be added here, or neither check will notice a merge that forgets it.
const char *const kPersonTables[] = {"family_people",       "family_parent_child",       "family_spouses",
                                     "family_person_links", "photo_person_family_links", "photo_person_aliases",
                                     "family_life_events",  "gedcom_person_links",       "newspaper_clipping_people"};

} // namespace

class TestFamilyMergeStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    FamilyTreeStore tree() { return db().familyTree(); }
    FamilyMergeStore merge() { return db().familyMerge(); }
    // Each call gives a larger id than the one before; sharedSpouseWithASmallerIdKeepsOnePair
    // depends on that.
    qint64 add(const QString &first, const QString &last = QStringLiteral("Lee"))
    {
        FamilyPerson p;
        p.firstName = first;
        p.lastName = last;
        return tree().insertFamilyPerson(p);
    }
    void setNow(qint64 milliseconds)
    {
        // The hook returns a value a thousand times finer than the milliseconds passed in:
        // setNow(5000) makes it return 5000000, which the store saves as 5000. Time then stands
        // still until the next call or until cleanup.
        Clock::setForTesting([milliseconds] { return milliseconds * 1000; });
    }
    // Every row of the tables that refer to persons, as text.
    QStringList snapshot()
    {
        // Whole rows are taken, timestamps included, so even a merge that only touched an update
        // time and kept the rest would show up as a difference.
        QStringList lines;
        for (const char *table : kPersonTables) {
            for (const SqlRow &row : db().rawQuery(QStringLiteral("SELECT * FROM ") + QLatin1String(table))) {
                QStringList values;
                for (const SqlValue &value : row.values())
                    values.append(value.toText());
                lines.append(QLatin1String(table) + QLatin1Char(':') + values.join(QLatin1Char('|')));
            }
        }
        return lines;
    }
    qint64 count(const QString &sql, const SqlArgs &args = {}) { return db().scalar(sql, args).integer(); }

    // Holds ids only, so a test has to read a person again to see the state after a merge.
    struct Family {
        qint64 keeper, duplicate, parent, sharedParent, child, spouse;
    };
    // The duplicate has its own parent, a parent it shares with the keeper (in another
    // role), a child, a spouse, is married to the keeper and is the keeper's child; both
    // carry item links, photo names, life events and GEDCOM links.
    Family buildFamily()
    {
        // Braced initialisers run from left to right, so the keeper gets the smallest id and the
        // spouse the largest. diagnosticsCountAndListCopies counts what is built here: 6 people, 5
        // parent/child rows, 2 spouse rows and 2 GEDCOM links. Change the family and those numbers
        // change too.
        Family f{add(QStringLiteral("Keeper")), add(QStringLiteral("Duplicate")), add(QStringLiteral("Parent")),
                 add(QStringLiteral("Shared")), add(QStringLiteral("Child")),     add(QStringLiteral("Spouse"))};
        // The child is the first argument and the parent the second; the role describes the
        // parent.
        tree().addFamilyParentChild(f.duplicate, f.parent, QStringLiteral("Mother"));
        tree().addFamilyParentChild(f.keeper, f.sharedParent, QStringLiteral("Father"));
        // Moving this row to the keeper collides with the row above, which has the same child and
        // parent but the role Father.
        tree().addFamilyParentChild(f.duplicate, f.sharedParent, QStringLiteral("Parent"));
        tree().addFamilyParentChild(f.child, f.duplicate, QStringLiteral("Father"));
        tree().addFamilyParentChild(f.duplicate, f.keeper, QStringLiteral("Father"));
        tree().addFamilySpouse(f.duplicate, f.spouse);
        tree().addFamilySpouse(f.duplicate, f.keeper);

        // Links and names get the time 100, so a merge at a later time shows which rows it stamps
        // anew and which keep their time.
        setNow(100);
        PersonLinkStore links = db().personLinks();
        links.linkFamilyPersonToPhoto(f.keeper, QStringLiteral("/p/both.jpg"));
        // Both persons are linked to this photo, so the merge must end with one link. The document
        // below belongs to the duplicate alone and has to move.
        links.linkFamilyPersonToPhoto(f.duplicate, QStringLiteral("/p/both.jpg"));
        links.linkFamilyPersonToItem(f.duplicate, QStringLiteral("document"), QStringLiteral("/d/letter.pdf"));

        PhotoPersonNameStore names = db().photoPersonNames();
        names.setFamilyTreeLinkForPhotoPerson(f.duplicate, QStringLiteral("Danny"));
        names.setPhotoPersonAlias(QStringLiteral("Dan"), f.duplicate);

        FamilyLifeEventValues event;
        event.eventType = QStringLiteral("Emigration");
        tree().insertFamilyLifeEvent(f.duplicate, event);
        merge().saveGedcomPersonLinks(QStringLiteral("tree.ged|10|5"),
                                      {{QStringLiteral("@I1@"), f.duplicate}, {QStringLiteral("@I2@"), f.keeper}});
        return f;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Without this the frozen time would carry over into the next test.
        Clock::setForTesting({});
        m_home.reset();
    }

    void mergeMovesEverythingToTheKeeper()
    {
        const Family f = buildFamily();
        // Read before the merge to show that the keeper's own fields are not overwritten by the
        // duplicate's.
        const FamilyPerson keeperBefore = *tree().getFamilyPerson(f.keeper);
        setNow(5000);
        merge().mergeFamilyPeople(f.duplicate, f.keeper);

        QCOMPARE(tree().getFamilyPerson(f.duplicate), std::nullopt);
        QCOMPARE(tree().getFamilyPerson(f.keeper)->toMap(), keeperBefore.toMap());
        for (const char *table : kPersonTables) {
            for (const QString &column : db().tableColumns(QLatin1String(table))) {
                // Skips columns that do not hold a person's id. A plain id column names a person
                // only in family_people; in the other tables it numbers the rows and may equal the
                // duplicate's id by chance. Otherwise the columns ending in _id are checked, so a
                // new reference column in a listed table is covered without a change here.
                if (column == QLatin1String("id") ? QLatin1String(table) != QLatin1String("family_people")
                                                  : !column.endsWith(QLatin1String("_id")))
                    continue;
                QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(QLatin1String(table), column),
                               {f.duplicate}),
                         0);
            }
        }

        // Relations: the duplicate's parent and child are the keeper's; the shared parent
        // keeps the keeper's role; the relation to the keeper themself is gone.
        QCOMPARE(tree().getFamilyParentRole(f.keeper, f.parent), QStringLiteral("Mother"));
        QCOMPARE(tree().getFamilyParentRole(f.keeper, f.sharedParent), QStringLiteral("Father"));
        // Of the five parent/child rows three remain: Parent and Shared as parents of the keeper,
        // and Child as the keeper's child. The duplicate's row for Shared gives way to the
        // keeper's, and the row between the two is dropped.
        QCOMPARE(tree().getFamilyParents(f.keeper).size(), 2);
        QCOMPARE(tree().getFamilyChildren(f.keeper).size(), 1);
        QCOMPARE(tree().getFamilyChildren(f.keeper).first().id, std::optional<qint64>(f.child));
        // Replacing the duplicate's id in the row that made it the keeper's child would leave the
        // keeper as their own parent.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child WHERE parent_id = child_id")), 0);
        // Spouses: the duplicate's spouse is the keeper's, the pair of the two is dropped.
        QCOMPARE(tree().getFamilySpouses(f.keeper).size(), 1);
        QCOMPARE(tree().getFamilySpouses(f.keeper).first().id, std::optional<qint64>(f.spouse));
        // The marriage between the two would likewise turn into a marriage of the keeper to
        // themself.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_spouses WHERE person1_id = person2_id")), 0);

        // Item links: one link on the shared photo; the document link keeps its time.
        QCOMPARE(db().personLinks().getFamilyItemLinksForPerson(f.keeper).size(), 2);
        QCOMPARE(count(QStringLiteral("SELECT created_at_milliseconds FROM family_person_links "
                                      "WHERE item_type = 'document'")),
                 100);
        // Photo names and aliases point at the keeper with the merge time.
        PhotoPersonNameStore names = db().photoPersonNames();
        QCOMPARE(names.resolveFamilyPersonIdForPhotoName(QStringLiteral("Danny")), std::optional<qint64>(f.keeper));
        QCOMPARE(names.resolveFamilyPersonIdForPhotoName(QStringLiteral("Dan")), std::optional<qint64>(f.keeper));
        QCOMPARE(count(
                     QStringLiteral("SELECT COUNT(*) FROM photo_person_aliases WHERE updated_at_milliseconds = 5000")),
                 1);
        // The duplicate's life event and GEDCOM individual now belong to the keeper.
        QCOMPARE(tree().getFamilyLifeEvents(f.keeper).size(), 1);
        // @I1@ pointed at the duplicate before the merge; a later lookup for the same GEDCOM key
        // must find the person that still exists.
        QCOMPARE(merge().getGedcomPersonLinks(QStringLiteral("tree.ged|10|5")).value(QStringLiteral("@I1@")), f.keeper);
    }

    // The people named in a newspaper clipping follow the merge; a clipping that names both
    // keeps one row, the keeper's.
    void mergeMovesClippingPeople()
    {
        const qint64 keeper = add(QStringLiteral("Keeper"));
        const qint64 duplicate = add(QStringLiteral("Duplicate"));
        // Clipping 900 names only the duplicate, so its row has to move. Clipping 901 names both
        // in different roles, so moving its row would name the keeper twice.
        db().execute(QStringLiteral("INSERT INTO newspaper_clipping_people (clipping_id, family_person_id, role) "
                                    "VALUES (900, ?, 'Mentioned'), (901, ?, 'Subject'), (901, ?, 'Mentioned')"),
                     {duplicate, duplicate, keeper});
        merge().mergeFamilyPeople(duplicate, keeper);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM newspaper_clipping_people WHERE family_person_id = ?"),
                       {duplicate}),
                 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM newspaper_clipping_people WHERE family_person_id = ?"),
                       {keeper}),
                 2);
        // The role tells which of the two rows survived: Mentioned was the keeper's, Subject the
        // duplicate's.
        QCOMPARE(
            db().scalar(QStringLiteral("SELECT role FROM newspaper_clipping_people WHERE clipping_id = 901")).toText(),
            QStringLiteral("Mentioned"));
    }

    // A spouse both were married to, with an id smaller than the keeper's: one pair stays,
    // stored with the smaller id first.
    void sharedSpouseWithASmallerIdKeepsOnePair()
    {
        // The order of these calls matters, as it gives the spouse the smallest id. With ids 1, 2
        // and 3, the pairs of 1 with 3 and 1 with 2 must end as the single pair (1, 3).
        const qint64 spouse = add(QStringLiteral("Spouse"));
        const qint64 duplicate = add(QStringLiteral("Duplicate"));
        const qint64 keeper = add(QStringLiteral("Keeper"));
        QVERIFY(spouse < keeper);
        tree().addFamilySpouse(keeper, spouse);
        tree().addFamilySpouse(duplicate, spouse);
        merge().mergeFamilyPeople(duplicate, keeper);
        const SqlRows pairs = db().rawQuery(QStringLiteral("SELECT person1_id, person2_id FROM family_spouses"));
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().integer(u"person1_id"), spouse);
        QCOMPARE(pairs.first().integer(u"person2_id"), keeper);
    }

    void refusedMergeChangesNothing_data()
    {
        // Selects the call in the switch below; the message must match word for word.
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("same person") << 0 << "Keeper and duplicate must be different people.";
        QTest::newRow("keeper missing") << 1 << "The Family Tree person to keep no longer exists.";
        QTest::newRow("duplicate missing") << 2 << "The duplicate Family Tree person no longer exists.";
        QTest::newRow("statement fails half-way") << 3 << "statement failed on purpose";
    }
    void refusedMergeChangesNothing()
    {
        QFETCH(int, which);
        QFETCH(QString, message);
        const Family f = buildFamily();
        const QStringList before = snapshot();
        RecordingExecutor recorder(db());
        // The failure is set for each row but takes effect only in the last case; the other three
        // are refused with their own messages before this delete is reached. In the last case,
        // changes already made must be rolled back.
        recorder.log().failOn = QStringLiteral("DELETE FROM family_people");
        FamilyMergeStore store(recorder);
        // The spouse was added last and has the largest id, so this one belongs to nobody.
        const qint64 missing = f.spouse + 100;
        try {
            switch (which) {
            case 0:
                store.mergeFamilyPeople(f.keeper, f.keeper);
                break;
            case 1:
                store.mergeFamilyPeople(f.duplicate, missing);
                break;
            case 2:
                store.mergeFamilyPeople(missing, f.keeper);
                break;
            default:
                store.mergeFamilyPeople(f.duplicate, f.keeper);
                break;
            }
            QFAIL("the merge must fail");
        } catch (const std::exception &error) {
            QCOMPARE(errorText(error), message);
        }
        // Equal ids are refused before any statement runs. The missing persons are not checked
        // this way, since finding out takes a query.
        if (which == 0)
            QVERIFY(recorder.log().statements.isEmpty());
        QCOMPARE(snapshot(), before);
    }

    void diagnosticsCountAndListCopies()
    {
        const Family f = buildFamily();
        Q_UNUSED(f);
        // The counts come from buildFamily plus this one import record.
        merge().saveGedcomImportRecord({QStringLiteral("tree.ged|10|5"), QStringLiteral("tree.ged"), 10, 5, 6, 2});
        // Without a Backups folder the list is empty.
        FamilyDiagnostics diagnostics = merge().getFamilyDiagnostics();
        QCOMPARE(diagnostics.databasePath, *db().databasePath());
        QCOMPARE(diagnostics.familyPeople, 6);
        QCOMPARE(diagnostics.parentChildLinks, 5);
        QCOMPARE(diagnostics.spouseLinks, 2);
        QCOMPARE(diagnostics.gedcomImports, 1);
        QCOMPARE(diagnostics.gedcomPersonLinks, 2);
        QVERIFY(diagnostics.backupPaths.isEmpty());

        // Copies are looked for in a Backups folder next to the database file.
        const QString folder = QFileInfo(*db().databasePath()).absolutePath() + QStringLiteral("/Backups");
        // Modification times are set by hand, as files written within moments of each other could
        // not be ordered reliably.
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const auto write = [&](const QString &name, int minutes) {
            const QString path = folder + QLatin1Char('/') + name;
            QDir().mkpath(folder);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            // The buffered byte has to reach the file before its time is set, because a later
            // write would replace that time with the current one.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(base.addSecs(minutes * 60), QFileDevice::FileModificationTime));
        };
        // The files are created neither in time order nor in alphabetical order, so the expected
        // list can only come from sorting by time, newest first. The suffix matches in any case.
        // The -wal and .txt files are the newest of all, so they would lead the list if they were
        // not left out.
        write(QStringLiteral("old.db"), 1);
        write(QStringLiteral("NEWEST.DB"), 30);
        write(QStringLiteral("middle.Db"), 10);
        write(QStringLiteral("middle.db-wal"), 40);
        write(QStringLiteral("notes.txt"), 50);
        // A folder does not count as a copy, even with a matching name.
        QDir().mkpath(folder + QStringLiteral("/folder.db"));
        const QStringList expected{folder + QStringLiteral("/NEWEST.DB"), folder + QStringLiteral("/middle.Db"),
                                   folder + QStringLiteral("/old.db")};
        QCOMPARE(merge().getFamilyDiagnostics().backupPaths, expected);
    }

    void gedcomRecords()
    {
        setNow(1000);
        // Saving the same key twice must leave one row with the later counts and the later time,
        // as when a file is imported again.
        merge().saveGedcomImportRecord({QStringLiteral("a.ged|1|2"), QStringLiteral("a.ged"), 1, 2, 3, 4});
        setNow(2000);
        merge().saveGedcomImportRecord({QStringLiteral("a.ged|1|2"), QStringLiteral("a.ged"), 1, 2, 30, 40});
        const SqlRows imports = db().rawQuery(QStringLiteral("SELECT * FROM gedcom_imports"));
        QCOMPARE(imports.size(), 1);
        QCOMPARE(imports.first().integer(u"individual_count"), 30);
        QCOMPARE(imports.first().integer(u"imported_at_milliseconds"), 2000);

        // An empty map touches nothing, not even the connection.
        db().resetForTesting();
        // The connection was just reset, and wrapping the database does not open it again, so the
        // missing path below proves that the empty save stopped early.
        RecordingExecutor recorder(db());
        FamilyMergeStore(recorder).saveGedcomPersonLinks(QStringLiteral("a.ged|1|2"), {});
        QVERIFY(recorder.log().statements.isEmpty());
        QVERIFY(!db().databasePath());

        FamilyMergeStore(recorder).saveGedcomPersonLinks(QStringLiteral("a.ged|1|2"),
                                                         {{QStringLiteral("@I1@"), 7}, {QStringLiteral("@I2@"), 8}});
        QCOMPARE(recorder.log().transactions, 1);
        // Saving adds to the stored links and does not replace the whole set: @I2@ changes from 8
        // to 9 while @I1@ keeps 7. The next call uses the same individual under another key and
        // must not affect this one.
        merge().saveGedcomPersonLinks(QStringLiteral("a.ged|1|2"), {{QStringLiteral("@I2@"), 9}});
        merge().saveGedcomPersonLinks(QStringLiteral("b.ged|1|2"), {{QStringLiteral("@I1@"), 11}});
        const QMap<QString, qint64> expected{{QStringLiteral("@I1@"), 7}, {QStringLiteral("@I2@"), 9}};
        QCOMPARE(merge().getGedcomPersonLinks(QStringLiteral("a.ged|1|2")), expected);
        QVERIFY(merge().getGedcomPersonLinks(QStringLiteral("c.ged|1|2")).isEmpty());
    }

    void relationshipsManyToAStatementInOneTransaction()
    {
        // Stored ahead with another role, so that the batch meets an existing row. Its first
        // entry, i = 0, is child 2 with the role Father, which replaces this row; that is why 2500
        // rows are expected in the end and not 2501.
        tree().addFamilyParentChild(2, 1, QStringLiteral("Parent"));
        tree().addFamilySpouse(1, 3);
        // A pair that already exists must keep its row. Replacing it would delete the row and
        // insert a new one with a new id, so the id is compared after the import.
        const qint64 spouseRowId = count(QStringLiteral("SELECT id FROM family_spouses"));
        SqlRows parentChild;
        for (int i = 0; i < 2500; ++i) {
            parentChild.append(
                {{QStringLiteral("parent_id"), 1},
                 {QStringLiteral("child_id"), i + 2},
                 {QStringLiteral("parent_role"), i % 2 ? QStringLiteral("Mother") : QStringLiteral("Father")}});
        }
        // The first pair is already stored and the second is new, which makes two rows.
        const SqlRows spouses{{{QStringLiteral("person1_id"), 1}, {QStringLiteral("person2_id"), 3}},
                              {{QStringLiteral("person1_id"), 4}, {QStringLiteral("person2_id"), 5}}};
        RecordingExecutor recorder(db());
        FamilyMergeStore(recorder).importFamilyRelationshipsBatch(parentChild, spouses);
        // One transaction; the parent/child rows many to a statement, the rest one each.
        QCOMPARE(recorder.log().transactions, 1);
        QCOMPARE(recorder.count(QStringLiteral("INSERT OR REPLACE INTO \"family_parent_child\"")), statementsFor(2500));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child")), 2500);
        QCOMPARE(tree().getFamilyParentRole(2, 1), QStringLiteral("Father"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_spouses")), 2);
        QCOMPARE(count(QStringLiteral("SELECT id FROM family_spouses WHERE person2_id = 3")), spouseRowId);
    }

    void failedRelationshipBatchWritesNothing()
    {
        SqlRows parentChild;
        for (int i = 0; i < 2100; ++i)
            parentChild.append({{QStringLiteral("parent_id"), 1}, {QStringLiteral("child_id"), i + 2}});
        // The spouse batch fails after every parent/child batch ran.
        const SqlRows spouses{{{QStringLiteral("person1_id"), 4}, {QStringLiteral("person2_id"), 5}}};
        RecordingExecutor failing(db());
        failing.log().failOn = QStringLiteral("INSERT OR IGNORE INTO \"family_spouses\"");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 FamilyMergeStore(failing).importFamilyRelationshipsBatch(parentChild, spouses));
        // Shows that the parent/child statements had run before the failure, so the empty table
        // below is the work of the rollback and not of an early exit.
        QCOMPARE(failing.count(QStringLiteral("INSERT OR REPLACE INTO \"family_parent_child\"")), statementsFor(2100));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_spouses")), 0);

        // A row without its required child fails in the database, rolling back the rest.
        parentChild.append({{QStringLiteral("parent_id"), 1}});
        // This row uses only known columns, so it passes the name check and the database itself
        // rejects it. The 2100 valid rows in the same call must vanish with it.
        QVERIFY_THROWS_EXCEPTION(SqlError, merge().importFamilyRelationshipsBatch(parentChild, {}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM family_parent_child")), 0);

        // Keys are column names: only the table's own columns are accepted.
        RecordingExecutor recorder(db());
        // A column name becomes part of the statement text and cannot be bound like a value, so
        // the names are compared with the table's columns first.
        const SqlRows injected{{{QStringLiteral("person1_id"), 1},
                                {QStringLiteral("person2_id) VALUES (1, 2); DROP TABLE family_people; --"), 2}}};
        try {
            FamilyMergeStore(recorder).importFamilyRelationshipsBatch({}, injected);
            QFAIL("an unknown column must be refused");
        } catch (const ArgumentError &error) {
            QVERIFY(errorText(error).startsWith(QStringLiteral("spouseRows: unknown column")));
        }
        // The check comes before the first statement, so there is nothing to roll back.
        QVERIFY(recorder.log().statements.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFamilyMergeStore)
#include "tst_family_merge_store.moc"
