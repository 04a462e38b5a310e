/*
 * Tests the search across all catalog tables together with the visual photo search that adds to
 * it. Each test starts with a fresh home, puts rows straight into the database, runs a query
 * through service() and compares the hits in order. The visual side is a fake whose answers and
 * call counts live in m_visual, because the service under test owns the fakes and may destroy them
 * before the test looks. init() resets that record, so the counts hold for one test only.
 */
#include "database/catalog_search_store.h"
#include "database/database_helper.h"
#include "services/clip_visual_search_service.h"
#include "services/global_catalog_search.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// What the fake visual services of one test saw and answer.
struct VisualScript {
    QList<VisualSearchMatch> matches;
    // Makes ranking throw, in place of a visual model that can't be used.
    bool fail = false;
    // The queries as they reached the visual search, to be compared with what was typed.
    QStringList queries;
    // Counted when the service's factory runs, and the disposals when dispose() is called. Equal
    // numbers mean that no fake was left undisposed.
    int made = 0;
    int disposed = 0;
};

// Holds no state of its own: it reads its answers from the script and records its calls there. The
// script must outlive it, which holds because the script is a member of the test object.
class FakeVisualService : public ClipVisualSearchService {
public:
    explicit FakeVisualService(VisualScript &script) : m_script(script) {}
    void dispose() override { ++m_script.disposed; }

protected:
    QList<VisualSearchMatch> rankIndexedPhotos(const QString &query, double, int) override
    {
        // Recorded before the possible throw, so a failing call leaves its query behind too.
        m_script.queries.append(query);
        if (m_script.fail)
            throw std::runtime_error("no visual model");
        return m_script.matches;
    }

private:
    VisualScript &m_script;
};

// Turns hits into text such as "Postcards:Bridge", so one comparison checks category, title, order
// and number of hits.
QStringList titles(const QList<VeyraSearchHit> &hits)
{
    QStringList list;
    for (const auto &hit : hits)
        list.append(hit.category + QLatin1Char(':') + hit.title);
    return list;
}

} // namespace

class TestGlobalCatalogSearch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    VisualScript m_visual;

    // Builds a new service on each call. The factory is handed over rather than a finished fake,
    // so a test can tell from m_visual.made whether visual search was started at all.
    VeyraGlobalSearchService service()
    {
        return VeyraGlobalSearchService([this] {
            ++m_visual.made;
            return std::make_unique<FakeVisualService>(m_visual);
        });
    }
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    void addPhoto(const QString &path, const QString &folder)
    {
        // The file name is the part after the last "/": "/p/2019/boat.jpg" is stored with the name
        // "boat.jpg".
        db().rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, relative_folder) "
                                      "VALUES (?, ?, ?)"),
                       {path, path.section(QLatin1Char('/'), -1), folder});
    }
    void addPostcard(const QString &title, const QString &description, const QString &notes = {})
    {
        db().rawInsert(QStringLiteral("INSERT INTO postcards (title, description, notes) VALUES (?, ?, ?)"),
                       {title, description, notes});
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Clears the matches, the failure flag and the counts left by the test before.
        m_visual = {};
    }
    void cleanup() { m_home.reset(); }

    // Words are split at any run of blanks, tabs or line breaks, and those after the sixth are
    // dropped.
    void words_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("spaces only") << QStringLiteral("  \t ") << QStringList{};
        QTest::newRow("runs of white space")
            << QStringLiteral("  old \t  farm\n house ")
            << QStringList{QStringLiteral("old"), QStringLiteral("farm"), QStringLiteral("house")};
        QTest::newRow("eight words keep six")
            << QStringLiteral("a b c d e f g h")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f")};
    }
    void words()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, words);
        QCOMPARE(VeyraGlobalSearchService::searchWords(query), words);
    }

    // Pins down the SQL for one category. Each word gets a group that tries every column with OR,
    // and the groups are joined with AND, so all words must match but may do so in different
    // columns.
    void twoWordStatementOfOneCategory()
    {
        const auto statement = CatalogSearchStore::categoryStatement(
            QStringLiteral("postcards"),
            {QStringLiteral("title"), QStringLiteral("description"), QStringLiteral("year"), QStringLiteral("notes")},
            {QStringLiteral("paris"), QStringLiteral("1920")}, VeyraGlobalSearchService::kRowsPerCategory);
        // The same group text serves both words, since only the bound values differ.
        const QString group = QStringLiteral(
            "(\"title\" LIKE ? COLLATE NOCASE OR \"description\" LIKE ? COLLATE NOCASE OR "
            "\"year\" LIKE ? COLLATE NOCASE OR \"notes\" LIKE ? COLLATE NOCASE)");
        QCOMPARE(statement.sql, QStringLiteral("SELECT * FROM \"postcards\" WHERE ") + group + QStringLiteral(" AND ")
                                    + group + QStringLiteral(" LIMIT 35"));
        // The values follow the placeholders word by word: four columns for "paris", then the same
        // four for "1920", eight in all. They are bound as arguments and never become part of the
        // SQL text.
        const SqlArgs expected{"%paris%", "%paris%", "%paris%", "%paris%", "%1920%", "%1920%", "%1920%", "%1920%"};
        QCOMPARE(statement.args, expected);
    }

    // Inserts no rows first, because a helper such as addPostcard() would itself open the catalog
    // and defeat the check on its path.
    void blankQueryTouchesNothing()
    {
        QVERIFY(service().search(QStringLiteral("   ")).isEmpty());
        QVERIFY(!db().databasePath()); // the catalog was never opened
        QCOMPARE(m_visual.made, 0);
    }

    // The four postcards are chosen so that each query below has a near miss. The second one has
    // "Harbour" but no "Brest", and the last has a 5 and a 0 that aren't next to each other.
    void everyWordMustMatchSomeColumn()
    {
        addPostcard(QStringLiteral("Harbour at Dusk"), QStringLiteral("Sent from Brest"));
        addPostcard(QStringLiteral("Harbour"), QStringLiteral("Unknown"));
        addPostcard(QStringLiteral("Price 50 cents"), QString());
        addPostcard(QStringLiteral("5 and 0"), QString());

        // Different words in different columns, any letter case.
        QCOMPARE(titles(service().search(QStringLiteral("HARBOUR brest"))),
                 QStringList{QStringLiteral("Postcards:Harbour at Dusk")});
        QCOMPARE(titles(service().search(QStringLiteral("harbour"))).size(), 2);
        // "%" typed inside a word keeps its wildcard meaning.
        QCOMPARE(titles(service().search(QStringLiteral("50%"))),
                 QStringList{QStringLiteral("Postcards:Price 50 cents")});
        // A seventh word is not searched in the catalog, but reaches the visual search whole.
        QCOMPARE(titles(service().search(QStringLiteral("harbour at dusk sent from brest zzz qqq"))),
                 QStringList{QStringLiteral("Postcards:Harbour at Dusk")});
        QCOMPARE(m_visual.queries.last(), QStringLiteral("harbour at dusk sent from brest zzz qqq"));
        QCOMPARE(m_visual.disposed, m_visual.made);
    }

    // One word finds a row in three tables, each of which builds its title and detail in its own
    // way. The hits come in the fixed order of the categories, not in the order of insertion.
    void composedTitlesAndDetails()
    {
        const qint64 personId = db().rawInsert(
            QStringLiteral("INSERT INTO family_people (first_name, last_name, birth_place, biography) "
                           "VALUES ('Ada', 'Lind', 'Oslo', '')"));
        // The doubled backslashes are C++ escapes; the stored path has single ones. The row has no
        // file name, so the title "lake.jpg" must be cut from a path with backslashes.
        db().rawInsert(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json, location) "
                                      "VALUES ('C:\\pics\\summer\\lake.jpg', '[]', 'Lake Oslo')"));
        db().rawInsert(QStringLiteral("INSERT INTO custom_collection_items (collection_id, values_json) "
                                      "VALUES (1, '{\"name\":\"Oslo stamp\"}')"));

        const auto hits = service().search(QStringLiteral("oslo"));
        QCOMPARE(hits.size(), 3);
        QCOMPARE(hits[0].category, QStringLiteral("Photos"));
        QCOMPARE(hits[0].title, QStringLiteral("lake.jpg"));
        QCOMPARE(hits[0].detail, QStringLiteral("Lake Oslo"));
        QCOMPARE(hits[0].filePath, std::optional<QString>(QStringLiteral("C:\\pics\\summer\\lake.jpg")));
        QCOMPARE(hits[1].category, QStringLiteral("Family Tree"));
        QCOMPARE(hits[1].title, QStringLiteral("Ada Lind"));
        QCOMPARE(hits[1].detail, QStringLiteral("Oslo"));
        QCOMPARE(hits[1].personId, std::optional<qint64>(personId));
        // A person has no file, so the path has no value at all, and the person's id is what
        // identifies the hit.
        QVERIFY(!hits[1].filePath);
        QCOMPARE(hits[2].category, QStringLiteral("Custom Items"));
        // The item's stored JSON is searched and shown as it is, for the title and the detail
        // alike.
        QCOMPARE(hits[2].title, QStringLiteral("{\"name\":\"Oslo stamp\"}"));
        QCOMPARE(hits[2].detail, hits[2].title);
    }

    // Ten catalog and visual results for "boat" come down to seven hits. The photo is in the
    // index, in the metadata and among the visual matches, yet shows once by its path.
    void repeatedHitsMerge()
    {
        addPhoto(QStringLiteral("/p/2019/boat.jpg"), QStringLiteral("2019"));
        db().rawInsert(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, description) "
                                      "VALUES ('/p/2019/boat.jpg', 'boat trip')"));
        // Two equal coins without a picture merge into one hit. The third "Boat Dollar", added
        // next, has an image path and therefore stays on its own.
        for (const char *series : {"Boat Dollar", "Boat Dollar", "Boat Cent"})
            db().rawInsert(QStringLiteral("INSERT INTO imported_coins (category, series, status) "
                                          "VALUES ('Dollars', ?, 'owned')"),
                           {series});
        db().rawInsert(QStringLiteral("INSERT INTO imported_coins (category, series, status, image_path) "
                                      "VALUES ('Dollars', 'Boat Dollar', 'owned', '/coins/a.png')"));
        // Equal names don't merge here: the two rows are different people with different ids.
        db().rawInsert(QStringLiteral("INSERT INTO family_people (first_name) VALUES ('Boat'), ('Boat')"));
        // Of the four matches one repeats the indexed photo and one has no path. 0.237 is dropped
        // although it would round to 0.24, so the limit applies to the score before rounding.
        m_visual.matches = {{QStringLiteral("/p/2019/boat.jpg"), 0.9},
                            {QStringLiteral("/p/other/boat2.jpg"), 0.24},
                            {QStringLiteral("/p/other/boat3.jpg"), 0.237},
                            {QString(), 0.8}};

        const auto hits = service().search(QStringLiteral("boat"));
        QCOMPARE(titles(hits), (QStringList{QStringLiteral("Photos:boat.jpg"), QStringLiteral("Family Tree:Boat"),
                                            QStringLiteral("Family Tree:Boat"), QStringLiteral("Coins:Boat Dollar"),
                                            QStringLiteral("Coins:Boat Cent"), QStringLiteral("Coins:Boat Dollar"),
                                            QStringLiteral("Photos:boat2.jpg")}));
        QCOMPARE(hits[0].detail, QStringLiteral("2019")); // the index hit wins
        QCOMPARE(hits[5].filePath, std::optional<QString>(QStringLiteral("/coins/a.png")));
        QCOMPARE(hits[6].detail, QStringLiteral("Visual match · similarity 0.24"));
        QCOMPARE(hits[6].filePath, std::optional<QString>(QStringLiteral("/p/other/boat2.jpg")));
        QVERIFY(!hits[6].personId);
    }

    // Compares a search without any visual service to one whose visual service throws. The catalog
    // hits must be equal in content and order, and the exception must not reach the caller.
    void visualFailureChangesNothing()
    {
        addPhoto(QStringLiteral("/p/mill.jpg"), QStringLiteral("farm"));
        addPostcard(QStringLiteral("Mill"), QString());
        const auto plain = VeyraGlobalSearchService().search(QStringLiteral("mill")); // no model installed
        QCOMPARE(plain.size(), 2);
        m_visual.fail = true;
        QCOMPARE(service().search(QStringLiteral("mill")), plain);
        // The fake was disposed although its ranking threw.
        QCOMPARE(m_visual.disposed, 1);
    }

    // A catalog may lack a table or some columns. A missing table drops only its own category, and
    // a table with fewer columns is searched by those it has.
    void missingTablesAndColumnsAreSkipped()
    {
        addPostcard(QStringLiteral("Bridge"), QString());
        db().rawInsert(
            QStringLiteral("INSERT INTO documents (title, file_path) VALUES ('Bridge deed', '/d/deed.pdf')"));
        db().execute(QStringLiteral("DROP TABLE antiques"));
        // A documents table of an older shape: only some searched columns exist.
        db().execute(QStringLiteral("ALTER TABLE documents RENAME TO documents_full"));
        db().execute(QStringLiteral("CREATE TABLE documents (id INTEGER PRIMARY KEY, title TEXT)"));
        db().execute(QStringLiteral("INSERT INTO documents (title) SELECT title FROM documents_full"));
        const auto hits = service().search(QStringLiteral("bridge"));
        QCOMPARE(titles(hits),
                 (QStringList{QStringLiteral("Documents:Bridge deed"), QStringLiteral("Postcards:Bridge")}));
        // A missing column gives an empty string, unlike a category without files, whose path has
        // no value.
        QCOMPARE(hits[0].filePath, std::optional<QString>(QString())); // the column is missing
    }

    void atMostThirtyFiveRowsPerCategory()
    {
        // Five rows more than the limit, all matching. The visual script is empty, so every hit
        // counted comes from the postcards.
        for (int i = 0; i < 40; ++i)
            addPostcard(QStringLiteral("Card %1").arg(i), QStringLiteral("lighthouse"));
        QCOMPARE(service().search(QStringLiteral("lighthouse")).size(), 35);
    }
};

QTEST_GUILESS_MAIN(TestGlobalCatalogSearch)
#include "tst_global_catalog_search.moc"
