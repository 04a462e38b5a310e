// The face scan and comparison helpers, with a fake detector (the real one has tests of
// its own): scanning, deferring, crops, file names, box matching, similarity, consensus
// and grouping.

#include "core/errors.h"
#include "services/face_recognition_service.h"
#include "support/test_home.h"
#include "vision/image_decoding.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <cmath>

namespace {

// Answers by the file's bytes: "faces:N" gives N faces in a row, "bad" fails to decode;
// PNG bytes give the faces set in `pngFaces`.
struct FakeLog {
    // Both counters sit in the FakeDetection rather than in the detector, so a test can still read
    // them after the scan has destroyed its detector.
    int created = 0;
    int released = 0;
};

// Stands in for the real detector: it counts its own construction and destruction and picks its
// answer from the first bytes or the whole content of the file.
class FakeDetector : public FaceDetector {
public:
    FakeDetector(FakeLog &log, std::vector<PlatformDetectedFace> pngFaces) : m_log(log), m_pngFaces(std::move(pngFaces))
    {
        ++m_log.created;
    }
    ~FakeDetector() override { ++m_log.released; }
    // Three outcomes: PNG data gives the prepared faces, the exact three bytes "bad" throw, and
    // anything else, such as "x" or "no faces", gives an empty list, which is a normal result and
    // not a failure.
    std::vector<PlatformDetectedFace> detect(const QByteArray &bytes) override
    {
        // The hex escape ends after 89 because "P" is not a hex digit, so this matches the first
        // four bytes of the PNG signature.
        if (bytes.startsWith("\x89PNG")) {
            vision::decodeOriented(bytes); // as the real detector does
            return m_pngFaces;
        }
        if (bytes == "bad")
            throw FormatError(QStringLiteral("The image could not be decoded: Unsupported image format"));
        return {};
    }
    // The face's left edge becomes the first number, so a test can tell which face an embedding
    // was made for: a box at left 100 gives {100, 1}.
    std::vector<double> embedding(const PlatformDetectedFace &face, const QByteArray &bytes) override
    {
        vision::decodeOriented(bytes); // the real embedding decodes the photo for its crop
        return {face.box.left(), 1.0};
    }

private:
    // A reference into the FakeDetection that created this detector, so that object has to outlive
    // the detector.
    FakeLog &m_log;
    std::vector<PlatformDetectedFace> m_pngFaces;
};

class FakeDetection : public FaceDetectionSupport {
public:
    // The faces are copied into the detector here, so a test has to fill pngFaces before it starts
    // the scan; later changes reach only the next detector.
    std::unique_ptr<FaceDetector> createDetector() override { return std::make_unique<FakeDetector>(log, pngFaces); }
    FakeLog log;
    std::vector<PlatformDetectedFace> pngFaces;
};

PlatformDetectedFace face(double left, double top, double width, double height, double score = 0.9)
{
    PlatformDetectedFace f;
    f.box = QRectF(left, top, width, height);
    f.score = score;
    return f;
}

CofraPhoto photoAt(const QString &path)
{
    CofraPhoto photo;
    photo.filePath = path;
    photo.fileName = QFileInfo(path).fileName();
    return photo;
}

// The index gives records with equal embeddings different contents, as with a and e or c and d in
// groupSimilarFaces().
DetectedFaceRecord withEmbedding(const QList<double> &embedding, int index = 0)
{
    DetectedFaceRecord record;
    record.embedding = embedding;
    record.faceIndex = index;
    return record;
}

// Encodes in memory. PNG is lossless, so the colours drawn by a test reach the crop unchanged, and
// its signature is what FakeDetector::detect() looks for.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Holds copies of what one callback received, so the checks can run after the scan has ended.
struct Reported {
    CofraPhoto photo;
    QList<DetectedFaceRecord> faces;
};

} // namespace

class FaceRecognitionServiceTest : public QObject {
    Q_OBJECT

private slots:
    void scanReportsEachPhotoAndDefersTheRest();
    void emptyListsAndStopsTouchNoPhoto();
    void aFailingCallbackEndsTheScanAndReleasesTheDetector();
    void cropsAreClampedAndStretched();
    // Qt Test calls the slot with the _data suffix first and then runs the slot of the same name
    // once for each row, so the two names must stay in step.
    void thumbnailFileNames_data();
    void thumbnailFileNames();
    void closestFaceToRecord();
    void cosineSimilarity();
    void consensusSimilarity_data();
    void consensusSimilarity();
    void groupSimilarFaces();
};

void FaceRecognitionServiceTest::scanReportsEachPhotoAndDefersTheRest()
{
    TestHome home;
    auto detection = std::make_shared<FakeDetection>();
    detection->pngFaces = {face(10, 20, 30, 40, 0.95), face(100, 20, 30, 40, 0.7)};
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString group = home.writeFile(QStringLiteral("photos/Family day.png"), pngBytes(image));
    const QString empty = home.writeFile(QStringLiteral("photos/empty.jpg"), QByteArray("no faces"));
    const QString bad = home.writeFile(QStringLiteral("photos/bad.jpg"), QByteArray("bad"));
    const QString missing = home.path(QStringLiteral("photos/missing.jpg"));

    // Expected messages must be announced before the scan. Qt Test also fails the test when an
    // announced message does not arrive, so these two calls check the warnings as well as silence
    // them.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Face detection deferred; missing: ") + missing));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Face detection deferred for %1: The image could not be decoded: "
                                                   "Unsupported image format")
                                        .arg(bad)));
    std::vector<Reported> reported;
    FaceRecognitionService service(detection);
    // The counter runs on across scans, so the check below uses the difference and not the value
    // itself.
    const qint64 decodesBefore = vision::decodesSoFar();
    // The two failing photos stand between the two good ones, so the report for the last photo
    // shows that the scan goes on after a missing file and after a decoding error.
    service.scanPhotosIncrementally(
        {photoAt(group), photoAt(missing), photoAt(bad), photoAt(empty)},
        [&](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces, const FaceScanProgress &) {
            reported.push_back({photo, faces});
        },
        [] { return false; });

    // One detector serves all four photos and is gone by the time the scan returns.
    QCOMPARE(detection->log.created, 1);
    QCOMPARE(detection->log.released, 1);
    // The detector, both embeddings and both thumbnails of the photo: one decode.
    QCOMPARE(vision::decodesSoFar() - decodesBefore, qint64(1));
    // Four photos went in; the missing and the undecodable one are deferred without a callback,
    // while the photo without faces is still reported, with an empty list.
    QCOMPARE(reported.size(), size_t(2));
    QCOMPARE(reported[0].photo.filePath, group);
    QCOMPARE(reported[1].photo.filePath, empty);
    QVERIFY(reported[1].faces.isEmpty());
    const QList<DetectedFaceRecord> &faces = reported[0].faces;
    QCOMPARE(faces.size(), 2);
    // Faces keep the detector's order, and a fresh record has no id, no name and no confirmation.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(faces[i].photoFilePath, group);
        QCOMPARE(faces[i].faceIndex, i);
        QVERIFY(!faces[i].id.has_value());
        QVERIFY(faces[i].personName.isEmpty());
        QVERIFY(!faces[i].confirmed);
        // Loading the crop from its path proves that a readable file was written: a null image
        // would have the size 0 by 0.
        const QImage crop(faces[i].thumbnailPath);
        QCOMPARE(crop.size(), QSize(256, 256));
        QVERIFY(crop.hasAlphaChannel());
        QVERIFY(faces[i].thumbnailPath.startsWith(FaceRecognitionService::thumbnailsFolder()));
        QVERIFY(QFileInfo(faces[i].thumbnailPath).fileName().startsWith(QStringLiteral("Family_day_")));
    }
    // The record keeps the box exactly as detected; the padding used for the thumbnail does not
    // leak into it.
    QCOMPARE(faces[0].boxLeft, 10.0);
    QCOMPARE(faces[0].boxTop, 20.0);
    QCOMPARE(faces[0].boxWidth, 30.0);
    QCOMPARE(faces[0].boxHeight, 40.0);
    QCOMPARE(faces[0].detectionScore, 0.95);
    QCOMPARE(faces[1].embedding, (QList<double>{100.0, 1.0}));
    // Two faces of one photo never share a file, even within one microsecond.
    QVERIFY(faces[0].thumbnailPath != faces[1].thumbnailPath);
    QVERIFY(faces[1].thumbnailPath.endsWith(QStringLiteral("_face_1.png")));
    // Exactly one file for each of the two faces; the other three photos leave nothing in the
    // folder.
    QCOMPARE(QDir(FaceRecognitionService::thumbnailsFolder()).entryList(QDir::Files).size(), 2);
}

void FaceRecognitionServiceTest::emptyListsAndStopsTouchNoPhoto()
{
    TestHome home;
    auto detection = std::make_shared<FakeDetection>();
    FaceRecognitionService service(detection);
    int calls = 0;
    // The callback and the first scan's stop check share this counter, so a zero afterwards means
    // that neither was called.
    auto onPhoto = [&](const CofraPhoto &, const QList<DetectedFaceRecord> &, const FaceScanProgress &) { ++calls; };
    service.scanPhotosIncrementally({}, onPhoto, [&] {
        ++calls;
        return false;
    });
    // Even an empty list creates a detector and releases it again.
    QCOMPARE(detection->log.created, 1);
    QCOMPARE(detection->log.released, 1);
    QCOMPARE(calls, 0);
    const QString path = home.writeFile(QStringLiteral("a.jpg"), QByteArray("x"));
    // The stop check answers true at once, so the existing photo is never reported, yet this
    // scan's detector is released too, which brings the count to 2.
    service.scanPhotosIncrementally({photoAt(path)}, onPhoto, [] { return true; });
    QCOMPARE(calls, 0);
    QCOMPARE(detection->log.released, 2);
}

void FaceRecognitionServiceTest::aFailingCallbackEndsTheScanAndReleasesTheDetector()
{
    TestHome home;
    auto detection = std::make_shared<FakeDetection>();
    FaceRecognitionService service(detection);
    const QString a = home.writeFile(QStringLiteral("a.jpg"), QByteArray("x"));
    const QString b = home.writeFile(QStringLiteral("b.jpg"), QByteArray("x"));
    QStringList seen;
    // The exception leaves the scan with its type intact. It is not treated as a deferred photo,
    // so b is never reached.
    QVERIFY_THROWS_EXCEPTION(StateError, service.scanPhotosIncrementally(
                                             {photoAt(a), photoAt(b)},
                                             [&](const CofraPhoto &photo, const QList<DetectedFaceRecord> &,
                                                 const FaceScanProgress &) {
                                                 seen.append(photo.filePath);
                                                 throw StateError(QStringLiteral("The catalog is closed."));
                                             },
                                             [] { return false; }));
    QCOMPARE(seen, QStringList{a});
    QCOMPARE(detection->log.released, 1);
    // The stop check may throw as well. Its lambda needs the written return type, since a body
    // with nothing but a throw would be deduced as void.
    QVERIFY_THROWS_EXCEPTION(StateError,
                             service.scanPhotosIncrementally(
                                 {photoAt(a)},
                                 [](const CofraPhoto &, const QList<DetectedFaceRecord> &, const FaceScanProgress &) {},
                                 []() -> bool { throw StateError(QStringLiteral("stop failed")); }));
    // One release from each of the two failed scans.
    QCOMPARE(detection->log.released, 2);
}

void FaceRecognitionServiceTest::cropsAreClampedAndStretched()
{
    TestHome home;
    // A blue stripe 5 pixels wide along the left edge of a white photo.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    // Bands at the crop's top and bottom edges (the face's height padded by 0.45 above and
    // below: y 12..88), yellow just outside them.
    const auto band = [&](int from, int to, QRgb colour) {
        // Starting at x = 5 leaves the blue stripe whole over the full height of the photo.
        for (int y = from; y < to; ++y)
            for (int x = 5; x < image.width(); ++x)
                image.setPixel(x, y, colour);
    };
    // The face at top 30 with height 40 is padded by 0.45 * 40 = 18, which gives rows 12 to 88.
    // Yellow in the crop's edge rows would mean that the crop reaches too far.
    band(8, 12, qRgb(255, 255, 0));
    band(12, 16, qRgb(255, 0, 0));
    band(84, 88, qRgb(0, 255, 0));
    band(88, 92, qRgb(255, 255, 0));
    auto detection = std::make_shared<FakeDetection>();
    // A face 100 wide at left 10: the crop starts at x = 0, not at -25; a very wide face
    // (past both edges once padded) still gives a 256 by 256 file.
    detection->pngFaces = {face(10, 30, 100, 40), face(0, 0, 400, 20)};
    const QString path = home.writeFile(QStringLiteral("edge.png"), pngBytes(image));
    QList<DetectedFaceRecord> faces;
    FaceRecognitionService(detection).scanPhotosIncrementally(
        {photoAt(path)},
        [&](const CofraPhoto &, const QList<DetectedFaceRecord> &found, const FaceScanProgress &) { faces = found; },
        [] { return false; });
    QCOMPARE(faces.size(), 2);
    // Scaling works out as follows: 5 stripe pixels of 145 fill 5 * 256 / 145, about 8.8 columns,
    // so column 2 is blue and column 20 (photo x about 11) is white.
    const QImage edge(faces[0].thumbnailPath);
    QCOMPARE(edge.size(), QSize(256, 256));
    // The source is x 0..145 and y 12..88: the stripe's 5 pixels fill the first 8 or so
    // columns of the square, all of it opaque.
    QCOMPARE(edge.pixelColor(2, 128), QColor(0, 0, 255));
    QCOMPARE(edge.pixelColor(20, 128), QColor(Qt::white));
    // The crop's 76 source rows are stretched to 256, so each 4-row band covers about 13 rows: row
    // 1 lies in the red band and row 254 in the green one.
    QCOMPARE(edge.pixelColor(128, 1), QColor(255, 0, 0));
    QCOMPARE(edge.pixelColor(128, 254), QColor(0, 255, 0));
    // The far corner is opaque, so a crop cut at the photo's edge is stretched to fill the square
    // and not padded with transparency.
    QCOMPARE(edge.pixelColor(255, 255).alpha(), 255);
    const QImage wide(faces[1].thumbnailPath);
    QCOMPARE(wide.size(), QSize(256, 256));
    // The second face touches the photo's top left corner, so the clamped crop starts at (0, 0),
    // inside the blue stripe.
    QCOMPARE(wide.pixelColor(0, 0), QColor(0, 0, 255));
}

void FaceRecognitionServiceTest::thumbnailFileNames_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // Characters are replaced one for one and runs are not merged: the blank and "(" give two
    // underscores, and ")" plus the separator before the number give two more.
    QTest::newRow("blanks and brackets") << QStringLiteral("Grand Canyon (1).jpg") << 1
                                         << QStringLiteral("Grand_Canyon__1__1700000000000001_face_1.png");
    // A letter beyond ASCII becomes one underscore, not one for each of its UTF-8 bytes; the
    // hyphen is kept.
    QTest::newRow("letters beyond ASCII")
        << QStringLiteral("Müller-Ölberg.jpeg") << 0 << QStringLiteral("M_ller-_lberg_1700000000000001_face_0.png");
    QTest::newRow("only the last extension goes")
        << QStringLiteral("scan.2021.tif") << 3 << QStringLiteral("scan_2021_1700000000000001_face_3.png");
}

void FaceRecognitionServiceTest::thumbnailFileNames()
{
    QFETCH(QString, photo);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(FaceRecognitionService::thumbnailFileName(photo, 1700000000000001, index), expected);
}

void FaceRecognitionServiceTest::closestFaceToRecord()
{
    // Caught by hand, because the message is checked as well as the type.
    try {
        FaceRecognitionService::closestFaceToRecord({}, DetectedFaceRecord{});
        QFAIL("expected an error");
    } catch (const ArgumentError &error) {
        QCOMPARE(errorText(error), QStringLiteral("detectedFaces cannot be empty"));
    }
    // The record's centre is (125, 125); the distances below are measured from it.
    DetectedFaceRecord record;
    record.boxLeft = 100;
    record.boxTop = 100;
    record.boxWidth = 50;
    record.boxHeight = 50;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Centre 10 away and the same size, against the same centre but 60 wider (0.25 * 60 = 15).
    auto best = FaceRecognitionService::closestFaceToRecord({face(nan, 100, 50, 50), face(100, 90, 50, 50),
                                                             face(70, 100, 110, 50)},
                                                            record);
    // The face with a NaN edge comes first in the list and still must not win over a face whose
    // distance is a number. Of the other two, 10 is less than 15.
    QCOMPARE(best.box, QRectF(100, 90, 50, 50));
    // Equal distances: the earlier face.
    best = FaceRecognitionService::closestFaceToRecord({face(110, 100, 50, 50, 0.1), face(90, 100, 50, 50, 0.2)},
                                                       record);
    // Both centres are 10 away, at (135, 125) and (115, 125), so the score serves to tell which
    // face was chosen.
    QCOMPARE(best.score, 0.1);
    // No distance is a number: the first face.
    best = FaceRecognitionService::closestFaceToRecord({face(nan, 0, 1, 1, 0.3), face(nan, 0, 1, 1, 0.4)}, record);
    QCOMPARE(best.score, 0.3);
}

void FaceRecognitionServiceTest::cosineSimilarity()
{
    const QList<double> v{0.3, -0.4, 1.2};
    // Compared with a tolerance, since the square roots and the division may round.
    QVERIFY(std::fabs(FaceRecognitionService::cosineSimilarity(v, v) - 1.0) < 1e-12);
    // -1 also stands for "cannot be compared": a zero vector, lists of different lengths and two
    // empty lists all give it, the same value as truly opposite vectors.
    QCOMPARE(FaceRecognitionService::cosineSimilarity({0, 0, 0}, v), -1.0);
    QCOMPARE(FaceRecognitionService::cosineSimilarity(v, {1, 2}), -1.0);
    QCOMPARE(FaceRecognitionService::cosineSimilarity({}, {}), -1.0);
    QCOMPARE(FaceRecognitionService::cosineSimilarity({1, 0}, {-1, 0}), -1.0);
}

void FaceRecognitionServiceTest::consensusSimilarity_data()
{
    QTest::addColumn<QList<double>>("similarities");
    QTest::addColumn<double>("expected");
    QTest::newRow("three and more") << QList<double>{0.5, 0.9, 0.1, 0.8} << 0.705;
    // With the negative value gone a single similarity is left, and it is the result as it stands.
    QTest::newRow("a negative one is dropped") << QList<double>{-0.2, 0.7} << 0.7;
    // The larger value weighs more whatever the input order: 0.44 + 0.27 = 0.71.
    QTest::newRow("two") << QList<double>{0.6, 0.8} << 0.55 * 0.8 + 0.45 * 0.6;
    QTest::newRow("only negative") << QList<double>{-0.5, -0.1} << -1.0;
    QTest::newRow("none") << QList<double>{} << -1.0;
}

void FaceRecognitionServiceTest::consensusSimilarity()
{
    QFETCH(QList<double>, similarities);
    QFETCH(double, expected);
    // References at the given cosine to the probe (1, 0); one face without an embedding.
    QList<DetectedFaceRecord> references{withEmbedding({})};
    // The second component makes the vector's length 1, so its cosine to (1, 0) is s itself; 0.6,
    // for example, gives (0.6, 0.8).
    for (double s : similarities)
        references.append(withEmbedding({s, std::sqrt(1 - s * s)}));
    // The three largest are weighted, and a penalty is taken for the spread between the first and
    // third: 0.36 + 0.28 + 0.125 - 0.06.
    if (similarities == QList<double>{0.5, 0.9, 0.1, 0.8})
        expected = 0.40 * 0.9 + 0.35 * 0.8 + 0.25 * 0.5 - 0.15 * (0.9 - 0.5); // 0.705: the fourth is ignored
    QVERIFY(std::fabs(FaceRecognitionService::consensusSimilarity({1, 0}, references) - expected) < 1e-9);
}

void FaceRecognitionServiceTest::groupSimilarFaces()
{
    // B matches A at 0.65, C matches B at 0.9 but A only at 0.5: C opens its own group.
    const double by = std::sqrt(1 - 0.65 * 0.65);
    // Solves B·C = 0.65 * 0.5 + by * cy = 0.9 for cy, about 0.757; cz then brings C to length 1,
    // so the dot products are the cosines.
    const double cy = (0.9 - 0.65 * 0.5) / by;
    const double cz = std::sqrt(1 - 0.25 - cy * cy);
    const DetectedFaceRecord a = withEmbedding({1, 0, 0}, 0);
    const DetectedFaceRecord b = withEmbedding({0.65, by, 0}, 1);
    const DetectedFaceRecord c = withEmbedding({0.5, cy, cz}, 2);
    const DetectedFaceRecord bare = withEmbedding({}, 3);
    const DetectedFaceRecord d = withEmbedding({0.5, cy, cz}, 4); // joins C's group
    const DetectedFaceRecord e = withEmbedding({1, 0, 0}, 5);     // joins A's group
    // The record without an embedding stands between c and d, so d has to find C's group past it.
    const auto groups = FaceRecognitionService::groupSimilarFaces({a, b, c, bare, d, e});
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0], (QList<DetectedFaceRecord>{a, b, e}));
    QCOMPARE(groups[1], (QList<DetectedFaceRecord>{c, d}));
    QCOMPARE(groups[2], (QList<DetectedFaceRecord>{bare}));
    // Two faces without embeddings never join each other.
    QCOMPARE(FaceRecognitionService::groupSimilarFaces({bare, bare}).size(), 2);
}

QTEST_MAIN(FaceRecognitionServiceTest)
#include "tst_face_recognition_service.moc"
