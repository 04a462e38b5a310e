/*
 * Checks the way from a photo file or a query text to CLIP vectors, stored rows and matches, with
 * the inference runtime replaced by fakes. Before each test, init makes a new home folder, resets
 * the shared ModelScript and registers FakeSessions, so that a service built by service() opens
 * fake models. Data goes both ways through the script: a test sets the names and sizes the models
 * answer with, and reads back how many sessions were opened and what the text model was given.
 * Tests that need the models call installModels first, and indexedPhoto puts a real file and its
 * database row in place. The tokenizer and image preparation are also tested directly, without a
 * service.
 */
#include "core/errors.h"
#include "database/database_helper.h"
#include "platform/inference_sessions.h"
#include "platform/plugin_registry.h"
#include "services/clip_image_preparation.h"
#include "services/clip_tokenizer.h"
#include "services/clip_visual_search_service.h"
#include "support/test_home.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <numeric>

// Qt Test carries data columns in QVariant, so the type has to be declared as a metatype before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::vector<int64_t>)

namespace {

// What the fake models answer and what they were given.
struct ModelScript {
    // The key under which the vision fake returns its embedding. Tests change it to reach the
    // service's other accepted names or its error.
    std::string visionOutput = "image_embeds";
    std::string textOutput = "text_embeds";
    int outputSize = 512;
    // Read through a reference when a session is asked for its names, so a change made here also
    // shows in sessions that are already open.
    std::vector<std::string> visionInputNames{"pixel_values"};
    std::vector<std::string> textInputNames{"input_ids", "attention_mask"};
    // Counts sessions opened, not runs, which lets tests tell a reused session from a reloaded
    // one.
    int sessionsOpened = 0;
    // One entry for each run of a text session, in order, with all tensors copied.
    std::vector<std::map<std::string, InferenceTensor>> textInputs;
};

// A session whose embedding is the mean of its first input in every value but the last,
// which counts the runs, so different photos and texts give different vectors.
class FakeSession : public InferenceSession {
public:
    // The script is held by reference, so it must outlive the session and stay at the same
    // address.
    FakeSession(ModelScript &script, bool text) : m_script(script), m_text(text) {}
    std::vector<std::string> inputNames() const override
    {
        if (m_text)
            return m_script.textInputNames;
        return m_script.visionInputNames;
    }
    std::vector<std::string> outputNames() const override { return {}; }
    std::map<std::string, InferenceTensor> run(const std::map<std::string, InferenceTensor> &inputs) override
    {
        // Recorded before the answer is built, so the input can be read back even when the service
        // then rejects the output.
        if (m_text)
            m_script.textInputs.push_back(inputs);
        // A std::map is ordered by key, so with both text inputs this is "attention_mask", not
        // "input_ids". For "a dog" the mask has 4 ones in 77 values, and the mean is 4 / 77, about
        // 0.052. The map must not be empty.
        const InferenceTensor &first = inputs.begin()->second;
        double sum = 0;
        for (float v : first.values)
            sum += v;
        // The lower bound of 1 keeps an empty tensor from dividing by zero; its mean is then 0.
        const float mean = float(sum / double(std::max<std::size_t>(1, first.values.size())));
        InferenceTensor out;
        out.shape = {1, m_script.outputSize};
        out.values.assign(std::size_t(m_script.outputSize), mean);
        // The fixed 1 at the end gives the vector a length above zero even when the mean is 0, as
        // it would be for an input of zeros. The check is there because back() needs a value to
        // refer to.
        if (!out.values.empty())
            out.values.back() = 1.0f;
        // The second output makes the service choose by name instead of taking whatever is there,
        // and it appears in the name lists of the error messages.
        return {{m_text ? m_script.textOutput : m_script.visionOutput, out},
                {"last_hidden_state", InferenceTensor{{1, 1}, {0.5f}}}};
    }

private:
    ModelScript &m_script;
    bool m_text;
};

class FakeSessions : public InferenceSessions {
public:
    explicit FakeSessions(ModelScript &script) : m_script(script) {}
    // The kind of model is decided by the word "text" anywhere in the path, folders included, so
    // the test home's own path must not contain it. The file itself is not read.
    std::unique_ptr<InferenceSession> openSession(const QString &modelPath, const InferenceSessionOptions &) override
    {
        ++m_script.sessionsOpened;
        return std::make_unique<FakeSession>(m_script, modelPath.contains(QLatin1String("text")));
    }

private:
    ModelScript &m_script;
};

// A small tokenizer: "a", "dog" (through the merges "d o" and "do g</w>") and "og" (a merge
// written as a pair).
const char kTokenizerJson[] = R"({
  "version": "1.0",
  "model": {
    "type": "BPE",
    "vocab": {"a</w>": 320, "d": 67, "o": 78, "g</w>": 5, "do": 1000, "dog</w>": 1929,
              "og</w>": 2000, "!</w>": 0, "1</w>": 7, "\u0120</w>": 9},
    "merges": ["d o", "do g</w>", ["o", "g</w>"]]
  }
})";

// Fills up with zeros to the context length: {49406, 49407} becomes those two ids and 75 zeros. A
// longer list would be cut by the same call.
std::vector<int64_t> padded(std::vector<int64_t> ids)
{
    ids.resize(ClipTokenizer::kContextLength, 0);
    return ids;
}

} // namespace

class TestClipVisualSearch : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Lives in the test object, so the fakes' references stay valid. It is reset by assignment,
    // which keeps its address.
    ModelScript m_script;
    QString m_models;

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Each call builds a new service with no sessions open. Writing service()->... after changing
    // m_script therefore tests a fresh load.
    std::unique_ptr<ClipVisualSearchService> service()
    {
        auto s = std::make_unique<ClipVisualSearchService>(db(),
                                                           ClipVisualSearchService::ModelFiles::inFolder(m_models));
        // Replaces the pause between indexed photos with nothing, so that tests do not sleep.
        s->setPauseForTesting([](int) {});
        return s;
    }

    // The two model files only have to exist, since the fakes ignore their content. The tokenizer
    // file is real JSON that gets parsed.
    void installModels()
    {
        m_home->writeFile(QStringLiteral("models/vision_model_uint8.onnx"), "onnx");
        m_home->writeFile(QStringLiteral("models/text_model_uint8.onnx"), "onnx");
        m_home->writeFile(QStringLiteral("models/tokenizer.json"), kTokenizerJson);
    }

    // A photo file in the index with its real size and modified time.
    QString indexedPhoto(const QString &name, QColor colour, qint64 sizeDelta = 0)
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_home->path(QStringLiteral("photos/") + name);
        // QImage::save does not create missing folders, so the folder is made first.
        QDir().mkpath(QFileInfo(path).path());
        image.save(path, "PNG");
        // Read after the save, because the row must hold the size and time of the finished file.
        const QFileInfo info(path);
        // A sizeDelta other than 0 makes the row disagree with the file on disk, which the service
        // reports as a changed file. The modified time stays true.
        db().rawInsert(QStringLiteral("INSERT INTO indexed_photos (file_path, file_name, file_size, "
                                      "modified_milliseconds) VALUES (?, ?, ?, ?)"),
                       {path, name, info.size() + sizeDelta, info.lastModified().toMSecsSinceEpoch()});
        return path;
    }

    static ClipTokenizer tokenizer() { return ClipTokenizer::fromJson(kTokenizerJson); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_script = ModelScript();
        m_models = m_home->path(QStringLiteral("models"));
        // Cleared before the fakes are added, so that no plugin registered earlier can answer in
        // their place.
        NativePluginRegistry::instance().resetForTesting();
        NativePluginRegistry::instance().add(std::make_shared<FakeSessions>(m_script));
    }
    // Qt Test also calls this after a failed test, so the next one does not inherit the registered
    // fakes or the home folder.
    void cleanup()
    {
        NativePluginRegistry::instance().resetForTesting();
        m_home.reset();
    }

    // --- tokenizer ---

    void tokenizerGivesSeventySevenIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<int64_t>>("ids");
        QTest::newRow("empty") << "" << padded({49406, 49407});
        QTest::newRow("blank") << " \t\n" << padded({49406, 49407});
        // "a" is the whole word "a</w>", id 320. "dog" starts as d, o, g</w>; the first merge
        // gives do, g</w> and the second gives dog</w>, id 1929.
        QTest::newRow("merges") << "a dog" << padded({49406, 320, 1929, 49407});
        QTest::newRow("case and spaces") << "  A  Dog " << padded({49406, 320, 1929, 49407});
        QTest::newRow("pair merge") << "og" << padded({49406, 2000, 49407});
        // Each digit is a word of its own, so both become "1</w>", id 7. Taken as one word, the
        // first digit would be a plain "1", which this vocabulary does not have.
        QTest::newRow("digits split") << "11" << padded({49406, 7, 7, 49407});
        // The id of "!" is 0, the same as the padding, so here only the place of the end id shows
        // that it was kept.
        QTest::newRow("punctuation") << "dog!" << padded({49406, 1929, 0, 49407});
    }
    void tokenizerGivesSeventySevenIds()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<int64_t>, ids);
        QCOMPARE(tokenizer().encode(text), ids);
    }

    void longTextIsCutBeforeTheEndId()
    {
        // Of the 77 places the start and end ids take two, so 75 of the 100 words fit, at indexes
        // 1 to 75.
        const std::vector<int64_t> ids = tokenizer().encode(QStringLiteral("a ").repeated(100));
        QCOMPARE(ids.size(), std::size_t(77));
        QCOMPARE(ids.front(), ClipTokenizer::kStartId);
        QCOMPARE(ids[75], int64_t(320));
        QCOMPARE(ids[76], ClipTokenizer::kEndId);
        // A word that runs over the limit is cut inside the word.
        const std::vector<int64_t> split = tokenizer().encode(QStringLiteral("a ").repeated(74) + QStringLiteral("11"));
        // The 74 words fill indexes 1 to 74, the first digit gets the last free place, 75, and the
        // second digit is dropped.
        QCOMPARE(split[75], int64_t(7));
        QCOMPARE(split[76], ClipTokenizer::kEndId);
    }

    void aVeryLongWordIsTokenizedFromItsStart()
    {
        // 100,000 letters that merge pair by pair: only the start of the word can reach
        // the 75 kept tokens, so the rest is never merged.
        std::vector<int64_t> expected{ClipTokenizer::kStartId};
        // Each pair "d o" merges to "do", id 1000. The word's last symbol, "o</w>", has no entry
        // in the vocabulary, so this result also depends on the tail never being looked up.
        expected.insert(expected.end(), 75, 1000);
        expected.push_back(ClipTokenizer::kEndId);
        QCOMPARE(tokenizer().encode(QStringLiteral("do").repeated(50000)), expected);
    }

    void heicDecodingReadsOnlyTheLocalFile()
    {
        // A playlist named ".heic" must not make FFmpeg reach out: the decode fails at once
        // and nothing connects to the address the playlist names.
        QTcpServer server;
        // Listens before the playlist is written, because the playlist has to name the port the
        // system picked.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString playlist = m_home->writeFile(
            QStringLiteral("photos/playlist.heic"),
            QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:%1/segment.ts\n"
                           "#EXT-X-ENDLIST\n")
                .arg(server.serverPort())
                .toUtf8());
        QVERIFY_THROWS_EXCEPTION(FormatError, clipImage::decodeHeicWithFfmpeg(playlist));
        // The wait must run out without a connection, so a passing test spends the full 200 ms
        // here.
        QVERIFY(!server.waitForNewConnection(200));

        // An ISO media file (the container HEIC uses) still decodes.
        const QString still = m_home->path(QStringLiteral("photos/still.heic"));
        // Makes a one-frame video with a real ffmpeg, which must be on PATH. The container is set
        // with "-f mp4" because the name ends in .heic.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=64x48:rate=1"),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("mp4"),
                      still});
        // waitForFinished also returns false when the program could not be started, so both
        // conditions are needed.
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const QImage decoded = QImage::fromData(clipImage::decodeHeicWithFfmpeg(still), "PNG");
        QCOMPARE(decoded.size(), QSize(64, 48));
    }

    void tokenizerErrors()
    {
        // QFAIL returns from the test, so a missing exception cannot pass unnoticed. The explicit
        // catch is used where the message is compared too.
        try {
            tokenizer().encode(QStringLiteral("zebra"));
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("Tokenizer vocabulary missing: z"));
        }
        QVERIFY_THROWS_EXCEPTION(FormatError, ClipTokenizer::fromJson("{\"model\": {}}"));
        QVERIFY_THROWS_EXCEPTION(FormatError, ClipTokenizer::fromJson("not json"));
        // A merge has to be a string or a pair; a number is refused.
        QVERIFY_THROWS_EXCEPTION(FormatError, ClipTokenizer::fromJson(R"({"model": {"vocab": {}, "merges": [3]}})"));
        // The id is 2^64 - 1, which does not fit in int64_t, so it must be refused and not wrapped
        // to -1.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 ClipTokenizer::fromJson(
                                     R"({"model": {"vocab": {"a": 18446744073709551615}, "merges": []}})"));
    }

    void byteTableIsTheByteLevelMapping()
    {
        // Kept in a named object so that its table can be referred to until the end of the test.
        const ClipTokenizer t = tokenizer();
        const auto &table = t.byteTable();
        QCOMPARE(table[u'a'], QStringLiteral("a"));
        QCOMPARE(table[0], QString(QChar(256)));
        QCOMPARE(table[32], QString(QChar(256 + 32))); // the space
        // Bytes without a printable form of their own are numbered from 256 upwards in byte order.
        // Before 173 these are 0 to 32 and 127 to 160, which is 33 + 34 = 67 bytes.
        QCOMPARE(table[173], QString(QChar(256 + 67)));
        QCOMPARE(table[255], QString(QChar(255)));
        // 256 different strings mean that no two bytes share a symbol.
        QSet<QString> distinct(table.begin(), table.end());
        QCOMPARE(distinct.size(), 256);
    }

    // --- image preparation ---

    void preparationKeepsTheCentreSquare()
    {
        QImage image(1000, 500, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The centre square of a 1000 by 500 image starts at x = (1000 - 500) / 2 = 250, exactly
        // where the green begins, so a crop that is off would bring in red. The temporary painter
        // ends with this statement, before the image is read.
        QPainter(&image).fillRect(250, 0, 500, 500, QColor(0, 255, 0));
        const std::vector<float> values = clipImage::prepareImage(image, QStringLiteral("wide.png"));
        QCOMPARE(values.size(), std::size_t(clipImage::kValueCount));
        // The values lie in three planes, red, green and blue, of 50176 values each.
        const std::size_t plane = 224 * 224;
        const float zeroRed = float((0 - clipImage::kMean[0]) / clipImage::kStd[0]);
        const float fullGreen = float((1 - clipImage::kMean[1]) / clipImage::kStd[1]);
        // The first pixel, the end of the first row and the last pixel touch the edges of the
        // crop, where red would show first.
        for (std::size_t at : {std::size_t(0), std::size_t(223), plane - 1}) {
            QCOMPARE(values[at], zeroRed);
            QCOMPARE(values[plane + at], fullGreen);
        }
        QCOMPARE(clipImage::centreSquare(QImage(3, 8, QImage::Format_RGB32)).size(), QSize(3, 3));
    }

    void squarePhotoIsSampledPixelForPixel()
    {
        // The image already has the target size, so neither cropping nor scaling may alter a
        // pixel.
        QImage image(224, 224, QImage::Format_RGB32);
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 224; ++x)
                image.setPixelColor(x, y, QColor(x, y, (x + y) % 256));
        const std::vector<float> values = clipImage::prepareImage(image, QStringLiteral("square.png"));
        const std::size_t plane = 224 * 224;
        // For (17, 200) the index is 200 * 224 + 17 = 44817 and blue is 217; for (223, 223) blue
        // is 446 % 256 = 190. Unequal x and y reveal swapped axes.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{17, 200}, std::pair{223, 223}}) {
            const std::size_t at = std::size_t(y) * 224 + std::size_t(x);
            QCOMPARE(values[at], float((x / 255.0 - clipImage::kMean[0]) / clipImage::kStd[0]));
            QCOMPARE(values[plane + at], float((y / 255.0 - clipImage::kMean[1]) / clipImage::kStd[1]));
            QCOMPARE(values[2 * plane + at], float(((x + y) % 256 / 255.0 - clipImage::kMean[2]) / clipImage::kStd[2]));
        }
    }

    void undecodableFileIsAFormatError()
    {
        const QString path = m_home->writeFile(QStringLiteral("broken.jpg"), "not an image");
        try {
            clipImage::prepareFile(path);
            QFAIL("no error");
        } catch (const FormatError &e) {
            QCOMPARE(errorText(e), QStringLiteral("Unsupported or damaged image: ") + path);
        }
    }

    void heicGoesThroughFfmpeg()
    {
        const QString bin = m_home->path(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // The space and quotes in the name test how it is handed to ffmpeg, and the capital
        // extension must still count as HEIC.
        const QString heic = m_home->writeFile(QStringLiteral("photo 'x'.HEIC"), "heic");
        const QByteArray oldPath = qgetenv("PATH");
        // PATH belongs to the whole process, and the guard restores it even when a failed check
        // leaves the test early.
        const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });

        // No ffmpeg at all.
        qputenv("PATH", bin.toLocal8Bit());
        try {
            clipImage::prepareFile(heic);
            QFAIL("no error");
        } catch (const StateError &e) {
            QVERIFY(errorText(e).startsWith(
                QStringLiteral("HEIC requires FFmpeg with HEIC support installed on Windows and available on PATH. ")));
        }

        // An ffmpeg that fails, then one that fails silently, then one that answers a PNG.
        const QString ffmpeg = bin + QStringLiteral("/ffmpeg");
        // Truncates and closes the script on each call, so the next decode runs just the new body.
        // A failed QVERIFY in here returns from the lambda, not from the test.
        auto writeStub = [&](const QByteArray &body) {
            QFile file(ffmpeg);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("#!/bin/sh\n" + body);
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        writeStub("echo '  no decoder for heic  ' >&2\nexit 1\n");
        try {
            clipImage::prepareFile(heic);
            QFAIL("no error");
        } catch (const FormatError &e) {
            QCOMPARE(errorText(e),
                     QStringLiteral("HEIC decoding failed with FFmpeg (exit 1): no decoder for heic (") + heic + u')');
        }
        // Success without any output still has to be an error.
        writeStub("exit 0\n");
        try {
            clipImage::prepareFile(heic);
            QFAIL("no error");
        } catch (const FormatError &e) {
            QCOMPARE(errorText(e), QStringLiteral("HEIC decoding failed with FFmpeg (exit 0): No image data returned (")
                                       + heic + u')');
        }
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The last stub prints this file with /bin/cat, named by its full path because PATH holds
        // nothing but the bin folder.
        const QString png = m_home->path(QStringLiteral("white.png"));
        image.save(png);
        // The stub checks that the path arrives as one argument, quotes and spaces intact.
        writeStub("[ \"${10}\" = \"file:" + heic.toLocal8Bit() + "\" ] || exit 3\nexec /bin/cat '" + png.toLocal8Bit()
                  + "'\n");
        // If the tenth argument were not the exact path, the stub would exit with 3 and this call
        // would throw.
        const std::vector<float> values = clipImage::prepareFile(heic);
        QCOMPARE(values.front(), float((1 - clipImage::kMean[0]) / clipImage::kStd[0]));
    }

    // --- the service ---

    void notInstalledModelsFailEveryModelOperation()
    {
        auto s = service();
        // A blank query is answered with an empty list before the models are looked for, so it
        // works without them.
        QVERIFY(s->searchPhotos(QStringLiteral("   "), 0.2).isEmpty());
        QCOMPARE(m_script.sessionsOpened, 0);
        try {
            s->searchPhotos(QStringLiteral("dog"), 0.2);
            QFAIL("no error");
        } catch (const StateError &e) {
            QVERIFY(errorText(e).startsWith(QStringLiteral("The visual search model is not installed.")));
        }
        QVERIFY_THROWS_EXCEPTION(StateError, s->indexSample(5));
        QVERIFY_THROWS_EXCEPTION(StateError, s->encodeReferenceImage(m_home->path(QStringLiteral("x.png"))));
    }

    void indexLimitIsCheckedBeforeLoading_data()
    {
        QTest::addColumn<int>("limit");
        // The two rows lie just outside the allowed range of 1 to 2000.
        QTest::newRow("0") << 0;
        QTest::newRow("2001") << 2001;
    }
    void indexLimitIsCheckedBeforeLoading()
    {
        QFETCH(int, limit);
        try {
            // No models are installed here, so loading before the check would give a StateError
            // instead of this ArgumentError.
            service()->indexSample(limit);
            QFAIL("no error");
        } catch (const ArgumentError &e) {
            QCOMPARE(errorText(e), QStringLiteral("limit: Must be between 1 and 2000"));
        }
        QCOMPARE(m_script.sessionsOpened, 0);
    }

    void indexesPendingPhotosAndSearchesThem()
    {
        installModels();
        const QString white = indexedPhoto(QStringLiteral("a-white.png"), Qt::white);
        const QString black = indexedPhoto(QStringLiteral("b-black.png"), Qt::black);
        const QString changed = indexedPhoto(QStringLiteral("c-changed.png"), Qt::gray, 5);
        const QString missing = indexedPhoto(QStringLiteral("d-missing.png"), Qt::gray);
        // Deleted after its row was written, so the index still lists it.
        QFile::remove(missing);

        auto s = service();
        QList<ClipIndexProgress> progress;
        const ClipIndexResult result = s->indexSample(10, [&](const ClipIndexProgress &p) { progress.append(p); });
        QCOMPARE(result.indexed, 2);
        QCOMPARE(result.failed, 2);
        QVERIFY(!result.cancelled);
        QCOMPARE(result.errors,
                 (QStringList{changed + QStringLiteral(": File changed since the photo index was created"),
                              missing + QStringLiteral(": File is missing")}));
        QCOMPARE(progress.size(), 4);
        QCOMPARE(progress.last().done, 4);
        QCOMPARE(progress.last().total, 4);
        // The two good photos come first, so both are counted at the second report. Failed photos
        // are reported as well, which makes four.
        QCOMPARE(progress[1].indexed, 2);
        QCOMPARE(m_script.sessionsOpened, 1);

        VisualSearchStore store(db());
        QStringList pending;
        for (const SqlRow &row : store.pendingPhotos(10))
            pending.append(row.text(u"file_path"));
        // Photos that failed stay pending, so a later run takes them up again.
        QCOMPARE(pending, (QStringList{changed, missing}));

        // The text "a dog" reaches the text model as ids with their mask.
        const QList<VisualSearchMatch> matches = s->searchPhotos(QStringLiteral("a dog"), -1, 5);
        // The minimum of -1 lets both indexed photos through, whatever similarity the fakes
        // produce.
        QCOMPARE(matches.size(), 2);
        QCOMPARE(m_script.textInputs.size(), std::size_t(1));
        const auto &inputs = m_script.textInputs.front();
        const InferenceTensor &ids = inputs.at("input_ids");
        const InferenceTensor &mask = inputs.at("attention_mask");
        QCOMPARE(ids.shape, (std::vector<int64_t>{1, 77}));
        QCOMPARE(ids.values[0], 49406.0f);
        QCOMPARE(ids.values[3], 49407.0f);
        QCOMPARE(mask.values[3], 1.0f);
        QCOMPARE(mask.values[4], 0.0f);
        // The mask covers the start id, "a", "dog" and the end id, and leaves out the padding.
        QCOMPARE(std::accumulate(mask.values.begin(), mask.values.end(), 0.0f), 4.0f);
        QVERIFY(s->similarityForPhoto(white, QStringLiteral("dog")).has_value());
        QVERIFY(!s->similarityForPhoto(changed, QStringLiteral("dog")).has_value());
        QCOMPARE(m_script.sessionsOpened, 2); // one text session for all three texts

        // Dispose drops the open sessions. The next search opens just the text model again, so the
        // count rises from 2 to 3.
        s->dispose();
        s->searchPhotos(QStringLiteral("dog"), -1);
        QCOMPARE(m_script.sessionsOpened, 3);
        Q_UNUSED(black)
    }

    void inputNamesAreChecked()
    {
        installModels();
        m_script.visionInputNames = {"images", "mask"};
        try {
            service()->initialize();
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("Unexpected CLIP input names: images, mask"));
        }
        // A text model without an attention mask input gets the ids alone.
        m_script.textInputNames = {"input_ids"};
        // Works although the vision input names are still wrong, which shows that a text search
        // does not need the vision model.
        service()->searchPhotos(QStringLiteral("dog"), 0);
        QCOMPARE(m_script.textInputs.back().size(), std::size_t(1));
        QVERIFY(m_script.textInputs.back().count("input_ids"));
    }

    void cancelStopsBeforeTheNextPhoto()
    {
        installModels();
        for (int i = 0; i < 4; ++i)
            indexedPhoto(QStringLiteral("p%1.png").arg(i), Qt::white);
        auto s = service();
        s->cancel(); // before a run: no effect on it
        // The callback cancels after the second photo, so the third is not started and the two
        // finished ones are kept.
        const ClipIndexResult result = s->indexSample(10, [&](const ClipIndexProgress &p) {
            if (p.done == 2)
                s->cancel();
        });
        QCOMPARE(result.indexed, 2);
        QVERIFY(result.cancelled);
    }

    void retryRowsIgnoreTheLimit()
    {
        installModels();
        // None of these files exists, so each row fails without a model run.
        SqlRows rows;
        for (int i = 0; i < 3000; ++i)
            rows.append(SqlRow({{QStringLiteral("file_path"), m_home->path(QStringLiteral("gone%1.jpg").arg(i))},
                                {QStringLiteral("file_size"), 1},
                                {QStringLiteral("modified_milliseconds"), 1}}));
        int pauses = 0;
        auto s = service();
        // At 30 ms for each of 3000 rows, real pauses would take 90 seconds. Failed photos pause
        // too.
        s->setPauseForTesting([&](int ms) {
            QCOMPARE(ms, 30);
            ++pauses;
        });
        // A limit of 1 would leave 2999 rows untouched if it applied to rows handed in.
        const ClipIndexResult result = s->indexSample(1, {}, rows);
        QCOMPARE(result.failed, 3000);
        QCOMPARE(pauses, 3000);
    }

    void indexPhotoAnswersWithTheReason()
    {
        installModels();
        auto s = service();
        try {
            s->indexPhoto(m_home->path(QStringLiteral("elsewhere.png")));
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e),
                     QStringLiteral("This photo is not in the indexed photo catalog. Rescan its photo source first."));
        }
        // One byte of difference in size is enough to count as changed. Unlike indexSample, which
        // collects failures, indexPhoto throws.
        const QString changed = indexedPhoto(QStringLiteral("changed.png"), Qt::gray, 1);
        try {
            s->indexPhoto(changed);
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), changed + QStringLiteral(": File changed since the photo index was created"));
        }
        const QString fine = indexedPhoto(QStringLiteral("fine.png"), Qt::gray);
        s->indexPhoto(fine);
        QVERIFY(s->similarityForPhoto(fine, QStringLiteral("dog")).has_value());
    }

    void outputNamesFallBackAndSizesAreChecked()
    {
        installModels();
        const QString photo = indexedPhoto(QStringLiteral("p.png"), Qt::white);
        m_script.visionOutput = "image_features";
        m_script.textOutput = "text_features";
        QCOMPARE(service()->encodeReferenceImage(photo).size(), 512);
        // indexedPhoto adds the photo to the catalog but stores no vector, and
        // encodeReferenceImage stores none either.
        QVERIFY(service()->searchPhotos(QStringLiteral("dog"), -1).isEmpty()); // nothing indexed

        // Neither model now has an output name the service accepts. It must fail and name what it
        // found instead of using "last_hidden_state".
        m_script.visionOutput = "pooled";
        m_script.textOutput = "pooled";
        try {
            service()->encodeReferenceImage(photo);
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("CLIP projection output not found. Available: last_hidden_state, "
                                                  "pooled. Do not store unprojected features."));
        }
        try {
            service()->searchPhotos(QStringLiteral("dog"), 0);
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("Text projection missing. Outputs: last_hidden_state, pooled"));
        }
        m_script.visionOutput = "image_embeds";
        m_script.textOutput = "text_embeds";
        m_script.outputSize = 511;
        try {
            service()->encodeReferenceImage(photo);
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("Expected 512 CLIP features, got 511"));
        }
        try {
            service()->searchPhotos(QStringLiteral("dog"), 0);
            QFAIL("no error");
        } catch (const StateError &e) {
            QCOMPARE(errorText(e), QStringLiteral("Expected 512 text features; got 511"));
        }
    }
};

// Starts the tests with a QCoreApplication, which is enough because QImage needs no GUI
// application.
QTEST_GUILESS_MAIN(TestClipVisualSearch)
#include "tst_clip_visual_search.moc"
