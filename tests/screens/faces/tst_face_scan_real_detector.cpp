// The whole-library scan and the face review with the real face detector on real photos:
// twenty variants (scale, crop, brightness) of Debian's OpenCV sample photo of a
// footballer, stopped safely after ten and reopened, then the faces found grouped.

#include "database/database_helper.h"
#include "screens/faces/face_review_state.h"
#include "services/whole_library_face_scan.h"
#include "support/test_home.h"
#include "vision/tflite_face_detector.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>
#include <QTest>

namespace {

const QString kPhoto = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");

vision::FaceModelFiles modelFiles()
{
    // The macros must expand to string literals, because QStringLiteral builds its string at
    // compile time.
    return {QStringLiteral(KV_FACE_DETECTION_FULL_MODEL), QStringLiteral(KV_FACE_LANDMARK_MODEL),
            QStringLiteral(KV_FACE_EMBEDDING_MODEL)};
}

} // namespace

// The same detection steps serve the interrupted scan, the reopened one and the review; only the
// interrupted scan gets a wrapper that pauses it.
class TestFaceScanRealDetector : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    // Writes the variants into the test home and describes each one as a photo record. Pictures 3
    // and 13 share the scale 0.96 and the left offset 12, but differ in top offset (0 and 4) and
    // in brightness (18 and 6), so no two variants are made alike.
    QList<CofraPhoto> writeLibrary()
    {
        // The pixel loop below treats each line as QRgb values, which needs this 32-bit format.
        const QImage source = QImage(kPhoto).convertToFormat(QImage::Format_RGB32);
        const QString folder = m_home->path(QStringLiteral("Library"));
        QDir().mkpath(folder);
        QList<CofraPhoto> photos;
        for (int i = 0; i < 20; ++i) {
            const double scale = 0.9 + 0.02 * (i % 10);
            // Scales run from 0.90 to 1.08. The crop starts at most 16 pixels in and 8 down and is
            // 20 narrower and 12 lower than the scaled picture, so it stays inside and picks up no
            // empty border.
            QImage variant = source.scaled(source.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .copy(i % 5 * 4, i % 3 * 4, int(source.width() * scale) - 20,
                                       int(source.height() * scale) - 12);
            const int lift = (i % 4) * 6;
            for (int y = 0; y < variant.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(variant.scanLine(y));
                // Capped at 255 because qRgb keeps only the low eight bits: 250 + 18 would wrap
                // round to 12 and turn a bright spot dark.
                for (int x = 0; x < variant.width(); ++x)
                    line[x] = qRgb(std::min(255, qRed(line[x]) + lift), std::min(255, qGreen(line[x]) + lift),
                                   std::min(255, qBlue(line[x]) + lift));
            }
            const QString path = QStringLiteral("%1/match %2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
            variant.save(path, "JPG", 92);
            // Read after saving, so that size and time are those of the finished file.
            const QFileInfo info(path);
            CofraPhoto photo;
            photo.filePath = path;
            photo.fileName = info.fileName();
            photo.extension = QStringLiteral(".jpg");
            photo.fileSize = info.size();
            photo.modifiedMilliseconds = info.lastModified().toMSecsSinceEpoch();
            photos.append(photo);
        }
        return photos;
    }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void stopsSafelyResumesAndGroupsThePerson()
    {
        // Without the sample photo the test stops here with a hint, instead of failing later on
        // empty pictures.
        QVERIFY2(QFile::exists(kPhoto), "scripts/setup installs opencv-doc with the sample photos");
        const QList<CofraPhoto> photos = writeLibrary();
        FaceAnalysisSteps steps = FaceAnalysisSteps::installed(
            std::make_shared<vision::TfliteFaceDetectionSupport>(modelFiles()));

        // The run waits after its tenth photo until the stop request is in.
        auto paused = std::make_shared<QSemaphore>();
        auto resume = std::make_shared<QSemaphore>();
        // A copy is wrapped so that the original steps stay free of the pause; the reopened scan
        // and the review use those.
        FaceAnalysisSteps pausing = steps;
        pausing.scanPhotosIncrementally = [scan = steps.scanPhotosIncrementally, paused,
                                           resume](const QList<CofraPhoto> &list,
                                                   const FaceAnalysisSteps::PhotoScanned &onPhoto,
                                                   const std::function<bool()> &shouldStop) {
            int done = 0;
            scan(
                list,
                [&](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces) {
                    // The photo is reported before the wait, so the tenth one belongs to the run
                    // when the stop request arrives.
                    onPhoto(photo, faces);
                    if (++done == 10) {
                        paused->release();
                        resume->acquire();
                    }
                },
                shouldStop);
        };

        WholeLibraryFaceScanState state(photos, pausing);
        state.prepare();
        QTRY_VERIFY_WITH_TIMEOUT(!state.preparing(), 20000);
        QCOMPARE(state.startButtonText(), QStringLiteral("Start Whole Library Scan"));
        state.start();
        // The long limit leaves time for real detection on ten photos.
        QVERIFY(paused->tryAcquire(1, 120000));
        // The request goes in before the scan is let go; the other way round, an eleventh photo
        // could slip through.
        state.stopSafely();
        resume->release();
        QTRY_VERIFY_WITH_TIMEOUT(!state.running() && !state.preparing(), 60000);
        QVERIFY(!state.error());
        QCOMPARE(state.processedThisRun(), 10);
        // A lower bound, since the detector may find more than one face in a picture.
        QVERIFY2(state.facesFoundThisRun() >= 10, qPrintable(QString::number(state.facesFoundThisRun())));

        // A new state over the same photos knows of the first run only through what was stored: 20
        // photos less the 10 processed leaves 10.
        WholeLibraryFaceScanState reopened(photos, steps);
        reopened.prepare();
        QTRY_VERIFY_WITH_TIMEOUT(!reopened.preparing(), 20000);
        QCOMPARE(reopened.remaining().size(), 10);
        QCOMPARE(reopened.startButtonText(), QStringLiteral("Resume Scan"));

        // The review puts the footballer's ten faces into one group.
        QList<DetectedFaceRecord> reviewed;
        connect(&state, &WholeLibraryFaceScanState::reviewReady, this,
                [&](const QList<DetectedFaceRecord> &faces) { reviewed = faces; });
        state.reviewThisRun();
        QTRY_VERIFY_WITH_TIMEOUT(!reviewed.isEmpty(), 20000);
        // The groups are there straight after construction; loading known faces is needed only for
        // suggestions, which this test does not look at.
        FaceReviewState review(reviewed, steps);
        QVERIFY(!review.groups().isEmpty());
        // Counts different photos and not faces, because two faces from one picture could
        // otherwise hide a photo that is absent from the group. Ten means that every photo of the
        // stopped run is represented.
        QStringList photosOfLargest;
        for (const DetectedFaceRecord &face : review.groups().first())
            if (!photosOfLargest.contains(face.photoFilePath))
                photosOfLargest.append(face.photoFilePath);
        QCOMPARE(photosOfLargest.size(), 10);
    }
};

QTEST_GUILESS_MAIN(TestFaceScanRealDetector)
#include "tst_face_scan_real_detector.moc"
