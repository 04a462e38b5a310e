#pragma once

#include "core/sql/sql_executor.h"
#include "database/visual_search_store.h"
#include "services/clip_tokenizer.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class InferenceSession;

// Progress of a visual indexing run: done (indexed + failed) of total rows.
struct ClipIndexProgress {
    int done = 0;
    int total = 0;
    int indexed = 0;
    int failed = 0;
};

// Outcome of a visual indexing run; one error text ("<path>: <error>") per failed photo.
struct ClipIndexResult {
    int indexed = 0;
    int failed = 0;
    bool cancelled = false;
    QStringList errors;
};

// The visual search: CLIP ViT-B/32 image and text encoders (quantised ONNX models run by
// the inference-sessions plugin) and their byte-level BPE tokenizer.
//
// Photos become 512-value image embeddings kept by VisualSearchStore; a query becomes a
// 512-value text embedding ranked against them. The sessions and the tokenizer load on
// first use and stay until dispose(). Where the model files are not installed every
// model operation fails with "The visual search model is not installed. ..." and the
// callers go on without visual matches.
//
// Methods block (file reading, ffmpeg, inference); call them off the UI thread. cancel()
// may be called from any thread. One instance per user, disposed when done.
class ClipVisualSearchService {
public:
    static constexpr int kDefaultLimit = 2000;
    static constexpr int kMaxIndexLimit = 2000;
    static constexpr int kEmbeddingSize = 512;
    static constexpr int kPauseBetweenPhotosMs = 30;

    // Where the model files live.
    struct ModelFiles {
        QString vision;    // vision_model_uint8.onnx
        QString text;      // text_model_uint8.onnx
        QString tokenizer; // tokenizer.json

        // The files in a folder.
        static ModelFiles inFolder(const QString &folder);
        // "data/assets/models" beside the program, with the face recognition model.
        static QString installedFolder();
    };

    // On the shared catalog with the installed model files.
    ClipVisualSearchService();
    ClipVisualSearchService(SqlExecutor &db, ModelFiles files);
    virtual ~ClipVisualSearchService();
    ClipVisualSearchService(const ClipVisualSearchService &) = delete;
    ClipVisualSearchService &operator=(const ClipVisualSearchService &) = delete;

    // Opens the image encoder when it is not open. StateError when the model is not
    // installed or has no input "pixel_values".
    void initialize();

    // Indexes retryRows (all of them) or else at most limit pending photos; one photo's
    // failure is counted and listed, and the run goes on. ArgumentError for a limit outside
    // 1..2000, before anything is loaded.
    ClipIndexResult indexSample(int limit, const std::function<void(const ClipIndexProgress &)> &onProgress = {},
                                const std::optional<SqlRows> &retryRows = std::nullopt);
    // Indexes one photo of the photo index; StateError with the reason otherwise.
    void indexPhoto(const QString &filePath);

    // The matches of a query, best first, at most min(limit, 1000), each scoring at least
    // minScore. A blank query gives nothing without loading a model.
    QList<VisualSearchMatch> searchPhotos(const QString &query, double minScore, int limit = kDefaultLimit);
    // The score of one photo for a prompt, or nothing when it has no valid embedding.
    std::optional<double> similarityForPhoto(const QString &filePath, const QString &prompt);
    // The image embedding of any image file, as the encoder gives it (not normalised).
    QList<double> encodeReferenceImage(const QString &path);

    // The run in progress stops before its next photo.
    void cancel() { m_cancelled.store(true); }
    // Closes both sessions; the tokenizer stays loaded.
    virtual void dispose();

    // Tests: replaces the 30 ms pause between photos.
    void setPauseForTesting(std::function<void(int milliseconds)> pause) { m_pause = std::move(pause); }

protected:
    // The ranked matches of a non-blank query: the text embedding against the store.
    virtual QList<VisualSearchMatch> rankIndexedPhotos(const QString &query, double minScore, int limit);

private:
    QList<double> imageEmbedding(const QString &path);
    QList<double> encodeText(const QString &text);
    std::unique_ptr<InferenceSession> openModel(const QString &path) const;

    SqlExecutor &m_db;
    ModelFiles m_files;
    VisualSearchStore m_store;
    std::unique_ptr<InferenceSession> m_visionSession;
    std::unique_ptr<InferenceSession> m_textSession;
    std::optional<ClipTokenizer> m_tokenizer;
    std::atomic_bool m_cancelled{false};
    std::function<void(int)> m_pause;
};

// Disposes a visual search service when the scope ends, however it ends (a failure to
// dispose is dropped: the answer already stands).
class VisualSearchSession {
public:
    explicit VisualSearchSession(ClipVisualSearchService &service) : m_service(&service) {}
    ~VisualSearchSession();
    VisualSearchSession(const VisualSearchSession &) = delete;
    VisualSearchSession &operator=(const VisualSearchSession &) = delete;

private:
    ClipVisualSearchService *m_service;
};

// The one visual search call of the screens: a service of its own for the request, the
// paths of the matches in order, the service released whatever happens.
QStringList visualSearchPhotoPaths(const QString &query, double minScore);
