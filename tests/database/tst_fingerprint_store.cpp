/*
 * Tests the store for photo fingerprints, exact duplicate signatures and favourites against a real
 * database in a test home made anew for each run. The three kinds of record share one pattern: a
 * second write for the same key replaces the first. Much of the favourites part depends on time,
 * so init() installs a clock that moves on by one millisecond at every read, which makes the order
 * of writes visible. cleanup() removes that clock before the home goes.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// The keys are exactly the table's column names, since the store takes its columns from the row;
// size and time are fixed because the tests vary only path and value.
SqlRow signature(const QString &path, const QString &value)
{
    return {{QStringLiteral("file_path"), path},
            {QStringLiteral("file_size"), 10},
            {QStringLiteral("modified_milliseconds"), 20},
            {QStringLiteral("signature"), value}};
}

} // namespace

class TestFingerprintStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // The test time in milliseconds, moved on by each read of the clock.
    qint64 m_now = 1000;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    FingerprintStore store() { return db().fingerprints(); }
    bool signatureTableExists() { return db().tableExists(QStringLiteral("exact_duplicate_signatures")); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_now = 1000;
        // Reads return 1000, 1001, 1002 and so on, scaled to the clock's microseconds, so two
        // writes in a row never share a time.
        Clock::setForTesting([this] { return (m_now++) * 1000; });
    }
    void cleanup()
    {
        // The installed function holds a pointer to this object, so it must not stay behind once
        // the tests are over.
        Clock::setForTesting({});
        m_home.reset();
    }

    void fingerprintsAreStoredByPath()
    {
        store().savePhotoFingerprint("/p/a.jpg", 10, 20, "ff00", 1, 2, 3);
        store().savePhotoFingerprint("/p/a.jpg", 11, 21, "ff01", 4, 5, 6);
        store().savePhotoFingerprint("/p/b.jpg", 12, 22, "0000", 7, 8, 9);
        const QHash<QString, SqlRow> rows = store().getPhotoFingerprints();
        QCOMPARE(rows.size(), 2);
        const SqlRow a = rows.value("/p/a.jpg");
        // The second save for a path replaces the whole row, not just the hash.
        QCOMPARE(a.text(u"hash_hex"), QStringLiteral("ff01"));
        QCOMPARE(a.integer(u"file_size"), 11);
        QCOMPARE(a.integer(u"average_b"), 6);
        // Only a lower bound is checked, as any other read of the clock moves the time on.
        QVERIFY(a.integer(u"analyzed_at_milliseconds") >= 1000);
        QCOMPARE(a.columns().size(), 8);
    }

    void deleteFingerprintsNotIn_data()
    {
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<QStringList>("left");
        // An empty library is not taken as "nothing to do": no path is present, so all rows go.
        QTest::newRow("empty library drops every row") << QStringList() << QStringList();
        QTest::newRow("every path present keeps all")
            << QStringList({"/p/c.jpg", "/p/a.jpg", "/p/b.jpg"}) << QStringList({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
        // Case matters, so /P/A.jpg does not keep /p/a.jpg, and a path listed twice does no harm.
        QTest::newRow("exact comparison")
            << QStringList({"/P/A.jpg", "/p/b.jpg", "/p/b.jpg"}) << QStringList({"/p/b.jpg"});
    }
    void deleteFingerprintsNotIn()
    {
        QFETCH(QStringList, library);
        QFETCH(QStringList, left);
        for (const char *path : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"})
            store().savePhotoFingerprint(path, 1, 2, "ab", 0, 0, 0);
        store().deletePhotoFingerprintsNotIn(library);
        QStringList paths = store().getPhotoFingerprints().keys();
        // QHash gives its keys in no fixed order.
        paths.sort();
        QCOMPARE(paths, left);
    }

    void signatureTableIsCreatedOnDemand()
    {
        store().saveExactDuplicateSignatures({});
        // Has to come before the table check, which asks the database itself; saving an empty list
        // must return without needing it.
        QVERIFY(!db().databasePath()); // not even opened
        QVERIFY(!signatureTableExists());
        // Reading is enough to create the table, so callers get an empty result and no error about
        // a missing table.
        QVERIFY(store().getExactDuplicateSignatures().isEmpty());
        QVERIFY(signatureTableExists());
        const QStringList columns = db().tableColumns("exact_duplicate_signatures");
        QCOMPARE(columns, QStringList({"file_path", "file_size", "modified_milliseconds", "signature"}));
    }

    void signaturesAreReplacedByPath()
    {
        // One path occurs twice in the same batch; the later row wins, leaving two rows.
        store().saveExactDuplicateSignatures(
            {signature("/p/a.jpg", "one"), signature("/p/b.jpg", "two"), signature("/p/a.jpg", "three")});
        const QHash<QString, SqlRow> rows = store().getExactDuplicateSignatures();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.value("/p/a.jpg").text(u"signature"), QStringLiteral("three"));
        QCOMPARE(rows.value("/p/b.jpg").integer(u"modified_milliseconds"), 20);
    }

    void badSignatureRowsWriteNothing()
    {
        // A key outside the table's columns never reaches the SQL text.
        SqlRow injected = signature("/p/a.jpg", "one");
        injected.insert(QStringLiteral("signature) VALUES (1,1,1,1); DROP TABLE photo_fingerprints; --"), 1);
        // The error type matters: an ArgumentError comes from the store's own check of the column
        // names, whereas a statement that the database rejected would give an SqlError.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, store().saveExactDuplicateSignatures({injected}));
        QVERIFY(db().tableExists("photo_fingerprints"));

        // A row without a signature fails as a whole batch.
        SqlRow missing = signature("/p/b.jpg", "two");
        missing.remove(u"signature");
        QVERIFY_THROWS_EXCEPTION(SqlError,
                                 store().saveExactDuplicateSignatures({signature("/p/a.jpg", "one"), missing}));
        // The complete row for /p/a.jpg came first in the batch and must be gone as well.
        QVERIFY(store().getExactDuplicateSignatures().isEmpty());
    }

    void favouritesAreNormalised()
    {
        // The type is trimmed and put in lower case, the key only trimmed, since paths can differ
        // by case alone.
        store().setVeyraBookFavorite(true, "  /p/A.jpg ", "  Photo ");
        const SqlRows rows = db().rawQuery("SELECT item_type, item_key FROM veyra_book_favorites");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().text(u"item_type"), QStringLiteral("photo"));
        QCOMPARE(rows.first().text(u"item_key"), QStringLiteral("/p/A.jpg"));
        QCOMPARE(store().getVeyraBookFavoriteKeys(" PHOTO"), QStringList({"/p/A.jpg"}));

        // A blank key or a blank type is ignored without an error.
        store().setVeyraBookFavorite(true, "  ", "photo");
        store().setVeyraBookFavorite(true, "/p/x.jpg", "  ");
        // Keys keep their case: another letter case is another favourite.
        QVERIFY(store().getVeyraBookFavoriteKeys("photo").contains("/p/A.jpg"));
        QVERIFY(!store().getVeyraBookFavoriteKeys("photo").contains("/p/a.jpg"));
        // Differs from the stored key in case only, so it must remove nothing.
        store().setVeyraBookFavorite(false, "/p/a.jpg", "photo");
        QCOMPARE(store().getVeyraBookFavoriteKeys("photo"), QStringList({"/p/A.jpg"}));
    }

    void favouritesAreNewestFirst()
    {
        store().setVeyraBookFavorite(true, "/p/a.jpg", "photo");
        store().setVeyraBookFavorite(true, "/p/b.jpg", "photo");
        store().setVeyraBookFavorite(true, "12", "story");
        store().setVeyraBookFavorite(true, "/p/c.jpg", "photo");
        QCOMPARE(store().getVeyraBookFavoriteKeys("photo"), QStringList({"/p/c.jpg", "/p/b.jpg", "/p/a.jpg"}));

        store().setVeyraBookFavorite(true, "/p/a.jpg", "photo"); // marking again moves it first
        QCOMPARE(store().getVeyraBookFavoriteKeys("photo"), QStringList({"/p/a.jpg", "/p/c.jpg", "/p/b.jpg"}));
        store().setVeyraBookFavorite(false, "/p/c.jpg", "photo");
        // Removing a favourite that was never set is allowed and changes nothing.
        store().setVeyraBookFavorite(false, "/p/never.jpg", "photo");
        QCOMPARE(store().getVeyraBookFavoriteKeys("photo"), QStringList({"/p/a.jpg", "/p/b.jpg"}));

        // Every type: newest first, a key of two types once at its newest place.
        store().setVeyraBookFavorite(true, "/p/b.jpg", "document");
        // A blank type asks for all types. /p/b.jpg was just marked as a document and leads,
        // /p/a.jpg was marked again after the story "12", and /p/c.jpg has been removed.
        QCOMPARE(store().getVeyraBookFavoriteKeys(" "), QStringList({"/p/b.jpg", "/p/a.jpg", "12"}));
    }

    void favouritesOfOneMillisecondKeepTheirWriteOrder()
    {
        // A clock that stands still gives all three writes the same time, so the time alone cannot
        // order them.
        Clock::setForTesting([] { return qint64(5000) * 1000; });
        store().setVeyraBookFavorite(true, "/p/a.jpg", "photo");
        store().setVeyraBookFavorite(true, "/p/b.jpg", "photo");
        store().setVeyraBookFavorite(true, "/p/a.jpg", "photo");
        // Marking /p/a.jpg again still moves it to the front, so ties are settled by the latest
        // write and not by the first one for a key.
        QCOMPARE(store().getVeyraBookFavoriteKeys("photo"), QStringList({"/p/a.jpg", "/p/b.jpg"}));
    }
};

QTEST_GUILESS_MAIN(TestFingerprintStore)
#include "tst_fingerprint_store.moc"
