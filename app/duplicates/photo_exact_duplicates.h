#pragma once

#include "core/sql/sql_value.h"
#include "models/cofra_photo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The exact duplicate search: photos bucketed by indexed size (a photo of a unique size is
// never opened), a sampled signature per photo of a shared size ("<length>:<FNV-1a>:<mix>"
// over the first and last 8 KiB, cached in exact_duplicate_signatures while the photo's
// indexed size and time stay), and a byte compare of the photos that share a signature.
namespace photo_exact_duplicates {

// The signature of the sampled bytes of a file of length bytes.
QString signatureOfSample(qint64 length, const QByteArray &sample);
// The bytes a signature samples: the first min(L, 8192) bytes, then, for L > 8192, the
// 8192 bytes from max(L - 8192, 0).
QByteArray sampleOf(const QByteArray &contents);
// Opens and samples the file; StateError when it cannot be read.
QString sampleSignature(const QString &path);
// The signatures of several files at once (sixteen hash chains side by side, with AVX2
// where the processor has it, which runs several times faster than one file after
// another); none for a file that cannot be read. Wide::Never keeps to the plain variant.
enum class Wide { WhereAvailable, Never };
QList<std::optional<QString>> sampleSignatures(const QStringList &paths, Wide wide = Wide::WhereAvailable);
// Same length and same bytes (file_moves::compareBytes, 64 KiB at a time); StateError when a
// file cannot be opened, false when one cannot be read.
bool filesMatch(const QString &first, const QString &second);

// An integer of a cached row: numbers as they are, text parsed, anything else 0.
qint64 cachedInteger(const SqlValue &value);

// The candidates, as places in photos (no photo is copied): every bucket of two or more
// photos of one indexed size, in the order each size first appears, each bucket in list
// order.
QList<qsizetype> sizeCandidates(const QList<CofraPhoto> &photos);

// Signature -> candidates (their places in the candidate list) in insertion order, and the
// signatures in their order of first insertion. A signature met once costs one hash entry
// and no list of its own (nearly every signature of a library is met once).
class SignatureGroups {
public:
    void reserve(qsizetype entries);
    void add(const QString &signature, qsizetype candidate);
    // The members of every signature met two or more times, in order of first insertion.
    QList<QList<qsizetype>> shared() const;

private:
    QHash<QString, qsizetype> m_groupOf;            // signature -> group + 1
    std::vector<qsizetype> m_head, m_tail, m_count; // per group: first and last entry, size
    std::vector<qsizetype> m_candidate, m_next;     // per entry: candidate, next entry or -1
};

// Splits the photos of one signature into clusters of byte-identical files: the first
// photo is the reference, the rest is walked from last to first; a compare that fails
// counts as no match. Only clusters of two or more are returned.
QList<QList<CofraPhoto>> confirmGroup(QList<CofraPhoto> photos);

} // namespace photo_exact_duplicates
