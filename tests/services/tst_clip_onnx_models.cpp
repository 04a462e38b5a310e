// The visual search on ONNX Runtime with small encoders that the test writes: the image
// encoder answers the first 512 prepared pixel values, the text encoder a mix of its ids
// and mask spread over 512 values.

#include "core/errors.h"
#include "database/database_helper.h"
#include "platform/plugin_registry.h"
#include "services/clip_visual_search_service.h"
#include "support/onnx_model_writer.h"
#include "support/test_home.h"
#include "vision/onnx_runtime_sessions.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTest>

class TestClipOnnxModels : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    QString folder() const { return m_home->path(QStringLiteral("models")); }

    // The output's name is a parameter because the service chooses the output by name. Writing
    // again replaces the model file of the previous call.
    void writeVision(const std::string &outputName)
    {
        OnnxModelWriter writer;
        writer.input("pixel_values", {1, 3, 224, 224});
        // Flattens the image to one row of 3 * 224 * 224 = 150528 values with the channels one
        // after another. The first 512 are thus two rows and 64 pixels of the red plane.
        writer.int64Initializer("flat", {2}, {1, 3 * 224 * 224});
        writer.int64Initializer("starts", {1}, {0});
        writer.int64Initializer("ends", {1}, {512});
        writer.int64Initializer("axes", {1}, {1});
        writer.node("Reshape", {"pixel_values", "flat"}, {"pixels"});
        writer.node("Slice", {"pixels", "starts", "ends", "axes"}, {outputName});
        writer.output(outputName, {1, 512});
        QVERIFY(writer.save(folder() + QStringLiteral("/vision_model_uint8.onnx")));
    }

    void writeText()
    {
        // Each output value copies one token position: value j takes position j % 77, so values 0,
        // 77 and 154 all come from the first token. Every position has an influence, and different
        // texts give different vectors.
        std::vector<float> spread(77 * 512, 0.0f);
        for (int j = 0; j < 512; ++j)
            spread[std::size_t(j % 77) * 512 + std::size_t(j)] = 1.0f;
        OnnxModelWriter writer;
        // Integer ids and mask, as exported text encoders declare them.
        writer.int64Input("input_ids", {1, 77});
        writer.int64Input("attention_mask", {1, 77});
        writer.floatInitializer("spread", {77, 512}, spread);
        // Type 1 is FLOAT in ONNX. MatMul needs both inputs to have one type, and `spread` is
        // float.
        writer.node("Cast", {"input_ids"}, {"idsAsFloat"}, {{"to", 1}});
        writer.node("Cast", {"attention_mask"}, {"maskAsFloat"}, {{"to", 1}});
        writer.node("Add", {"idsAsFloat", "maskAsFloat"}, {"mixed"});
        writer.node("MatMul", {"mixed", "spread"}, {"text_embeds"});
        writer.output("text_embeds", {1, 512});
        QVERIFY(writer.save(folder() + QStringLiteral("/text_model_uint8.onnx")));
        // A tiny vocabulary that covers the words searched for below: "red" is merged from r and
        // e, then re and d</w>, and ends as id 5; "sky" ends as id 9 in the same way.
        m_home->writeFile(QStringLiteral("models/tokenizer.json"),
                          R"({"model": {"vocab": {"red</w>": 5, "sky</w>": 9, "re": 1, "sk": 2},
                              "merges": ["r e", "re d</w>", "s k", "sk y</w>"]}})");
    }

    // Saves a plain image and adds its row to the photo table. Size and modification time are
    // taken after saving, so the row agrees with the file on disk.
    QString indexedPhoto(const QString &name, QColor colour)
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_home->path(name);
        image.save(path, "PNG");
        const QFileInfo info(path);
        db().rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, file_size, "
                                      "modified_milliseconds) VALUES (?, ?, ?, ?)"),
                       {path, name, info.size(), info.lastModified().toMSecsSinceEpoch()});
        return path;
    }

    // Each call builds a new service, which therefore loads the model files as they are at that
    // moment. The pause is replaced by nothing so that indexing does not wait.
    std::unique_ptr<ClipVisualSearchService> service()
    {
        auto s = std::make_unique<ClipVisualSearchService>(db(),
                                                           ClipVisualSearchService::ModelFiles::inFolder(folder()));
        s->setPauseForTesting([](int) {});
        return s;
    }

private slots:
    // The folder must exist before a test saves models. The registry is shared by the process, so
    // it is emptied before the real ONNX sessions go in.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QDir().mkpath(folder());
        NativePluginRegistry::instance().resetForTesting();
        NativePluginRegistry::instance().add(std::make_shared<OnnxRuntimeSessions>());
    }
    void cleanup()
    {
        NativePluginRegistry::instance().resetForTesting();
        m_home.reset();
    }

    void indexesAndSearchesWithRealSessions()
    {
        writeVision("image_embeds");
        writeText();
        const QString red = indexedPhoto(QStringLiteral("red.png"), Qt::red);
        const QString blue = indexedPhoto(QStringLiteral("blue.png"), Qt::blue);
        auto s = service();
        const ClipIndexResult result = s->indexSample(10);
        QCOMPARE(result.errors, QStringList{});
        QCOMPARE(result.indexed, 2);
        // Expects the encoder's output unscaled: the first value is about 1.93, which a vector
        // normalised to length 1 could not contain.
        const QList<double> embedding = s->encodeReferenceImage(red);
        QCOMPARE(embedding.size(), 512);
        // The first prepared values are the red plane of a red photo.
        QCOMPARE(float(embedding[0]), float((1 - 0.48145466) / 0.26862954));
        // Capitals and the double space must not matter, although the vocabulary has lower-case
        // words only. With -1 both indexed photos come back.
        const QList<VisualSearchMatch> matches = s->searchPhotos(QStringLiteral("Red  sky"), -1);
        QCOMPARE(matches.size(), 2);
        QVERIFY(s->similarityForPhoto(blue, QStringLiteral("sky")).has_value());
    }

    // An output called "image_features" is accepted when "image_embeds" is absent.
    // "last_hidden_state" has the same shape here, so it is refused for its name alone, and the
    // error lists the outputs found.
    void projectionFallbackAndMissingProjection()
    {
        writeVision("image_features");
        const QString photo = indexedPhoto(QStringLiteral("p.png"), Qt::green);
        QCOMPARE(service()->encodeReferenceImage(photo).size(), 512);
        writeVision("last_hidden_state");
        try {
            service()->encodeReferenceImage(photo);
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("CLIP projection output not found. Available: last_hidden_state. "
                                                  "Do not store unprojected features."));
        }
    }
};

// QImage needs no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestClipOnnxModels)
#include "tst_clip_onnx_models.moc"
