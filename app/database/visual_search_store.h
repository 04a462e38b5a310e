#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One photo found by the visual search: its absolute path as keyed in the catalog and the
// dot product of the normalised text and image embeddings.
struct VisualSearchMatch {
    QString filePath;
    double score = 0;

    bool operator==(const VisualSearchMatch &other) const = default;
};

// The image embeddings of the visual search (photo_visual_embeddings), one unit-length
// vector per indexed photo.
//
// An embedding counts only while it was made by the current model and the photo's row in
// indexed_photos still has the size and modified time it was made from; every read sees
// only such embeddings, so a changed or re-indexed photo is pending again without any
// clean-up. The table and its index are made (IF NOT EXISTS) before every operation.
//
// The search keeps the decoded embeddings as one contiguous float matrix for as long as
// the catalog connection has written nothing since (total_changes and data_version), so
// repeated queries do not decode the stored JSON again. Not thread-safe: one store per
// user, as its executor allows.
class VisualSearchStore {
public:
    static constexpr const char *kModelId = "pralen-clip-vit-base-patch32-vision-uint8-v1";
    static constexpr int kMaxRows = 1000;

    explicit VisualSearchStore(SqlExecutor &db) : m_db(db) {}

    // Stores the normalised embedding of the photo, replacing an earlier one.
    // ArgumentError for a blank path, an empty, non-finite or all-zero embedding; nothing
    // is written then.
    void saveEmbedding(const QList<double> &embedding, const QString &filePath, qint64 fileSize,
                       qint64 modifiedMilliseconds);
    // file_path, file_size and modified_milliseconds of indexed photos without a valid
    // embedding, by path ignoring ASCII case; limit clamped to 1..1000.
    SqlRows pendingPhotos(int limit);
    // Valid embeddings scoring at least minScore against the text embedding, best first,
    // at most max(1, min(limit, 1000)). Rows that cannot be decoded or have another
    // length are passed over.
    QList<VisualSearchMatch> search(int limit, const QList<double> &textEmbedding, double minScore);
    // The score of one photo, or nothing when it has no valid embedding of that length.
    // FormatError when its stored embedding cannot be decoded.
    std::optional<double> similarityForPhoto(const QString &filePath, const QList<double> &textEmbedding);
    // Paths of the photos with a current embedding (this model, the indexed size and
    // modified time), oldest indexed first, then by path ignoring ASCII case; at most limit.
    QStringList currentEmbeddingPaths(int limit);
    // That photo's file_path, file_size and modified_milliseconds, or nothing.
    std::optional<SqlRow> indexedPhotoRow(const QString &filePath);

    // The unit-length copy of an embedding; ArgumentError "Embedding must contain finite
    // numbers" or "Embedding cannot be all zeros".
    static std::vector<double> normalize(const QList<double> &embedding);
    // Reads a compact JSON array of numbers; nothing when the text is anything else.
    static std::optional<std::vector<float>> decodeEmbedding(QStringView text);

private:
    struct Matrix {
        std::optional<std::pair<qint64, qint64>> version; // total_changes, data_version
        QStringList paths;
        std::vector<int> dimensions;      // per row
        std::vector<std::size_t> offsets; // per row, into values
        std::vector<float> values;
    };

    void ensureTable();
    std::pair<qint64, qint64> connectionVersion();
    const Matrix &validEmbeddings();

    SqlExecutor &m_db;
    Matrix m_matrix;
};
