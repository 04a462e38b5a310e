#pragma once

#include <QList>
#include <QString>

// One photo found by the visual search: its absolute path as keyed in the catalog and the
// dot product of the normalised text and image embeddings.
struct VisualSearchMatch {
    QString filePath;
    double score = 0;
};

// Finds photos whose visual embedding is close to a text.
//
// searchPhotos is the public entry: it handles the blank query, the lowest score and the
// limit, and asks scoreIndexedPhotos for the scored candidates. This base class has no
// visual index and answers every non-blank query with a failure; the visual index
// subclasses it. Methods may block; call them off the UI thread. One instance per use,
// disposed when done.
class ClipVisualSearchService {
public:
    static constexpr int kDefaultLimit = 2000;

    ClipVisualSearchService() = default;
    virtual ~ClipVisualSearchService() = default;
    ClipVisualSearchService(const ClipVisualSearchService &) = delete;
    ClipVisualSearchService &operator=(const ClipVisualSearchService &) = delete;

    // The matches whose score is at least minScore, highest first, at most limit of them
    // (limit clamped to 1..1000). A blank query gives an empty list without any work.
    // Fails with the underlying error when the model or the embeddings cannot be read.
    QList<VisualSearchMatch> searchPhotos(const QString &query, double minScore,
                                          int limit = kDefaultLimit);

    // Releases the model sessions; the service is not used afterwards.
    virtual void dispose() {}

protected:
    // Every indexed photo whose stored embedding still matches its file, scored against
    // the trimmed, non-blank query, in any order.
    virtual QList<VisualSearchMatch> scoreIndexedPhotos(const QString &query);
};
