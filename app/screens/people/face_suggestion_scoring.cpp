/*
 * Decodes stored face vectors, compares them by cosine similarity with the vectors of confirmed
 * people, and picks a person when the score and the lead over the runner-up are high enough. Two
 * paths lead to a decision: liveDecision works pair by pair in doubles, while PackedReferences
 * scores groups of faces in float against normalised vectors laid out for four-wide arithmetic.
 * Both end in decide, and a packed result close to a threshold is recomputed by liveDecision, so
 * float rounding does not settle it. ScoringRun packs its references once, on first use, and its
 * batches share that immutable copy.
 */
#include "screens/people/face_suggestion_scoring.h"

#include "core/json.h"
#include "core/parallel_blocks.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

namespace face_suggestions {

namespace {

// Faces scored together against one pass over a block of references.
constexpr int kFacesTogether = 8;

// Sums in double although the values are float, so that the norms taken from it carry little
// rounding error.
double squaredNorm(const Vector &v)
{
    double sum = 0;
    for (float x : v)
        sum += double(x) * x;
    return sum;
}

// Keeps the best three values, highest first; -1 marks an empty place.
void keepBest(double *best, double value)
{
    // A value equal to the third best is dropped too, which leaves the mean unchanged. With {0.7,
    // 0.5, -1}, the value 0.6 passes here, moves 0.5 down and gives {0.7, 0.6, 0.5}.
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

// Divides by the places filled, not by three: {0.7, 0.5, -1} gives 0.6. A person with one or two
// usable references is therefore not penalised for the missing ones.
std::optional<double> meanOfBest(const double *best)
{
    double sum = 0;
    int count = 0;
    for (int i = 0; i < kBestSimilarities; ++i) {
        // keepBest fills from the front, so the first negative place means the rest are empty as
        // well. This holds only because callers pass keepBest non-negative values.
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

// Lengths are not compared here, so vectors of different lengths may end up under one person;
// cosine and the blocks of PackedReferences keep them apart later.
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
        // One non-number rejects the whole vector, since dropping just that value would shift the
        // later ones to the wrong positions.
        if (!readable || vector.isEmpty())
            continue;
        // A repeated id replaces the earlier vector here, whereas the reference list below would
        // keep both.
        prepared.byId.insert(id.integer(), vector);
        const SqlValue &confirmed = row.value(u"confirmed");
        const bool isConfirmed = confirmed.isInteger() && confirmed.integer() == 1;
        const QString name = row.value(u"person_name").isText() ? row.value(u"person_name").text().trimmed()
                                                                : QString();
        // Unconfirmed or unnamed faces stay in byId, so they can still be looked up, but they
        // never influence a person's score.
        if (isConfirmed && !name.isEmpty())
            prepared.byPerson[name].append(vector);
    }
    return prepared;
}

// For {3, 4} and {4, 3} the product is 24 and both squared norms are 25, giving 24 / 25 = 0.96. A
// result of -1 can also mean exactly opposite vectors; personScore discards negatives, so the two
// cases need no distinction there.
double cosine(const Vector &a, const Vector &b)
{
    if (a.isEmpty() || a.size() != b.size())
        return -1;
    double product = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        product += double(a[i]) * b[i];
    const double na = squaredNorm(a);
    const double nb = squaredNorm(b);
    // Written as a negated comparison so that a NaN norm is turned away along with zero, before
    // the division.
    if (!(na > 0) || !(nb > 0))
        return -1;
    return product / std::sqrt(na * nb);
}

double personScore(const Vector &face, const QList<Vector> &references)
{
    // In doubles: an inclusive threshold must hold at exactly its value.
    double best[kBestSimilarities] = {-1, -1, -1};
    for (const Vector &reference : references) {
        if (reference.isEmpty())
            continue;
        const double similarity = cosine(face, reference);
        // Dissimilar references are left out instead of lowering the mean, and so are the -1
        // results of references that cannot be compared.
        if (similarity >= 0)
            keepBest(best, similarity);
    }
    return meanOfBest(best).value_or(-1);
}

// Both conditions must hold, and the stricter level is tried first because whatever passes it also
// passes the other. A score of 0.70 with a margin of 0.10 is "possible"; 0.90 with a margin of
// 0.05 gets nothing, because two people are too close.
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
    // The strict comparison keeps the first of equal scores. Which one is kept has no effect on
    // the outcome: a tie for first place makes the margin 0, and no level accepts that.
    for (qsizetype i = 1; i < scores.size(); ++i)
        if (scores[i].second > scores[first].second)
            first = i;
    double second = -1;
    for (qsizetype i = 0; i < scores.size(); ++i)
        if (i != first && scores[i].second > second)
            second = scores[i].second;
    const double best = scores[first].second;
    // With a single scored person there is no rival, so the margin of 1 passes both levels and the
    // score alone decides. With 0.66 and 0.45 the margin is 0.21, which makes the first "high".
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
        // People without a comparable reference are left out altogether; as entries of -1 they
        // would stop a lone candidate from being treated as the only one.
        if (score >= 0)
            scores.append({it.key(), score});
    }
    return decide(scores);
}

namespace {

// Whether float rounding could move these scores across a level or its margin.
bool nearALevel(const QList<std::pair<QString, double>> &scores)
{
    // A best score of 0.61995 lies within this distance of 0.62 and counts as near. Rounding that
    // swaps two almost equal leaders needs no check of its own, because their margin is close to 0
    // and gives no suggestion in either order.
    constexpr double kSlack = 1e-4;
    double best = -1;
    double second = -1;
    for (const auto &[name, score] : scores) {
        if (score > best) {
            second = best;
            best = score;
        } else if (score > second) {
            second = score;
        }
    }
    // Must follow the same margin rule as decide, including the 1 for a single person, or the
    // wrong value would be tested against the levels.
    const double margin = scores.size() == 1 ? 1.0 : best - second;
    const auto near = [](double value, double level) { return std::abs(value - level) < kSlack; };
    return near(best, kHighScore) || near(best, kPossibleScore) || near(margin, kHighMargin)
           || near(margin, kPossibleMargin);
}

} // namespace

// Collects normalised rows per vector length, then rearranges them into groups of four. The local
// rows list runs parallel to m_blocks, so both must grow together.
PackedReferences::PackedReferences(const References &references) : m_references(references)
{
    std::vector<std::vector<float>> rows; // per block, row-major while collecting
    for (auto it = references.cbegin(); it != references.cend(); ++it) {
        const int person = int(m_people.size());
        // A person is listed even if none of their vectors is usable. Such a person receives no
        // rows, and scoreGroup then leaves them out of the scores.
        m_people.append(it.key());
        for (const Vector &vector : it.value()) {
            const double norm = std::sqrt(squaredNorm(vector));
            if (vector.isEmpty() || !(norm > 0))
                continue; // never comparable
            auto block = std::find_if(m_blocks.begin(), m_blocks.end(),
                                      [&](const Block &b) { return b.length == vector.size(); });
            if (block == m_blocks.end()) {
                m_blocks.push_back(Block{int(vector.size()), 0, {}, {}});
                rows.emplace_back();
                // push_back may move the blocks and invalidate the iterator, so it is taken again.
                block = m_blocks.end() - 1;
            }
            std::vector<float> &collected = rows[size_t(block - m_blocks.begin())];
            // Dividing by the norm now reduces each later cosine to a plain sum of products.
            for (float x : vector)
                collected.push_back(float(x / norm));
            block->person.push_back(person);
            ++block->rows;
        }
    }
    // Stored by groups of rows, each group value by value, so that one pass over a group
    // meets a few faces' values in registers.
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        Block &block = m_blocks[b];
        const size_t groups = (size_t(block.rows) + kRowGroup - 1) / kRowGroup;
        // Rounded up to whole groups: 5 rows take 2 groups, and the 3 unused places stay zero.
        block.units.assign(groups * size_t(block.length) * kRowGroup, 0.0f);
        // With length 3, value 2 of row 5 goes to 1 * 3 * 4 + 2 * 4 + 1 = 21, taken from position
        // 5 * 3 + 2 = 17 of the collected rows. The kernel in scoreGroup reads in exactly this
        // order, so the two must change together.
        for (int r = 0; r < block.rows; ++r)
            for (int d = 0; d < block.length; ++d)
                block.units[size_t(r / kRowGroup) * size_t(block.length) * kRowGroup + size_t(d) * kRowGroup
                            + size_t(r % kRowGroup)] = rows[b][size_t(r) * size_t(block.length) + size_t(d)];
    }
}

std::optional<Decision> PackedReferences::score(const Vector &face) const
{
    std::optional<Decision> decision;
    scoreMany(&face, 1, &decision);
    return decision;
}

void PackedReferences::scoreMany(const Vector *faces, int count, std::optional<Decision> *decisions) const
{
    // Cleared first because a face that is empty, zero or of a length no block has is never
    // visited below. Since there is one block per length, any other face is decided exactly once.
    for (int i = 0; i < count; ++i)
        decisions[i].reset();
    for (const Block &block : m_blocks) {
        // The faces of this length that can be compared, in groups scored on a few threads
        // at once; each group writes only its own faces' decisions.
        std::vector<int> members;
        for (int i = 0; i < count; ++i)
            if (faces[i].size() == block.length && squaredNorm(faces[i]) > 0)
                members.push_back(i);
        // 20 comparable faces make 3 groups, of 8, 8 and 4.
        const qsizetype groups = (qsizetype(members.size()) + kFacesTogether - 1) / kFacesTogether;
        parallel::forEachBlock(groups, 1, [&](qsizetype begin, qsizetype end) {
            for (qsizetype group = begin; group < end; ++group) {
                const size_t first = size_t(group) * kFacesTogether;
                const int together = int(std::min<size_t>(kFacesTogether, members.size() - first));
                scoreGroup(block, faces, members.data() + first, together, decisions);
            }
        });
    }
}

void PackedReferences::scoreGroup(const Block &block, const Vector *faces, const int *members, int count,
                                  std::optional<Decision> *decisions) const
{
    const size_t length = size_t(block.length);
    const size_t rowGroups = (size_t(block.rows) + kRowGroup - 1) / kRowGroup;
    const size_t paddedRows = rowGroups * kRowGroup;
    // Each face's unit values, every one four times over (one vector register), faces
    // interleaved value by value; the places of missing faces stay zero.
    std::vector<float> spread(length * kFacesTogether * kRowGroup, 0.0f);
    for (int k = 0; k < count; ++k) {
        const Vector &face = faces[members[k]];
        const double norm = std::sqrt(squaredNorm(face));
        for (size_t d = 0; d < length; ++d) {
            const float unit = float(face[qsizetype(d)] / norm);
            // Value 2 of face 3 fills places (2 * 8 + 3) * 4 = 76 to 79. The copies let one
            // register multiply that value with the same value of four reference rows.
            for (int lane = 0; lane < kRowGroup; ++lane)
                spread[(d * kFacesTogether + size_t(k)) * kRowGroup + size_t(lane)] = unit;
        }
    }
    // similarity[k * paddedRows + r]: face k against reference row r, each sum taken value
    // by value in float, in the order of the values.
    std::vector<float> similarity(kFacesTogether * paddedRows);
    for (size_t g = 0; g < rowGroups; ++g) {
        const float *column = block.units.data() + g * length * kRowGroup;
        const float *values = spread.data();
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
        __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
        __m128 s4 = _mm_setzero_ps(), s5 = _mm_setzero_ps(), s6 = _mm_setzero_ps(), s7 = _mm_setzero_ps();
        for (size_t d = 0; d < length; ++d, column += kRowGroup, values += kFacesTogether * kRowGroup) {
            // Holds value d of four reference rows. The loads are unaligned ones, so the vectors'
            // storage needs no particular alignment.
            const __m128 c = _mm_loadu_ps(column);
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_loadu_ps(values), c));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_loadu_ps(values + 4), c));
            s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_loadu_ps(values + 8), c));
            s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_loadu_ps(values + 12), c));
            s4 = _mm_add_ps(s4, _mm_mul_ps(_mm_loadu_ps(values + 16), c));
            s5 = _mm_add_ps(s5, _mm_mul_ps(_mm_loadu_ps(values + 20), c));
            s6 = _mm_add_ps(s6, _mm_mul_ps(_mm_loadu_ps(values + 24), c));
            s7 = _mm_add_ps(s7, _mm_mul_ps(_mm_loadu_ps(values + 28), c));
        }
        // With 8 padded rows, the second group's sums for face 2 land at 4 + 2 * 8 = 20 to 23,
        // which are that face's rows 4 to 7.
        float *out = similarity.data() + g * kRowGroup;
        _mm_storeu_ps(out, s0);
        _mm_storeu_ps(out + paddedRows, s1);
        _mm_storeu_ps(out + 2 * paddedRows, s2);
        _mm_storeu_ps(out + 3 * paddedRows, s3);
        _mm_storeu_ps(out + 4 * paddedRows, s4);
        _mm_storeu_ps(out + 5 * paddedRows, s5);
        _mm_storeu_ps(out + 6 * paddedRows, s6);
        _mm_storeu_ps(out + 7 * paddedRows, s7);
#else
        // The same sums without SSE2, added in the same order of values and stored in the same
        // layout.
        float sums[kFacesTogether][kRowGroup] = {};
        for (size_t d = 0; d < length; ++d, column += kRowGroup, values += kFacesTogether * kRowGroup)
            for (int k = 0; k < kFacesTogether; ++k)
                for (int lane = 0; lane < kRowGroup; ++lane)
                    sums[k][lane] += values[k * kRowGroup + lane] * column[lane];
        for (int k = 0; k < kFacesTogether; ++k)
            for (int lane = 0; lane < kRowGroup; ++lane)
                similarity[size_t(k) * paddedRows + g * kRowGroup + size_t(lane)] = sums[k][lane];
#endif
    }
    std::vector<double> best(size_t(m_people.size()) * kBestSimilarities);
    for (int k = 0; k < count; ++k) {
        // The buffer is reused from face to face, so the previous face's best values must be
        // wiped.
        std::fill(best.begin(), best.end(), -1.0);
        const float *sums = similarity.data() + size_t(k) * paddedRows;
        // Stops at the real row count; the padding rows sum to 0 and would otherwise pass as valid
        // similarities.
        for (int r = 0; r < block.rows; ++r)
            if (sums[r] >= 0)
                keepBest(&best[size_t(block.person[size_t(r)]) * kBestSimilarities], sums[r]);
        QList<std::pair<QString, double>> scores;
        for (qsizetype p = 0; p < m_people.size(); ++p)
            if (const std::optional<double> mean = meanOfBest(&best[size_t(p) * kBestSimilarities]))
                scores.append({m_people[p], *mean});
        // The recomputation starts from the original vectors, not the float units. It sees the
        // same people, since cosine rejects references of other lengths just as the block does.
        decisions[members[k]] = nearALevel(scores) ? liveDecision(faces[members[k]], m_references) : decide(scores);
    }
}

ScoringRun::ScoringRun(References references) : m_references(std::move(references)) {}

const PackedReferences &ScoringRun::packed() const
{
    // Concurrent first calls wait here until one of them has finished packing. After that m_packed
    // is not replaced, so the returned reference stays valid as long as this object lives.
    std::call_once(m_once, [this] { m_packed = std::make_unique<PackedReferences>(m_references); });
    return *m_packed;
}

// Decisions are matched to candidates by position, so faces must keep the candidates' order. Faces
// without a suggestion are absent from the result, and if an id occurs twice, its later suggestion
// replaces the earlier one.
QHash<qint64, Decision> ScoringRun::scoreBatch(const QList<std::pair<qint64, Vector>> &candidates) const
{
    const PackedReferences &references = packed();
    std::vector<Vector> faces;
    faces.reserve(size_t(candidates.size()));
    for (const auto &candidate : candidates)
        faces.push_back(candidate.second);
    std::vector<std::optional<Decision>> decisions(faces.size());
    references.scoreMany(faces.data(), int(faces.size()), decisions.data());
    QHash<qint64, Decision> result;
    for (size_t i = 0; i < decisions.size(); ++i)
        if (decisions[i])
            result.insert(candidates[qsizetype(i)].first, *decisions[i]);
    return result;
}

} // namespace face_suggestions
