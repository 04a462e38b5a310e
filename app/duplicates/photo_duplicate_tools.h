#pragma once

#include "core/sql/sql_value.h"
#include "duplicates/photo_duplicate_comparison.h"
#include "duplicates/photo_fingerprint.h"
#include "models/cofra_photo.h"
#include "photo_library/photo_library_types.h"

#include <QHash>
#include <QMap>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class DatabaseHelper;
class PhotoLibraryState;
class PhotoDuplicateFinder;

// One pair offered for review: first and second as the comparison paired them, and the
// similarity (100 for a byte-identical copy of the same name and size); metadataRead when
// the embedded metadata of both files, as they are now, has been imported (until then the
// catalog may lack the dates that tell the two apart).
struct PossibleDuplicatePair {
    CofraPhoto first;
    CofraPhoto second;
    int similarity = 0;
    bool metadataRead = true;
};

// The statistics of one possible-duplicate scan, for the review dialog.
struct PossibleDuplicateStats {
    int indexedCount = 0;
    int fingerprintReadyCount = 0;
    QMap<QString, int> candidatesBySource;
    QMap<QString, int> pairsBySourcePair;
    int exactLookingCount = 0;
    int similarCount = 0;
    int crossSourceSameNameCount = 0;
    int crossSourceSameNameSameSizeCount = 0;
};

// What the duplicate reviews may do to a photo; each answers with an error text or none.
using DuplicateDone = std::function<void(std::optional<QString> error)>;
using MoveDuplicateToTrash = std::function<void(const CofraPhoto &photo, DuplicateDone done)>;
using MergeDuplicateAndKeep = std::function<void(const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done)>;
using MarkNotAMatch = std::function<void(const PossibleDuplicatePair &pair, std::function<void(bool saved)> done)>;

struct ExactDuplicateReview {
    QList<QList<CofraPhoto>> groups;
    const PhotoCatalogByPath *catalogByPath = nullptr;
    MoveDuplicateToTrash moveToTrash;
    MergeDuplicateAndKeep mergeKeep;
};

struct PossibleDuplicateReview {
    bool visuallyIdenticalOnly = false;
    QList<PossibleDuplicatePair> pairs;
    PossibleDuplicateStats stats;
    const PhotoCatalogByPath *catalogByPath = nullptr;
    SqlRows photoSources;
    MoveDuplicateToTrash moveToTrash;
    MergeDuplicateAndKeep mergeKeep;
    MarkNotAMatch notMatch;
};

// The two review dialogs; closed(true) when the user changed anything. The headless
// default shows nothing and closes unchanged.
class PhotoDuplicateReviews {
public:
    virtual ~PhotoDuplicateReviews() = default;
    virtual void showExactDuplicates(const ExactDuplicateReview &review, std::function<void(bool)> closed)
    {
        Q_UNUSED(review)
        closed(false);
    }
    virtual void showPossibleDuplicates(const PossibleDuplicateReview &review, std::function<void(bool)> closed)
    {
        Q_UNUSED(review)
        closed(false);
    }
};

// The photo keys and source labels of the duplicate tools.
namespace photo_duplicate_keys {
// The path with unified separators, "." and ".." resolved, no trailing separator, lower case.
QString photoKey(const QString &path);
// The two photo keys, the smaller first, joined by "|".
QString pairKey(const QString &first, const QString &second);
// The Not a Match keys of the setting's text: its string members trimmed, without empty
// ones; anything unreadable is the empty set.
QSet<QString> rejectedPairs(const std::optional<QString> &settingText);

// Source labels by the longest source root that holds the photo, cached per photo key.
class SourceLabels {
public:
    explicit SourceLabels(const SqlRows &photoSources);
    // The source's display name trimmed ("Photo Source" when blank), "Unknown source".
    QString labelFor(const QString &path);

private:
    QList<std::pair<QString, QString>> m_roots; // (root key, label), longest first
    QHash<QString, QString> m_cache;
};
} // namespace photo_duplicate_keys

// The duplicate tools of the photo library page: the exact duplicate scan, the
// possible-duplicate scan (fingerprints kept in the catalog, the two comparison passes,
// Not a Match decisions, the saved count and the count-only mode of the intake), Merge &
// Keep, and the refresh of the page's lists after a review changed something.
//
// Work on files and on the catalog runs on the page's worker, one call at a time; the
// page's fields change on the UI thread. A possible-duplicate scan carries the
// generation it started with; a cancel raises the page's generation, and a run whose
// number is no longer current stops at its next checkpoint without touching the page.
class PhotoDuplicateTools {
public:
    explicit PhotoDuplicateTools(PhotoLibraryState &state);
    ~PhotoDuplicateTools();

    void setReviews(std::shared_ptr<PhotoDuplicateReviews> reviews);
    // The possible-duplicate finder the page's automatic intake calls.
    std::shared_ptr<PhotoDuplicateFinder> finder();

    // Fingerprints a batch on the worker; replaceable for tests.
    using Fingerprinter =
        std::function<QList<photo_fingerprints::BatchResult>(const QList<photo_fingerprints::BatchItem> &)>;
    void setFingerprinter(Fingerprinter fingerprinter) { m_fingerprinter = std::move(fingerprinter); }

    // The exact duplicate scan and its review; finished runs when the scan (and, when a
    // review opened, the review) is over, or at once when the scan did not start.
    void findExactDuplicates(std::function<void()> finished = {});
    // Called on the UI thread each time an exact scan's new signatures have been saved (or
    // failed to save); the scan shows its result without waiting for the save.
    void setExactSignaturesSaved(std::function<void()> saved) { m_exactSaved = std::move(saved); }

    struct PossibleOptions {
        std::optional<PhotoPathSet> countOnlyPaths;
        bool showResults = true;
        bool visuallyIdenticalOnly = false;
    };
    // done: none when the scan did not start or stopped early; else the number of pairs
    // (only those touching countOnlyPaths when that is given and not empty).
    void findPossibleDuplicates(const PossibleOptions &options, std::function<void(std::optional<int>)> done = {});
    void cancelPossibleDuplicateScan();
    // Photos fingerprinted, and saved in one transaction, per step of the scan.
    static constexpr int kFingerprintBatchSize = 64;

    // Merges the pair's catalog data into the kept photo's record, journals the change and
    // moves the other file into the Duplicate Trash; a failed move takes the merge back.
    void mergeDuplicateAndKeep(const CofraPhoto &keep, const CofraPhoto &remove, DuplicateDone done);
    // Moves the copy into the Duplicate Trash (nothing when its file is gone).
    void moveDuplicateToTrash(const CofraPhoto &photo, DuplicateDone done);
    // Drops the photos now in the Duplicate Trash from the page's list, then refreshes the
    // trash and organizer counts.
    void refreshAfterDuplicateActions(std::function<void()> done = {});

private:
    struct ExactRun;
    struct PossibleRun;
    void signNextChunk(std::shared_ptr<ExactRun> run);
    void saveExactSignatures(std::shared_ptr<ExactRun> run);
    void confirmExact(std::shared_ptr<ExactRun> run);
    void showExact(std::shared_ptr<ExactRun> run, QList<QList<CofraPhoto>> groups);
    void reportExact(ExactRun &run, bool force);
    void failExact(std::shared_ptr<ExactRun> run, const QString &error);

    bool stale(const PossibleRun &run) const;
    void fingerprintNextBatch(std::shared_ptr<PossibleRun> run);
    void compareFingerprints(std::shared_ptr<PossibleRun> run);
    struct PossibleOutcome;
    // The two comparison passes, their merge and the pairs offered with their statistics
    // (worker).
    static PossibleOutcome comparePossible(DatabaseHelper &db, QList<photo_duplicate_comparison::Record> records,
                                           const QList<CofraPhoto> &scanned, const SqlRows &photoSources,
                                           const PossibleOptions &options);
    void finishPossible(std::shared_ptr<PossibleRun> run, PossibleOutcome outcome);
    void failPossible(std::shared_ptr<PossibleRun> run, const QString &error);
    void notAMatch(std::shared_ptr<QSet<QString>> rejected, const PossibleDuplicatePair &pair,
                   std::function<void(bool)> done);

    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoDuplicateReviews> m_reviews;
    std::shared_ptr<PhotoDuplicateFinder> m_finder;
    Fingerprinter m_fingerprinter;
    std::function<void()> m_exactSaved;
    QObject m_receiver;
};
