/*
 * Holds the schema that CatalogSchema creates against the lists in schema_expected.inc, then tries
 * out its behaviour with real rows. init() opens a new database through the SQL factory, so every
 * test starts with the tables from onCreate and no data. The first three tests read the structure
 * back from SQLite's own catalog and compare it as text lines. The others cover repeated creation,
 * the copying of old evidence, constraints and column defaults. A deliberate change to the schema
 * needs the same change in the expected lists.
 */
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"
#include "database/catalog_schema.h"
#include "database/database_helper.h"
#include "support/schema_reading.h"
#include "support/test_home.h"

#include <QTest>

#include <map>

namespace {
#include "schema_expected.inc"

// The count is a parameter because the array decays to a pointer in the call and its size is lost.
// Callers take it from std::size on the same array.
QStringList expected(const char *const *lines, size_t count)
{
    QStringList out;
    for (size_t i = 0; i < count; ++i)
        out.append(QString::fromUtf8(lines[i]));
    return out;
}

} // namespace

class TestCatalogSchema : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<SqlDatabase> m_db;

    // Opens the file directly, without the DatabaseHelper instance. As the home is new, the file
    // does not exist yet and onCreate runs. No upgrade step is set, so only the creation of a
    // catalog is covered.
    std::shared_ptr<SqlDatabase> openFresh(const QString &name)
    {
        SqlOpenOptions options;
        options.version = DatabaseHelper::kSchemaVersion;
        options.onCreate = &CatalogSchema::onCreate;
        return SqlDatabaseFactory::installed()->openDatabase(m_home->path(name), options);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_db = openFresh(QStringLiteral("fresh.db"));
    }
    void cleanup()
    {
        // The database file lies inside the home, so the connection is let go before the home is
        // removed.
        m_db.reset();
        m_home.reset();
    }

    void columnsMatchTheDesign()
    {
        // The map sorts by table name, so both sides list their tables in the same order, however
        // the expected lines are arranged.
        std::map<QString, QStringList> actual;
        for (const SqlRow &table : m_db->rawQuery(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                "ORDER BY name"))) {
            const QString name = table.text(u"name");
            for (const SqlRow &c : m_db->rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(name))) {
                // One line per column: table, name, type, not-null flag, default and primary key
                // position. SQLite counts that position from 1 and gives 0 for a column outside
                // the key.
                actual[name].append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                                        .arg(name, c.text(u"name"), c.text(u"type"))
                                        .arg(c.integer(u"notnull"))
                                        .arg(c.text(u"dflt_value"))
                                        .arg(c.integer(u"pk")));
            }
        }
        std::map<QString, QStringList> wanted;
        for (const QString &line : expected(kExpectedColumns, std::size(kExpectedColumns)))
            wanted[line.section(QLatin1Char('|'), 0, 0)].append(line);

        QStringList actualTables, wantedTables;
        for (const auto &[t, _] : actual)
            actualTables.append(t);
        for (const auto &[t, _] : wanted)
            wantedTables.append(t);
        // Tables are compared before columns. A failure here ends the test and names the table
        // that is extra or absent, so the loop below meets only tables known to both sides.
        QCOMPARE(actualTables, wantedTables);
        for (const auto &[table, columns] : wanted)
            QCOMPARE(actual[table], columns); // in declared order
    }

    void indexesMatchTheDesign()
    {
        QStringList actual;
        // The excluded names are the indexes SQLite makes itself for UNIQUE and PRIMARY KEY.
        // uniquenessMatchesTheDesign() covers those.
        for (const SqlRow &row :
             m_db->rawQuery(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                           "AND name NOT LIKE 'sqlite_autoindex_%'"))) {
            const QString name = row.text(u"name");
            const bool unique = m_db->scalar(QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) "
                                                            "WHERE name = ?"),
                                             {row.text(u"tbl_name"), name})
                                    .integer();
            actual.append(QStringLiteral("%1|%2|%3|%4")
                              .arg(name, row.text(u"tbl_name"))
                              .arg(unique ? 1 : 0)
                              .arg(indexColumns(*m_db, name)));
        }
        QStringList wanted = expected(kExpectedIndexes, std::size(kExpectedIndexes));
        // The order of the indexes carries no meaning, so both lists are sorted before the
        // comparison.
        actual.sort();
        wanted.sort();
        QCOMPARE(actual, wanted);
    }

    void uniquenessMatchesTheDesign()
    {
        QStringList actual;
        for (const SqlRow &table : m_db->rawQuery(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
            const QString name = table.text(u"name");
            for (const SqlRow &index : m_db->rawQuery(QStringLiteral("PRAGMA index_list(%1)").arg(name))) {
                // SQLite marks an index from CREATE INDEX with "c", one from a UNIQUE constraint
                // with "u" and one from a primary key with "pk". Skipping "c" leaves what the
                // table definitions themselves demand.
                const QString origin = index.text(u"origin");
                if (origin == QLatin1String("c"))
                    continue;
                actual.append(QStringLiteral("%1|%2|%3").arg(name, origin, indexColumns(*m_db, index.text(u"name"))));
            }
        }
        QStringList wanted = expected(kExpectedUniqueness, std::size(kExpectedUniqueness));
        actual.sort();
        wanted.sort();
        QCOMPARE(actual, wanted);
    }

    // The steps must be repeatable on a catalog already in use: the schema text stays the same and
    // no evidence row is doubled.
    void createStepsRunTwiceWithoutChange()
    {
        // The photo gives the evidence step something to copy. On empty tables the counts below
        // would be 0 whether or not the copying repeats itself.
        m_db->execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) "
                                     "VALUES ('/p/a.jpg', 'Oslo')"));
        const QString before =
            m_db->rawQuery(QStringLiteral("SELECT group_concat(sql, ';') AS s FROM sqlite_master")).first().text(u"s");
        m_db->transaction([](SqlExecutor &txn) {
            CatalogSchema::createPhotoLibraryTables(txn);
            CatalogSchema::createPhotoEvidenceTables(txn);
            // The second call is the point: the first one has just made the evidence rows, and
            // this one must find them and add none.
            CatalogSchema::createPhotoEvidenceTables(txn);
            CatalogSchema::createAntiquesTables(txn);
            CatalogSchema::createFamilyPersonLinksTable(txn);
            CatalogSchema::createSyncFoundationTables(txn);
            CatalogSchema::createNewspaperClippingsTables(txn);
        });
        const QString after =
            m_db->rawQuery(QStringLiteral("SELECT group_concat(sql, ';') AS s FROM sqlite_master")).first().text(u"s");
        QCOMPARE(after, before);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM photo_date_records")).integer(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM photo_location_records")).integer(), 1);
        // The coins table is the one plain CREATE TABLE.
        QVERIFY_THROWS_EXCEPTION(SqlError, CatalogSchema::createManualCoinsTable(*m_db));
    }

    // Three photos cover the cases: a has a full date and a place, b has only blanks, and c
    // already has evidence records of its own.
    void evidenceBackFill()
    {
        m_db->execute(
            QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, approximate_date, date_status, date_source, "
                           "date_taken_evidence, inferred_date_confidence, location) VALUES "
                           "('/p/a.jpg', '1950', 'confirmed', 'manual', '1950:01:01', 40, 'Bergen'), "
                           "('/p/b.jpg', '', '', '', '', 0, ''), "
                           "('/p/c.jpg', '1961', '', '', '', 0, 'Kept')"));
        // These records exist before the copying and differ from the values in the metadata row,
        // so overwriting them would show: "own" against "1961".
        m_db->execute(QStringLiteral("INSERT INTO photo_date_records (file_path, assigned_date) "
                                     "VALUES ('/p/c.jpg', 'own')"));
        m_db->execute(QStringLiteral("INSERT INTO photo_location_records (file_path, assigned_label) "
                                     "VALUES ('/p/c.jpg', 'own place')"));
        // onCreate has already made the tables, so the call matters here for the rows it copies
        // from the metadata.
        CatalogSchema::createPhotoEvidenceTables(*m_db);

        const SqlRow a = m_db->rawQuery(QStringLiteral("SELECT * FROM photo_date_records WHERE file_path = '/p/a.jpg'"))
                             .first();
        QCOMPARE(a.text(u"assigned_date"), QStringLiteral("1950"));
        QCOMPARE(a.text(u"assigned_status"), QStringLiteral("confirmed"));
        QCOMPARE(a.text(u"assigned_source"), QStringLiteral("manual"));
        QCOMPARE(a.text(u"original_date_taken"), QStringLiteral("1950:01:01"));
        QCOMPARE(a.integer(u"inferred_confidence"), 40);
        // Copied rows carry the time 0 and not the moment of copying.
        QCOMPARE(a.integer(u"updated_at_milliseconds"), 0);

        const SqlRows locations = m_db->rawQuery(
            QStringLiteral("SELECT file_path, assigned_label, assignment_source, original_latitude "
                           "FROM photo_location_records ORDER BY file_path"));
        QCOMPARE(locations.size(), 2); // b has no location
        // Sorted by path, row 0 is a and row 1 is c.
        QCOMPARE(locations[0].text(u"assigned_label"), QStringLiteral("Bergen"));
        QCOMPARE(locations[0].text(u"assignment_source"), QStringLiteral("legacy_catalog"));
        // Unknown coordinates stay null. A latitude of 0 would be a real place on the equator.
        QVERIFY(locations[0].value(u"original_latitude").isNull());
        // The record that was there first wins over "Kept" from the metadata.
        QCOMPARE(locations[1].text(u"assigned_label"), QStringLiteral("own place"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT assigned_date FROM photo_date_records "
                                             "WHERE file_path = '/p/c.jpg'"))
                     .text(),
                 QStringLiteral("own"));
        // One record each for a, b and c. Unlike places, dates get a record even when the metadata
        // holds only blanks.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM photo_date_records")).integer(), 3);
    }

    // Each row is a pair of statements run on a fresh catalog. The first must succeed, and the
    // flag tells whether the second must be refused. Where the second fails by itself, "SELECT 1"
    // fills the first place and changes nothing.
    void constraints_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondFails");

        QTest::newRow("face path and index unique")
            << "INSERT INTO photo_faces (photo_file_path, face_index) VALUES ('/a', 0)"
            << "INSERT INTO photo_faces (photo_file_path, face_index) VALUES ('/a', 0)" << true;
        // The person ids differ, so only the name can clash, and it does so across "Anna" and
        // "ANNA".
        QTest::newRow("alias names ignore ASCII case")
            << "INSERT INTO photo_person_aliases (alias_name, family_person_id) VALUES ('Anna', 1)"
            << "INSERT INTO photo_person_aliases (alias_name, family_person_id) VALUES ('ANNA', 2)" << true;
        QTest::newRow("name links ignore ASCII case")
            << "INSERT INTO photo_person_family_links (person_name, family_person_id) VALUES ('Ola', 1)"
            << "INSERT INTO photo_person_family_links (person_name, family_person_id) VALUES ('ola', 2)" << true;
        // Folders that differ only in case can be two separate folders on some file systems, so
        // both must be accepted.
        QTest::newRow("source roots keep case") << "INSERT INTO photo_sources (root_path) VALUES ('/Photos')"
                                                << "INSERT INTO photo_sources (root_path) VALUES ('/photos')" << false;
        QTest::newRow("history needs its time")
            << "SELECT 1"
            << "INSERT INTO photo_evidence_history (file_path, kind, action, before_json, after_json) "
               "VALUES ('/a', 'date', 'x', '{}', '{}')"
            << true;
        // The role is part of a link's identity: the first link has the default role and the
        // second "Subject", so both stand. The next row repeats the pair without a role and is
        // refused.
        QTest::newRow("same link in another role")
            << "INSERT INTO family_person_links (person_id, item_type, item_key) VALUES (1, 'photo', '/a')"
            << "INSERT INTO family_person_links (person_id, item_type, item_key, role) "
               "VALUES (1, 'photo', '/a', 'Subject')"
            << false;
        QTest::newRow("same link same role")
            << "INSERT INTO family_person_links (person_id, item_type, item_key) VALUES (1, 'photo', '/a')"
            << "INSERT INTO family_person_links (person_id, item_type, item_key) VALUES (1, 'photo', '/a')" << true;
        // Here the role does not count. Naming one for the pair 1 and 2 does not make it a new
        // relation.
        QTest::newRow("parent child pair whatever the role")
            << "INSERT INTO family_parent_child (parent_id, child_id) VALUES (1, 2)"
            << "INSERT INTO family_parent_child (parent_id, child_id, parent_role) VALUES (1, 2, 'Mother')" << true;
        QTest::newRow("group names ignore ASCII case") << "INSERT INTO person_groups (name) VALUES ('Cousins')"
                                                       << "INSERT INTO person_groups (name) VALUES ('COUSINS')" << true;
        QTest::newRow("coin needs category") << "SELECT 1"
                                             << "INSERT INTO imported_coins (status) VALUES ('Owned')" << true;
        QTest::newRow("document needs file path") << "SELECT 1"
                                                  << "INSERT INTO documents (title) VALUES ('Deed')" << true;
        QTest::newRow("one collection row per card")
            << "INSERT INTO sports_card_collection (catalog_id) VALUES (5)"
            << "INSERT INTO sports_card_collection (catalog_id) VALUES (5)" << true;
        QTest::newRow("collection names ignore ASCII case")
            << "INSERT INTO custom_collections (name) VALUES ('Stamps')"
            << "INSERT INTO custom_collections (name) VALUES ('stamps')" << true;
        // The two uuids differ, so the refusal comes from the entity type and local key being the
        // same.
        QTest::newRow("sync record identity")
            << "INSERT INTO sync_records (record_uuid, entity_type, local_key) VALUES ('u1', 'photo', '/a')"
            << "INSERT INTO sync_records (record_uuid, entity_type, local_key) VALUES ('u2', 'photo', '/a')" << true;
        // The reverse case: the local keys differ and only the uuid repeats.
        QTest::newRow("journal uuid unique") << "INSERT INTO sync_change_log (change_uuid, entity_type, local_key, "
                                                "operation) VALUES ('c', 'photo', '/a', 'update')"
                                             << "INSERT INTO sync_change_log (change_uuid, entity_type, local_key, "
                                                "operation) VALUES ('c', 'photo', '/b', 'update')"
                                             << true;
    }

    void constraints()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, secondFails);
        m_db->execute(first);
        if (secondFails) {
            // Only an SqlError is caught, so the failure reported by QFAIL is not mistaken for the
            // expected refusal.
            try {
                m_db->execute(second);
                QFAIL("the second statement should violate a constraint");
            } catch (const SqlError &error) {
                // A misspelled column or table raises an SqlError as well. Asking for the
                // constraint kind keeps such a mistake from passing as a refusal.
                QVERIFY2(error.isConstraintError(), error.what());
            }
        } else {
            m_db->execute(second);
        }
    }

    void defaultsOfALifeEvent()
    {
        // Only the person is given, so every value checked below comes from a column default. The
        // photo list starts as "[]", which is valid JSON for an empty list, where an empty text
        // would not parse.
        m_db->execute(QStringLiteral("INSERT INTO family_life_events (family_person_id) VALUES (1)"));
        const SqlRow row = m_db->rawQuery(QStringLiteral("SELECT * FROM family_life_events")).first();
        QCOMPARE(row.text(u"event_type"), QStringLiteral("Custom"));
        QCOMPARE(row.text(u"importance"), QStringLiteral("normal"));
        QCOMPARE(row.integer(u"show_on_timeline"), 1);
        QCOMPARE(row.integer(u"include_in_veyra_book"), 1);
        QCOMPARE(row.text(u"linked_photo_paths_json"), QStringLiteral("[]"));
    }
};

QTEST_GUILESS_MAIN(TestCatalogSchema)
#include "tst_catalog_schema.moc"
