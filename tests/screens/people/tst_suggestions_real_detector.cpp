// Recognition suggestions with the real face detector on real photos of two people
// (Debian's OpenCV sample photo of a footballer and its sample of the Mona Lisa), six
// variants each (scale, crop, brightness). Two faces of each person are named; every
// other face must then be suggested as its own person. The recognition model is not
// installed on this machine, so the detector's own embeddings stand in for the stored
// recognition vectors: the suggestion pipeline is the same for any vectors.

#include "core/json.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "people_fixtures.h"
#include "screens/people/unidentified_faces_state.h"
#include "services/face_analysis_steps.h"
#include "support/test_home.h"
#include "vision/tflite_face_detector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

using namespace people_fixtures;

namespace {

// A sample photo missing from this path makes the test fail rather than skip, so both files are a
// precondition of the run.
const QString kFootballer = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
const QString kPainting = QStringLiteral("/usr/share/doc/opencv-doc/opencv4/html/julia_facedetect_sample.jpg");

// The three macros must expand to string literals, because QStringLiteral builds its data at
// compile time.
vision::FaceModelFiles modelFiles()
{
    return {QStringLiteral(KV_FACE_DETECTION_FULL_MODEL), QStringLiteral(KV_FACE_LANDMARK_MODEL),
            QStringLiteral(KV_FACE_EMBEDDING_MODEL)};
}

} // namespace

class TestSuggestionsRealDetector : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    // Writes the six JPEGs and returns their records in the order of i. The test relies on that
    // order: it names the faces of records 0 and 1 and expects suggestions for 2 to 5.
    QList<CofraPhoto> variants(const QString &source, const QString &stem)
    {
        // The pixel loop below casts scan lines to QRgb, which needs the four bytes per pixel of
        // Format_RGB32.
        const QImage image = QImage(source).convertToFormat(QImage::Format_RGB32);
        const QString folder = m_home->path(QStringLiteral("Library"));
        QDir().mkpath(folder);
        QList<CofraPhoto> photos;
        for (int i = 0; i < 6; ++i) {
            // Scales run from 0.85 for i = 0 to 1.10 for i = 5, so the last two variants are not
            // smaller than the source.
            const double scale = 0.85 + 0.05 * i;
            // The crop starts at x 0, 6 or 12 and y 0 or 6. Taking 18 off the width and 12 off the
            // height keeps it inside the scaled image: the furthest right edge is 12 + width - 18,
            // six pixels short. A rectangle reaching outside would be padded with empty pixels.
            QImage variant = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .copy(i % 3 * 6, i % 2 * 6, int(image.width() * scale) - 18,
                                       int(image.height() * scale) - 12);
            // Brightness rises by 0, 8 or 16 per channel. The clamp to 255 matters because qRgb
            // keeps only the low eight bits: 250 + 16 = 266 would come out as 10, a dark pixel in
            // a bright area.
            const int lift = (i % 3) * 8;
            for (int y = 0; y < variant.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(variant.scanLine(y));
                for (int x = 0; x < variant.width(); ++x)
                    line[x] = qRgb(std::min(255, qRed(line[x]) + lift), std::min(255, qGreen(line[x]) + lift),
                                   std::min(255, qBlue(line[x]) + lift));
            }
            const QString path = QStringLiteral("%1/%2 %3.jpg").arg(folder, stem).arg(i);
            variant.save(path, "JPG", 92);
            // Read only after the save, so that size and modification time are those of the
            // written file.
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
    // Each test function gets its own home. QTest also calls cleanup() after a failed check, so
    // the home goes away either way.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void namingTwoFacesSuggestsThatPersonForTheOthers()
    {
        QVERIFY2(QFile::exists(kFootballer) && QFile::exists(kPainting),
                 "scripts/setup installs opencv-doc with the sample photos");
        const QList<CofraPhoto> footballer = variants(kFootballer, QStringLiteral("footballer"));
        const QList<CofraPhoto> painting = variants(kPainting, QStringLiteral("painting"));
        FaceAnalysisSteps steps = FaceAnalysisSteps::installed(
            std::make_shared<vision::TfliteFaceDetectionSupport>(modelFiles()));
        // The largest face of each photo, stored with its embedding as the recognition vector.
        QHash<QString, DetectedFaceRecord> byPhoto;
        // Both people are scanned in one run. The callback stores one face per photo and fills
        // byPhoto, which every later check uses to get from a photo to its stored face.
        steps.scanPhotosIncrementally(
            footballer + painting,
            [&](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces) {
                // Compares by box area. An empty face list gives cend(), so that test must stand
                // before the look at the embedding. A photo skipped here leaves byPhoto short,
                // which the count of 12 below catches.
                const auto largest = std::max_element(faces.cbegin(), faces.cend(), [](const auto &a, const auto &b) {
                    return a.boxWidth * a.boxHeight < b.boxWidth * b.boxHeight;
                });
                if (largest == faces.cend() || largest->embedding.isEmpty())
                    return;
                // The record returned from storing carries the id under which the vector is saved
                // next.
                DetectedFaceRecord stored = storeOne(*largest);
                QStringList values;
                // The vector is stored as JSON array text such as [0.25,-0.5]. Nine significant
                // digits are enough to tell any two 32-bit floats apart.
                for (double v : largest->embedding)
                    values.append(QString::number(v, 'g', 9));
                FaceScanStore(db()).saveSFaceEmbedding(QLatin1Char('[') + values.join(QLatin1Char(','))
                                                           + QLatin1Char(']'),
                                                       *stored.id);
                byPhoto.insert(photo.filePath, stored);
            },
            [] { return false; });
        steps.releaseEmbeddings();
        // Two people times six variants. This must hold before the loops below, since value() on a
        // missing path gives a record without an id, and that id is dereferenced.
        QCOMPARE(byPhoto.size(), 12);
        for (int i = 0; i < 2; ++i) {
            FaceStore(db()).confirmFaceGroup({*byPhoto.value(footballer[i].filePath).id}, QStringLiteral("Leo"));
            FaceStore(db()).confirmFaceGroup({*byPhoto.value(painting[i].filePath).id}, QStringLiteral("Lisa"));
        }

        // The delay is replaced before load(), so that delayed work is run by runAll() at a known
        // point and the checks need no waiting.
        ManualDelays delays;
        UnidentifiedFacesState state;
        state.setDelayForTesting(delays.delay());
        state.load();
        delays.runAll();
        QVERIFY(!state.error());
        // Twelve stored faces less the four confirmed ones.
        QCOMPARE(state.faces().size(), 8);
        for (int i = 2; i < 6; ++i) {
            const auto leo = state.suggestionFor(byPhoto.value(footballer[i].filePath));
            const auto lisa = state.suggestionFor(byPhoto.value(painting[i].filePath));
            // The suggestion is optional, so it is tested before its name is read. The file name
            // in the message tells which variant failed.
            QVERIFY2(leo && leo->personName == QLatin1String("Leo"), qPrintable(footballer[i].fileName));
            QVERIFY2(lisa && lisa->personName == QLatin1String("Lisa"), qPrintable(painting[i].fileName));
        }
        // Comparing whole lists also pins the order, Leo before Lisa, and shows that no third name
        // was suggested.
        QCOMPARE(state.personCounts(),
                 (QList<std::pair<QString, int>>{{QStringLiteral("Leo"), 4}, {QStringLiteral("Lisa"), 4}}));
        // With the person chosen, that person's faces are the ones listed.
        state.setPersonFilter(QStringLiteral("Leo"));
        QCOMPARE(state.shownFaces().size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestSuggestionsRealDetector)
#include "tst_suggestions_real_detector.moc"
