/*
 * Runs the two CLIP encoders and connects them to the embedding store. Indexing takes rows from
 * the store, encodes each photo file and saves the embedding under the path, size and time that
 * the row holds; searching encodes the query and lets the store rank the saved embeddings against
 * it. Both directions load their session on first use and keep it until dispose(), after which the
 * next call opens it again. The cancel flag is the one member meant to be touched from another
 * thread during a run.
 */
#include "services/clip_visual_search_service.h"

#include "core/errors.h"
#include "core/paths.h"
#include "database/database_helper.h"
#include "platform/inference_sessions.h"
#include "platform/plugin_registry.h"
#include "services/clip_image_preparation.h"
#include "services/sface_recognition_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

const char *const kPixelValues = "pixel_values";
const char *const kInputIds = "input_ids";
const char *const kAttentionMask = "attention_mask";

QString notInstalled(const QString &path)
{
    return QStringLiteral("The visual search model is not installed. Put it at %1.").arg(path);
}

QString outputNames(const std::map<std::string, InferenceTensor> &outputs)
{
    QStringList names;
    for (const auto &[name, tensor] : outputs)
        names.append(QString::fromStdString(name));
    return names.join(QStringLiteral(", "));
}

// The first of the names among the outputs, or none.
const InferenceTensor *findOutput(const std::map<std::string, InferenceTensor> &outputs,
                                  std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const auto found = outputs.find(name);
        if (found != outputs.end())
            return &found->second;
    }
    return nullptr;
}

// The tensors hold floats, while the store and the callers work with doubles; the values are
// widened without rescaling.
QList<double> toDoubles(const std::vector<float> &values)
{
    QList<double> list;
    list.reserve(qsizetype(values.size()));
    for (float value : values)
        list.append(double(value));
    return list;
}

} // namespace

ClipVisualSearchService::ModelFiles ClipVisualSearchService::ModelFiles::inFolder(const QString &folder)
{
    return {paths::join(folder, QStringLiteral("vision_model_uint8.onnx")),
            paths::join(folder, QStringLiteral("text_model_uint8.onnx")),
            paths::join(folder, QStringLiteral("tokenizer.json"))};
}

QString ClipVisualSearchService::ModelFiles::installedFolder()
{
    // Beside the recognition model.
    return QFileInfo(SFaceRecognitionService::installedModelPath()).path();
}

// Delegates to the other constructor, so both ways of building a service set up the store and the
// pause alike.
ClipVisualSearchService::ClipVisualSearchService()
    : ClipVisualSearchService(DatabaseHelper::instance(), ModelFiles::inFolder(ModelFiles::installedFolder()))
{}

ClipVisualSearchService::ClipVisualSearchService(SqlExecutor &db, ModelFiles files)
    : m_db(db), m_files(std::move(files)), m_store(db),
      m_pause([](int milliseconds) { QThread::msleep(ulong(milliseconds)); })
{}

// Defined here because the header only forward-declares InferenceSession, and destroying the
// unique_ptr members needs the complete type.
ClipVisualSearchService::~ClipVisualSearchService() = default;

// The file is looked for first, so that a model that was never installed gives the message with
// its expected place and not the general one for a failed opening. The caller owns the session.
std::unique_ptr<InferenceSession> ClipVisualSearchService::openModel(const QString &path) const
{
    if (!QFileInfo(path).isFile())
        throw StateError(notInstalled(path));
    std::unique_ptr<InferenceSession> session = nativePlugins::inferenceSessions()->openSession(path);
    if (!session)
        throw StateError(QStringLiteral("Could not open the model %1").arg(path));
    return session;
}

// The input names are checked on each call, also when the session is already open: a model with
// other inputs stays loaded but keeps failing here before anything is run.
void ClipVisualSearchService::initialize()
{
    if (!m_visionSession)
        m_visionSession = openModel(m_files.vision);
    const std::vector<std::string> inputs = m_visionSession->inputNames();
    if (std::find(inputs.begin(), inputs.end(), kPixelValues) == inputs.end()) {
        QStringList names;
        for (const std::string &name : inputs)
            names.append(QString::fromStdString(name));
        throw StateError(QStringLiteral("Unexpected CLIP input names: ") + names.join(QStringLiteral(", ")));
    }
}

void ClipVisualSearchService::dispose()
{
    m_visionSession.reset();
    m_textSession.reset();
}

// Feeds one photo as a batch of one: 1 x 3 x 224 x 224, which is 150528 values. Opens the encoder
// itself when needed, so encodeReferenceImage() works without a call to initialize().
QList<double> ClipVisualSearchService::imageEmbedding(const QString &path)
{
    initialize();
    InferenceTensor pixels;
    pixels.shape = {1, 3, clipImage::kSide, clipImage::kSide};
    pixels.values = clipImage::prepareFile(path);
    // The tensors are values owned here and by the session's answer; both go when this
    // call ends, also after a failure.
    const std::map<std::string, InferenceTensor> outputs = m_visionSession->run({{kPixelValues, std::move(pixels)}});
    // Just the projected outputs are accepted, since image and text vectors can be compared only
    // in the space the projections share. Another output, such as a hidden state, would be stored
    // without an error and rank wrongly.
    const InferenceTensor *embedding = findOutput(outputs, {"image_embeds", "image_features"});
    if (!embedding)
        throw StateError(QStringLiteral("CLIP projection output not found. Available: ") + outputNames(outputs)
                         + QStringLiteral(". Do not store unprojected features."));
    // A vector of another length could not be compared with the 512 values of the text side.
    if (embedding->values.size() != std::size_t(kEmbeddingSize))
        throw StateError(QStringLiteral("Expected 512 CLIP features, got %1").arg(embedding->values.size()));
    return toDoubles(embedding->values);
}

// Loads the text session and the tokenizer separately, so after dispose() the session is opened
// again while the tokenizer is reused. If loading the tokenizer fails, the session stays open and
// the next call tries the tokenizer again.
QList<double> ClipVisualSearchService::encodeText(const QString &text)
{
    if (!m_textSession)
        m_textSession = openModel(m_files.text);
    if (!m_tokenizer) {
        QFile file(m_files.tokenizer);
        if (!file.exists())
            throw StateError(notInstalled(m_files.tokenizer));
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("Could not read %1: %2").arg(m_files.tokenizer, file.errorString()));
        m_tokenizer = ClipTokenizer::fromJson(file.readAll());
    }
    const std::vector<int64_t> ids = m_tokenizer->encode(text);
    InferenceTensor idsTensor;
    idsTensor.shape = {1, ClipTokenizer::kContextLength};
    // Copied while the tensor has a shape but no values yet, so the mask gets the same 1 x 77
    // shape and its own values below.
    InferenceTensor mask = idsTensor;
    for (int64_t id : ids) {
        // The tensor carries floats; ids up to 49407 are far below 2^24 and keep their exact
        // value.
        idsTensor.values.push_back(float(id));
        mask.values.push_back(id != 0 ? 1.0f : 0.0f);
    }
    std::map<std::string, InferenceTensor> inputs{{kInputIds, std::move(idsTensor)}};
    const std::vector<std::string> declared = m_textSession->inputNames();
    // The mask is passed only to a model that declares it, because an input the model does not
    // know can make the run fail.
    if (std::find(declared.begin(), declared.end(), kAttentionMask) != declared.end())
        inputs.emplace(kAttentionMask, std::move(mask));
    const std::map<std::string, InferenceTensor> outputs = m_textSession->run(inputs);
    const InferenceTensor *embedding = findOutput(outputs, {"text_embeds", "text_features"});
    if (!embedding)
        throw StateError(QStringLiteral("Text projection missing. Outputs: ") + outputNames(outputs));
    if (embedding->values.size() != std::size_t(kEmbeddingSize))
        throw StateError(QStringLiteral("Expected 512 text features; got %1").arg(embedding->values.size()));
    return toDoubles(embedding->values);
}

// Handles the rows one after the other. Errors inside the try block belong to one photo and are
// counted; those from loading the model, from reading the pending rows or from onProgress leave
// the method and end the run.
ClipIndexResult ClipVisualSearchService::indexSample(int limit,
                                                     const std::function<void(const ClipIndexProgress &)> &onProgress,
                                                     const std::optional<SqlRows> &retryRows)
{
    if (limit < 1 || limit > kMaxIndexLimit)
        throw ArgumentError(QStringLiteral("limit: Must be between 1 and 2000"));
    // Cleared before the model loads: a cancel() from an earlier run has no effect on this one,
    // while one that arrives during loading stops the run before its first photo.
    m_cancelled.store(false);
    initialize();
    // The limit is not applied to retryRows; it still has to lie in the allowed range.
    const SqlRows rows = retryRows ? *retryRows : m_store.pendingPhotos(limit);
    ClipIndexResult result;
    for (const SqlRow &row : rows) {
        if (m_cancelled.load())
            break;
        const QString path = row.text(u"file_path");
        try {
            const QFileInfo before(path);
            if (!before.isFile())
                throw StateError(QStringLiteral("File is missing"));
            const QList<double> embedding = imageEmbedding(path);
            // A new QFileInfo is taken after the encoding, because the first may hold cached
            // values. Comparing now also catches a file that was replaced while it was being read,
            // so an embedding is not saved for a size and time it does not belong to.
            const QFileInfo now(path);
            const qint64 size = now.size();
            const qint64 modified = now.lastModified().toMSecsSinceEpoch();
            if (size != sqlMapInt(row.value(u"file_size"))
                || modified != sqlMapInt(row.value(u"modified_milliseconds")))
                throw StateError(QStringLiteral("File changed since the photo index was created"));
            m_store.saveEmbedding(embedding, path, size, modified);
            ++result.indexed;
        } catch (const std::exception &error) {
            ++result.failed;
            result.errors.append(path + QStringLiteral(": ") + errorText(error));
        }
        if (onProgress)
            onProgress({result.indexed + result.failed, int(rows.size()), result.indexed, result.failed});
        m_pause(kPauseBetweenPhotosMs);
    }
    result.cancelled = m_cancelled.load();
    return result;
}

// Goes through indexSample() with a single row, so one photo gets the same checks as a whole run.
// The success test comes before the error texts: a cancel() that arrives after the photo was saved
// does not turn it into a failure. No success and no error text means the run stopped before the
// photo.
void ClipVisualSearchService::indexPhoto(const QString &filePath)
{
    const std::optional<SqlRow> row = m_store.indexedPhotoRow(filePath);
    if (!row)
        throw StateError(
            QStringLiteral("This photo is not in the indexed photo catalog. Rescan its photo source first."));
    const ClipIndexResult result = indexSample(1, {}, SqlRows{*row});
    if (result.indexed == 1)
        return;
    throw StateError(result.errors.isEmpty() ? QStringLiteral("Photo indexing was cancelled.") : result.errors.first());
}

QList<VisualSearchMatch> ClipVisualSearchService::searchPhotos(const QString &query, double minScore, int limit)
{
    if (query.trimmed().isEmpty())
        return {};
    QList<VisualSearchMatch> matches = rankIndexedPhotos(query, minScore, limit);
    // Whatever ranked them, the answer keeps the contract: best first, none below the
    // lowest score, at most the clamped limit.
    matches.removeIf([minScore](const VisualSearchMatch &m) { return !(m.score >= minScore); });
    // The stable sort leaves matches of equal score in the order the ranking gave them.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const VisualSearchMatch &a, const VisualSearchMatch &b) { return a.score > b.score; });
    // The lower bound is 1, so a limit of 0 or less still gives the best match. Cutting comes
    // after sorting, otherwise better matches could be lost.
    const int cap = std::clamp(limit, 1, VisualSearchStore::kMaxRows);
    if (matches.size() > cap)
        matches.resize(cap);
    return matches;
}

QList<VisualSearchMatch> ClipVisualSearchService::rankIndexedPhotos(const QString &query, double minScore, int limit)
{
    return m_store.search(limit, encodeText(query), minScore);
}

// Encodes the prompt on each call; the photo itself is not read, its saved embedding is used.
std::optional<double> ClipVisualSearchService::similarityForPhoto(const QString &filePath, const QString &prompt)
{
    return m_store.similarityForPhoto(filePath, encodeText(prompt));
}

QList<double> ClipVisualSearchService::encodeReferenceImage(const QString &path)
{
    return imageEmbedding(path);
}

VisualSearchSession::~VisualSearchSession()
{
    // A destructor that lets an exception out ends the program, and this one may run while another
    // exception is already on its way.
    try {
        m_service->dispose();
    } catch (const std::exception &) {
    }
}

QStringList visualSearchPhotoPaths(const QString &query, double minScore)
{
    ClipVisualSearchService service;
    // Declared after the service, so it is destroyed first and disposes a service that still
    // exists.
    const VisualSearchSession session(service);
    QStringList paths;
    for (const VisualSearchMatch &match : service.searchPhotos(query, minScore))
        paths.append(match.filePath);
    return paths;
}
