#pragma once

#include "core/sql/sql_value.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Name suggestions for unidentified faces from their recognition vectors: each person's
// score for a face is the mean of the best three non-negative cosine similarities between
// the face and that person's confirmed faces; the best person is suggested when its score
// and its lead over the next person pass the "high" or the "possible" level.
//
// Pure functions over values; the batch scoring and the preparation of stored vectors run
// on worker threads and see only the copies they are given.
namespace face_suggestions {

constexpr double kHighScore = 0.62;
constexpr double kHighMargin = 0.16;
constexpr double kPossibleScore = 0.48;
constexpr double kPossibleMargin = 0.06;
constexpr int kBestSimilarities = 3;
constexpr int kBatchSize = 96;

// A recognition vector. Values are implicitly shared, so a copy handed to a worker costs
// nothing and is never written by either side.
using Vector = QList<float>;
// Person name (trimmed) to the vectors of that person's confirmed faces.
using References = QMap<QString, QList<Vector>>;

// One suggestion for one face.
struct Decision {
    QString personName;
    double score = 0;
    double margin = 0; // the lead over the next person; 1 when no other person scored
    QString level;     // "high" or "possible"

    bool isHigh() const { return level == QLatin1String("high"); }
    bool isPossible() const { return level == QLatin1String("possible"); }
    QString label() const { return isHigh() ? QStringLiteral("Likely match") : QStringLiteral("Possible match"); }
    bool operator==(const Decision &other) const = default;
};

// The stored vectors decoded: every face's vector by id, and the confirmed faces' vectors
// by trimmed person name in row order.
struct PreparedEmbeddings {
    QHash<qint64, Vector> byId;
    References byPerson;
};

// Decodes rows as the face store's getAllSFaceEmbeddingRows gives them. A row is skipped
// when its id is not an integer, its vector text is empty, "[]", not JSON, not a list, holds
// a non-number or decodes to nothing. Only rows confirmed (1 or true) with a non-blank name
// become references.
PreparedEmbeddings prepareEmbeddings(const SqlRows &rows);

// The cosine similarity; -1 when the lengths differ, a is empty or either norm is zero.
double cosine(const Vector &a, const Vector &b);
// The mean of the best (up to) three non-negative similarities of the face to the
// references; -1 when none qualifies.
double personScore(const Vector &face, const QList<Vector> &references);
// "high", "possible" or nothing for a best score and its margin.
std::optional<QString> levelFor(double score, double margin);
// The suggestion from persons' scores (person to score, only those that took part).
std::optional<Decision> decide(const QList<std::pair<QString, double>> &scores);
// The suggestion for one face against the references as they are now.
std::optional<Decision> liveDecision(const Vector &face, const References &references);

// The references of one suggestion run, packed once for fast scanning: unit vectors in
// one block per vector length. Immutable once made; shared by the batches of the run.
class PackedReferences {
public:
    explicit PackedReferences(const References &references);

    int personCount() const { return int(m_people.size()); }
    // Scores one face: the suggestion or nothing.
    std::optional<Decision> score(const Vector &face) const;
    // Scores count faces into decisions (a few at a time against each block of references,
    // on a few threads at once).
    void scoreMany(const Vector *faces, int count, std::optional<Decision> *decisions) const;

private:
    struct Block {
        int length = 0;
        int rows = 0;
        // Unit vectors in groups of kRowGroup rows (the last one padded with zeros): value d
        // of row r at (r / kRowGroup) * length * kRowGroup + d * kRowGroup + r % kRowGroup.
        std::vector<float> units;
        std::vector<int> person; // person index of each row
    };
    static constexpr int kRowGroup = 4;

    // Scores up to kFacesTogether faces, faces[members[0..count)], all of the block's
    // length and none zero, into their decisions.
    void scoreGroup(const Block &block, const Vector *faces, const int *members, int count,
                    std::optional<Decision> *decisions) const;
    QStringList m_people;
    std::vector<Block> m_blocks;
    // The references as given: a face whose packed (float) scores land near a level is
    // decided again in doubles from them.
    References m_references;
};

// One batch of a run (at most kBatchSize faces): face id to suggestion for the faces that
// get one. The references are packed on the first call of the run (any thread).
class ScoringRun {
public:
    explicit ScoringRun(References references);
    QHash<qint64, Decision> scoreBatch(const QList<std::pair<qint64, Vector>> &candidates) const;

private:
    const PackedReferences &packed() const;

    References m_references;
    mutable std::once_flag m_once;
    mutable std::unique_ptr<PackedReferences> m_packed;
};

} // namespace face_suggestions
