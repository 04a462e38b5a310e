/*
 * Checks the store that keeps photo embeddings in SQLite and ranks photos by how closely their
 * vectors match a query. The tests write index rows with raw SQL, save vectors through the store,
 * and read the outcome back through search, the pending list or single-photo similarity. An
 * embedding counts as current while its size, modified time and model agree with the photo's index
 * row, and several tests break one of these to see the photo hidden. The database is shared state
 * reached through db(), and init() and cleanup() give each test a home of its own.
 */
#include "core/errors.h"
#include "core/json.h"
#include "database/database_helper.h"
#include "database/visual_search_store.h"
#include "support/test_home.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestVisualSearchStore : public QObject {
    Q_OBJECT

private:
    // Holds the home of the running test. Tests depend on a fresh one: the first expects that the
    // embeddings table does not exist yet.
    std::unique_ptr<TestHome> m_home;

    // The stores and the raw SQL in these tests meet in this one instance, so a row edited by hand
    // is what the store reads next.
    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Calling this again for the same path plays the part of a re-index: the index row gets a new
    // size or time while the saved embedding keeps the old ones and so becomes stale.
    static void indexPhoto(const QString &path, qint64 size, qint64 modified)
    {
        // REPLACE removes the old row before inserting, so columns not named here return to their
        // defaults.
        db().rawInsert(QStringLiteral("INSERT OR REPLACE INTO indexed_photos (file_path, file_name, "
                                      "file_size, modified_milliseconds) VALUES (?, ?, ?, ?)"),
                       {path, path.section(u'/', -1), size, modified});
    }

    // Keeps the order of the rows, so comparing the list also checks the sorting.
    static QStringList paths(const SqlRows &rows)
    {
        QStringList list;
        for (const SqlRow &row : rows)
            list.append(row.text(u"file_path"));
        return list;
    }

    // Drops the scores but keeps the ranking, so a wrong order fails the comparison as a wrong set
    // does.
    static QStringList paths(const QList<VisualSearchMatch> &matches)
    {
        QStringList list;
        for (const VisualSearchMatch &match : matches)
            list.append(match.filePath);
        return list;
    }

private slots:
    // Qt Test calls this before each test and each data row. cleanup() must empty the pointer
    // first, or make_unique would build the new home while the old one still lives.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Saves {3, 4}, whose length is 5, and expects the stored vector to be {3/5, 4/5} = {0.6,
    // 0.8}.
    void savesTheUnitVectorAndMakesTheTableOnDemand()
    {
        // Asked before a store exists, so the table seen later was made by building the store or
        // by its first save.
        QVERIFY(!db().tableExists(QStringLiteral("photo_visual_embeddings")));
        VisualSearchStore store(db());
        indexPhoto(QStringLiteral("/p/a.jpg"), 10, 100);
        store.saveEmbedding({3, 4}, QStringLiteral("/p/a.jpg"), 10, 100);
        const SqlRows rows = db().rawQuery(QStringLiteral("SELECT * FROM photo_visual_embeddings"));
        QCOMPARE(rows.size(), 1);
        const Json stored = *json::parse(rows[0].text(u"embedding_json"));
        QCOMPARE(stored.size(), std::size_t(2));
        // QCOMPARE compares doubles with a small relative tolerance, so rounding in the division
        // does not matter.
        QCOMPARE(stored[0].get<double>(), 0.6);
        QCOMPARE(stored[1].get<double>(), 0.8);
        QCOMPARE(rows[0].text(u"model_id"), QString::fromLatin1(VisualSearchStore::kModelId));
        // The index on the model column has to come with the table.
        QVERIFY(!db().rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE name = "
                                              "'photo_visual_embeddings_model_idx'"))
                     .isEmpty());
        // Saving again replaces the row.
        store.saveEmbedding({0, 2}, QStringLiteral("/p/a.jpg"), 10, 100);
        // {0, 2} is divided by its length 2. Comparing the text also pins how whole numbers are
        // written: with a decimal point and without spaces.
        QCOMPARE(db().scalar(QStringLiteral("SELECT embedding_json FROM photo_visual_embeddings")).toText(),
                 QStringLiteral("[0.0,1.0]"));
    }

    // Each row breaks one rule and leaves the other argument good, so the expected message can
    // come from that rule alone.
    void badEmbeddingsAreRefusedBeforeWriting_data()
    {
        QTest::addColumn<QList<double>>("embedding");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("empty") << QList<double>{} << "/p/a.jpg"
                               << "Embedding must contain finite numbers";
        // One NaN beside a good number is enough to refuse the whole vector.
        QTest::newRow("nan") << QList<double>{1, nan} << "/p/a.jpg"
                             << "Embedding must contain finite numbers";
        QTest::newRow("infinity") << QList<double>{inf} << "/p/a.jpg"
                                  << "Embedding must contain finite numbers";
        // A vector of zeros has no length to divide by, so it cannot be made a unit vector and
        // gets its own message.
        QTest::newRow("zeros") << QList<double>{0, 0, 0} << "/p/a.jpg"
                               << "Embedding cannot be all zeros";
        // The embedding is good here; a path of spaces counts as missing.
        QTest::newRow("blank path") << QList<double>{1} << "  "
                                    << "filePath and modelId are required";
    }
    void badEmbeddingsAreRefusedBeforeWriting()
    {
        QFETCH(QList<double>, embedding);
        QFETCH(QString, path);
        QFETCH(QString, error);
        VisualSearchStore store(db());
        try {
            store.saveEmbedding(embedding, path, 1, 1);
            // Reached when nothing was thrown. QFAIL records the failure and leaves the test, so
            // the checks below do not run.
            QFAIL("no error");
        } catch (const ArgumentError &e) {
            QCOMPARE(errorText(e), error);
        }
        // The text side is checked by the same rule.
        if (!path.trimmed().isEmpty())
            QVERIFY_THROWS_EXCEPTION(ArgumentError, store.search(10, embedding, 0));
        // The table may or may not have been made by now, and both are accepted as long as it
        // holds no row. The order matters: the count would fail on a missing table, so existence
        // is asked first.
        QVERIFY(!db().tableExists(QStringLiteral("photo_visual_embeddings"))
                || db().scalar(QStringLiteral("SELECT COUNT(*) FROM photo_visual_embeddings")).integer() == 0);
    }

    // Starts with three current embeddings and one photo without any, then makes each of the three
    // stale in a different way: a.jpg by time, B.jpg by size, c.jpg by model.
    void changedFilesAndOtherModelsArePendingAndHidden()
    {
        VisualSearchStore store(db());
        for (const char *path : {"/p/B.jpg", "/p/a.jpg", "/p/c.jpg", "/p/d.jpg"})
            indexPhoto(QString::fromLatin1(path), 10, 100);
        // The vectors equal the query, so each scores 1 and only being current decides whether a
        // photo is found.
        store.saveEmbedding({1, 0}, QStringLiteral("/p/a.jpg"), 10, 100);
        store.saveEmbedding({1, 0}, QStringLiteral("/p/B.jpg"), 10, 100);
        store.saveEmbedding({1, 0}, QStringLiteral("/p/c.jpg"), 10, 100);
        QCOMPARE(paths(store.pendingPhotos(10)), QStringList{QStringLiteral("/p/d.jpg")});
        QCOMPARE(paths(store.search(10, {1, 0}, 0)).size(), 3);

        indexPhoto(QStringLiteral("/p/a.jpg"), 10, 200); // modified on disk and re-indexed
        indexPhoto(QStringLiteral("/p/B.jpg"), 11, 100); // new size
        // The saves here name no model, so a row of another model is made by editing the saved
        // one.
        db().rawUpdate(QStringLiteral("UPDATE photo_visual_embeddings SET model_id = 'older' "
                                      "WHERE file_path = '/p/c.jpg'"));
        // Plain byte order would put B.jpg before a.jpg; the expected list ignores case.
        QCOMPARE(paths(store.pendingPhotos(10)), (QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/B.jpg"),
                                                              QStringLiteral("/p/c.jpg"), QStringLiteral("/p/d.jpg")}));
        // -1 is the lowest possible cosine, so the threshold hides nothing and an empty answer
        // means that no embedding is current.
        QVERIFY(store.search(10, {1, 0}, -1).isEmpty());
        QVERIFY(!store.similarityForPhoto(QStringLiteral("/p/B.jpg"), {1, 0}));

        // A photo that left the index is neither pending nor found.
        store.saveEmbedding({1, 0}, QStringLiteral("/p/a.jpg"), 10, 200);
        // The save just before made a.jpg current again with time 200, so only the missing index
        // row can keep it out of both answers.
        db().rawDelete(QStringLiteral("DELETE FROM indexed_photos WHERE file_path = '/p/a.jpg'"));
        QVERIFY(!paths(store.pendingPhotos(10)).contains(QStringLiteral("/p/a.jpg")));
        QVERIFY(store.search(10, {1, 0}, -1).isEmpty());
    }

    // Limits below 1 are raised to 1 and limits above 1000 are lowered to 1000, for the pending
    // list and for the search.
    void limitsClamp()
    {
        VisualSearchStore store(db());
        // 1005 rows are five more than the cap, so a missing clamp would show. One transaction
        // spares a commit for each row.
        db().transaction([](SqlExecutor &txn) {
            for (int i = 0; i < 1005; ++i)
                txn.rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_size, "
                                             "modified_milliseconds) VALUES (?, 1, 1)"),
                              {QStringLiteral("/p/%1.jpg").arg(i, 4, 10, QLatin1Char('0'))});
        });
        QCOMPARE(store.pendingPhotos(0).size(), 1);
        QCOMPARE(store.pendingPhotos(-3).size(), 1);
        QCOMPARE(store.pendingPhotos(5000).size(), 1000);
        // This store is built on the transaction's executor, so its writes are committed together
        // with the transaction.
        db().transaction([&](SqlExecutor &txn) {
            VisualSearchStore inTransaction(txn);
            for (int i = 0; i < 1005; ++i)
                inTransaction.saveEmbedding({1, double(i % 7)},
                                            QStringLiteral("/p/%1.jpg").arg(i, 4, 10, QLatin1Char('0')), 1, 1);
        });
        // With the minimum at -1 all 1005 photos qualify, so the sizes 1000 and 1 come from the
        // clamp alone.
        QCOMPARE(store.search(2000, {1, 0}, -1).size(), 1000);
        QCOMPARE(store.search(0, {1, 0}, -1).size(), 1);
    }

    // Six photos with chosen scores or damage: two should be found, one falls under the threshold,
    // and three cannot be scored.
    void searchRanksKeepsTheThresholdAndSkipsDamagedRows()
    {
        VisualSearchStore store(db());
        for (const char *path :
             {"/p/best.jpg", "/p/edge.jpg", "/p/below.jpg", "/p/broken.jpg", "/p/long.jpg", "/p/text.jpg"})
            indexPhoto(QString::fromLatin1(path), 1, 1);
        store.saveEmbedding({1, 0}, QStringLiteral("/p/best.jpg"), 1, 1);
        // 0.25 and 0.125 are exact in floats as in doubles.
        store.saveEmbedding({0.25, std::sqrt(1 - 0.0625)}, QStringLiteral("/p/edge.jpg"), 1, 1);
        // The second number completes a unit vector (0.125 squared is 0.015625), so normalising
        // leaves the first number, which is the score against {1, 0}.
        store.saveEmbedding({0.125, std::sqrt(1 - 0.015625)}, QStringLiteral("/p/below.jpg"), 1, 1);
        // Three numbers cannot be compared with a query of two, so search leaves the row out.
        store.saveEmbedding({1, 0, 0}, QStringLiteral("/p/long.jpg"), 1, 1);
        store.saveEmbedding({1, 0}, QStringLiteral("/p/broken.jpg"), 1, 1);
        store.saveEmbedding({1, 0}, QStringLiteral("/p/text.jpg"), 1, 1);
        // The row was saved properly first and is current, so the search does reach the damaged
        // text. This one is cut off in the middle of the array.
        db().rawUpdate(QStringLiteral("UPDATE photo_visual_embeddings SET embedding_json = '[1, ' "
                                      "WHERE file_path = '/p/broken.jpg'"));
        // Well-formed JSON, but one element is a string.
        db().rawUpdate(QStringLiteral("UPDATE photo_visual_embeddings SET embedding_json = '[\"a\", 1]' "
                                      "WHERE file_path = '/p/text.jpg'"));

        // The query is normalised too: {2, 0} becomes {1, 0}. Used as it stands it would double
        // the scores to 2 and 0.5.
        const QList<VisualSearchMatch> matches = store.search(10, {2, 0}, 0.25);
        QCOMPARE(paths(matches), (QStringList{QStringLiteral("/p/best.jpg"), QStringLiteral("/p/edge.jpg")}));
        QCOMPARE(matches[0].score, 1.0);
        QCOMPARE(matches[1].score, 0.25);

        QCOMPARE(store.similarityForPhoto(QStringLiteral("/p/edge.jpg"), {1, 0}).value(), 0.25);
        QVERIFY(!store.similarityForPhoto(QStringLiteral("/p/long.jpg"), {1, 0}));
        QVERIFY(!store.similarityForPhoto(QStringLiteral("/p/none.jpg"), {1, 0}));
        // Asking for one photo reports damaged text as an error, while the search above passes
        // over the same row. A wrong length or a missing row gives no value instead.
        QVERIFY_THROWS_EXCEPTION(FormatError, store.similarityForPhoto(QStringLiteral("/p/broken.jpg"), {1, 0}));
    }

    // The threshold is inclusive in double: a score of exactly the minimum is kept, also
    // for values that floats cannot hold (0.24).
    void aScoreOfExactlyTheMinimumIsKept()
    {
        VisualSearchStore store(db());
        indexPhoto(QStringLiteral("/p/edge.jpg"), 1, 1);
        indexPhoto(QStringLiteral("/p/under.jpg"), 1, 1);
        // Both vectors have length 1 by construction, so their scores against {1, 0} are about
        // 0.24 and 0.2399.
        store.saveEmbedding({0.24, std::sqrt(1 - 0.24 * 0.24)}, QStringLiteral("/p/edge.jpg"), 1, 1);
        store.saveEmbedding({0.2399, std::sqrt(1 - 0.2399 * 0.2399)}, QStringLiteral("/p/under.jpg"), 1, 1);
        // The score is read back from the store because normalising may change its last bit; the
        // literal 0.24 might then lie just above or below it.
        const double exact = store.similarityForPhoto(QStringLiteral("/p/edge.jpg"), {1, 0}).value();
        QVERIFY(std::abs(exact - 0.24) < 1e-12);
        const QList<VisualSearchMatch> matches = store.search(10, {1, 0}, exact);
        QCOMPARE(paths(matches), QStringList{QStringLiteral("/p/edge.jpg")});
        QCOMPARE(matches.first().score, exact);
        // nextafter gives the next larger double. Rounded to float it would normally equal the
        // score, so a comparison in float would wrongly keep the photo.
        QVERIFY(store.search(10, {1, 0}, std::nextafter(exact, 1.0)).isEmpty());
    }

    void aLargeSearchRanksAcrossThreadsLikeOneScan()
    {
        // Enough rows to be scored in several blocks at once, in seven tied groups: the
        // answer is still best first, ties in catalog order, cut at the limit.
        constexpr int kRows = 20000;
        // Five padded digits make the order of the paths the same as the order of the numbers.
        const auto path = [](int i) { return QStringLiteral("/p/%1.jpg").arg(i, 5, 10, QLatin1Char('0')); };
        db().transaction([&](SqlExecutor &txn) {
            VisualSearchStore inTransaction(txn);
            for (int i = 0; i < kRows; ++i) {
                txn.rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_size, "
                                             "modified_milliseconds) VALUES (?, 1, 1)"),
                              {path(i)});
                // With k = i % 7 the score against {0, 1} is k / sqrt(1 + k * k). It grows with k,
                // so the photos with k = 6 rank first at about 0.986.
                inTransaction.saveEmbedding({1, double(i % 7)}, path(i), 1, 1);
            }
        });
        VisualSearchStore store(db());
        QStringList expected;
        // The best group is 6, 13, 20 and so on. It has 2857 members, more than the limit, so the
        // 1000 expected paths are all ties from that group.
        for (int i = 6; expected.size() < 1000; i += 7)
            expected.append(path(i));
        const QList<VisualSearchMatch> matches = store.search(1000, {0, 1}, 0);
        QCOMPARE(paths(matches), expected);
        // Equal scores at both ends confirm that the answer never left the tied group.
        QCOMPARE(matches.first().score, matches[999].score);
        // Against {1, 0}, k = 0 scores 1 and k = 1 only about 0.707, so 0.99 admits just the
        // multiples of seven.
        QCOMPARE(paths(store.search(3, {1, 0}, 0.99)), (QStringList{path(0), path(7), path(14)}));
    }

    // One store searches again and again while rows change behind it. Whatever it keeps between
    // searches must be renewed after another store's save and after a raw change to the index.
    void theMatrixFollowsWrites()
    {
        VisualSearchStore store(db());
        indexPhoto(QStringLiteral("/p/a.jpg"), 1, 1);
        indexPhoto(QStringLiteral("/p/b.jpg"), 1, 1);
        store.saveEmbedding({1, 0}, QStringLiteral("/p/a.jpg"), 1, 1);
        // a.jpg is at a right angle to the query and scores 0. Searching here, before the writes,
        // gives the store a chance to hold on to an outdated state.
        QCOMPARE(paths(store.search(10, {0, 1}, 0.5)), QStringList{});
        // Another store on the same connection writes; this one sees it on the next search.
        VisualSearchStore(db()).saveEmbedding({0, 1}, QStringLiteral("/p/b.jpg"), 1, 1);
        QCOMPARE(paths(store.search(10, {0, 1}, 0.5)), QStringList{QStringLiteral("/p/b.jpg")});
        // Only the index row changes: its size is now 2 while the embedding was saved for 1. No
        // write to the embeddings table announces it.
        indexPhoto(QStringLiteral("/p/b.jpg"), 2, 1);
        QCOMPARE(paths(store.search(10, {0, 1}, 0.5)), QStringList{});
    }

    void indexedPhotoRow()
    {
        VisualSearchStore store(db());
        indexPhoto(QStringLiteral("/p/a.jpg"), 7, 9);
        const std::optional<SqlRow> row = store.indexedPhotoRow(QStringLiteral("/p/a.jpg"));
        QVERIFY(row);
        // Pins the columns and their order; file_name is in the table as well but is not returned.
        QCOMPARE(row->columns(), (QStringList{QStringLiteral("file_path"), QStringLiteral("file_size"),
                                              QStringLiteral("modified_milliseconds")}));
        QCOMPARE(row->value(u"file_size").integer(), 7);
        QVERIFY(!store.indexedPhotoRow(QStringLiteral("/p/b.jpg")));
    }

    // Current embeddings only, oldest indexed first (then by path ignoring case), limited.
    void currentEmbeddingPaths()
    {
        VisualSearchStore store(db());
        // With nothing saved yet the answer is an empty list, not an error.
        QVERIFY(store.currentEmbeddingPaths(10).isEmpty());
        for (const char *path : {"/p/b.jpg", "/p/A.jpg", "/p/c.jpg", "/p/stale.jpg", "/p/other.jpg"})
            indexPhoto(QString::fromLatin1(path), 10, 100);
        for (const char *path : {"/p/b.jpg", "/p/A.jpg", "/p/c.jpg", "/p/stale.jpg", "/p/other.jpg"})
            store.saveEmbedding({1, 0}, QString::fromLatin1(path), 10, 100);
        // The indexed times are set by hand, so the expected order does not depend on how fast the
        // saves ran.
        db().rawUpdate(QStringLiteral("UPDATE photo_visual_embeddings SET indexed_at_milliseconds = 5"));
        db().rawUpdate(QStringLiteral("UPDATE photo_visual_embeddings SET indexed_at_milliseconds = 9 "
                                      "WHERE file_path = '/p/b.jpg'"));
        db().rawUpdate(QStringLiteral("UPDATE photo_visual_embeddings SET model_id = 'older' "
                                      "WHERE file_path = '/p/other.jpg'"));
        indexPhoto(QStringLiteral("/p/stale.jpg"), 10, 200);
        // A and c tie at 5 and are ordered by path, and b follows with 9. stale.jpg has a newer
        // index time and other.jpg another model, so both are left out.
        QCOMPARE(store.currentEmbeddingPaths(10),
                 (QStringList{QStringLiteral("/p/A.jpg"), QStringLiteral("/p/c.jpg"), QStringLiteral("/p/b.jpg")}));
        // The limit is applied after sorting, so the latest entry is the one dropped.
        QCOMPARE(store.currentEmbeddingPaths(2), (QStringList{QStringLiteral("/p/A.jpg"), QStringLiteral("/p/c.jpg")}));
    }

    // An empty array decodes well although saveEmbedding() refuses an empty vector: the decoder
    // judges the form of the text, not its use.
    void decodesOnlyArraysOfNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("compact") << "[0.5,-1e-3,2]" << true;
        QTest::newRow("spaced") << " [ 1 , 2 ] " << true;
        QTest::newRow("empty") << "[]" << true;
        QTest::newRow("trailing comma") << "[1,]" << false;
        QTest::newRow("string") << "[\"1\"]" << false;
        QTest::newRow("object") << "{}" << false;
        QTest::newRow("unterminated") << "[1" << false;
        QTest::newRow("garbage after") << "[1]x" << false;
        QTest::newRow("null") << "[null]" << false;
    }
    void decodesOnlyArraysOfNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // Only acceptance is compared; no decoded number is checked here.
        QCOMPARE(VisualSearchStore::decodeEmbedding(text).has_value(), valid);
    }
};

// Makes a main() without a GUI application. The moc file has to be included because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestVisualSearchStore)
#include "tst_visual_search_store.moc"
