#include "screens/people/face_suggestion_scoring.h"

#include "core/json.h"

#include <algorithm>
#include <cmath>

namespace face_suggestions {

namespace {

// The dot product with independent partial sums, so the compiler can keep several lanes
// busy without reordering a single chain.
float dot(const float *a, const float *b, int n)
{
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
        s4 += a[i + 4] * b[i + 4];
        s5 += a[i + 5] * b[i + 5];
        s6 += a[i + 6] * b[i + 6];
        s7 += a[i + 7] * b[i + 7];
    }
    float sum = ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

double squaredNorm(const Vector &v)
{
    double sum = 0;
    for (float x : v)
        sum += double(x) * x;
    return sum;
}

// Keeps the best three values, highest first; -1 marks an empty place.
void keepBest(float *best, float value)
{
    if (value <= best[2])
        return;
    if (value > best[0]) {
        best[2] = best[1];
        best[1] = best[0];
        best[0] = value;
    } else if (value > best[1]) {
        best[2] = best[1];
        best[1] = value;
    } else {
        best[2] = value;
    }
}

std::optional<double> meanOfBest(const float *best)
{
    double sum = 0;
    int count = 0;
    for (int i = 0; i < kBestSimilarities; ++i) {
        if (best[i] < 0)
            break;
        sum += best[i];
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace

PreparedEmbeddings prepareEmbeddings(const SqlRows &rows)
{
    PreparedEmbeddings prepared;
    for (const SqlRow &row : rows) {
        const SqlValue &id = row.value(u"id");
        const SqlValue &text = row.value(u"sface_embedding_json");
        if (!id.isInteger() || !text.isText() || text.text().isEmpty() || text.text() == QLatin1String("[]"))
            continue;
        const std::optional<Json> parsed = json::parse(text.text());
        if (!parsed || !parsed->is_array())
            continue;
        Vector vector;
        vector.reserve(qsizetype(parsed->size()));
        bool readable = true;
        for (const Json &value : *parsed) {
            if (!value.is_number()) {
                readable = false;
                break;
            }
            vector.append(value.get<float>());
        }
        if (!readable || vector.isEmpty())
            continue;
        prepared.byId.insert(id.integer(), vector);
        const SqlValue &confirmed = row.value(u"confirmed");
        const bool isConfirmed = confirmed.isInteger() && confirmed.integer() == 1;
        const QString name = row.value(u"person_name").isText() ? row.value(u"person_name").text().trimmed()
                                                                : QString();
        if (isConfirmed && !name.isEmpty())
            prepared.byPerson[name].append(vector);
    }
    return prepared;
}

double cosine(const Vector &a, const Vector &b)
{
    if (a.isEmpty() || a.size() != b.size())
        return -1;
    double product = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        product += double(a[i]) * b[i];
    const double na = squaredNorm(a);
    const double nb = squaredNorm(b);
    if (!(na > 0) || !(nb > 0))
        return -1;
    return product / std::sqrt(na * nb);
}

double personScore(const Vector &face, const QList<Vector> &references)
{
    float best[kBestSimilarities] = {-1, -1, -1};
    for (const Vector &reference : references) {
        if (reference.isEmpty())
            continue;
        const double similarity = cosine(face, reference);
        if (similarity >= 0)
            keepBest(best, float(similarity));
    }
    return meanOfBest(best).value_or(-1);
}

std::optional<QString> levelFor(double score, double margin)
{
    if (score >= kHighScore && margin >= kHighMargin)
        return QStringLiteral("high");
    if (score >= kPossibleScore && margin >= kPossibleMargin)
        return QStringLiteral("possible");
    return std::nullopt;
}

std::optional<Decision> decide(const QList<std::pair<QString, double>> &scores)
{
    if (scores.isEmpty())
        return std::nullopt;
    qsizetype first = 0;
    for (qsizetype i = 1; i < scores.size(); ++i)
        if (scores[i].second > scores[first].second)
            first = i;
    double second = -1;
    for (qsizetype i = 0; i < scores.size(); ++i)
        if (i != first && scores[i].second > second)
            second = scores[i].second;
    const double best = scores[first].second;
    const double margin = scores.size() == 1 ? 1.0 : best - second;
    const std::optional<QString> level = levelFor(best, margin);
    if (!level)
        return std::nullopt;
    return Decision{scores[first].first, best, margin, *level};
}

std::optional<Decision> liveDecision(const Vector &face, const References &references)
{
    if (face.isEmpty())
        return std::nullopt;
    QList<std::pair<QString, double>> scores;
    for (auto it = references.cbegin(); it != references.cend(); ++it) {
        const double score = personScore(face, it.value());
        if (score >= 0)
            scores.append({it.key(), score});
    }
    return decide(scores);
}

PackedReferences::PackedReferences(const References &references)
{
    for (auto it = references.cbegin(); it != references.cend(); ++it) {
        const int person = int(m_people.size());
        m_people.append(it.key());
        for (const Vector &vector : it.value()) {
            const double norm = std::sqrt(squaredNorm(vector));
            if (vector.isEmpty() || !(norm > 0))
                continue; // never comparable
            auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                      [&](const Block &b) { return b.length == vector.size(); });
            if (block == m_blocks.end()) {
                m_blocks.push_back(Block{int(vector.size()), {}, {}});
                block = m_blocks.end() - 1;
            }
            for (float x : vector)
                block->units.push_back(float(x / norm));
            block->person.push_back(person);
        }
    }
}

std::optional<Decision> PackedReferences::score(const Vector &face) const
{
    const auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                    [&](const Block &b) { return b.length == face.size(); });
    if (face.isEmpty() || block == m_blocks.end())
        return std::nullopt;
    const double norm = std::sqrt(squaredNorm(face));
    if (!(norm > 0))
        return std::nullopt;
    std::vector<float> unit(face.size());
    for (qsizetype i = 0; i < face.size(); ++i)
        unit[size_t(i)] = float(face[i] / norm);
    std::vector<float> best(m_people.size() * kBestSimilarities, -1.0f);
    const int length = block->length;
    const size_t rows = block->person.size();
    const float *row = block->units.data();
    for (size_t r = 0; r < rows; ++r, row += length) {
        const float similarity = dot(unit.data(), row, length);
        if (similarity >= 0)
            keepBest(&best[size_t(block->person[r]) * kBestSimilarities], similarity);
    }
    QList<std::pair<QString, double>> scores;
    for (qsizetype p = 0; p < m_people.size(); ++p)
        if (const std::optional<double> mean = meanOfBest(&best[size_t(p) * kBestSimilarities]))
            scores.append({m_people[p], *mean});
    return decide(scores);
}

ScoringRun::ScoringRun(References references) : m_references(std::move(references)) {}

const PackedReferences &ScoringRun::packed() const
{
    std::call_once(m_once, [this] { m_packed = std::make_unique<PackedReferences>(m_references); });
    return *m_packed;
}

QHash<qint64, Decision> ScoringRun::scoreBatch(const QList<std::pair<qint64, Vector>> &candidates) const
{
    const PackedReferences &references = packed();
    QHash<qint64, Decision> result;
    for (const auto &[id, vector] : candidates)
        if (const std::optional<Decision> decision = references.score(vector))
            result.insert(id, *decision);
    return result;
}

} // namespace face_suggestions
