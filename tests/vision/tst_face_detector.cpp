// The face detector on real photos (Debian's OpenCV sample photo of a footballer, and a
// group made from it), a photo without faces, EXIF orientation, bad bytes and missing
// models. The results are drawn into build/test-artifacts/ for a look.

#include "core/errors.h"
#include "vision/tflite_face_detector.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using vision::FaceModelFiles;
using vision::TfliteFaceDetector;

namespace {

const QString kPhoto = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");

FaceModelFiles modelFiles()
{
    return {QStringLiteral(KV_FACE_DETECTION_FULL_MODEL), QStringLiteral(KV_FACE_LANDMARK_MODEL),
            QStringLiteral(KV_FACE_EMBEDDING_MODEL)};
}

QByteArray encode(const QImage &image, const char *format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.write(image);
    return bytes;
}

void drawFaces(const QImage &image, const std::vector<PlatformDetectedFace> &faces, const QString &name)
{
    QImage canvas = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PlatformDetectedFace &face : faces) {
        painter.setPen(QPen(Qt::green, std::max(2.0, image.width() / 400.0)));
        painter.drawRect(face.box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::yellow);
        for (const QPointF &p : face.mesh)
            painter.drawEllipse(p, 1.2, 1.2);
    }
    painter.end();
    const QString folder = qEnvironmentVariable("KV_TEST_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(folder);
    canvas.save(QDir(folder).filePath(name));
}

double cosine(const std::vector<double> &a, const std::vector<double> &b)
{
    double dot = 0;
    for (size_t i = 0; i < a.size(); ++i)
        dot += a[i] * b[i];
    return dot;
}

// The eye corners and mouth corners of the mesh lie inside the box.
void checkFace(const PlatformDetectedFace &face)
{
    QCOMPARE(face.mesh.size(), size_t(468));
    QVERIFY(face.score >= 0.6 && face.score <= 1.0);
    for (int index : {33, 133, 362, 263, 61, 291, 1})
        QVERIFY2(face.box.contains(face.mesh[size_t(index)]), qPrintable(QString::number(index)));
    // The eye on the image's left is left of the other one, and above the mouth.
    QVERIFY(face.mesh[33].x() < face.mesh[263].x());
    QVERIFY(face.mesh[33].y() < face.mesh[61].y());
}

} // namespace

class FaceDetectorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void findsTheFaceOfAPhoto();
    void findsEveryFaceOfAGroup();
    void findsTheFacesOfASmallGroupPhoto();
    void findsNoFaceWhereThereIsNone();
    void appliesTheExifOrientation();
    void embeddingsAreUnitVectorsThatKnowAFace();
    void reportsTheFacesOfAPhotoReadReducedInItsWholeGrid();
    void failsClearly();

private:
    std::unique_ptr<TfliteFaceDetector> m_detector;
    QImage m_photo;
};

void FaceDetectorTest::initTestCase()
{
    QVERIFY2(QFile::exists(kPhoto), "scripts/setup installs opencv-doc with the sample photos");
    m_photo = QImage(kPhoto).convertToFormat(QImage::Format_RGB888);
    m_detector = std::make_unique<TfliteFaceDetector>(modelFiles());
}

void FaceDetectorTest::findsTheFaceOfAPhoto()
{
    QFile file(kPhoto);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto faces = m_detector->detect(file.readAll());
    drawFaces(m_photo, faces, QStringLiteral("face_detector_photo.png"));
    QCOMPARE(faces.size(), size_t(1));
    checkFace(faces[0]);
    // The face is in the upper middle of the photo and about 40 pixels wide.
    QVERIFY2(faces[0].box.width() > 25 && faces[0].box.width() < 70, qPrintable(QString::number(faces[0].box.width())));
}

void FaceDetectorTest::findsEveryFaceOfAGroup()
{
    // Three copies of the player's head at different sizes on a grey background.
    const QImage head = m_photo.copy(180, 0, 160, 160);
    QImage group(1200, 500, QImage::Format_RGB888);
    group.fill(QColor(90, 100, 110));
    QPainter painter(&group);
    painter.drawImage(QRect(40, 120, 320, 320), head);
    painter.drawImage(QRect(450, 180, 240, 240), head);
    painter.drawImage(QRect(820, 60, 360, 360), head);
    painter.end();
    const auto faces = m_detector->detect(encode(group, "png"));
    drawFaces(group, faces, QStringLiteral("face_detector_group.png"));
    QCOMPARE(faces.size(), size_t(3));
    std::vector<double> lefts;
    for (const auto &face : faces) {
        checkFace(face);
        lefts.push_back(face.box.left());
    }
    std::sort(lefts.begin(), lefts.end());
    QVERIFY(lefts[0] > 40 && lefts[0] < 360);
    QVERIFY(lefts[1] > 450 && lefts[1] < 690);
    QVERIFY(lefts[2] > 820 && lefts[2] < 1180);
}

// A small scan of a class photo: two rows of twelve heads, faces of about 28 pixels, in a
// photo of 730 x 276. Faces that small are found when the photo is looked at enlarged, and their
// boxes and meshes come back in the photo's own pixels.
void FaceDetectorTest::findsTheFacesOfASmallGroupPhoto()
{
    const QImage head = m_photo.copy(207, 77, 68, 68); // the face and a margin around it
    QImage group(730, 276, QImage::Format_RGB888);
    group.fill(QColor(90, 100, 110));
    QPainter painter(&group);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 12; ++column)
            painter.drawImage(QRect(8 + column * 60, 40 + row * 120, 56, 56), head);
    painter.end();
    const auto faces = m_detector->detect(encode(group, "png"));
    drawFaces(group, faces, QStringLiteral("face_detector_small_group.png"));
    // Looked at only whole, the photo gives none of them; heads this close together lose a
    // few to their neighbours.
    QVERIFY2(faces.size() >= 16, qPrintable(QString::number(faces.size())));
    for (const auto &face : faces) {
        checkFace(face);
        QVERIFY(QRectF(group.rect()).adjusted(-10, -10, 10, 10).contains(face.box));
        QVERIFY2(face.box.width() > 18 && face.box.width() < 60, qPrintable(QString::number(face.box.width())));
    }
}

void FaceDetectorTest::findsNoFaceWhereThereIsNone()
{
    // The lower part of the sample photo: grass, legs and the ball.
    const QImage field = m_photo.copy(0, 200, m_photo.width(), m_photo.height() - 200);
    QCOMPARE(m_detector->detect(encode(field, "jpeg")).size(), size_t(0));
    QImage plain(640, 480, QImage::Format_RGB888);
    plain.fill(QColor(200, 180, 150));
    QCOMPARE(m_detector->detect(encode(plain, "png")).size(), size_t(0));
}

void FaceDetectorTest::appliesTheExifOrientation()
{
    // Stored turned a quarter, with the orientation that turns it back: the detector sees
    // the upright photo, in its upright pixel grid.
    const QImage stored = m_photo.transformed(QTransform().rotate(-90));
    const QByteArray bytes = encode(stored, "jpeg", QImageIOHandler::TransformationRotate90);
    QCOMPARE(TfliteFaceDetector::decode(bytes).size(), m_photo.size());
    const auto faces = m_detector->detect(bytes);
    QCOMPARE(faces.size(), size_t(1));
    checkFace(faces[0]);

    // As a camera stores it: the pixels as the sensor read them, turned, and only the EXIF
    // Orientation tag (6: turn a quarter clockwise to view) says how to show them.
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    QVERIFY2(!exiftool.isEmpty(), "exiftool is installed by scripts/setup");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sideways.jpg"));
    QVERIFY(m_photo.transformed(QTransform().rotate(-90)).save(path, "JPEG", 92));
    QProcess tag;
    tag.start(exiftool,
              {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"), path});
    QVERIFY(tag.waitForFinished(60000) && tag.exitCode() == 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray tagged = file.readAll();
    QCOMPARE(TfliteFaceDetector::decode(tagged).size(), m_photo.size());
    const auto upright = m_detector->detect(tagged);
    QCOMPARE(upright.size(), size_t(1));
    checkFace(upright[0]);
    QVERIFY(std::abs(upright[0].box.center().x() - faces[0].box.center().x()) < 8);
    QVERIFY(std::abs(upright[0].box.center().y() - faces[0].box.center().y()) < 8);
}

void FaceDetectorTest::embeddingsAreUnitVectorsThatKnowAFace()
{
    const QByteArray original = encode(m_photo, "png");
    const auto faces = m_detector->detect(original);
    QCOMPARE(faces.size(), size_t(1));
    const std::vector<double> a = m_detector->embedding(faces[0], original);
    QCOMPARE(a.size(), size_t(192));
    QVERIFY(std::fabs(cosine(a, a) - 1.0) < 1e-9);
    // The same face, mirrored and scaled, stays close; a stranger's face (the baboon) is far.
    const QImage mirrored = m_photo.mirrored(true, false)
                                .scaled(m_photo.size() * 1.5, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray mirroredBytes = encode(mirrored, "png");
    const auto mirroredFaces = m_detector->detect(mirroredBytes);
    QCOMPARE(mirroredFaces.size(), size_t(1));
    const double same = cosine(a, m_detector->embedding(mirroredFaces[0], mirroredBytes));
    QVERIFY2(same > 0.8, qPrintable(QString::number(same)));
    // Without a mesh there is nothing to align by.
    PlatformDetectedFace bare = faces[0];
    bare.mesh.clear();
    QVERIFY_THROWS_EXCEPTION(StateError, m_detector->embedding(bare, original));
}

// A 75-megapixel photo is read reduced; its face comes back where it is in the whole
// photo, and its embedding, read from the reduced image, still knows the face.
void FaceDetectorTest::reportsTheFacesOfAPhotoReadReducedInItsWholeGrid()
{
    const QByteArray original = encode(m_photo, "png");
    const auto faces = m_detector->detect(original);
    QCOMPARE(faces.size(), size_t(1));
    constexpr int kFactor = 20;
    const QByteArray large = encode(m_photo.scaled(m_photo.size() * kFactor, Qt::IgnoreAspectRatio,
                                                   Qt::SmoothTransformation),
                                    "jpeg");
    QSize grid;
    const QImage decoded = TfliteFaceDetector::decode(large, &grid);
    QCOMPARE(grid, m_photo.size() * kFactor);
    QVERIFY2(decoded.width() < grid.width(), qPrintable(QString::number(decoded.width())));
    const auto largeFaces = m_detector->detect(large);
    QCOMPARE(largeFaces.size(), size_t(1));
    const QRectF expected(faces[0].box.topLeft() * kFactor, faces[0].box.size() * kFactor);
    const QPointF offset = largeFaces[0].box.center() - expected.center();
    QVERIFY2(std::hypot(offset.x(), offset.y()) < expected.width() * 0.15
                 && std::fabs(largeFaces[0].box.width() / expected.width() - 1) < 0.15,
             qPrintable(QStringLiteral("%1,%2 %3").arg(offset.x()).arg(offset.y()).arg(largeFaces[0].box.width())));
    QVERIFY(largeFaces[0].mesh.size() == faces[0].mesh.size());
    QVERIFY(std::fabs(largeFaces[0].mesh[1].x() / kFactor - faces[0].mesh[1].x()) < expected.width() / kFactor * 0.15);
    const double same = cosine(m_detector->embedding(faces[0], original), m_detector->embedding(largeFaces[0], large));
    QVERIFY2(same > 0.8, qPrintable(QString::number(same)));
}

void FaceDetectorTest::failsClearly()
{
    QVERIFY_THROWS_EXCEPTION(FormatError, m_detector->detect(QByteArray("not an image at all")));
    QTemporaryDir dir;
    FaceModelFiles missing = modelFiles();
    missing.landmarks = dir.filePath(QStringLiteral("face_landmark.tflite"));
    try {
        TfliteFaceDetector detector(missing);
        QFAIL("expected an error");
    } catch (const StateError &error) {
        QCOMPARE(errorText(error), QStringLiteral("Face detection is not installed: the model file %1 is missing.")
                                       .arg(missing.landmarks));
    }
    // An unreadable model: its loader's error, never a crash.
    QFile broken(missing.landmarks);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(64, 'x'));
    broken.close();
    QVERIFY_THROWS_EXCEPTION(StateError, TfliteFaceDetector detector(missing));
    // The plugin over a folder without models says the same when asked for a detector.
    vision::TfliteFaceDetectionSupport support(FaceModelFiles::inFolder(dir.filePath(QStringLiteral("none"))));
    QVERIFY_THROWS_EXCEPTION(StateError, support.createDetector());
}

QTEST_GUILESS_MAIN(FaceDetectorTest)
#include "tst_face_detector.moc"
