/*
 * Loads frozen SQL dumps of older book databases into throwaway files, opens them with the
 * repository's own options and checks the schema and data that come out. The upgrade tests first
 * call load(), which writes and closes a plain database, and then openCurrent(), the call in which
 * the upgrade runs. What the old file held must be read through openPlain() in between, because a
 * successful openCurrent() has already changed it. Results are compared as text lines built by
 * rowsOf().
 */
#include "core/sql/sql_database.h"
#include "core/sql/sql_factory.h"
#include "database/veyra_book_repository.h"
#include "database/veyra_book_schema.h"
#include "models/veyra_book_page.h"
#include "support/schema_reading.h"
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// KV_TEST_DATA_DIR must be a string literal, since it is joined to the rest of the path at compile
// time. Version 8 gives the path ending in /books/books_v8.sql.
QString fixture(int version)
{
    return QStringLiteral(KV_TEST_DATA_DIR "/books/books_v%1.sql").arg(version);
}

// Turns each result row into one line, its values joined by "|" in the row's own order, so a whole
// result can be compared with a QStringList. SQL null becomes the word NULL, which keeps it apart
// from an empty text. The order of lines is that of the query, so queries giving several rows need
// an ORDER BY.
QStringList rowsOf(SqlExecutor &db, const QString &sql)
{
    QStringList lines;
    for (const SqlRow &row : db.rawQuery(sql)) {
        QStringList values;
        for (const SqlValue &value : row.values())
            values.append(value.isNull() ? QStringLiteral("NULL") : value.toText());
        lines.append(values.join(QLatin1Char('|')));
    }
    return lines;
}

} // namespace

class TestVeyraBookUpgrade : public QObject {
    Q_OBJECT

private:
    // Replaced for each test function and each data row, as Qt Test runs init() and cleanup()
    // around every one of them. That is why fixed names such as fresh.db can be used again without
    // meeting a file from an earlier row.
    std::unique_ptr<TestHome> m_home;

    std::shared_ptr<SqlDatabase> openPlain(const QString &path)
    {
        return SqlDatabaseFactory::installed()->openDatabase(path, SqlOpenOptions{});
    }

    // Loads a frozen dump into a file of its own and returns the file's path.
    QString load(int version)
    {
        QFile dump(fixture(version));
        // Ends the whole run instead of failing one test: QVERIFY returns without a value and so
        // can't be used in a function that returns a path.
        if (!dump.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(fixture(version)));
        const QString path = m_home->path(QStringLiteral("books_v%1.db").arg(version));
        const std::shared_ptr<SqlDatabase> db = openPlain(path);
        // The dump is run as one script, and no version is set here. The script itself has to set
        // the user version that the upgrade starts from.
        db->execute(QString::fromUtf8(dump.readAll()));
        // Closed before the path is handed out, so the caller's own open doesn't compete with this
        // connection.
        db->close();
        return path;
    }

    // Opens the file the way the repository does. An old file is upgraded inside this call, and a
    // failing step comes out of it as an exception.
    std::shared_ptr<SqlDatabase> openCurrent(const QString &path)
    {
        return SqlDatabaseFactory::installed()->openDatabase(path, VeyraBookRepository::openOptions());
    }

    // Takes the expected schema from a new file made with the same open options, so it follows
    // schema changes without a list kept by hand.
    QStringList freshSchema()
    {
        const std::shared_ptr<SqlDatabase> fresh = openCurrent(m_home->path(QStringLiteral("fresh.db")));
        const QStringList schema = schemaLines(*fresh);
        fresh->close();
        return schema;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Each frozen file opens at version 11 with exactly the fresh schema and keeps its rows;
    // the current version's own dump opens without an upgrade.
    void frozenFilesReachTheFreshSchema_data()
    {
        QTest::addColumn<int>("version");
        const QStringList dumps = QDir(QStringLiteral(KV_TEST_DATA_DIR "/books"))
                                      .entryList({QStringLiteral("books_v*.sql")}, QDir::Files);
        // The rows come from a directory listing, so a wrong or nearly empty directory would
        // otherwise leave little or nothing checked.
        QVERIFY(dumps.size() >= 4);
        for (const QString &dump : dumps) {
            // remove() edits the string in place, hence the copy of the const name.
            // "books_v10.sql" loses its prefix and its ending, and "10" becomes 10.
            const int version = QString(dump).remove(QStringLiteral("books_v")).remove(QStringLiteral(".sql")).toInt();
            QTest::newRow(qPrintable(dump)) << version;
        }
    }

    void frozenFilesReachTheFreshSchema()
    {
        QFETCH(int, version);
        const QStringList wanted = freshSchema();
        const QString path = load(version);
        QStringList booksBefore;
        {
            // Taken before the upgrade through a plain open. The version check shows both that the
            // dump matches its file name and that a plain open upgrades nothing.
            const std::shared_ptr<SqlDatabase> frozen = openPlain(path);
            QCOMPARE(frozen->userVersion(), version);
            booksBefore = rowsOf(*frozen, QStringLiteral("SELECT * FROM veyra_books ORDER BY id"));
            frozen->close();
        }
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        QCOMPARE(db->userVersion(), VeyraBookRepository::kSchemaVersion);
        const QStringList actual = schemaLines(*db);
        // Compared in both directions, so an extra line and a missing line each fail with that
        // line named. The order of the lines doesn't matter.
        for (const QString &line : actual)
            QVERIFY2(wanted.contains(line), qPrintable(QStringLiteral("not in a fresh file: ") + line));
        for (const QString &line : wanted)
            QVERIFY2(actual.contains(line), qPrintable(QStringLiteral("missing after the upgrade: ") + line));
        // SELECT * covers the columns as well as the values: a step that added a column to
        // veyra_books would lengthen each line and fail here.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT * FROM veyra_books ORDER BY id")), booksBefore);
        // Every page still reads as a record.
        for (const SqlRow &row : db->rawQuery(QStringLiteral("SELECT * FROM veyra_book_pages")))
            VeyraBookPage::fromMap(row);
    }

    void theCurrentVersionIsFrozen()
    {
        // Raising kSchemaVersion without adding a dump fails here. Once the dump exists, the
        // directory listing above picks it up without a change to the code.
        QVERIFY2(QFile::exists(fixture(VeyraBookRepository::kSchemaVersion)),
                 "a new schema version needs its frozen dump in tests/data/books");
    }

    void versionNineCopiesPhotosIntoMaterials()
    {
        const std::shared_ptr<SqlDatabase> db = openCurrent(load(9));
        // The same photo in books 1 and 3 gives one row for each book. The differing added_at
        // values show that the rows don't get the time of the upgrade.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT book_id, item_type, item_key, added_at FROM veyra_book_materials "
                                            "ORDER BY book_id, item_key")),
                 QStringList({"1|photo|/home/ada/Pictures/porch.jpg|2023-04-02T09:00:00.250000",
                              "1|photo|/home/ada/Pictures/wedding 1952.jpg|2023-04-03T11:30:00.000000",
                              "3|photo|/home/ada/Pictures/porch.jpg|2023-05-02T08:05:00.000000"}));
        QVERIFY(db->tableExists(QStringLiteral("veyra_book_photo_order")));
        // The order table is created but stays empty; copying photos into the materials doesn't
        // fill it.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM veyra_book_photo_order")), QStringList({"0"}));
        // The photos themselves stay.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM veyra_book_photos")), QStringList({"3"}));
    }

    void versionTenKeepsItsMaterials()
    {
        const std::shared_ptr<SqlDatabase> db = openCurrent(load(10));
        // Exactly these two rows: the story entry survives, and no photo is copied in a second
        // time.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT item_type, item_key FROM veyra_book_materials ORDER BY item_type")),
                 QStringList({"photo|/home/ada/Pictures/porch.jpg", "story|7"}));
        QVERIFY(db->tableExists(QStringLiteral("veyra_book_photo_order")));
    }

    void versionEightPagesReadFamilyMemories()
    {
        const std::shared_ptr<SqlDatabase> db = openCurrent(load(8));
        const SqlRows rows = db->rawQuery(QStringLiteral("SELECT * FROM veyra_book_pages ORDER BY id"));
        // Stops here on a wrong count, since the loop below would pass on no rows and rows.at(1)
        // needs a second one.
        QCOMPARE(rows.size(), 3);
        for (const SqlRow &row : rows) {
            const VeyraBookPage page = VeyraBookPage::fromMap(row);
            QCOMPARE(page.collageTitle, QStringLiteral("Family Memories"));
            // QString treats null and empty as equal, so either form of a missing subtitle passes.
            QCOMPARE(page.collageSubtitle, QString());
            QCOMPARE(page.collagePhotoLayoutJson, QStringLiteral("{}"));
            QCOMPARE(page.collageLayoutSeed, qint64(0));
        }
        // The columns of the earlier lines were there already and kept their values.
        QCOMPARE(VeyraBookPage::fromMap(rows.at(1)).collagePhotoPathsJson,
                 QStringLiteral("[\"/home/ada/Pictures/porch.jpg\"]"));
    }

    // Each column-adding line, from the file of the version just below it: the columns it
    // adds come with their defaults, the ones before keep their values.
    void columnLines_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("filled");
        QTest::newRow("v4 generation_count") << 4 << QStringLiteral("generation_count") << QStringLiteral("4");
        // NULL is the text rowsOf() writes for a null value, so this column is expected to come
        // without a default.
        QTest::newRow("v5 related_person_id") << 5 << QStringLiteral("related_person_id") << QStringLiteral("NULL");
        QTest::newRow("v6 collage_photo_paths_json")
            << 6 << QStringLiteral("collage_photo_paths_json") << QStringLiteral("[]");
        QTest::newRow("v6 collage_layout_key")
            << 6 << QStringLiteral("collage_layout_key") << QStringLiteral("balanced");
        QTest::newRow("v7 collage_title") << 7 << QStringLiteral("collage_title") << QStringLiteral("Family Memories");
        QTest::newRow("v8 collage_layout_seed") << 8 << QStringLiteral("collage_layout_seed") << QStringLiteral("0");
    }

    void columnLines()
    {
        QFETCH(int, version);
        QFETCH(QString, column);
        QFETCH(QString, filled);
        const QString path = load(version);
        {
            const std::shared_ptr<SqlDatabase> frozen = openPlain(path);
            // Shows that the column is absent beforehand, so the value checked later can only come
            // from the upgrade.
            QVERIFY(!frozen->tableColumns(QStringLiteral("veyra_book_pages")).contains(column));
            frozen->close();
        }
        const std::shared_ptr<SqlDatabase> db = openCurrent(path);
        // DISTINCT folds all pages into one line when they agree. A page with another value adds a
        // second line, and a table without pages gives none; both fail.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT DISTINCT %1 FROM veyra_book_pages").arg(column)),
                 QStringList({filled}));
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT hero_photo_path FROM veyra_book_pages WHERE id = 1")),
                 QStringList({"/home/ada/Pictures/porch.jpg"}));
        QCOMPARE(db->tableColumns(QStringLiteral("veyra_book_pages")).count(column), 1);
    }

    // Versions 1 to 3 get the pages table in its current form and no column twice.
    void earlyVersionsGetTheWholePagesTable_data()
    {
        QTest::addColumn<int>("version");
        for (int version : {1, 2, 3})
            QTest::addRow("v%d", version) << version;
    }

    void earlyVersionsGetTheWholePagesTable()
    {
        QFETCH(int, version);
        const std::shared_ptr<SqlDatabase> db = openCurrent(load(version));
        const QStringList columns = db->tableColumns(QStringLiteral("veyra_book_pages"));
        QCOMPARE(columns.size(), 16);
        QCOMPARE(columns.first(), QStringLiteral("id"));
        // ADD COLUMN puts a column at the end of a table. With updated_at still last, the table
        // was created whole, not widened step by step.
        QCOMPARE(columns.last(), QStringLiteral("updated_at"));
        // Only the version 3 dump ends up with materials; from versions 1 and 2 the table is there
        // but empty.
        QCOMPARE(rowsOf(*db, QStringLiteral("SELECT COUNT(*) FROM veyra_book_materials")),
                 QStringList({version >= 3 ? "3" : "0"}));
        QVERIFY(db->tableExists(QStringLiteral("veyra_book_people")));
    }

    void aFailedUpgradeLeavesTheFileAsItWas()
    {
        const QString path = load(8);
        {
            // A page column a step would add is there already: the step fails.
            const std::shared_ptr<SqlDatabase> frozen = openPlain(path);
            // The file still says version 8, so the upgrade tries to add this column again and
            // fails on the duplicate.
            frozen->execute(QStringLiteral("ALTER TABLE veyra_book_pages ADD COLUMN collage_layout_seed INTEGER"));
            frozen->close();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read only after the prepared database is closed, so the bytes include the added column
        // and form the state to return to.
        const QByteArray before = file.readAll();
        file.close();
        QVERIFY_THROWS_EXCEPTION(std::exception, openCurrent(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Opening the file again reads from its start. Equal bytes mean that nothing done before
        // the failing step was left behind.
        QCOMPARE(file.readAll(), before);
        // A plain open, because openCurrent() would run into the same failing step again.
        const std::shared_ptr<SqlDatabase> db = openPlain(path);
        QCOMPARE(db->userVersion(), 8);
        QVERIFY(!db->tableExists(QStringLiteral("veyra_book_photo_order")));
    }
};

QTEST_GUILESS_MAIN(TestVeyraBookUpgrade)
#include "tst_veyra_book_upgrade.moc"
