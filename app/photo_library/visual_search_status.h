#pragma once

#include "database/visual_search_store.h"
#include "photo_library/visual_search_failures.h"
#include "services/clip_visual_search_service.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;
class PhotoAnalysis;
class PhotoVisualIndexer;

// The "Visual Search Status" dialog's state: the photos with a current visual embedding,
// the failure report, a test search, "Index all remaining photos" in batches of 100, a
// retry of only the failed photos and the background pause. While it is open it takes the
// place of the page's background visual index and recognition embeddings.
//
//   show(): refused ("Wait for photo maintenance to finish before testing Visual
//   Search.") while the page loads, scans, runs a face pass, the metadata backlog or a
//   recognition batch; otherwise it cancels the next visual check, waits for a running
//   visual batch, holds the recognition backlog and shows the dialog
//     open and idle <-> indexing (index-all or retry; only Stop, Close disabled)
//     closed: the indexer is cancelled and disposed; the visual check comes back after
//     8 s (unless paused or stopped) and the recognition backlog is released (unless
//     another dialog held it already)
//
// Headless: the page's dialog draws these fields and calls these methods; changed() is
// the dialog's refresh. Work runs on workers over the page's gate; every result is
// dropped once the dialog has closed.
class VisualSearchStatus final : public QObject {
    Q_OBJECT
public:
    static constexpr int kIndexedListLimit = 2000;
    static constexpr int kIndexBatchSize = 100;
    static constexpr qint64 kPauseBetweenBatchesMs = 100;
    static constexpr qint64 kWaitForBatchMs = 100;
    static constexpr qint64 kBackgroundDelayAfterClose = 8000;

    VisualSearchStatus(PhotoLibraryState &state, PhotoAnalysis &analysis);
    ~VisualSearchStatus() override;

    // Opens the dialog through show (which calls back once the user closed it); done runs
    // once the dialog has closed and the background work is rescheduled (or at once when
    // it was refused).
    using Presenter = std::function<void(std::shared_ptr<VisualSearchStatus> status, std::function<void()> closed)>;
    static void show(PhotoLibraryState &state, PhotoAnalysis &analysis, Presenter presenter,
                     std::function<void()> done = {});

    // The dialog's state.
    // Said first when the model is not installed (where its files go); nothing can be
    // indexed or searched then.
    std::optional<QString> modelMissing;
    bool dialogOpen = true;
    bool isIndexing = false;
    QString indexStatus = QStringLiteral("Ready to index all pending photos. Original files will not be changed.");
    std::optional<ClipIndexProgress> indexProgress;
    struct FinalResult {
        int indexed = 0;
        int failed = 0;
    };
    std::optional<FinalResult> finalResult;
    QString query;
    QList<VisualSearchMatch> searchResults;
    QString searchMessage;
    double minimumSimilarity = 0.24;
    bool isSearching = false;
    bool isLoadingIndexed = false;
    bool showIndexedList = true;
    QStringList indexedPaths;
    QString indexedListMessage = QStringLiteral("Loading indexed photo list…");
    VisualSearchFailures failures;
    bool showFailures = false;

    // The first line of the dialog: the background preparation's state.
    QString backgroundLine() const;
    bool backgroundPaused() const;

    void loadIndexedPhotos();
    void loadFailures();
    void runSearch();
    // "Index all remaining photos".
    void startTest();
    // "Retry failed (<n>)".
    void retryFailures();
    // "Stop": the running index-all or retry ends after its current photo.
    void stop();
    // "Pause background" / "Resume background".
    void toggleBackgroundPause();
    void setMinimumSimilarity(double value);
    // The chips of the list area: "indexed", "failures" or "results".
    void chooseList(const QString &chip);
    // The dialog has closed (Close, or the dialog went away with the page).
    void closed();

    static QString resultsMessage(int count, double minimum);

    // The page has gone while the dialog was open: nothing more reaches the page.
    void pageGone();

signals:
    void changed();

private:
    void refresh();
    bool canWork() const;
    // Reads the indexed list again, then runs then (at once when a load is under way).
    void reloadIndexedList(std::function<void()> then);
    void indexBatch(std::shared_ptr<struct IndexAllRun> run);
    void endIndexing();
    void saveFailures(std::function<void(const std::optional<QString> &error)> done);
    void finishClose();

    PhotoLibraryState &m_state;
    PhotoAnalysis &m_analysis;
    std::shared_ptr<PhotoVisualIndexer> m_indexer;
    int m_progressToken = 0;
    bool m_closing = false;
    bool m_pageGone = false;
    std::function<void()> m_afterClose;
};
