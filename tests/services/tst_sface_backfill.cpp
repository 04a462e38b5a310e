#include "core/json.h"
#include "database/database_helper.h"
#include "services/sface_backfill_service.h"
#include "support/test_home.h"

#include <QTest>

#include <cmath>

namespace {

// Stand-ins for the detector and the recognition model: a photo file's text names its
// detections ("faces:10,200" has two faces at x 10 and 200; "broken" fails to decode), and
// an embedding is the detection's x with a 1.
struct FakeFaces {
    int detections = 0;
    QList<double> failEmbeddingAtX;
    int released = 0;

    FaceAnalysisSteps steps()
    {
        FaceAnalysisSteps steps;
        steps.detectFacesWithMesh = [this](const QByteArray &bytes) {
            ++detections;
            if (!bytes.startsWith("faces:"))
                throw std::runtime_error("cannot decode");
            std::vector<PlatformDetectedFace> faces;
            for (const QByteArray &x : bytes.mid(6).split(',')) {
                if (x.isEmpty())
                    continue;
                PlatformDetectedFace face;
                face.box = QRectF(x.toDouble(), 0, 50, 50);
                faces.push_back(face);
            }
            return faces;
        };
        steps.closestFaceToRecord = [](const std::vector<PlatformDetectedFace> &faces,
                                       const DetectedFaceRecord &record) {
            int best = 0;
            for (int i = 1; i < int(faces.size()); ++i)
                if (std::abs(faces[i].box.x() - record.boxLeft) < std::abs(faces[best].box.x() - record.boxLeft))
                    best = i;
            return best;
        };
        steps.embeddingForFaceBytes = [this](const QByteArray &, const PlatformDetectedFace &face) {
            if (failEmbeddingAtX.contains(face.box.x()))
                throw std::runtime_error("no mesh");
            return QList<double>{face.box.x(), 1};
        };
        steps.releaseEmbeddings = [this] { ++released; };
        return steps;
    }
};

} // namespace

class TestSFaceBackfill : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    FakeFaces m_fake;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    QString photo(const QString &name, const QByteArray &contents) { return m_home->writeFile(name, contents); }

    static void face(qint64 id, const QString &path, double left, const QString &sface = {})
    {
        db().rawInsert(QStringLiteral("INSERT INTO photo_faces (id, photo_file_path, face_index, box_left, box_top, "
                                      "box_width, box_height, detection_score, embedding_json, thumbnail_path, "
                                      "person_name, confirmed, sface_embedding_json) "
                                      "VALUES (?, ?, ?, ?, 0, 50, 50, 0.9, '[]', '', '', 0, ?)"),
                       {id, path, id, left, sface.isEmpty() ? QStringLiteral("[]") : sface});
    }

    static QString sfaceOf(qint64 id)
    {
        return db().scalar(QStringLiteral("SELECT sface_embedding_json FROM photo_faces WHERE id = ?"), {id}).toText();
    }

    SFaceBackfillResult run(qint64 start, int limit, std::function<bool()> stop = {})
    {
        SFaceBackfillService service(db(), m_fake.steps());
        const SFaceBackfillResult result = service.backfillMissing(start, limit, stop);
        service.dispose();
        return result;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fake = FakeFaces();
    }
    void cleanup() { m_home.reset(); }

    void nothingMissingLeavesTheCursor()
    {
        face(3, photo(QStringLiteral("a.jpg"), "faces:0"), 0, QStringLiteral("[0.1,0.2]"));
        QCOMPARE(run(2, 100), (SFaceBackfillResult{0, 0, 0, 0, 2}));
        QCOMPARE(m_fake.detections, 0);
        QCOMPARE(m_fake.released, 1);
    }

    void missingPhotoIsSkippedAndPassed()
    {
        const QString gone = m_home->path(QStringLiteral("gone.jpg"));
        face(12, gone, 0);
        face(15, gone, 0);
        face(40, gone, 0);
        QCOMPARE(run(0, 100), (SFaceBackfillResult{3, 0, 3, 0, 40}));
        QCOMPARE(sfaceOf(12), QStringLiteral("[]"));
    }

    void threeFacesOnTwoDetectionsAreAllSaved()
    {
        const QString path = photo(QStringLiteral("family.jpg"), "faces:10,200");
        face(1, path, 12);
        face(2, path, 190);
        face(3, path, 30); // closest to the first detection as well
        // "[]" and blank count as missing too.
        db().rawUpdate(QStringLiteral("UPDATE photo_faces SET sface_embedding_json = ' [] ' WHERE id = 2"));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(run(0, 100), (SFaceBackfillResult{3, 3, 0, 0, 3}));
        QCOMPARE(m_fake.detections, 1); // one detection for the whole photo
        QCOMPARE(sfaceOf(1), QStringLiteral("[10.0,1.0]"));
        QCOMPARE(sfaceOf(2), QStringLiteral("[200.0,1.0]"));
        QCOMPARE(sfaceOf(3), QStringLiteral("[10.0,1.0]"));
        const SqlRows rows = db().rawQuery(
            QStringLiteral("SELECT sface_embedding_version, sface_embedded_at_milliseconds "
                           "FROM photo_faces ORDER BY id"));
        for (const SqlRow &row : rows) {
            QCOMPARE(row.value(u"sface_embedding_version").integer(), 1);
            QVERIFY(row.value(u"sface_embedded_at_milliseconds").integer() >= before);
        }
    }

    void failuresAreCountedAndTheBatchGoesOn()
    {
        const QString broken = photo(QStringLiteral("broken.jpg"), "broken");
        const QString empty = photo(QStringLiteral("empty.jpg"), "faces:");
        const QString good = photo(QStringLiteral("good.jpg"), "faces:10,99");
        face(1, broken, 0);
        face(2, broken, 0);
        face(3, empty, 0);
        face(4, good, 99); // its embedding fails
        face(5, good, 10);
        m_fake.failEmbeddingAtX = {99};
        QCOMPARE(run(0, 100), (SFaceBackfillResult{5, 1, 1, 3, 5}));
        QCOMPARE(sfaceOf(5), QStringLiteral("[10.0,1.0]"));
        // The limit and the start cursor choose the rows.
        QCOMPARE(run(3, 1), (SFaceBackfillResult{1, 0, 0, 1, 4}));
    }

    void stopEndsAfterTheCurrentPhoto()
    {
        const QString first = photo(QStringLiteral("1.jpg"), "faces:0");
        const QString second = photo(QStringLiteral("2.jpg"), "faces:0");
        face(7, first, 0);
        face(8, first, 0);
        face(9, second, 0);
        QCOMPARE(run(5, 100, [] { return true; }), (SFaceBackfillResult{3, 0, 0, 0, 5}));

        // The stop request arrives while the first photo's last face is embedded.
        int asked = 0;
        const SFaceBackfillResult result = run(5, 100, [&] { return ++asked > 3; });
        QCOMPARE(result, (SFaceBackfillResult{3, 2, 0, 0, 8}));
        QCOMPARE(sfaceOf(9), QStringLiteral("[]"));
        // The next batch goes on from the cursor.
        QCOMPARE(run(result.lastFaceId, 100), (SFaceBackfillResult{1, 1, 0, 0, 9}));

        // A stop between the faces of one photo leaves the cursor at the face before.
        face(20, first, 0);
        face(21, first, 0);
        asked = 0;
        QCOMPARE(run(9, 100, [&] { return ++asked > 2; }), (SFaceBackfillResult{2, 1, 0, 0, 20}));
    }
};

QTEST_GUILESS_MAIN(TestSFaceBackfill)
#include "tst_sface_backfill.moc"
