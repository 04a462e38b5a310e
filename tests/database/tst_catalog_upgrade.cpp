/*
 * Checks that an older catalog file, opened with the current options, ends up with the schema of a
 * newly created one, keeps its data, and stays byte for byte as it was when a step fails. Old
 * files come from buildOlderFile, which runs the upgrade steps up to a version and can strip later
 * additions, or from loadFixture, which loads a dump. openPlain prepares and inspects such a file
 * without upgrading it, while openCurrent starts the upgrade, so a file is built and closed before
 * openCurrent touches it. The injected step failure is shared state that outlives a test, which is
 * why cleanup clears it.
 */
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"
#include "database/catalog_schema.h"
#include "database/catalog_upgrade.h"
#include "database/database_helper.h"
#include "support/schema_reading.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Catalog files of older versions are built from the ladder itself: a version-1 file (the
// coins table) plus the steps up to the version. Such a file has every table at its newest
// layout ("as built by the ladder"); the "historic" variant also takes away what later
// versions added to existing tables, so the column steps have real work to do.
namespace {

enum class Layout { Ladder, Historic };

// Ties a column to the version whose step adds it to a table that already exists. A new step of
// that kind needs an entry in the list below; without one the historic files already have the
// column and the step finds nothing to add.
struct LaterColumn {
    int version;
    const char *table;
    const char *column;
};

// Columns that a later version added to a table an earlier version had made.
const LaterColumn kLaterColumns[] = {
    {3, "imported_coins", "quantity_owned"},
    {3, "imported_coins", "value"},
    {8, "indexed_photos", "relative_folder"},
    {21, "sports_card_collection", "value_source"},
    {21, "sports_card_collection", "value_updated_at_milliseconds"},
    {22, "sports_card_collection", "image_path"},
    {24, "photo_faces", "review_status"},
    {27, "photo_catalog_metadata", "back_writing"},
    {30, "photo_faces", "sface_embedding_json"},
    {30, "photo_faces", "sface_embedding_version"},
    {30, "photo_faces", "sface_embedded_at_milliseconds"},
    {34, "antiques", "condition"},
    {34, "antiques", "condition_notes"},
    {34, "antiques", "provenance"},
    {34, "antiques", "appraisal_source"},
    {34, "antiques", "valuation_date"},
    {35, "valuables", "condition"},
    {35, "valuables", "condition_notes"},
    {35, "valuables", "provenance"},
    {35, "valuables", "appraisal_source"},
    {35, "valuables", "valuation_date"},
    {37, "sync_change_log", "details_json"},
    {38, "sync_change_log", "reviewed"},
    {39, "imported_coins", "image_path"},
    {42, "photo_catalog_metadata", "date_status"},
    {42, "photo_catalog_metadata", "date_confirmed_at_milliseconds"},
    {42, "photo_catalog_metadata", "date_source"},
    {43, "photo_catalog_metadata", "date_taken_evidence"},
    {43, "photo_catalog_metadata", "date_created_evidence"},
    {43, "photo_catalog_metadata", "date_modified_evidence"},
    {45, "photo_catalog_metadata", "inferred_date_start"},
    {45, "photo_catalog_metadata", "inferred_date_end"},
    {45, "photo_catalog_metadata", "inferred_date_confidence"},
    {45, "photo_catalog_metadata", "inferred_date_evidence_json"},
    {45, "photo_catalog_metadata", "inferred_date_updated_at_milliseconds"},
};

// The person-item links before roles: the same indexes under the same names.
const char *const kLinksWithoutRoles[] = {
    "DROP TABLE family_person_links",
    "CREATE TABLE family_person_links (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "person_id INTEGER NOT NULL, item_type TEXT NOT NULL, item_key TEXT NOT NULL, "
    "created_at_milliseconds INTEGER NOT NULL DEFAULT 0, UNIQUE(person_id, item_type, item_key))",
    "CREATE INDEX family_person_links_person_index ON family_person_links(person_id)",
    "CREATE INDEX family_person_links_item_index ON family_person_links(item_type, item_key)",
};

// Turns a file built by the ladder into one that looks as it did at the given version. It runs
// after the steps and before any test rows are inserted, because the rebuilt link table starts
// empty.
void takeAwayLaterAdditions(SqlExecutor &db, int version)
{
    // SQLite refuses to drop a column that an index uses, so the index on relative_folder has to
    // go before the loop drops that column.
    if (version < 8 && db.tableExists(QStringLiteral("indexed_photos")))
        db.execute(QStringLiteral("DROP INDEX indexed_photos_relative_folder_index"));
    // An entry applies when its version is above the file's. At version 38 the column reviewed
    // (38) stays and imported_coins.image_path (39) goes. Tables that the file does not have yet
    // are skipped.
    for (const LaterColumn &later : kLaterColumns) {
        if (later.version > version && db.tableExists(QLatin1String(later.table))) {
            db.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                           .arg(QLatin1String(later.table), QLatin1String(later.column)));
        }
    }
    // The lower bound matters because DROP TABLE without IF EXISTS fails on a missing table.
    // Versions 6 to 33 lose the table, so that a later step has to create it again.
    if (version < 34 && version >= 6)
        db.execute(QStringLiteral("DROP TABLE antique_documents"));
    // The same for versions 5 to 34.
    if (version < 35 && version >= 5)
        db.execute(QStringLiteral("DROP TABLE valuable_documents"));
    // Versions 18 to 28 get the link table without the role column. It is dropped and created
    // anew, not altered, because its UNIQUE constraint is part of the table definition.
    if (version < 29 && version >= 18) {
        for (const char *statement : kLinksWithoutRoles)
            db.execute(QString::fromUtf8(statement));
    }
}

// Tables, their columns (type, not null, default, key position), named indexes and the
// indexes behind UNIQUE and PRIMARY KEY constraints; sorted, so column order is ignored.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so two failed reads would compare as equal. A
    // caller that compares bytes should first check that they are not empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Flattens a query result into one text that a test can compare in a single step: cells are joined
// with a bar and rows with a line break. A null cell prints as NULL and an empty text as nothing,
// so the two stay distinct. No rows give an empty text. Row order is that of the query, so queries
// with several rows need an ORDER BY.
QString rowsText(SqlExecutor &db, const QString &sql)
{
    QStringList rows;
    for (const SqlRow &row : db.rawQuery(sql)) {
        QStringList values;
        for (const SqlValue &value : row.values())
            values.append(value.isNull() ? QStringLiteral("NULL") : value.toText());
        rows.append(values.join(QLatin1Char('|')));
    }
    return rows.join(QLatin1Char('\n'));
}

} // namespace

// QtTest calls init before and cleanup after each run of a test slot, and once more for each data
// row. A slot whose name ends in _data supplies the rows for the slot with the same name without
// that ending.
class TestCatalogUpgrade : public QObject {
    Q_OBJECT

private:
    // Holds the files of the running test. The helpers below take their paths from it, so they
    // work only between init and cleanup.
    std::unique_ptr<TestHome> m_home;

    // The target version and both callbacks belong together: a new file is filled by onCreate, and
    // a file with a lower stored version goes through onUpgrade.
    SqlOpenOptions currentOptions() const
    {
        SqlOpenOptions options;
        options.version = DatabaseHelper::kSchemaVersion;
        options.onCreate = &CatalogSchema::onCreate;
        options.onUpgrade = &CatalogUpgrade::onUpgrade;
        return options;
    }

    // Default options carry no schema callbacks, so a file can be written or read at its old
    // version without starting the ladder.
    std::shared_ptr<SqlDatabase> openPlain(const QString &path)
    {
        return SqlDatabaseFactory::installed()->openDatabase(path, SqlOpenOptions{});
    }

    // Opening is what runs the upgrade, so an exception from a failing step comes out of this call
    // and no database is returned.
    std::shared_ptr<SqlDatabase> openCurrent(const QString &path)
    {
        return SqlDatabaseFactory::installed()->openDatabase(path, currentOptions());
    }

    // Writes a catalog file of the given version, runs the statements on it and closes it.
    QString buildOlderFile(const QString &name, int version, Layout layout, const QStringList &statements = {})
    {
        const QString path = m_home->path(name);
        const std::shared_ptr<SqlDatabase> db = openPlain(path);
        // The order inside the transaction matters: the steps build the tables, the historic
        // layout then removes later additions, and the test's statements run last, against the
        // layout they are written for. A version 23 insert into photo_faces, for example, meets a
        // table without review_status.
        db->transaction([&](SqlExecutor &txn) {
            CatalogSchema::createManualCoinsTable(txn);
            CatalogUpgrade::runSteps(txn, 1, version);
            if (layout == Layout::Historic)
                takeAwayLaterAdditions(txn, version);
            for (const QString &statement : statements)
                txn.execute(statement);
        });
        // The next openCurrent reads this number to decide which steps to run. Running the steps
        // directly through runSteps does not replace this call.
        db->setUserVersion(version);
        db->close();
        return path;
    }

    // Loads a frozen catalog dump into a new file and returns the file's path.
    QString loadFixture(const QString &fixture)
    {
        QFile dump(fixture);
        // QVERIFY leaves a function with a plain return, which does not fit one that returns a
        // path, so a missing dump ends the whole run instead.
        if (!dump.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(fixture));
        // The dump's name is reused with a new ending: catalog_v12.sql is loaded into
        // catalog_v12.db.
        const QString path = m_home->path(QFileInfo(fixture).completeBaseName() + QStringLiteral(".db"));
        const std::shared_ptr<SqlDatabase> db = openPlain(path);
        // The whole dump runs as one text of many statements. Unlike buildOlderFile, nothing here
        // sets the user version, so the dump has to set it itself.
        db->execute(QString::fromUtf8(dump.readAll()));
        db->close();
        return path;
    }

    // Gives the schema the upgrade tests compare with, taken from a file that onCreate has just
    // filled. The name fresh.db must not exist yet in the home; the new home for each data row
    // takes care of that.
    QStringList freshSchema()
    {
        const std::shared_ptr<SqlDatabase> fresh = openCurrent(m_home->path(QStringLiteral("fresh.db")));
        QStringList schema = schemaLines(*fresh);
        fresh->close();
        return schema;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // A failed check leaves the test function at once, before the test can reset the failure
        // itself. Without this line the next test's upgrade could fail for no reason of its own.
        CatalogUpgrade::setFailAfterStepForTesting(0);
        m_home.reset();
    }

    // The frozen dumps of released catalogs (tests/data/catalog) open at the current
    // version with exactly the fresh schema and keep their rows. The current version's own
    // dump opens without an upgrade, so a create step changed without an upgrade step (and
    // a new version without its frozen dump) fails here.
    void frozenCatalogsReachTheFreshSchema_data()
    {
        QTest::addColumn<QString>("fixture");
        // The folder is a macro joined to the literal at compile time, so the test does not depend
        // on the directory it is started from.
        const QDir folder(QStringLiteral(KV_TEST_DATA_DIR "/catalog"));
        // The rows come from the folder's content, so a new dump is tested without a change here.
        const QStringList dumps = folder.entryList({QStringLiteral("catalog_v*.sql")}, QDir::Files);
        for (const QString &dump : dumps)
            QTest::newRow(qPrintable(dump)) << folder.filePath(dump);
    }

    void frozenCatalogsReachTheFreshSchema()
    {
        QFETCH(QString, fixture);
        const QStringList wanted = freshSchema();
        const QString path = loadFixture(fixture);
        // Row counts are taken before the upgrade and keyed by table name, since the old state can
        // no longer be read afterwards.
        QHash<QString, qint64> rowsBefore;
        {
            // The inner scope closes and releases this connection before the same file is opened
            // for the upgrade.
            const std::shared_ptr<SqlDatabase> frozen = openPlain(path);
            // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which hold
            // no catalog data.
            for (const SqlRow &table : frozen->rawQuery(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))) {
                const QString name = table.text(u"name");
                // A table name cannot be bound as a parameter, so it goes into the statement text
                // through sqlIdentifier.
                rowsBefore.insert(name, sqlMapInt(frozen->scalar(
                                            QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdentifier(name)))));
            }
            frozen->close();
        }
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        QCOMPARE(db->userVersion(), DatabaseHelper::kSchemaVersion);
        const QStringList actual = schemaLines(*db);
        // The two loops together compare the schemas without regard to order: the first finds
        // lines the upgrade left over, the second finds lines it failed to make. Checking line by
        // line puts the differing line into the failure message.
        for (const QString &line : actual)
            QVERIFY2(wanted.contains(line), qPrintable(QStringLiteral("not in a fresh catalog: ") + line));
        for (const QString &line : wanted)
            QVERIFY2(actual.contains(line), qPrintable(QStringLiteral("missing after the upgrade: ") + line));
        for (auto it = rowsBefore.constBegin(); it != rowsBefore.constEnd(); ++it) {
            if (!db->tableExists(it.key()))
                continue; // a table a later version folded into another
            const qint64 after = sqlMapInt(
                db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdentifier(it.key()))));
            // A step may add rows to a table, so a higher count is accepted and only a lower one
            // fails. The check compares counts, not contents; dataSteps looks at values.
            QVERIFY2(after >= it.value(), qPrintable(QStringLiteral("rows lost in ") + it.key()));
        }
    }

    // The frozen-dump test lists only the dumps that exist, so a missing one would merely mean one
    // row fewer there. This test asks for the current version's dump by name.
    void theCurrentVersionIsFrozen()
    {
        const QString current = QStringLiteral(KV_TEST_DATA_DIR "/catalog/catalog_v%1.sql")
                                    .arg(DatabaseHelper::kSchemaVersion);
        QVERIFY2(QFile::exists(current), "a new schema version needs its frozen dump in tests/data/catalog");
    }

    void everyOlderVersionReachesTheCurrentSchema_data()
    {
        QTest::addColumn<int>("version");
        // The layout travels as an int, a type the test table handles without any declaration, and
        // is cast back to Layout in the test.
        QTest::addColumn<int>("layout");
        // The loop stops before the current version, which has no step left to run. At version 1
        // both layouts build the same file, because only the coins table exists.
        for (int version = 1; version < DatabaseHelper::kSchemaVersion; ++version) {
            QTest::addRow("v%d historic", version) << version << int(Layout::Historic);
            QTest::addRow("v%d as built by the ladder", version) << version << int(Layout::Ladder);
        }
    }

    void everyOlderVersionReachesTheCurrentSchema()
    {
        QFETCH(int, version);
        QFETCH(int, layout);
        const QStringList wanted = freshSchema();
        // No extra statements are passed, so this test covers the schema alone and the files hold
        // no test rows.
        const QString path = buildOlderFile(QStringLiteral("old.db"), version, Layout(layout));
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        QCOMPARE(db->userVersion(), DatabaseHelper::kSchemaVersion);
        const QStringList actual = schemaLines(*db);
        for (const QString &line : actual)
            QVERIFY2(wanted.contains(line), qPrintable(QStringLiteral("unexpected: ") + line));
        for (const QString &line : wanted)
            QVERIFY2(actual.contains(line), qPrintable(QStringLiteral("missing: ") + line));
        // Checked by name as well, because the comparison above would accept this table if a fresh
        // catalog contained it too.
        QVERIFY(!db->tableExists(QStringLiteral("family_person_links_legacy")));
    }

    void columnsComeOnlyFromTheirOwnStep()
    {
        // A version-1 file gets imported_coins at its newest layout from step 2; steps 3
        // and 39 then add nothing, so its columns keep the create step's order.
        const std::shared_ptr<SqlDatabase> db = openCurrent(
            buildOlderFile(QStringLiteral("v1.db"), 1, Layout::Historic));
        // Position 10 is counted from zero. If steps 3 and 39 had appended the columns after the
        // ten original ones, value would be at 11, behind quantity_owned, as in the version 2 file
        // below.
        QCOMPARE(db->tableColumns(QStringLiteral("imported_coins")).last(), QStringLiteral("image_path"));
        QCOMPARE(db->tableColumns(QStringLiteral("imported_coins")).indexOf(QStringLiteral("value")), 10);
        db->close();
        // A historic version-2 file gets them appended, in the order of their steps.
        const std::shared_ptr<SqlDatabase> v2 = openCurrent(
            buildOlderFile(QStringLiteral("v2.db"), 2, Layout::Historic));
        // ALTER TABLE adds a column at the end, so the ten original columns keep positions 0 to 9.
        // Taking everything from 10 on also shows that nothing else was appended.
        QCOMPARE(v2->tableColumns(QStringLiteral("imported_coins")).mid(10),
                 (QStringList{QStringLiteral("quantity_owned"), QStringLiteral("value"),
                              QStringLiteral("image_path")}));
    }

    void dataSteps_data()
    {
        // A row gives the starting version, the statements run on the old file, a query for the
        // upgraded file and its expected text in the form of rowsText. All steps after the
        // starting version run, so the expected text is the result of the whole ladder and not of
        // one step.
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        // Both conditions are needed: face 0 is confirmed and named, face 1 lacks a name and face
        // 2 is not confirmed, so only face 0 becomes identified.
        QTest::newRow("v23 confirmed named faces become identified")
            << 23
            << QStringList{QStringLiteral(
                   "INSERT INTO photo_faces (photo_file_path, face_index, person_name, confirmed) "
                   "VALUES ('/a', 0, 'Ann', 1), ('/a', 1, '', 1), ('/a', 2, 'Bo', 0)")}
            << "SELECT face_index, review_status FROM photo_faces ORDER BY face_index"
            << "0|identified\n1|pending\n2|pending";
        // The insert names no role because the version 28 table has none. Person, item and
        // creation time have to come through the rebuild unchanged.
        QTest::newRow("v28 links get the role Associated")
            << 28
            << QStringList{QStringLiteral("INSERT INTO family_person_links (id, person_id, item_type, item_key, "
                                          "created_at_milliseconds) VALUES (7, 1, 'photo', '/a', 100), "
                                          "(9, 2, 'document', '/d', 200)")}
            << "SELECT person_id, item_type, item_key, role, created_at_milliseconds FROM family_person_links "
               "ORDER BY id"
            << "1|photo|/a|Associated|100\n2|document|/d|Associated|200";
        // The table is rebuilt without its UNIQUE constraint, since the normal one would reject
        // the repeated link. Of the two links to /a, with times 100 and 300, the one with 100
        // remains.
        QTest::newRow("v28 links stored twice become one")
            << 28
            << QStringList{QStringLiteral("DROP TABLE family_person_links"),
                           QStringLiteral(
                               "CREATE TABLE family_person_links (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "person_id INTEGER NOT NULL, item_type TEXT NOT NULL, "
                               "item_key TEXT NOT NULL, created_at_milliseconds INTEGER NOT NULL DEFAULT 0)"),
                           QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key, "
                                          "created_at_milliseconds) VALUES (1, 'photo', '/a', 100), "
                                          "(1, 'photo', '/a', 300), (1, 'photo', '/b', 200)")}
            << "SELECT person_id, item_key, role, created_at_milliseconds FROM family_person_links ORDER BY id"
            << "1|/a|Associated|100\n1|/b|Associated|200";
        // The processed mark moves to reviewed: entry a goes from processed 1 to processed 0 and
        // reviewed 1, while b stays 0 in both. The table has no details_json yet, so both entries
        // receive an empty object.
        QTest::newRow("v36 processed journal entries become reviewed")
            << 36
            << QStringList{QStringLiteral("INSERT INTO sync_change_log (change_uuid, entity_type, local_key, "
                                          "operation, processed) VALUES ('a', 'photo', '/a', 'update', 1), "
                                          "('b', 'photo', '/b', 'update', 0)")}
            << "SELECT change_uuid, processed, reviewed, details_json FROM sync_change_log ORDER BY change_uuid"
            << "a|0|1|{}\nb|0|0|{}";
        // Here details_json already exists, so the text stored for entry a must survive the
        // upgrade and not be replaced by the default.
        QTest::newRow("v37 processed journal entries become reviewed")
            << 37
            << QStringList{QStringLiteral("INSERT INTO sync_change_log (change_uuid, entity_type, local_key, "
                                          "operation, processed, details_json) VALUES "
                                          "('a', 'photo', '/a', 'update', 1, '{\"x\":1}'), "
                                          "('b', 'photo', '/b', 'update', 0, '{}')")}
            << "SELECT change_uuid, processed, reviewed, details_json FROM sync_change_log ORDER BY change_uuid"
            << "a|0|1|{\"x\":1}\nb|0|0|{}";
        // Together with the next row this pins the clearing to step 44: a version 43 file loses
        // its import state, a version 44 file keeps it.
        QTest::newRow("v43 import state is emptied")
            << 43
            << QStringList{QStringLiteral("INSERT INTO photo_metadata_import_state (file_path) VALUES ('/a'), ('/b')")}
            << "SELECT COUNT(*) FROM photo_metadata_import_state"
            << "0";
        QTest::newRow("v44 keeps the import state")
            << 44 << QStringList{QStringLiteral("INSERT INTO photo_metadata_import_state (file_path) VALUES ('/a')")}
            << "SELECT file_path FROM photo_metadata_import_state"
            << "/a";
        // The record of /b has neither date nor status and still gets a date record, with empty
        // texts rather than nulls.
        QTest::newRow("v46 date records for every catalog record")
            << 46
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, approximate_date, "
                                          "date_status, location) VALUES ('/a', '1950', 'confirmed', 'Oslo'), "
                                          "('/b', '', '', '')")}
            << "SELECT file_path, assigned_date, assigned_status FROM photo_date_records ORDER BY file_path"
            << "/a|1950|confirmed\n/b||";
        // Unlike the date records, an empty location makes no record, so /b is absent. The label
        // gives no coordinates, and the latitude stays NULL.
        QTest::newRow("v46 location records for every location")
            << 46
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) "
                                          "VALUES ('/a', 'Oslo'), ('/b', '')")}
            << "SELECT file_path, assigned_label, assignment_source, assigned_latitude FROM photo_location_records"
            << "/a|Oslo|legacy_catalog|NULL";
        // Shows the defaults an existing record receives: back_writing and date_status become
        // empty texts, the evidence an empty JSON object and the confidence 0, while people_json
        // is untouched.
        QTest::newRow("v26 catalog records gain their later columns")
            << 26
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) "
                                          "VALUES ('/a', '[\"Ann\"]')")}
            << "SELECT people_json, back_writing, date_status, inferred_date_evidence_json, "
               "inferred_date_confidence FROM photo_catalog_metadata"
            << "[\"Ann\"]|||{}|0";
    }

    void dataSteps()
    {
        QFETCH(int, version);
        QFETCH(QStringList, setup);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // The historic layout makes the column steps add their columns to a table that already
        // holds rows.
        const QString path = buildOlderFile(QStringLiteral("old.db"), version, Layout::Historic, setup);
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        QCOMPARE(rowsText(*db, query), expected);
        QVERIFY(!db->tableExists(QStringLiteral("family_person_links_legacy")));
    }

    void legacySportsCardsArrive()
    {
        // Cards 1 and 3 share sport, year, brand and set name, so three cards make two sets. Card
        // 3 has the text x as its quantity, which SQLite stores even in an integer column, to test
        // a value that is no number.
        const QString cards = QStringLiteral(
            "INSERT INTO sports_cards (id, sport, year, brand, set_name, card_number, player, team, "
            "attributes, status, quantity_owned, grade, storage_location, value, notes) VALUES "
            "(1, 'Baseball', '1989', 'Upper Deck', 'Base', '1', 'Griffey', 'Mariners', 'RC', 'Owned', 2, "
            "'PSA 9', 'Box 1', 120.5, 'corner ding'), "
            "(2, 'Hockey', '1979', 'O-Pee-Chee', 'Base', '18', 'Gretzky', 'Oilers', '', 'Wanted', 0, '', "
            "'', NULL, ''), "
            "(3, 'Baseball', '1989', 'Upper Deck', 'Base', '2', 'Other', '', '', 'Untracked', 'x', '', "
            "'', NULL, 'second')");
        const QString path = buildOlderFile(QStringLiteral("v19.db"), 19, Layout::Historic, {cards});
        // The old table is read as text before the upgrade for the comparison at the end. The
        // connection is closed inside the lambda, so the file is complete when it is copied.
        const QString cardsBefore = [&] {
            const std::shared_ptr<SqlDatabase> db = openPlain(path);
            const QString text = rowsText(*db, QStringLiteral("SELECT * FROM sports_cards ORDER BY id"));
            db->close();
            return text;
        }();

        // Through the catalog object, as a start of the application meets the file.
        QDir().mkpath(DatabaseHelper::defaultDatabaseFolder());
        // QFile::copy neither creates folders nor replaces an existing file. The folder therefore
        // has to exist, and the copy has to be in place before the catalog object opens its
        // database.
        QVERIFY(QFile::copy(path, DatabaseHelper::defaultDatabasePath()));
        DatabaseHelper &db = DatabaseHelper::instance();
        QCOMPARE(db.database().userVersion(), DatabaseHelper::kSchemaVersion);

        QCOMPARE(rowsText(db, QStringLiteral("SELECT source_key, source_name, sport, year, brand, set_name "
                                             "FROM sports_card_sets ORDER BY source_key")),
                 QStringLiteral("legacy:Baseball:1989:Upper Deck:Base|Migrated|Baseball|1989|Upper Deck|Base\n"
                                "legacy:Hockey:1979:O-Pee-Chee:Base|Migrated|Hockey|1979|O-Pee-Chee|Base"));
        // The time itself cannot be known in advance, so the query checks a relation: the sets
        // whose installed and refreshed times agree must all share one time.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT installed_at_milliseconds) FROM sports_card_sets "
                                          "WHERE installed_at_milliseconds = refreshed_at_milliseconds"))
                     .integer(),
                 1);
        // The old notes arrive both in the catalog entry and in the collection entry, and the
        // quantity x becomes 0. The order is that of the new catalog ids, so old card 3 comes
        // before old card 2: new ids do not follow the old ones.
        QCOMPARE(rowsText(db,
                          QStringLiteral(
                              "SELECT c.source_key, c.card_number, c.player, c.team, c.attributes, c.catalog_notes, "
                              "k.status, k.quantity_owned, k.grade, k.storage_location, k.value, k.notes "
                              "FROM sports_card_catalog c JOIN sports_card_collection k ON k.catalog_id = c.id "
                              "ORDER BY c.id")),
                 QStringLiteral("legacy:Baseball:1989:Upper Deck:Base|1|Griffey|Mariners|RC|corner ding|Owned|2|"
                                "PSA 9|Box 1|120.5|corner ding\n"
                                "legacy:Baseball:1989:Upper Deck:Base|2|Other|||second|Untracked|0|||NULL|second\n"
                                "legacy:Hockey:1979:O-Pee-Chee:Base|18|Gretzky|Oilers|||Wanted|0|||NULL|"));
        // The cards are copied, not moved: the old table must still hold exactly the same rows.
        QCOMPARE(rowsText(db, QStringLiteral("SELECT * FROM sports_cards ORDER BY id")), cardsBefore);
    }

    void legacyPhotoLibraryBecomesASource_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        QTest::addColumn<QStringList>("photos");
        QTest::addColumn<QString>("expectedSource"); // type|name|root|last scan|count, or empty
        QTest::addColumn<QStringList>("expectedLinks");

        // Two of these five paths lie in the library folder C:\Users\Ann\OneDrive\Pictures. The
        // second differs from it in case and slashes and still counts. The folder itself, the
        // sibling Pictures2, which merely begins with the same text, and the path on another drive
        // do not.
        const QStringList oneDrivePhotos{
            QStringLiteral("C:\\Users\\Ann\\OneDrive\\Pictures\\a.jpg"),
            QStringLiteral("c:/users/ann/onedrive/pictures/2020/b.jpg"),
            QStringLiteral("C:\\Users\\Ann\\OneDrive\\Pictures"),
            QStringLiteral("C:\\Users\\Ann\\OneDrive\\Pictures2\\c.jpg"),
            QStringLiteral("D:\\Other\\d.jpg"),
        };
        // No type is stored, so type and name are derived from the path. The blanks around the
        // path are removed, the scan time falls back to 0 and the links keep the photos' own
        // spelling.
        QTest::newRow("OneDrive folder without a type")
            << QStringList{QStringLiteral("photo_library_path= C:\\Users\\Ann\\OneDrive\\Pictures ")} << oneDrivePhotos
            << "onedrive|OneDrive|C:\\Users\\Ann\\OneDrive\\Pictures|0|2"
            << QStringList{oneDrivePhotos[0], oneDrivePhotos[1]};
        // Stored values win over derived ones once their blanks are trimmed. The root keeps its
        // trailing backslash, and photos below it must still match.
        QTest::newRow("given type, name and scan time")
            << QStringList{QStringLiteral("photo_library_path=D:\\Photos\\"),
                           QStringLiteral("photo_source_type= icloud "), QStringLiteral("photo_source_name= Family "),
                           QStringLiteral("photo_source_last_scan_milliseconds= 1700000000000 ")}
            << QStringList{QStringLiteral("D:\\Photos\\x.jpg"), QStringLiteral("d:\\photos\\y\\z.png")}
            << "icloud|Family|D:\\Photos\\|1700000000000|2"
            << QStringList{QStringLiteral("D:\\Photos\\x.jpg"), QStringLiteral("d:\\photos\\y\\z.png")};
        // The text soon is no number, so the scan time becomes 0 and the upgrade goes on. The
        // second photo lies one folder above the library and is not linked.
        QTest::newRow("plain folder, unreadable scan time")
            << QStringList{QStringLiteral("photo_library_path=/home/ann/Pictures"),
                           QStringLiteral("photo_source_last_scan_milliseconds=soon")}
            << QStringList{QStringLiteral("/home/ann/Pictures/a.jpg"), QStringLiteral("/home/ann/a.jpg")}
            << "folder|Existing Photo Library|/home/ann/Pictures|0|1"
            << QStringList{QStringLiteral("/home/ann/Pictures/a.jpg")};
        QTest::newRow("empty library path") << QStringList{QStringLiteral("photo_library_path=")}
                                            << QStringList{QStringLiteral("/a.jpg")} << QString() << QStringList();
        // Blanks alone count as no path, because the path is trimmed before it is judged.
        QTest::newRow("blank library path") << QStringList{QStringLiteral("photo_library_path=   ")}
                                            << QStringList{QStringLiteral("/a.jpg")} << QString() << QStringList();
        // A type without a path is not enough to make a source.
        QTest::newRow("no library setting") << QStringList{QStringLiteral("photo_source_type=folder")}
                                            << QStringList{QStringLiteral("/a.jpg")} << QString() << QStringList();
    }

    void legacyPhotoLibraryBecomesASource()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, photos);
        QFETCH(QString, expectedSource);
        QFETCH(QStringList, expectedLinks);

        const QString path = buildOlderFile(QStringLiteral("v30.db"), 30, Layout::Historic);
        {
            const std::shared_ptr<SqlDatabase> db = openPlain(path);
            for (const QString &setting : settings) {
                // The text is split at the first equals sign only, so a value may contain further
                // ones. Bound parameters store backslashes and blanks exactly as given, which the
                // trimming cases rely on.
                db->execute(QStringLiteral("INSERT INTO app_settings (setting_key, setting_value) VALUES (?, ?)"),
                            {setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1)});
            }
            for (const QString &photo : photos)
                db->execute(QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES (?)"), {photo});
            db->close();
        }
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        // No ORDER BY is needed, since at most one source is expected and a second one would add a
        // line and fail the comparison. An empty expected text means that there is no source at
        // all.
        QCOMPARE(rowsText(*db, QStringLiteral("SELECT source_type, display_name, root_path, last_scan_milliseconds, "
                                              "photo_count FROM photo_sources")),
                 expectedSource);
        // Without a source there is no row to read these values from. The creation time is checked
        // only for being set, and the links must all point to a single source.
        if (!expectedSource.isEmpty()) {
            QVERIFY(db->scalar(QStringLiteral("SELECT created_at_milliseconds FROM photo_sources")).integer() > 0);
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(DISTINCT source_id) FROM photo_source_files")).integer(),
                     1);
        }
        QStringList links;
        for (const SqlRow &row : db->rawQuery(QStringLiteral("SELECT file_path FROM photo_source_files")))
            links.append(row.text(u"file_path"));
        // The query promises no order, so both lists are sorted the same way before they are
        // compared.
        links.sort();
        expectedLinks.sort();
        QCOMPARE(links, expectedLinks);
        // The older settings stay where they were.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings")).integer(), settings.size());
    }

    void legacyLibraryMeetsAnExistingSource()
    {
        // A file that already has the source keeps its row; the photos are linked to it.
        const QString path = buildOlderFile(
            QStringLiteral("v30.db"), 30, Layout::Ladder,
            {QStringLiteral("CREATE TABLE IF NOT EXISTS photo_sources (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "source_type TEXT NOT NULL DEFAULT 'folder', display_name TEXT NOT NULL DEFAULT '', "
                            "root_path TEXT NOT NULL UNIQUE, last_scan_milliseconds INTEGER NOT NULL DEFAULT 0, "
                            "photo_count INTEGER NOT NULL DEFAULT 0, created_at_milliseconds INTEGER NOT NULL "
                            "DEFAULT 0)"),
             QStringLiteral("INSERT INTO photo_sources (id, display_name, root_path) VALUES (4, 'Mine', '/p')"),
             QStringLiteral("INSERT INTO app_settings VALUES ('photo_library_path', '/p')"),
             QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES ('/p/a.jpg'), ('/p/b.jpg')")});
        // The library path equals the root of the existing source, and root_path is UNIQUE, so a
        // plain second insert would be rejected.
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        // Id 4 and the name Mine show that the row was kept rather than replaced, while its photo
        // count rises from 0 to 2.
        QCOMPARE(rowsText(*db, QStringLiteral("SELECT id, display_name, photo_count FROM photo_sources")),
                 QStringLiteral("4|Mine|2"));
        // The links must use the existing id 4 and not the id of a newly made source.
        QCOMPARE(rowsText(*db, QStringLiteral("SELECT file_path, source_id FROM photo_source_files ORDER BY 1")),
                 QStringLiteral("/p/a.jpg|4\n/p/b.jpg|4"));
    }

    void failedStepLeavesTheFileUntouched_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<QStringList>("setup");

        // The failure is injected after step 2, the first one a version 1 file runs, so there is
        // already work to roll back.
        QTest::newRow("v1, first step") << 1 << 2
                                        << QStringList{QStringLiteral(
                                               "INSERT INTO coins (year, name) VALUES ('1921', 'Dollar')")};
        QTest::newRow("v19, card copy") << 19 << 20
                                        << QStringList{QStringLiteral(
                                               "INSERT INTO sports_cards (sport, card_number) VALUES ('Golf', '1')")};
        QTest::newRow("v28, link rebuild")
            << 28 << 29
            << QStringList{QStringLiteral("INSERT INTO family_person_links (person_id, item_type, item_key) "
                                          "VALUES (1, 'photo', '/a')")};
        QTest::newRow("v30, legacy library")
            << 30 << 31
            << QStringList{QStringLiteral("INSERT INTO app_settings VALUES ('photo_library_path', '/p')"),
                           QStringLiteral("INSERT INTO indexed_photos (file_path) VALUES ('/p/a.jpg')")};
        // The failure comes long after the link rebuild in step 29, so the steps from 29 to 40
        // must be undone together and not just the last one.
        QTest::newRow("v28, a later step") << 28 << 40 << QStringList();
        // Both numbers follow kSchemaVersion, so this row moves along with each new version.
        QTest::newRow("the version before, the last step")
            << DatabaseHelper::kSchemaVersion - 1 << DatabaseHelper::kSchemaVersion
            << QStringList{QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, location) "
                                          "VALUES ('/a', 'Oslo')")};
    }

    void failedStepLeavesTheFileUntouched()
    {
        QFETCH(int, version);
        QFETCH(int, failingStep);
        QFETCH(QStringList, setup);
        const QString path = buildOlderFile(QStringLiteral("old.db"), version, Layout::Historic, setup);
        const QByteArray before = fileBytes(path);
        // Guards the comparison below, which would also succeed if both reads had failed.
        QVERIFY(!before.isEmpty());

        CatalogUpgrade::setFailAfterStepForTesting(failingStep);
        QVERIFY_THROWS_EXCEPTION(StateError, openCurrent(path));
        // Comparing bytes is stricter than comparing schemas or rows: it also covers the stored
        // version and the page contents.
        QCOMPARE(fileBytes(path), before);
        // A leftover rollback journal would show an unfinished transaction, which SQLite would
        // have to undo at the next open.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        {
            // Reading the version through openCurrent would start the upgrade again, so the plain
            // connection is used.
            const std::shared_ptr<SqlDatabase> db = openPlain(path);
            QCOMPARE(db->userVersion(), version);
            db->close();
        }

        // The next open starts the ladder again from the stored version and succeeds.
        CatalogUpgrade::setFailAfterStepForTesting(0);
        // Repeating the open on the same file shows that the failure left nothing behind that
        // blocks a later upgrade.
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        QCOMPARE(db->userVersion(), DatabaseHelper::kSchemaVersion);
    }

    // Repeats the failure case through DatabaseHelper, which opens the file itself at its default
    // path. A version 30 file runs steps 31 to 36 before the injected failure.
    void failedUpgradeThroughTheCatalogObject()
    {
        const QString path = buildOlderFile(QStringLiteral("old.db"), 30, Layout::Historic);
        QDir().mkpath(DatabaseHelper::defaultDatabaseFolder());
        QVERIFY(QFile::copy(path, DatabaseHelper::defaultDatabasePath()));
        // The bytes are taken from the copy, because that is the file the catalog object upgrades.
        const QByteArray before = fileBytes(DatabaseHelper::defaultDatabasePath());

        CatalogUpgrade::setFailAfterStepForTesting(36);
        QVERIFY_THROWS_EXCEPTION(StateError, DatabaseHelper::instance().database());
        QCOMPARE(fileBytes(DatabaseHelper::defaultDatabasePath()), before);
        CatalogUpgrade::setFailAfterStepForTesting(0);
        // The same catalog object has to try again after the exception; if it held on to the
        // failed attempt, the catalog would stay unusable until a restart.
        QCOMPARE(DatabaseHelper::instance().database().userVersion(), DatabaseHelper::kSchemaVersion);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogUpgrade)
#include "tst_catalog_upgrade.moc"
