/*
 * Checks how detected faces and the scan state of each photo are stored, replaced and paged. The
 * two live in separate tables: photo_faces holds the faces, and photo_face_scan_state holds one
 * row per photo with the modification time that was scanned. Tests act through FaceScanStore, but
 * set up and read rows with plain SQL through the DatabaseHelper, so that the store is not checked
 * against itself alone. The clock is fixed for each test, which makes the stored times exact.
 */
#include "core/clock.h"
#include "core/sql/sql_error.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

const QString kPath = QStringLiteral("/photos/reunion.jpg");

// The modification time serves as the version of the photo: a scan counts as current only while it
// matches the stored one.
CofraPhoto photo(const QString &path, qint64 modified)
{
    CofraPhoto p;
    p.filePath = path;
    p.modifiedMilliseconds = modified;
    return p;
}

// The embedding of 0.5 is stored as the text [0.5], which the replacement test looks for.
DetectedFaceRecord face(const QString &path, int index)
{
    DetectedFaceRecord f;
    f.photoFilePath = path;
    f.faceIndex = index;
    f.boxWidth = 10;
    f.embedding = {0.5};
    return f;
}

} // namespace

class TestFaceScanStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }
    FaceScanStore store() { return db().faceScans(); }
    qint64 facesOf(const QString &path)
    {
        return db().scalar("SELECT COUNT(*) FROM photo_faces WHERE photo_file_path = ?", {path}).integer();
    }
    // An empty result means that the photo has no scan state, which is distinct from a scan that
    // found 0 faces.
    std::optional<SqlRow> scanState(const QString &path)
    {
        const SqlRows rows = db().rawQuery("SELECT * FROM photo_face_scan_state WHERE file_path = ?", {path});
        return rows.isEmpty() ? std::nullopt : std::optional<SqlRow>(rows.first());
    }
    // Inserts directly, past the rules of the store, so that a test can set a recognition
    // embedding or a confirmed face. The id is removed so that the database assigns one, which is
    // returned.
    qint64 insertFace(const QString &path, int index, const QString &sface = QStringLiteral("[]"),
                      bool confirmed = false)
    {
        SqlRow row = face(path, index).toMap();
        row.remove(u"id");
        row.insert(QStringLiteral("sface_embedding_json"), sface);
        row.insert(QStringLiteral("confirmed"), confirmed ? 1 : 0);
        return db().insert(QStringLiteral("photo_faces"), row);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // The clock counts in microseconds while the tables keep milliseconds, so this reads back
        // as 777000.
        Clock::setForTesting([] { return qint64(777000) * 1000; });
    }
    void cleanup()
    {
        Clock::setForTesting({});
        m_home.reset();
    }

    // The second call for the same photo replaces version 100 with 200 and the count 3 with 2. A
    // photo without faces still gets a row, with the count 0, so it is known as scanned.
    void scanStateIsReplacedPerPhoto()
    {
        store().markPhotoFaceScanned(3, photo(kPath, 100));
        store().markPhotoFaceScanned(2, photo(kPath, 200));
        store().markPhotoFaceScanned(0, photo("/photos/empty.jpg", 50));
        QCOMPARE(store().getPhotoFaceScanVersions(), (QHash<QString, qint64>{{kPath, 200}, {"/photos/empty.jpg", 50}}));
        QCOMPARE(store().getPhotoFaceScanFaceCounts(), (QHash<QString, qint64>{{kPath, 2}, {"/photos/empty.jpg", 0}}));
        QCOMPARE(scanState(kPath)->integer(u"scanned_at_milliseconds"), 777000);
    }

    // A new scan is saved only if the photo has no face rows and this version, 500, was not
    // scanned yet. Existing faces block it even when the stored version differs, which protects
    // what is already recorded about them. An empty result is saved like any other.
    void saveNewFaceScanIfSafe_data()
    {
        QTest::addColumn<bool>("photoHasAFace");
        QTest::addColumn<int>("storedVersion"); // -1: never scanned
        QTest::addColumn<int>("newFaces");
        QTest::addColumn<bool>("saved");

        QTest::newRow("photo with a face, never scanned") << true << -1 << 2 << false;
        QTest::newRow("photo with a face, other version") << true << 100 << 2 << false;
        QTest::newRow("this version already scanned") << false << 500 << 2 << false;
        QTest::newRow("this version scanned, empty result") << false << 500 << 0 << false;
        QTest::newRow("other version scanned") << false << 100 << 2 << true;
        QTest::newRow("never scanned") << false << -1 << 2 << true;
        QTest::newRow("never scanned, no faces") << false << -1 << 0 << true;
    }
    void saveNewFaceScanIfSafe()
    {
        QFETCH(bool, photoHasAFace);
        QFETCH(int, storedVersion);
        QFETCH(int, newFaces);
        QFETCH(bool, saved);
        // Index 9 cannot clash with the new faces 0 and 1, so a refusal comes from the rule itself
        // and not from a duplicate index.
        if (photoHasAFace)
            insertFace(kPath, 9);
        if (storedVersion >= 0) {
            // The last two values, 1 and 5, match neither the face counts used here nor the time
            // 777000, so an unwanted overwrite would show.
            db().execute("INSERT INTO photo_face_scan_state VALUES (?, ?, 1, 5)", {kPath, storedVersion});
        }
        // Taken before the call, since a refused save must leave both tables exactly as they were.
        const std::optional<SqlRow> before = scanState(kPath);
        const qint64 facesBefore = facesOf(kPath);

        QList<DetectedFaceRecord> faces;
        for (int i = 0; i < newFaces; ++i)
            faces.append(face(kPath, i));
        QCOMPARE(store().saveNewFaceScanIfSafe(faces, photo(kPath, 500)), saved);

        if (saved) {
            QCOMPARE(facesOf(kPath), newFaces);
            const SqlRow state = *scanState(kPath);
            QCOMPARE(state.integer(u"modified_milliseconds"), 500);
            QCOMPARE(state.integer(u"face_count"), newFaces);
            QCOMPARE(state.integer(u"scanned_at_milliseconds"), 777000);
            for (const SqlRow &row : db().rawQuery("SELECT * FROM photo_faces"))
                QCOMPARE(row.text(u"review_status"), QStringLiteral("pending"));
        } else {
            QCOMPARE(facesOf(kPath), facesBefore);
            QCOMPARE(scanState(kPath), before);
        }
    }

    // The repeated index 0 is skipped without an error, leaving 2 rows, while face_count records
    // the length of the list passed in, 3.
    void saveNewFaceScanSkipsRepeatedIndexes()
    {
        QVERIFY(store().saveNewFaceScanIfSafe({face(kPath, 0), face(kPath, 0), face(kPath, 1)}, photo(kPath, 1)));
        QCOMPARE(facesOf(kPath), 2);
        QCOMPARE(scanState(kPath)->integer(u"face_count"), 3);
    }

    void replaceFacesForPhotos()
    {
        // A face with a name, a confirmation and a recognition embedding, to show that replacing
        // drops all of this instead of carrying it over to the new face with the same index.
        const qint64 named = insertFace(kPath, 0, "[0.1,0.2]", true);
        db().execute("UPDATE photo_faces SET person_name = 'Ada', review_status = 'identified' WHERE id = ?", {named});
        insertFace("/photos/b.jpg", 0);
        insertFace("/photos/keep.jpg", 0);
        store().markPhotoFaceScanned(1, photo(kPath, 5));

        // The first list decides which photos are cleared, the second what is inserted. b.jpg is
        // in the first only, so it ends with no faces, and keep.jpg is in neither, so it is
        // untouched.
        store().replaceFacesForPhotos({kPath, "/photos/b.jpg"}, {face(kPath, 0), face(kPath, 1)});
        QCOMPARE(facesOf("/photos/b.jpg"), 0);
        QCOMPARE(facesOf("/photos/keep.jpg"), 1);
        const SqlRows rows = db().rawQuery("SELECT * FROM photo_faces WHERE photo_file_path = ? ORDER BY face_index",
                                           {kPath});
        QCOMPARE(rows.size(), 2);
        for (const SqlRow &row : rows) {
            QCOMPARE(row.text(u"person_name"), QString());
            QCOMPARE(row.integer(u"confirmed"), 0);
            QCOMPARE(row.text(u"review_status"), QStringLiteral("pending"));
            QCOMPARE(row.text(u"sface_embedding_json"), QStringLiteral("[]"));
            QCOMPARE(row.text(u"embedding_json"), QStringLiteral("[0.5]"));
        }
        // A different id shows that the old row was deleted and a new one inserted, so ids held
        // from before the call are no longer valid.
        QVERIFY(rows.first().integer(u"id") != named);
        QCOMPARE(store().getPhotoPathsWithFaceRecords(), QSet<QString>({kPath, "/photos/keep.jpg"}));
        // The scan state is the caller's to record.
        QCOMPARE(scanState(kPath)->integer(u"face_count"), 1);
    }

    void replaceFacesIsAllOrNothing()
    {
        insertFace(kPath, 0);
        // The trigger lets face 1 in and aborts at face 7, after the old face was deleted. Finding
        // only face 0 afterwards proves that the deletion and the first insert were rolled back
        // together.
        db().execute("CREATE TRIGGER refuse_face BEFORE INSERT ON photo_faces WHEN NEW.face_index = 7 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY_THROWS_EXCEPTION(SqlError, store().replaceFacesForPhotos({kPath}, {face(kPath, 1), face(kPath, 7)}));
        const SqlRows rows = db().rawQuery("SELECT face_index FROM photo_faces WHERE photo_file_path = ?", {kPath});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().integer(u"face_index"), 0);
    }

    void recognitionEmbeddingsArePagedById()
    {
        QList<qint64> ids;
        for (int i = 0; i < 40; ++i) {
            // Of the 40 faces, 0, 10, 20 and 30 get an embedding. The others hold blanks or an
            // empty array with blanks around it, and both count as missing, which makes 36. The
            // first three faces are confirmed.
            const QString sface = i % 10 == 0 ? QStringLiteral("[0.3]")
                                              : (i % 2 ? QStringLiteral("  ") : QStringLiteral(" [] "));
            ids.append(insertFace(QStringLiteral("/photos/%1.jpg").arg(i), 0, sface, i < 3));
        }
        QList<qint64> missing;
        for (int i = 0; i < 40; ++i) {
            if (i % 10 != 0)
                missing.append(ids[i]);
        }
        const SqlRows first = store().getFacesMissingSFaceEmbeddings(0, 25);
        QCOMPARE(first.size(), 25);
        QCOMPARE(first.first().integer(u"id"), missing[0]);
        QCOMPARE(first.last().integer(u"id"), missing[24]);
        QVERIFY(first.first().contains(u"thumbnail_path")); // every column
        // The last id of a page is the starting point of the next and is itself excluded. The 36
        // missing faces thus split into 25 and 11, with no row repeated or lost.
        const SqlRows next = store().getFacesMissingSFaceEmbeddings(first.last().integer(u"id"), 25);
        QCOMPARE(next.size(), 11);
        QCOMPARE(next.first().integer(u"id"), missing[25]);

        QCOMPARE(store().getFaceRecognitionHealthCounts(), (FaceRecognitionHealthCounts{40, 4, 36, 3}));
        // Face 1 had only blanks, so it moves from missing to embedded: 4 and 36 become 5 and 35,
        // while the total and the confirmed faces stay the same.
        store().saveSFaceEmbedding("[0.9,0.1]", ids[1]);
        const SqlRow saved = db().rawQuery("SELECT * FROM photo_faces WHERE id = ?", {ids[1]}).first();
        QCOMPARE(saved.integer(u"sface_embedding_version"), 1);
        QCOMPARE(saved.integer(u"sface_embedded_at_milliseconds"), 777000);
        QCOMPARE(store().getFaceRecognitionHealthCounts(), (FaceRecognitionHealthCounts{40, 5, 35, 3}));

        const SqlRows embedded = store().getAllSFaceEmbeddingRows();
        QCOMPARE(embedded.size(), 5);
        // The rows come in id order, so the face just saved stands right after face 0 and before
        // face 10.
        QCOMPARE(embedded.at(1).integer(u"id"), ids[1]);
        QCOMPARE(embedded.at(1).text(u"sface_embedding_json"), QStringLiteral("[0.9,0.1]"));
        QCOMPARE(embedded.first().columns(), QStringList({"id", "photo_file_path", "face_index", "person_name",
                                                          "confirmed", "sface_embedding_json"}));
        // The limit of 100 exceeds the 35 faces left, so the face is absent because it has an
        // embedding and not because the page was full.
        QVERIFY(!store().getFacesMissingSFaceEmbeddings(0, 100).contains(saved));
    }

    // In SQL a sum over no rows is null, so the counts have to read as 0 on an empty table too.
    void healthCountsOfAnEmptyTableAreZero()
    {
        QCOMPARE(store().getFaceRecognitionHealthCounts(), FaceRecognitionHealthCounts{});
        QVERIFY(store().getPhotoPathsWithFaceRecords().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFaceScanStore)
#include "tst_face_scan_store.moc"
