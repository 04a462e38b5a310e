// The recognition-embedding backfill of 200 stored faces on real photos (20 photos of
// ten heads of Debian's OpenCV sample footballer each) against detection alone on the same
// photos, which the backfill does once per photo. The backfill's row reports the
// embedding's share of its time ("embedding_share": 1 - detection / backfill). The SFace
// weights are not shipped with the build, so the recognition model is a small stand-in
// written here with the same input and a 128-value output: the share measured is the
// alignment, warp and tensor work around the model, plus the stand-in's run.

#include "bench_report.h"
#include "core/sql/sql_factory.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "platform/plugin_registry.h"
#include "services/face_analysis_steps.h"
#include "services/sface_backfill_service.h"
#include "services/sface_recognition_service.h"
#include "support/onnx_model_writer.h"
#include "vision/onnx_runtime_sessions.h"
#include "vision/tflite_face_detector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Times two passes over the same generated photos, first face detection alone and then the
// embedding backfill, and relates the two times. Before either benchmark runs, main points the
// folders and the database at a temporary directory, writes the photos and scans them so that the
// face table has rows to fill. The photo list, the detector and the average detection time are
// shared through function statics and one global. The backfill reads that average, so detection
// has to run first for the share and the ratio to appear.
const QString kSample = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
constexpr int kPhotos = 20; // 200 faces: the detector with the mesh takes seconds a photo on a busy machine

// Created on first use and deleted with its contents when the program's statics are destroyed, so
// photos, model and databases leave nothing behind.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QList<CofraPhoto> &photos()
{
    static QList<CofraPhoto> list;
    return list;
}

// One detector serves the scan in main, the detection benchmark and the backfill's steps, so both
// timed passes use the same models.
std::shared_ptr<FaceDetectionSupport> detection()
{
    static auto support = std::make_shared<vision::TfliteFaceDetectionSupport>(
        vision::FaceModelFiles{QStringLiteral(KV_FACE_DETECTION_FULL_MODEL), QStringLiteral(KV_FACE_LANDMARK_MODEL),
                               QStringLiteral(KV_FACE_EMBEDDING_MODEL)});
    return support;
}

// Takes the installed steps and swaps only the two embedding functions. Both lambdas hold the same
// shared recognition service, which therefore lives as long as any copy of these steps does.
FaceAnalysisSteps steps(const QString &modelPath)
{
    FaceAnalysisSteps s = FaceAnalysisSteps::installed(detection());
    auto recognition = std::make_shared<SFaceRecognitionService>(std::shared_ptr<InferenceSessions>(), modelPath);
    s.embeddingForFaceBytes = [recognition](const QByteArray &bytes, const PlatformDetectedFace &face) {
        return recognition->embeddingForFaceBytes(bytes, face);
    };
    s.releaseEmbeddings = [recognition] { recognition->dispose(); };
    return s;
}

// The graph flattens the 1x3x112x112 input to 37,632 values and slices out positions 0 to 127, so
// the output is row 0 of the first channel (112 values) plus 16 values of row 1. It costs almost
// nothing to run and still depends on the warped face it is given.
QString writeStandInModel()
{
    OnnxModelWriter writer;
    writer.input("data", {1, 3, 112, 112});
    writer.int64Initializer("flat", {2}, {1, 3 * 112 * 112});
    writer.int64Initializer("starts", {1}, {0});
    writer.int64Initializer("ends", {1}, {128});
    writer.int64Initializer("axes", {1}, {1});
    writer.node("Reshape", {"data", "flat"}, {"pixels"});
    writer.node("Slice", {"pixels", "starts", "ends", "axes"}, {"fc1"});
    writer.output("fc1", {1, 128});
    const QString path = workDir().filePath(QStringLiteral("sface_stand_in.onnx"));
    if (!writer.save(path))
        qFatal("cannot write the stand-in model");
    return path;
}

// Fills photos() as well as the folder, so it runs once, before the scan and the benchmarks read
// the list.
void writePhotos()
{
    const QImage head = QImage(kSample).convertToFormat(QImage::Format_RGB888).copy(180, 0, 160, 160);
    QDir().mkpath(workDir().filePath(QStringLiteral("photos")));
    for (int i = 0; i < kPhotos; ++i) {
        QImage photo(1800, 800, QImage::Format_RGB888);
        // With i from 0 to 19 the red value runs from 90 to 109, which gives each photo a
        // different background.
        photo.fill(QColor(90 + i % 20, 100, 110));
        QPainter painter(&photo);
        // Two rows of five heads: x runs 40, 390 up to 1440 and y is 40 or 420. The last head ends
        // at 1740 by 720, inside the 1800 by 800 photo, with 50 pixels between columns and 80
        // between rows.
        for (int k = 0; k < 10; ++k)
            painter.drawImage(QRect(40 + (k % 5) * 350, 40 + (k / 5) * 380, 300, 300), head);
        painter.end();
        CofraPhoto entry;
        entry.filePath = workDir().filePath(QStringLiteral("photos/group%1.jpg").arg(i));
        entry.fileName = QStringLiteral("group%1.jpg").arg(i);
        photo.save(entry.filePath, "JPG", 90);
        photos().append(entry);
    }
}

qint64 storedFaces()
{
    return DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM photo_faces")).integer();
}

// Average seconds of one detection pass. It stays 0 when a filter leaves BM_DetectionAlone out,
// and BM_Backfill then reports no share or ratio.
double g_detectionSeconds = 0;

// Reading each file from disk falls inside the clock, together with the detection itself.
void BM_DetectionAlone(benchmark::State &state)
{
    FaceAnalysisSteps s = FaceAnalysisSteps::installed(detection());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t faces = 0;
        for (const CofraPhoto &photo : photos()) {
            QFile file(photo.filePath);
            file.open(QIODevice::ReadOnly);
            faces += s.detectFacesWithMesh(file.readAll()).size();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        state.counters["faces"] = double(faces);
    }
    g_detectionSeconds = total / double(state.iterations());
}

void BM_Backfill(benchmark::State &state)
{
    const QString model = writeStandInModel();
    double total = 0;
    for (auto _ : state) {
        // Empties each stored embedding before the clock starts, so a further iteration would not
        // meet the results of the one before.
        DatabaseHelper::instance().execute(QStringLiteral("UPDATE photo_faces SET sface_embedding_json = '[]'"));
        SFaceBackfillService service(DatabaseHelper::instance(), steps(model));
        const auto start = std::chrono::steady_clock::now();
        const SFaceBackfillResult result = service.backfillMissing(0, 5000, [] { return false; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        service.dispose();
        state.SetIterationTime(seconds);
        total += seconds;
        state.counters["saved"] = result.saved;
        // A time for a partly failed pass would be misleading, so the row is marked as an error
        // unless each record was saved.
        if (result.saved != result.records)
            state.SkipWithError("not every face got an embedding");
    }
    bench::printBaseline("BM_Backfill", "the face detection of the same photos alone");
    // Guards the division. With detection at 4 s and the backfill at 5 s, the share is 1 - 4/5 =
    // 0.2 and the printed ratio is 1.25; the target of 0 makes it a plain figure.
    if (g_detectionSeconds > 0) {
        state.counters["embedding_share"] = 1.0 - g_detectionSeconds / (total / double(state.iterations()));
        bench::printRatio("BM_Backfill", (total / double(state.iterations())) / g_detectionSeconds, 0,
                          "the whole backfill against its detection alone");
    }
}

} // namespace

// Registration order is the default run order, so this line stays above the backfill's. Manual
// time means that only the seconds passed to SetIterationTime count.
BENCHMARK(BM_DetectionAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Backfill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StandardFolders::useRoot(workDir().path());
    // The root and the database factory are set before the first use of DatabaseHelper, which
    // comes with the scan below.
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>(workDir().filePath("databases")));
    NativePluginRegistry::instance().add(std::make_shared<OnnxRuntimeSessions>());
    writePhotos();
    // The faces as a whole-library scan stores them.
    FaceAnalysisSteps scan = FaceAnalysisSteps::installed(detection());
    scan.scanPhotosIncrementally(
        photos(),
        [](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces) {
            FaceScanStore(DatabaseHelper::instance()).replaceFacesForPhotos({photo.filePath}, faces);
        },
        [] { return false; });
    // 180 is nine tenths of the 200 heads drawn. Falling short only warns, and the benchmarks
    // still run on the faces that were found.
    if (storedFaces() < 180)
        qWarning("only %lld faces were found on the photos", storedFaces());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseHelper::instance().resetForTesting();
    return 0;
}
