#include "database/visual_search_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/parallel_blocks.h"
#include "database/on_demand_tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

namespace {

// The valid embeddings: the current model, and the size and modified time that the photo
// index holds for the path now.
const QString kValidJoin = QStringLiteral(
    "FROM photo_visual_embeddings e JOIN indexed_photos p ON p.file_path = e.file_path "
    "WHERE e.model_id = ? AND e.file_size = p.file_size "
    "AND e.modified_milliseconds = p.modified_milliseconds");

// Eight independent float sums over a float copy of the query, so that the products do
// not wait on one another; the rows are long (512) and the search runs over every stored
// photo. Lane k sums the products of the positions i with i % 8 == k, each product and sum
// rounded to float, and the lanes are added in one fixed order; the vector and the plain
// forms below give the same bits. The error stays near 1e-7, far below any difference of
// scores that matters.
double dot(const float *a, const float *b, std::size_t n)
{
    alignas(16) float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
    __m128 low = _mm_setzero_ps();
    __m128 high = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        low = _mm_add_ps(low, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
        high = _mm_add_ps(high, _mm_mul_ps(_mm_loadu_ps(a + i + 4), _mm_loadu_ps(b + i + 4)));
    }
    _mm_store_ps(sums, low);
    _mm_store_ps(sums + 4, high);
#else
    for (; i + 8 <= n; i += 8)
        for (std::size_t k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];
#endif
    double sum = double((sums[0] + sums[1]) + (sums[2] + sums[3])) + double((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; i < n; ++i)
        sum += double(a[i]) * double(b[i]);
    return sum;
}

struct Scored {
    double score;
    int row;
};

// Best first; equal scores keep the order of the rows.
bool better(const Scored &a, const Scored &b)
{
    return a.score != b.score ? a.score > b.score : a.row < b.row;
}

// Keeps the count best of the list, best first.
void keepBest(std::vector<Scored> &scored, std::size_t count)
{
    if (scored.size() > count) {
        std::partial_sort(scored.begin(), scored.begin() + std::ptrdiff_t(count), scored.end(), better);
        scored.resize(count);
    } else {
        std::sort(scored.begin(), scored.end(), better);
    }
}

// Rows a block of the search scores on one thread: 8 MB of 512-value rows.
constexpr qsizetype kSearchBlockRows = 4096;

} // namespace

std::vector<double> VisualSearchStore::normalize(const QList<double> &embedding)
{
    if (embedding.isEmpty())
        throw ArgumentError(QStringLiteral("Embedding must contain finite numbers"));
    double sumOfSquares = 0;
    for (double value : embedding) {
        if (!std::isfinite(value))
            throw ArgumentError(QStringLiteral("Embedding must contain finite numbers"));
        sumOfSquares += value * value;
    }
    const double norm = std::sqrt(sumOfSquares);
    if (norm == 0)
        throw ArgumentError(QStringLiteral("Embedding cannot be all zeros"));
    std::vector<double> unit;
    unit.reserve(std::size_t(embedding.size()));
    for (double value : embedding)
        unit.push_back(value / norm);
    return unit;
}

std::optional<std::vector<float>> VisualSearchStore::decodeEmbedding(QStringView text)
{
    // A hand-written reader: the search decodes every stored row when its matrix is
    // rebuilt, and a general JSON parser is several times slower on 512 numbers.
    std::vector<float> values;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpace = [&] {
        while (i < n && text[i].isSpace())
            ++i;
    };
    skipSpace();
    if (i >= n || text[i] != u'[')
        return std::nullopt;
    ++i;
    skipSpace();
    if (i < n && text[i] == u']') {
        ++i;
        skipSpace();
        return i == n ? std::optional(values) : std::nullopt;
    }
    char buffer[64];
    while (true) {
        skipSpace();
        int length = 0;
        while (i < n && length < int(sizeof buffer)) {
            const char16_t c = text[i].unicode();
            if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E'))
                break;
            buffer[length++] = char(c);
            ++i;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(buffer, buffer + length, value);
        if (length == 0 || error != std::errc() || end != buffer + length || !std::isfinite(value))
            return std::nullopt;
        values.push_back(float(value));
        skipSpace();
        if (i >= n)
            return std::nullopt;
        if (text[i] == u',') {
            ++i;
            continue;
        }
        if (text[i] != u']')
            return std::nullopt;
        ++i;
        skipSpace();
        return i == n ? std::optional(std::move(values)) : std::nullopt;
    }
}

void VisualSearchStore::ensureTable()
{
    OnDemandTables::ensureVisualEmbeddingsTable(m_db);
}

void VisualSearchStore::saveEmbedding(const QList<double> &embedding, const QString &filePath, qint64 fileSize,
                                      qint64 modifiedMilliseconds)
{
    if (filePath.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("filePath and modelId are required"));
    const std::vector<double> unit = normalize(embedding);
    ensureTable();
    Json list = Json::array();
    for (double value : unit)
        list.push_back(value);
    m_db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO photo_visual_embeddings (file_path, "
                                  "file_size, modified_milliseconds, model_id, embedding_json, "
                                  "indexed_at_milliseconds) VALUES (?, ?, ?, ?, ?, ?)"),
                   {filePath, fileSize, modifiedMilliseconds, QString::fromLatin1(kModelId), json::compact(list),
                    Clock::milliseconds()});
}

SqlRows VisualSearchStore::pendingPhotos(int limit)
{
    limit = std::clamp(limit, 1, kMaxRows);
    ensureTable();
    return m_db.rawQuery(QStringLiteral("SELECT p.file_path, p.file_size, p.modified_milliseconds "
                                        "FROM indexed_photos p LEFT JOIN photo_visual_embeddings e "
                                        "ON e.file_path = p.file_path "
                                        "WHERE e.file_path IS NULL OR e.file_size != p.file_size "
                                        "OR e.modified_milliseconds != p.modified_milliseconds OR e.model_id != ? "
                                        "ORDER BY p.file_path COLLATE NOCASE LIMIT ?"),
                         {QString::fromLatin1(kModelId), limit});
}

QStringList VisualSearchStore::currentEmbeddingPaths(int limit)
{
    ensureTable();
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT e.file_path FROM photo_visual_embeddings e "
                                                      "JOIN indexed_photos p ON p.file_path = e.file_path "
                                                      "AND p.file_size = e.file_size "
                                                      "AND p.modified_milliseconds = e.modified_milliseconds "
                                                      "WHERE e.model_id = ? "
                                                      "ORDER BY e.indexed_at_milliseconds, e.file_path COLLATE NOCASE "
                                                      "LIMIT ?"),
                                       {QString::fromLatin1(kModelId), std::max(limit, 0)});
    QStringList paths;
    paths.reserve(rows.size());
    for (const SqlRow &row : rows)
        paths.append(row.text(u"file_path"));
    return paths;
}

std::pair<qint64, qint64> VisualSearchStore::connectionVersion()
{
    const qint64 changes = m_db.scalar(QStringLiteral("SELECT total_changes()")).integer();
    const qint64 dataVersion = m_db.scalar(QStringLiteral("PRAGMA data_version")).integer();
    return {changes, dataVersion};
}

const VisualSearchStore::Matrix &VisualSearchStore::validEmbeddings()
{
    // The version is read before the rows, so a write that lands in between only makes
    // the next search read again.
    const std::pair<qint64, qint64> version = connectionVersion();
    if (m_matrix.version == version)
        return m_matrix;
    Matrix matrix;
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT e.file_path, e.embedding_json ") + kValidJoin,
                                       {QString::fromLatin1(kModelId)});
    for (const SqlRow &row : rows) {
        const SqlValue &stored = row.value(u"embedding_json");
        std::optional<std::vector<float>> values = decodeEmbedding(stored.isText() ? QStringView(stored.text())
                                                                                   : QStringView());
        if (!values || values->empty())
            continue;
        if (matrix.values.empty())
            matrix.values.reserve(rows.size() * values->size());
        matrix.paths.append(row.text(u"file_path"));
        matrix.dimensions.push_back(int(values->size()));
        matrix.offsets.push_back(matrix.values.size());
        matrix.values.insert(matrix.values.end(), values->begin(), values->end());
    }
    matrix.version = version;
    m_matrix = std::move(matrix);
    return m_matrix;
}

QList<VisualSearchMatch> VisualSearchStore::search(int limit, const QList<double> &textEmbedding, double minScore)
{
    const std::vector<double> query = normalize(textEmbedding);
    ensureTable();
    const Matrix &matrix = validEmbeddings();
    const int dimension = int(query.size());
    const std::vector<float> queryValues(query.begin(), query.end());
    const std::size_t count = std::size_t(std::max(1, std::min(limit, kMaxRows)));

    // The matrix is read once per query, which makes the search as fast as memory can be
    // read: blocks of rows are scored on a few threads at once, each keeping its own best,
    // and the best of those are the answer (the order is total, so it does not depend on
    // how the rows were split). The blocks end before this returns.
    const qsizetype rows = matrix.paths.size();
    const std::size_t blocks = std::size_t((rows + kSearchBlockRows - 1) / kSearchBlockRows);
    std::vector<std::vector<Scored>> best(blocks);
    // Scores this close to the threshold may fall on the wrong side of it in floats: they are
    // decided again in doubles from the stored values, so an inclusive threshold holds at
    // exactly its value.
    constexpr double kFloatSlack = 1e-5;
    std::vector<std::vector<int>> nearThreshold(blocks);
    parallel::forEachBlock(rows, kSearchBlockRows, [&](qsizetype begin, qsizetype end) {
        std::vector<Scored> &found = best[std::size_t(begin / kSearchBlockRows)];
        std::vector<int> &near = nearThreshold[std::size_t(begin / kSearchBlockRows)];
        for (qsizetype row = begin; row < end; ++row) {
            if (matrix.dimensions[std::size_t(row)] != dimension)
                continue;
            const double score = dot(queryValues.data(), matrix.values.data() + matrix.offsets[std::size_t(row)],
                                     queryValues.size());
            if (score >= minScore + kFloatSlack)
                found.push_back({score, int(row)});
            else if (score >= minScore - kFloatSlack)
                near.push_back(int(row));
        }
        keepBest(found, count);
    });

    std::vector<Scored> scored;
    for (const std::vector<Scored> &found : best)
        scored.insert(scored.end(), found.begin(), found.end());
    for (const std::vector<int> &near : nearThreshold)
        for (int row : near) {
            std::optional<double> exact;
            try {
                exact = similarityForPhoto(matrix.paths[row], textEmbedding);
            } catch (const FormatError &) {
                continue;
            }
            if (exact && *exact >= minScore)
                scored.push_back({*exact, row});
        }
    keepBest(scored, count);
    QList<VisualSearchMatch> matches;
    matches.reserve(qsizetype(scored.size()));
    for (const Scored &s : scored)
        matches.append({matrix.paths[s.row], s.score});
    return matches;
}

std::optional<double> VisualSearchStore::similarityForPhoto(const QString &filePath, const QList<double> &textEmbedding)
{
    const std::vector<double> query = normalize(textEmbedding);
    ensureTable();
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT e.embedding_json ") + kValidJoin
                                           + QStringLiteral(" AND e.file_path = ? LIMIT 1"),
                                       {QString::fromLatin1(kModelId), filePath});
    if (rows.isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = json::parse(rows.first().value(u"embedding_json").toText());
    if (!parsed || !parsed->is_array())
        throw FormatError(QStringLiteral("Stored visual embedding of %1 is not a list of numbers").arg(filePath));
    if (parsed->size() != query.size())
        return std::nullopt;
    double sum = 0;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const Json &value = (*parsed)[i];
        if (!value.is_number())
            throw FormatError(QStringLiteral("Stored visual embedding of %1 is not a list of numbers").arg(filePath));
        sum += query[i] * value.get<double>();
    }
    return sum;
}

std::optional<SqlRow> VisualSearchStore::indexedPhotoRow(const QString &filePath)
{
    ensureTable();
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT file_path, file_size, modified_milliseconds "
                                                      "FROM indexed_photos WHERE file_path = ? LIMIT 1"),
                                       {filePath});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}
