#pragma once

#include <QList>
#include <QString>

#include <functional>

class ClipVisualSearchService;

// One dated reference photo close to the compared photo.
struct EraReferenceMatch {
    int year = 0;
    QString title;
    double similarity = 0;
};

// The nearest dated reference photos (at most 5, best first) and how many references
// were compared.
struct EraReferenceComparison {
    QList<EraReferenceMatch> matches;
    int comparedCount = 0;
};

// Compares a photo with the user's own collection of dated reference photos, listed in
// "era_reference_photos.json" in the application support folder (a JSON list of objects
// with "year" from 1840 to 2026, "file_path", an optional "title" and "source"), by the
// cosine similarity of their image embeddings. Blocks (encoding): run it off the UI thread.
class EraReferenceService {
public:
    static constexpr int kMaxAttempted = 150;
    static constexpr int kMaxMatches = 5;
    static constexpr int kFirstYear = 1840;
    static constexpr int kLastYear = 2026;

    // Encodes an image file to an embedding; throws when it cannot.
    using ImageEncoder = std::function<QList<double>(const QString &path)>;

    EraReferenceComparison compare(const QString &photoPath, ClipVisualSearchService &clip) const;
    // StateError for a missing manifest, FormatError for one that is not a JSON list; the
    // photo's own encoding failures are passed on. A reference that cannot be encoded
    // counts as attempted and is skipped.
    EraReferenceComparison compare(const QString &photoPath, const ImageEncoder &encode) const;

    // The vector divided by its Euclidean length; StateError "Invalid image embedding" for
    // a length of 0.
    static QList<double> normalize(const QList<double> &vector);
    // The manifest's path; prints the folder on the diagnostic stream.
    static QString manifestFile();
};
