/*
 * Runs the book repository against a real SQLite file and checks both what its methods return and
 * what ends up in the tables. A fresh home and repository are made before each test, so tests can
 * count whole tables and rely on ids starting anew. Rows are usually written through the
 * repository; raw SQL is used to look underneath it or to plant rows and triggers it would not
 * create itself. Where a time matters, a test replaces the clock, and the cleanup step removes the
 * replacement. The database opens on first use, so a repository can exist before its file does.
 */
#include "book_test_rows.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_database.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_factory.h"
#include "database/book_database_file.h"
#include "database/veyra_book_repository.h"
#include "support/schema_reading.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QTest>

using namespace book_test_rows;

namespace {

// Kept in the order SQLite sorts the names, because the schema test compares the lists directly.
// An underscore sorts before the letter s, which puts veyra_book_photo_order ahead of
// veyra_book_photos and veyra_books last. A new table has to be added at its sorted place;
// deleteBookLeavesNoRows then covers it as well.
const QStringList kTables{"veyra_book_materials",   "veyra_book_pages",  "veyra_book_people",
                          "veyra_book_photo_order", "veyra_book_photos", "veyra_books"};

// Meant for queries that yield a single number, such as COUNT(*), which returns a row even for an
// empty table.
qint64 count(SqlExecutor &db, const QString &sql, const SqlArgs &args = {})
{
    return sqlMapInt(db.scalar(sql, args));
}

} // namespace

class TestVeyraBookRepository : public QObject {
    Q_OBJECT

private:
    // Declared ahead of the repository so that, on destruction, the repository goes first and the
    // home it works in goes last.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<VeyraBookRepository> m_repository;

    VeyraBookRepository &repo() { return *m_repository; }
    // Fetches the database through the repository on each call and keeps no pointer, so the first
    // call in a test is also what opens the file.
    SqlDatabase &db() { return repo().database(); }

private slots:
    // QTest calls this before each test function, and again before each data row. The home has to
    // exist before a repository can open a file in it.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_repository = std::make_unique<VeyraBookRepository>();
    }
    // Runs after a failed test too, so a fixed clock cannot leak into the next one. The repository
    // is dropped before the home that holds its file.
    void cleanup()
    {
        Clock::setForTesting({});
        m_repository.reset();
        m_home.reset();
    }

    // Fixes the schema of a new file exactly, at version 11. Any change to a table, default or
    // index has to be made here too, and normally comes with a new version number.
    void aNewFileHasTheWholeSchema()
    {
        QCOMPARE(QFileInfo(db().path()).absoluteFilePath(),
                 QFileInfo(m_home->databases() + QStringLiteral("/veyra_books.db")).absoluteFilePath());
        QCOMPARE(db().userVersion(), 11);
        QStringList tables;
        // The LIKE filter leaves out SQLite's own tables, such as sqlite_sequence, which is
        // checked separately at the end of the test.
        for (const SqlRow &row : db().rawQuery(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'veyra%' ORDER BY name")))
            tables.append(row.text(u"name"));
        QCOMPARE(tables, kTables);
        for (const QString &table : kTables)
            QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), qint64(0));

        const QStringList lines = schemaLines(db());
        // The pk number is the column's position in the primary key, with 0 for columns outside
        // it. The two id columns show notnull=0 because an INTEGER PRIMARY KEY is not reported as
        // NOT NULL. Such a key is the rowid itself and needs no index, which is why only the four
        // tables with composite keys have an "index pk" line.
        const QStringList wanted{
            "column veyra_books.id INTEGER notnull=0 default=none pk=1",
            "column veyra_books.title TEXT notnull=1 default=none pk=0",
            "column veyra_books.subtitle TEXT notnull=0 default=none pk=0",
            "column veyra_books.scope TEXT notnull=1 default=none pk=0",
            "column veyra_books.status TEXT notnull=1 default=none pk=0",
            "column veyra_books.created_at TEXT notnull=1 default=none pk=0",
            "column veyra_book_people.book_id INTEGER notnull=1 default=none pk=1",
            "column veyra_book_people.person_id INTEGER notnull=1 default=none pk=2",
            "column veyra_book_people.added_at TEXT notnull=1 default=none pk=0",
            "column veyra_book_photos.book_id INTEGER notnull=1 default=none pk=1",
            "column veyra_book_photos.photo_file_path TEXT notnull=1 default=none pk=2",
            "column veyra_book_photos.added_at TEXT notnull=1 default=none pk=0",
            "column veyra_book_materials.book_id INTEGER notnull=1 default=none pk=1",
            "column veyra_book_materials.item_type TEXT notnull=1 default=none pk=2",
            "column veyra_book_materials.item_key TEXT notnull=1 default=none pk=3",
            "column veyra_book_materials.added_at TEXT notnull=1 default=none pk=0",
            "column veyra_book_photo_order.book_id INTEGER notnull=1 default=none pk=1",
            "column veyra_book_photo_order.photo_file_path TEXT notnull=1 default=none pk=2",
            "column veyra_book_photo_order.sort_order INTEGER notnull=1 default=none pk=0",
            "column veyra_book_pages.id INTEGER notnull=0 default=none pk=1",
            "column veyra_book_pages.book_id INTEGER notnull=1 default=none pk=0",
            "column veyra_book_pages.page_type TEXT notnull=1 default=none pk=0",
            "column veyra_book_pages.person_id INTEGER notnull=0 default=none pk=0",
            "column veyra_book_pages.related_person_id INTEGER notnull=0 default=none pk=0",
            "column veyra_book_pages.hero_photo_path TEXT notnull=1 default='' pk=0",
            "column veyra_book_pages.generation_count INTEGER notnull=1 default=4 pk=0",
            "column veyra_book_pages.collage_photo_paths_json TEXT notnull=1 default='[]' pk=0",
            "column veyra_book_pages.collage_layout_key TEXT notnull=1 default='balanced' pk=0",
            "column veyra_book_pages.collage_title TEXT notnull=1 default='Family Memories' pk=0",
            "column veyra_book_pages.collage_subtitle TEXT notnull=1 default='' pk=0",
            "column veyra_book_pages.collage_photo_layout_json TEXT notnull=1 default='{}' pk=0",
            "column veyra_book_pages.collage_layout_seed INTEGER notnull=1 default=0 pk=0",
            "column veyra_book_pages.sort_order INTEGER notnull=1 default=0 pk=0",
            "column veyra_book_pages.created_at TEXT notnull=1 default=none pk=0",
            "column veyra_book_pages.updated_at TEXT notnull=1 default=none pk=0",
            "index veyra_book_photos_book_index on veyra_book_photos unique=0 (book_id)",
            "index veyra_book_materials_book_index on veyra_book_materials unique=0 (book_id,item_type)",
            "index veyra_book_pages_book_index on veyra_book_pages unique=0 (book_id,sort_order,id)",
            "index pk on veyra_book_people unique=1 (book_id,person_id)",
            "index pk on veyra_book_photos unique=1 (book_id,photo_file_path)",
            "index pk on veyra_book_materials unique=1 (book_id,item_type,item_key)",
            "index pk on veyra_book_photo_order unique=1 (book_id,photo_file_path)",
        };
        // The lists are compared in both directions, so a missing line and an extra one each fail
        // with the line named in the message. Lines starting with "table " are let through here,
        // because the table names were compared above.
        for (const QString &line : wanted)
            QVERIFY2(lines.contains(line), qPrintable(QStringLiteral("missing: ") + line));
        for (const QString &line : lines) {
            if (line.contains(QLatin1String("veyra")))
                QVERIFY2(wanted.contains(line) || line.startsWith(QLatin1String("table ")),
                         qPrintable(QStringLiteral("unexpected: ") + line));
        }
        // Ids are never given out again.
        QVERIFY(db().tableExists(QStringLiteral("sqlite_sequence")));
    }

    // Compares addresses, not contents: both repositories must hand out the very same database
    // object, so that they see each other's changes on one connection.
    void twoRepositoriesShareOneConnection()
    {
        VeyraBookRepository other;
        QCOMPARE(&other.database(), &db());
    }

    // Creating the repository must succeed even with no factory installed. The StateError belongs
    // to the first call that needs the database.
    void withoutAFactoryTheOpenFails()
    {
        SqlDatabaseFactory::install(nullptr);
        VeyraBookRepository other;
        QVERIFY_THROWS_EXCEPTION(StateError, other.database());
    }

    // Imitates a file written by a later program, with version 14 instead of 11 and a column this
    // repository does not know. Opening it must not lower the version, and saving a page must
    // leave the unknown column as it was.
    void aNewerFileKeepsItsVersionAndColumns()
    {
        const qint64 bookId = repo().createBook(book(QStringLiteral("Kept"))).id.value();
        db().execute(QStringLiteral("ALTER TABLE veyra_book_pages ADD COLUMN printed_at TEXT"));
        const VeyraBookPage stored = repo().insertBookPage(page(bookId, 0));
        db().execute(QStringLiteral("UPDATE veyra_book_pages SET printed_at = 'then'"));
        db().setUserVersion(14);
        // Closing the connections forces the next repository to open the file again and go through
        // its version check. Without this, it would share the connection that is already open.
        SqlDatabaseFactory::installed()->closeAll();

        VeyraBookRepository later;
        QCOMPARE(later.database().userVersion(), 14);
        VeyraBookPage changed = later.getBookPages(bookId).value(0);
        QCOMPARE(changed.id, stored.id);
        changed.collageTitle = QStringLiteral("Changed");
        // The update has to name the columns it sets. Writing the page as a whole new row, as
        // INSERT OR REPLACE does, would reset printed_at to null.
        later.updateBookPage(changed);
        QCOMPARE(later.database().scalar(QStringLiteral("SELECT printed_at FROM veyra_book_pages")).toText(),
                 QStringLiteral("then"));
        QCOMPARE(later.getBookPages(bookId).value(0).collageTitle, QStringLiteral("Changed"));
        SqlDatabaseFactory::installed()->closeAll();
        // Opens the file once more after the write, to show that the version still holds on disk
        // and not just for the earlier connection.
        QCOMPARE(VeyraBookRepository().database().userVersion(), 14);
    }

    void booksNewestFirst()
    {
        const VeyraBookProject older = repo().createBook(book(QStringLiteral("Older"), 1));
        const VeyraBookProject newer = repo().createBook(book(QStringLiteral("Newer"), 2));
        QVERIFY(older.id && newer.id && *newer.id > *older.id);
        const QList<VeyraBookProject> books = repo().getBooks();
        QCOMPARE(books.size(), 2);
        QVERIFY(books.at(0) == newer);
        QVERIFY(books.at(1) == older);
        QCOMPARE(books.at(0).status, QStringLiteral("Planning"));
    }

    // The next position is the highest one in use plus one, not the number of pages: 0, 1 and 7
    // give 8, although there are only three pages. A book without pages starts at 0.
    void nextSortOrder_data()
    {
        QTest::addColumn<QList<qint64>>("orders");
        QTest::addColumn<qint64>("next");
        QTest::newRow("no pages") << QList<qint64>{} << qint64(0);
        QTest::newRow("0, 1, 7") << QList<qint64>{0, 1, 7} << qint64(8);
        QTest::newRow("a single page at 0") << QList<qint64>{0} << qint64(1);
    }

    void nextSortOrder()
    {
        QFETCH(QList<qint64>, orders);
        QFETCH(qint64, next);
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Pages"))).id;
        const qint64 otherId = *repo().createBook(book(QStringLiteral("Other"))).id;
        // A page in another book at position 40. If the query forgot to filter by book, the answer
        // would be 41 in all the rows.
        repo().insertBookPage(page(otherId, 40));
        for (qint64 order : orders)
            repo().insertBookPage(page(bookId, order));
        QCOMPARE(repo().getNextBookPageSortOrder(bookId), next);
    }

    // Paths are trimmed, blank ones are dropped, and a repeated path keeps its first place. The
    // five entries of the second call shrink to b at 0 and a at 1, and old.jpg from the first call
    // must be gone from all three tables.
    void replacePhotosDeduplicatesAndOrders()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Photos"))).id;
        const QString b = QStringLiteral("/photos/b.jpg");
        const QString a = QStringLiteral("/photos/a.jpg");
        repo().replaceBookPhotos(bookId, {QStringLiteral("/photos/old.jpg")});
        repo().replaceBookPhotos(bookId, {b, QStringLiteral("  /photos/a.jpg "), b, QString(), QStringLiteral("  ")});

        const SqlRows order = db().rawQuery(
            QStringLiteral("SELECT photo_file_path, sort_order FROM veyra_book_photo_order ORDER BY sort_order"));
        QCOMPARE(order.size(), 2);
        QCOMPARE(order.at(0).text(u"photo_file_path"), b);
        QCOMPARE(order.at(0).integer(u"sort_order"), qint64(0));
        QCOMPARE(order.at(1).text(u"photo_file_path"), a);
        QCOMPARE(order.at(1).integer(u"sort_order"), qint64(1));
        // The same photos are also stored as materials and in the photo table, where the path
        // column has a different name. Neither table has a position column, so these rows are
        // sorted by path, giving a before b, and only their content is compared.
        for (const char *table : {"veyra_book_materials", "veyra_book_photos"}) {
            QStringList keys;
            const QString column = QLatin1String(table) == QLatin1String("veyra_book_photos")
                                       ? QStringLiteral("photo_file_path")
                                       : QStringLiteral("item_key");
            for (const SqlRow &row :
                 db().rawQuery(QStringLiteral("SELECT %1 AS k FROM %2 ORDER BY %1").arg(column, QLatin1String(table))))
                keys.append(row.text(u"k"));
            QCOMPARE(keys, QStringList({a, b}));
        }
        QCOMPARE(repo().getOrderedBookPhotoPaths(bookId), QStringList({b, a}));
    }

    // Photos with an order row come first, by position. The others follow by the time they were
    // added, and by path where the times are equal.
    void unorderedPhotosComeLast()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Photos"))).id;
        repo().replaceBookPhotos(bookId, {QStringLiteral("/p/z.jpg"), QStringLiteral("/p/y.jpg")});
        // Materials of type photo without an order row, added later, by path.
        Clock::setForTesting([] { return qint64(4102444800000000); }); // 2100
        // Plain INSERTs are used because replaceBookPhotos would also write an order row. The
        // values follow the column order of the table: book, type, key, time added.
        db().execute(QStringLiteral("INSERT INTO veyra_book_materials VALUES (?, 'photo', '/p/d.jpg', ?)"),
                     {bookId, QStringLiteral("2100-01-01T00:00:00.000000")});
        db().execute(QStringLiteral("INSERT INTO veyra_book_materials VALUES (?, 'photo', '/p/c.jpg', ?)"),
                     {bookId, QStringLiteral("2100-01-01T00:00:00.000000")});
        db().execute(QStringLiteral("INSERT INTO veyra_book_materials VALUES (?, 'photo', '/p/e.jpg', ?)"),
                     {bookId, QStringLiteral("2000-01-01T00:00:00.000000")});
        // e.jpg was added in 2000, before z and y, and still comes after them, since having an
        // order row counts for more than age. The files c and d share one time, so their paths
        // decide, although d was inserted first.
        QCOMPARE(repo().getOrderedBookPhotoPaths(bookId),
                 QStringList({"/p/z.jpg", "/p/y.jpg", "/p/e.jpg", "/p/c.jpg", "/p/d.jpg"}));
    }

    // Replacing is limited to one book and one type. Type names are trimmed and lower-cased, so "
    // Story " writes what "story" reads, and keys are cleaned like photo paths: " 12 ", "12", "3"
    // and an empty one leave 12 and 3.
    void replaceMaterialsTouchesOneType()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Materials"))).id;
        repo().replaceBookPhotos(bookId, {QStringLiteral("/p/a.jpg")});
        repo().replaceBookMaterials(bookId, {QStringLiteral("/docs/will.pdf")}, QStringLiteral("document"));
        repo().replaceBookMaterials(bookId, {QStringLiteral(" 12 "), QStringLiteral("12"), QStringLiteral("3"), {}},
                                    QStringLiteral(" Story "));
        QCOMPARE(repo().getBookMaterialKeys(bookId, QStringLiteral("story")), QStringList({"12", "3"}));
        repo().replaceBookMaterials(bookId, {QStringLiteral("40")}, QStringLiteral("story"));
        QCOMPARE(repo().getBookMaterialKeys(bookId, QStringLiteral("story")), QStringList({"40"}));
        QCOMPARE(repo().getBookMaterialKeys(bookId, QStringLiteral("document")), QStringList({"/docs/will.pdf"}));
        QCOMPARE(repo().getBookPhotoPaths(bookId), QStringList({"/p/a.jpg"}));
        QCOMPARE(repo().getBookMaterialKeys(bookId, QStringLiteral("  Photo ")), QStringList({"/p/a.jpg"}));
        QCOMPARE(repo().getBookMaterialKeys(bookId, QStringLiteral("  ")), QStringList());

        // A blank type is ignored without an error. The count is taken across the whole table, so
        // it would also show a row stored under an empty type.
        const qint64 before = count(db(), QStringLiteral("SELECT COUNT(*) FROM veyra_book_materials"));
        repo().replaceBookMaterials(bookId, {QStringLiteral("x")}, QStringLiteral("   "));
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM veyra_book_materials")), before);

        // A photo material added this way has no order row and leaves the photo tables alone.
        repo().replaceBookMaterials(bookId, {QStringLiteral("/p/b.jpg"), QStringLiteral("/p/a.jpg")},
                                    QStringLiteral("photo"));
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM veyra_book_photos")), qint64(1));
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM veyra_book_photo_order")), qint64(1));
        // a.jpg still has the order row from the first call and leads, although b.jpg was passed
        // first this time. b.jpg has none and goes to the end.
        QCOMPARE(repo().getOrderedBookPhotoPaths(bookId), QStringList({"/p/a.jpg", "/p/b.jpg"}));
    }

    // Of the six rows, the one without a type and the one without a key are skipped on reading,
    // which leaves four. Sorting ignores case, so the key a comes before B; by character code the
    // capital would come first.
    void materialsDropEmptyRowsAndSortWithoutCase()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Materials"))).id;
        const QString at = QStringLiteral("2024-01-01T00:00:00.000000");
        // Inserted directly, because replaceBookMaterials cleans up types and keys and would not
        // store rows like these.
        for (const auto &[type, key] : QList<std::pair<QString, QString>>{
                 {"story", "b"}, {"Document", "a"}, {"document", "B"}, {"document", "a"}, {"", "x"}, {"photo", ""}})
            db().execute(QStringLiteral("INSERT INTO veyra_book_materials VALUES (?, ?, ?, ?)"),
                         {bookId, type, key, at});
        QList<VeyraBookMaterialRef> wanted{{"Document", "a"}, {"document", "a"}, {"document", "B"}, {"story", "b"}};
        const QList<VeyraBookMaterialRef> materials = repo().getBookMaterials(bookId);
        QCOMPARE(materials.size(), wanted.size());
        // Document and document compare equal without case: either may come first.
        QCOMPARE(materials.at(2), wanted.at(2));
        QCOMPARE(materials.at(3), wanted.at(3));
        // Both "Document" and "document" have a key a, yet it is listed once. The requested type
        // may be given in any case.
        QCOMPARE(repo().getBookMaterialKeys(bookId, QStringLiteral("DOCUMENT")), QStringList({"a", "B"}));
    }

    // The second call replaces the first one whole, and the repeated 3 is stored once instead of
    // breaking the primary key. The ids are sorted here because their order is not part of what is
    // promised. A book that does not exist gives an empty list, not an error.
    void peopleAreASet()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("People"))).id;
        repo().replaceBookPeople(bookId, {5, 9});
        repo().replaceBookPeople(bookId, {3, 7, 3});
        QList<qint64> ids = repo().getBookPersonIds(bookId);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, QList<qint64>({3, 7}));
        QCOMPARE(repo().getBookPersonIds(bookId + 1), QList<qint64>());
    }

    // Pages are sorted by position, then by id. c is inserted first but has position 2; a and b
    // share position 0, so the one with the lower id leads.
    void pagesInBookOrder()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Pages"))).id;
        const VeyraBookPage c = repo().insertBookPage(page(bookId, 2));
        const VeyraBookPage a = repo().insertBookPage(page(bookId, 0));
        const VeyraBookPage b = repo().insertBookPage(page(bookId, 0));
        QList<qint64> ids;
        for (const VeyraBookPage &p : repo().getBookPages(bookId))
            ids.append(*p.id);
        QCOMPARE(ids, QList<qint64>({*a.id, *b.id, *c.id}));
        QVERIFY(repo().getBookPages(bookId).at(0) == a);
    }

    // An empty batch is allowed and returns an empty list. Otherwise the result follows the input
    // order with ids rising along it, so a caller can match its pages to the stored ones by index.
    // What is returned must equal what a later read gives.
    void insertBookPagesKeepsTheOrder()
    {
        QCOMPARE(repo().insertBookPages({}).size(), 0);
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Batch"))).id;
        const QList<VeyraBookPage> stored = repo().insertBookPages(
            {page(bookId, 0, "cover_page"), page(bookId, 1), page(bookId, 2, "story_page")});
        QCOMPARE(stored.size(), 3);
        QVERIFY(stored.at(0).id && stored.at(1).id && stored.at(2).id);
        QVERIFY(*stored.at(0).id < *stored.at(1).id && *stored.at(1).id < *stored.at(2).id);
        QCOMPARE(stored.at(0).pageType, QStringLiteral("cover_page"));
        QCOMPARE(stored.at(2).pageType, QStringLiteral("story_page"));
        const QList<VeyraBookPage> read = repo().getBookPages(bookId);
        QVERIFY(read == stored);
    }

    void aFailingBatchRollsBackWhole()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Batch"))).id;
        repo().insertBookPage(page(bookId, 0));
        // The third page is refused once the first two went in.
        db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON veyra_book_pages "
                                    "WHEN NEW.collage_title = 'Page 7' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(SqlError, repo().insertBookPages({page(bookId, 5), page(bookId, 6), page(bookId, 7)}));
        QCOMPARE(repo().getBookPages(bookId).size(), 1);
        QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM veyra_book_pages")), qint64(1));
    }

    // A page without an id is passed over silently: nothing is changed and no new row is inserted.
    // With an id, the row takes over the caller's values, including the updatedAt set here, so
    // stamping the time is up to the caller.
    void updateBookPage()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Update"))).id;
        VeyraBookPage stored = repo().insertBookPage(page(bookId, 0));
        VeyraBookPage without = stored;
        without.id.reset();
        without.collageTitle = QStringLiteral("Never stored");
        repo().updateBookPage(without);
        QVERIFY(repo().getBookPages(bookId).at(0) == stored);

        stored.collageTitle = QStringLiteral("Renamed");
        stored.personId = 44;
        stored.updatedAt = moment(100);
        repo().updateBookPage(stored);
        QVERIFY(repo().getBookPages(bookId).at(0) == stored);
        QCOMPARE(repo().getBookPages(bookId).size(), 1);
    }

    // A page's new position is its index in the given list. An id from another book is skipped but
    // still uses up its index, so c gets 0 and a gets 2, not 1.
    void reorderLeavesOtherBooksAlone()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Mine"))).id;
        const qint64 otherId = *repo().createBook(book(QStringLiteral("Theirs"))).id;
        const VeyraBookPage a = repo().insertBookPage(page(bookId, 0));
        const VeyraBookPage b = repo().insertBookPage(page(bookId, 1));
        const VeyraBookPage c = repo().insertBookPage(page(bookId, 2));
        const VeyraBookPage foreign = repo().insertBookPage(page(otherId, 9));
        Clock::setForTesting([] { return qint64(1800000000000000); });
        repo().reorderBookPages(bookId, {*c.id, *foreign.id, *a.id});

        QList<qint64> ids;
        for (const VeyraBookPage &p : repo().getBookPages(bookId))
            ids.append(*p.id);
        QCOMPARE(ids, QList<qint64>({*c.id, *b.id, *a.id})); // c 0, b keeps 1, a 2
        const QList<VeyraBookPage> mine = repo().getBookPages(bookId);
        QCOMPARE(mine.at(0).sortOrder, qint64(0));
        QCOMPARE(mine.at(2).sortOrder, qint64(2));
        // Unlike updateBookPage, reordering stamps moved pages with the current clock, given in
        // microseconds. Page b was not listed, so it must keep its old time along with its
        // position.
        QCOMPARE(mine.at(0).updatedAt.time_since_epoch().count(), qint64(1800000000000000));
        QVERIFY(mine.at(1) == b);
        QVERIFY(repo().getBookPages(otherId).at(0) == foreign);
    }

    // Both books are given the same contents, so a delete that forgot to filter by book would
    // empty the kept one too. Looping over kTables makes sure that no table is left with rows of
    // the deleted book.
    void deleteBookLeavesNoRows()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Gone"))).id;
        const qint64 keptId = *repo().createBook(book(QStringLiteral("Kept"))).id;
        for (qint64 id : {bookId, keptId}) {
            repo().replaceBookPeople(id, {1, 2});
            repo().replaceBookPhotos(id, {QStringLiteral("/p/a.jpg")});
            repo().replaceBookMaterials(id, {QStringLiteral("1")}, QStringLiteral("story"));
            repo().insertBookPages({page(id, 0), page(id, 1)});
        }
        // This page has the highest page id, and it is deleted with its book. In a fresh file the
        // pages get ids 1 to 5 with this one last; without AUTOINCREMENT, SQLite would give out 5
        // again for the next page, and the check below would fail.
        const qint64 lastPage = *repo().insertBookPage(page(bookId, 2)).id;
        repo().deleteBook(bookId);
        for (const QString &table : kTables) {
            const QString column = table == QLatin1String("veyra_books") ? QStringLiteral("id")
                                                                         : QStringLiteral("book_id");
            QCOMPARE(count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {bookId}),
                     qint64(0));
            QVERIFY(count(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {keptId})
                    > 0);
        }
        const VeyraBookProject next = repo().createBook(book(QStringLiteral("Next")));
        QVERIFY(*next.id > keptId);
        QVERIFY(*repo().insertBookPage(page(*next.id, 0)).id > lastPage);
        repo().deleteBookPage(*repo().getBookPages(keptId).at(0).id);
        QCOMPARE(repo().getBookPages(keptId).size(), 1);
    }

    // One bad row makes the whole read throw instead of being skipped or filled with a default.
    // SQLite lets the text 'three' into an INTEGER column because it stores text it cannot convert
    // as it is, so the type check has to happen on reading.
    void aFailedConversionFailsTheRead()
    {
        const qint64 bookId = *repo().createBook(book(QStringLiteral("Bad"))).id;
        db().execute(QStringLiteral("UPDATE veyra_books SET created_at = 'someday'"));
        QVERIFY_THROWS_EXCEPTION(FormatError, repo().getBooks());
        repo().insertBookPage(page(bookId, 0));
        db().execute(QStringLiteral("UPDATE veyra_book_pages SET generation_count = 'three'"));
        QVERIFY_THROWS_EXCEPTION(FormatError, repo().getBookPages(bookId));
    }
};

QTEST_GUILESS_MAIN(TestVeyraBookRepository)
#include "tst_veyra_book_repository.moc"
