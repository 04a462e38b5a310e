// Recognition embeddings on ONNX Runtime, with small models the test writes in place of
// the SFace file: the alignment by five mesh points, the raw NCHW input, the normalised
// output, and each failure's text.

#include "core/errors.h"
#include "services/sface_recognition_service.h"
#include "support/onnx_model_writer.h"
#include "vision/face_alignment.h"
#include "vision/onnx_runtime_sessions.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Counts the sessions it opens; runs them on ONNX Runtime.
class CountingSessions : public OnnxRuntimeSessions {
public:
    using OnnxRuntimeSessions::openSession;
    std::unique_ptr<InferenceSession> openSession(const QString &path, const InferenceSessionOptions &options) override
    {
        ++opened;
        return OnnxRuntimeSessions::openSession(path, options);
    }
    int opened = 0;
};

// A session whose answer lacks the output it names.
class SilentSessions : public InferenceSessions {
public:
    using InferenceSessions::openSession;
    std::unique_ptr<InferenceSession> openSession(const QString &, const InferenceSessionOptions &) override
    {
        struct Silent : InferenceSession {
            std::vector<std::string> inputNames() const override { return {"data"}; }
            std::vector<std::string> outputNames() const override { return {"fc1"}; }
            std::map<std::string, InferenceTensor> run(const std::map<std::string, InferenceTensor> &) override
            {
                return {};
            }
        };
        return std::make_unique<Silent>();
    }
};

// A photo of 2x2 blocks, block (bx, by) coloured (bx * 10 + 1, by * 10 + 2, 200).
QByteArray blockPhoto()
{
    QImage image(400, 400, QImage::Format_RGB888);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            image.setPixelColor(x, y, QColor((x / 2) * 10 % 250 + 1, (y / 2) * 10 % 250 + 2, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A face whose five landmarks are the template scaled by 2 and shifted: the crop's pixel
// (x, y) then reads the photo's block (x + shift / 2, y + shift / 2).
PlatformDetectedFace faceAt(double shift)
{
    PlatformDetectedFace face;
    face.mesh.assign(468, QPointF(0, 0));
    const auto &t = vision::alignmentTemplate112();
    auto at = [&](int i) { return QPointF(t[size_t(i)].x() * 2 + shift, t[size_t(i)].y() * 2 + shift); };
    face.mesh[33] = face.mesh[133] = at(0);
    face.mesh[362] = face.mesh[263] = at(1);
    face.mesh[1] = at(2);
    face.mesh[61] = at(3);
    face.mesh[291] = at(4);
    return face;
}

} // namespace

class SFaceRecognitionServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void embedsTheAlignedCrop();
    void landmarksOffTheImageReadBlack();
    void anAllZeroOutputStaysAsItIs();
    void failuresSayWhy();
    void sessionLifecycle();
    void cosineSimilarity();

private:
    QString m_pickModel;
    QString m_zeroModel;
    QTemporaryDir m_dir;
};

void SFaceRecognitionServiceTest::initTestCase()
{
    // Picks red (0,0), red (1,0), green (0,0) and blue (0,0) of the NCHW input.
    OnnxModelWriter pick;
    pick.input("data", {1, 3, 112, 112});
    pick.int64Initializer("indices", {4}, {0, 1, 112 * 112, 2 * 112 * 112});
    pick.node("Flatten", {"data"}, {"flat"}, {{"axis", 1}});
    pick.node("Gather", {"flat", "indices"}, {"fc1"}, {{"axis", 1}});
    pick.output("fc1", {1, 4});
    m_pickModel = m_dir.filePath(QStringLiteral("pick.onnx"));
    QVERIFY(pick.save(m_pickModel));

    OnnxModelWriter zero;
    zero.input("input", {1, 3, 112, 112});
    zero.int64Initializer("indices", {3}, {0, 1, 2});
    zero.floatInitializer("nothing", {1}, {0.0f});
    zero.node("Flatten", {"input"}, {"flat"}, {{"axis", 1}});
    zero.node("Gather", {"flat", "indices"}, {"picked"}, {{"axis", 1}});
    zero.node("Mul", {"picked", "nothing"}, {"output"});
    zero.output("output", {1, 3});
    m_zeroModel = m_dir.filePath(QStringLiteral("zero.onnx"));
    QVERIFY(zero.save(m_zeroModel));
}

void SFaceRecognitionServiceTest::embedsTheAlignedCrop()
{
    SFaceRecognitionService service(std::make_shared<OnnxRuntimeSessions>(), m_pickModel);
    // Shift 20: crop pixel (0,0) reads block (10,10) = (101, 102, 200), pixel (1,0) block (11,10).
    const QList<double> embedding = service.embeddingForFaceBytes(blockPhoto(), faceAt(20));
    const QList<double> raw{101, 111, 102, 200};
    double norm = 0;
    for (double v : raw)
        norm += v * v;
    norm = std::sqrt(norm);
    QCOMPARE(embedding.size(), 4);
    for (int i = 0; i < 4; ++i)
        QVERIFY2(std::fabs(embedding[i] - raw[i] / norm) < 1e-6, qPrintable(QString::number(embedding[i] * norm)));
    QVERIFY(std::fabs(SFaceRecognitionService::cosineSimilarity(embedding, embedding) - 1.0) < 1e-9);
}

void SFaceRecognitionServiceTest::landmarksOffTheImageReadBlack()
{
    SFaceRecognitionService service(std::make_shared<OnnxRuntimeSessions>(), m_pickModel);
    // Shift -40: the crop's first pixels map about 40 pixels outside the photo and read
    // black (the photo has no black pixel, so these can only come from outside).
    const QList<double> embedding = service.embeddingForFaceBytes(blockPhoto(), faceAt(-40));
    QCOMPARE(embedding, (QList<double>{0, 0, 0, 0}));
}

void SFaceRecognitionServiceTest::anAllZeroOutputStaysAsItIs()
{
    SFaceRecognitionService service(std::make_shared<OnnxRuntimeSessions>(), m_zeroModel);
    QCOMPARE(service.embeddingForFaceBytes(blockPhoto(), faceAt(20)), (QList<double>{0, 0, 0}));
}

void SFaceRecognitionServiceTest::failuresSayWhy()
{
    auto message = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const std::exception &error) {
            return errorText(error);
        }
        return QString();
    };
    const QString missing = m_dir.filePath(QStringLiteral("face_recognition_sface_2021dec.onnx"));
    SFaceRecognitionService notInstalled(std::make_shared<OnnxRuntimeSessions>(), missing);
    QVERIFY(!notInstalled.isModelInstalled());
    QCOMPARE(message([&] { notInstalled.embeddingForFaceBytes(blockPhoto(), faceAt(20)); }),
             QStringLiteral("The face recognition model is not installed: %1 is missing.").arg(missing));

    SFaceRecognitionService service(std::make_shared<OnnxRuntimeSessions>(), m_pickModel);
    PlatformDetectedFace noMesh = faceAt(20);
    noMesh.mesh.resize(291);
    QCOMPARE(message([&] { service.embeddingForFaceBytes(blockPhoto(), noMesh); }),
             QStringLiteral("Recognition embeddings need a face mesh, which the face detector's standard and full "
                            "modes provide."));
    QCOMPARE(message([&] { service.embeddingForFaceBytes(QByteArray("not a photo"), faceAt(20)); }),
             QStringLiteral("Could not decode source image."));
    PlatformDetectedFace onePoint = faceAt(20);
    for (int i : {33, 133, 362, 263, 1, 61, 291})
        onePoint.mesh[size_t(i)] = QPointF(50, 50);
    QCOMPARE(message([&] { service.embeddingForFaceBytes(blockPhoto(), onePoint); }),
             QStringLiteral("Degenerate face landmarks."));
    vision::SimilarityTransform flat;
    flat.a = flat.b = 0;
    QCOMPARE(message([&] { flat.inverse(); }), QStringLiteral("Transform is not invertible."));

    SFaceRecognitionService silent(std::make_shared<SilentSessions>(), m_pickModel);
    QCOMPARE(message([&] { silent.embeddingForFaceBytes(blockPhoto(), faceAt(20)); }),
             QStringLiteral("SFace returned no output."));
}

void SFaceRecognitionServiceTest::sessionLifecycle()
{
    auto sessions = std::make_shared<CountingSessions>();
    SFaceRecognitionService service(sessions, m_pickModel);
    service.dispose(); // nothing open: nothing to do
    QCOMPARE(sessions->opened, 0);
    service.initialize();
    service.initialize();
    service.embeddingForFaceBytes(blockPhoto(), faceAt(20));
    QCOMPARE(sessions->opened, 1);
    service.dispose();
    service.embeddingForFaceBytes(blockPhoto(), faceAt(20));
    QCOMPARE(sessions->opened, 2);
}

void SFaceRecognitionServiceTest::cosineSimilarity()
{
    QCOMPARE(SFaceRecognitionService::cosineSimilarity({}, {}), -1.0);
    QCOMPARE(SFaceRecognitionService::cosineSimilarity({1, 0}, {1, 0, 0}), -1.0);
    QCOMPARE(SFaceRecognitionService::cosineSimilarity({0, 0}, {1, 0}), -1.0);
    QVERIFY(std::fabs(SFaceRecognitionService::cosineSimilarity({0.6, 0.8}, {0.8, 0.6}) - 0.96) < 1e-12);
}

QTEST_GUILESS_MAIN(SFaceRecognitionServiceTest)
#include "tst_sface_recognition_service.moc"
