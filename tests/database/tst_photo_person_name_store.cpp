/*
 * Exercises the store that ties names found on photos to family person ids, against a real
 * database in a temporary home. Each test writes through the store or with raw SQL, then reads
 * back through the store or straight from the tables. A new store object is requested for nearly
 * every call, so whatever must survive between calls has to live in the database. Two tests put a
 * recording executor between store and database to make a statement fail or to inspect the SQL
 * issued.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/photo_person_name_store.h"
#include "recording_executor.h"
#include "support/test_home.h"

#include <QTest>

class TestPhotoPersonNameStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    PhotoPersonNameStore names() { return db().photoPersonNames(); }
    // The test hook counts in units a thousand times finer than the millisecond columns:
    // setNow(250) makes it return 250000, and the row is expected to hold 250.
    void setNow(qint64 milliseconds)
    {
        Clock::setForTesting([milliseconds] { return milliseconds * 1000; });
    }
    // Table and column are spliced in because SQL cannot bind identifiers; only the name is bound.
    // The match ignores ASCII case, so callers compare the returned text to learn which spelling
    // was stored. No match gives an empty row.
    SqlRow row(const QString &table, const QString &column, const QString &name)
    {
        const SqlRows rows = db().rawQuery(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = ? COLLATE NOCASE").arg(table, column), {name});
        return rows.isEmpty() ? SqlRow() : rows.first();
    }
    // Takes the JSON as raw text so that a test can also store a malformed list.
    void addCatalogPeople(const QString &path, const QString &peopleJson)
    {
        db().rawInsert(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES (?, ?)"),
                       {path, peopleJson});
    }
    void addFace(const QString &path, int index, const QString &name, bool confirmed)
    {
        db().rawInsert(QStringLiteral("INSERT INTO photo_faces (photo_file_path, face_index, person_name, confirmed) "
                                      "VALUES (?, ?, ?, ?)"),
                       {path, index, name, confirmed});
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    // Qt Test runs this after every test function and data row. The clock override is static, so
    // without the reset a fixed time would leak into the next test.
    void cleanup()
    {
        Clock::setForTesting({});
        m_home.reset();
    }

    void aliasReplacesAnotherLetterCaseAndLinks()
    {
        setNow(100);
        names().setPhotoPersonAlias(QStringLiteral("grandma"), 4);
        setNow(250);
        // The padded, recapitalised name must hit the existing entry: trimmed to "Grandma", person
        // 9 replaces 4, and the update time moves to 250 while the creation time stays 100. Both
        // tables must agree, since setting an alias also writes the link.
        names().setPhotoPersonAlias(QStringLiteral("  Grandma "), 9);

        for (const auto &[table, column] :
             {std::pair{"photo_person_aliases", "alias_name"}, std::pair{"photo_person_family_links", "person_name"}}) {
            const SqlRow stored = row(QLatin1String(table), QLatin1String(column), QStringLiteral("grandma"));
            QCOMPARE(stored.text(QString::fromLatin1(column)), QStringLiteral("Grandma"));
            QCOMPARE(stored.integer(u"family_person_id"), 9);
            QCOMPARE(stored.integer(u"created_at_milliseconds"), 100);
            QCOMPARE(stored.integer(u"updated_at_milliseconds"), 250);
        }
        QCOMPARE(names().getPhotoPersonAliases(), (QList<PhotoPersonNameLink>{{QStringLiteral("Grandma"), 9}}));
        QCOMPARE(names().getPhotoPersonFamilyTreeLinks(), (QList<PhotoPersonNameLink>{{QStringLiteral("Grandma"), 9}}));
    }

    void aliasAndLinkAreOneWrite()
    {
        RecordingExecutor recorder(db());
        // Fails the second of the two writes. The alias insert has already run once by then, so
        // finding no alias afterwards shows it was rolled back together with the link.
        recorder.log().failOn = QStringLiteral("INSERT OR REPLACE INTO photo_person_family_links");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 PhotoPersonNameStore(recorder).setPhotoPersonAlias(QStringLiteral("Dad"), 3));
        QCOMPARE(recorder.count(QStringLiteral("INSERT OR REPLACE INTO photo_person_aliases")), 1);
        QVERIFY(names().getPhotoPersonAliases().isEmpty());
        QCOMPARE(names().resolveFamilyPersonIdForPhotoName(QStringLiteral("Dad")), std::nullopt);
    }

    void blankNamesFailBeforeOpening_data()
    {
        QTest::addColumn<bool>("alias");
        QTest::addColumn<QString>("message");
        QTest::newRow("link") << false << "A photo person name is required.";
        QTest::newRow("alias") << true << "A photo person alias is required.";
    }
    void blankNamesFailBeforeOpening()
    {
        QFETCH(bool, alias);
        QFETCH(QString, message);
        try {
            if (alias)
                names().setPhotoPersonAlias(QStringLiteral(" \t "), 1);
            else
                names().setFamilyTreeLinkForPhotoPerson(1, QString());
            // QFAIL returns from the function, so the checks after the try block run only when the
            // expected exception was caught.
            QFAIL("a blank name must fail");
        } catch (const ArgumentError &error) {
            QCOMPARE(errorText(error), message);
        }
        // Resolving a blank name yields no person instead of throwing, and it too must leave the
        // database unopened.
        QCOMPARE(names().resolveFamilyPersonIdForPhotoName(QStringLiteral("   ")), std::nullopt);
        QVERIFY(!db().databasePath());
    }

    void removeAndResolve()
    {
        names().setPhotoPersonAlias(QStringLiteral("Bo"), 1);
        names().setFamilyTreeLinkForPhotoPerson(2, QStringLiteral("Dad"));
        names().setPhotoPersonAlias(QStringLiteral("Dad"), 3);
        // Overwrites only the link, which the alias call had set to 3. The name now has alias 3
        // and link 4, so the two sources can be told apart.
        names().setFamilyTreeLinkForPhotoPerson(4, QStringLiteral("Dad"));
        // The alias wins over the link of the same name.
        QCOMPARE(names().resolveFamilyPersonIdForPhotoName(QStringLiteral("  dad ")), std::optional<qint64>(3));

        names().removeFamilyTreeLinkForPhotoPerson(QStringLiteral("DAD "));
        QCOMPARE(names().resolveFamilyPersonIdForPhotoName(QStringLiteral("Dad")), std::optional<qint64>(3));
        // Puts link 4 back so the next step shows that removing an alias also removes the link of
        // that name; otherwise "Dad" would still resolve to 4.
        names().setFamilyTreeLinkForPhotoPerson(4, QStringLiteral("Dad"));
        names().removePhotoPersonAlias(QStringLiteral(" dad"));
        QCOMPARE(names().resolveFamilyPersonIdForPhotoName(QStringLiteral("Dad")), std::nullopt);
        // A blank name removes nothing: "Bo" still resolves to 1.
        names().removePhotoPersonAlias(QStringLiteral("  "));
        QCOMPARE(names().resolveFamilyPersonIdForPhotoName(QStringLiteral("bo")), std::optional<qint64>(1));
    }

    void aliasesByPerson()
    {
        names().setPhotoPersonAlias(QStringLiteral("nana"), 5);
        names().setPhotoPersonAlias(QStringLiteral("Gran"), 5);
        names().setPhotoPersonAlias(QStringLiteral("Pops"), 2);
        // Raw SQL plants aliases with ids 0 and -1, which the grouping must leave out: its keys
        // are just 2 and 5.
        db().execute(QStringLiteral("INSERT INTO photo_person_aliases (alias_name, family_person_id) "
                                    "VALUES ('Nobody', 0), ('Ghost', -1)"));
        QCOMPARE(names().getPhotoPersonAliasesForFamilyPerson(5), (QStringList{"Gran", "nana"}));
        const QMap<qint64, QStringList> grouped = names().getPhotoAliasesGroupedByFamilyPerson();
        QCOMPARE(grouped.keys(), (QList<qint64>{2, 5}));
        QCOMPARE(grouped.value(5), (QStringList{"Gran", "nana"}));
    }

    void photosOfLinkedPersons()
    {
        // Person 1 owns /b.jpg and person 2 owns /a.jpg, so the expected order follows the path,
        // not the person. The document link must not appear among the photos.
        db().execute(QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key) VALUES "
                                    "(1, 'photo', '/b.jpg'), (2, 'photo', '/a.jpg'), (2, 'document', '/d.pdf')"));
        QCOMPARE(names().getPhotoPathsForFamilyPeople({1, 2}), (QStringList{"/a.jpg", "/b.jpg"}));
    }

    void photosOfNames()
    {
        addCatalogPeople(QStringLiteral("/p/catalog.jpg"), QStringLiteral("[\"  ANNA lee \", \"Bo\"]"));
        // The closing bracket is missing on purpose: an unreadable list must be passed over
        // without failing the whole search.
        addCatalogPeople(QStringLiteral("/p/broken.jpg"), QStringLiteral("[\"Anna Lee\""));
        addCatalogPeople(QStringLiteral("/p/accent.jpg"), QStringLiteral("[\"\u00c9lise\"]"));
        addCatalogPeople(QStringLiteral("/p/nobody.jpg"), QStringLiteral("[]"));
        addFace(QStringLiteral("/p/face.jpg"), 0, QStringLiteral("anna Lee"), true);
        // This photo now matches through both catalog and face, yet must be listed once. The
        // unconfirmed face below must not match at all.
        addFace(QStringLiteral("/p/catalog.jpg"), 0, QStringLiteral("Anna Lee"), true);
        addFace(QStringLiteral("/p/unconfirmed.jpg"), 0, QStringLiteral("Anna Lee"), false);

        QCOMPARE(names().getVeyraBookPhotoPathsForNames({QStringLiteral("Anna Lee ")}),
                 (QStringList{"/p/catalog.jpg", "/p/face.jpg"}));
        // A name with letters outside ASCII is found under its own spelling.
        QCOMPARE(names().getVeyraBookPhotoPathsForNames({QStringLiteral("\u00c9lise")}), QStringList{"/p/accent.jpg"});

        // 450 names (with repeats and blanks dropped) bind 200, 200 and 50 per statement.
        QStringList many{QStringLiteral(" "), QStringLiteral("ANNA LEE")};
        for (int i = 0; i < 448; ++i)
            many.append(QStringLiteral("Person %1").arg(i));
        many.append(QStringLiteral("anna lee"));
        many.append(QStringLiteral("bo"));
        RecordingExecutor recorder(db());
        QCOMPARE(PhotoPersonNameStore(recorder).getVeyraBookPhotoPathsForNames(many),
                 (QStringList{"/p/catalog.jpg", "/p/face.jpg"}));
        QCOMPARE(recorder.log().statements.size(), 3);
        QCOMPARE(recorder.log().statements.at(0).count(QLatin1Char('?')), 200);
        QCOMPARE(recorder.log().statements.at(2).count(QLatin1Char('?')), 50);

        recorder.log().statements.clear();
        // With nothing left after blanks are dropped, the result is empty and no SQL is issued.
        QVERIFY(PhotoPersonNameStore(recorder).getVeyraBookPhotoPathsForNames({QStringLiteral("  ")}).isEmpty());
        QVERIFY(recorder.log().statements.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPhotoPersonNameStore)
#include "tst_photo_person_name_store.moc"
