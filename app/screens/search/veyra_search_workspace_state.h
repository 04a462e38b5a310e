#pragma once

#include "models/cofra_photo.h"
#include "services/global_catalog_search.h"

#include <QObject>

#include <functional>
#include <optional>

// The state of the "Search All" page: the hits of the last finished search, the running
// flag, the last error, and the page's own narrowing (category chip, filter text, sort).
//
// A search runs off the UI thread; every run takes a new run number, and a result whose
// number is no longer the latest, or that arrives after the state is gone, is dropped.
// Lives on the UI thread; emits changed() after every change the page must redraw.
class VeyraSearchWorkspaceState : public QObject {
    Q_OBJECT

public:
    // Runs one search; may block. The default is VeyraGlobalSearchService::search.
    using Searcher = std::function<QList<VeyraSearchHit>(const QString &query)>;

    struct Chip {
        QString category; // "All" or a category of the results
        int count = 0;
        bool selected = false;
        QString label() const;
    };

    static const QString kAll;
    static const QStringList &sortOptions(); // "Best match", "Name A–Z", "Name Z–A", "Collection A–Z"

    // Starts the search of query at once (nothing runs for an empty query).
    explicit VeyraSearchWorkspaceState(const QString &query, Searcher searcher = {}, QObject *parent = nullptr);

    // The shell's new query: a different text (exact comparison) runs a new search.
    void setQuery(const QString &query);

    const QString &query() const { return m_query; }
    const QList<VeyraSearchHit> &results() const { return m_results; }
    bool isSearching() const { return m_searching; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &categoryFilter() const { return m_categoryFilter; }
    const QString &sort() const { return m_sort; }
    const QString &filterText() const { return m_filterText; }
    int runId() const { return m_runId; }
    int filterResetCount() const { return m_filterResetCount; }

    void setCategoryFilter(const QString &category);
    void setSort(const QString &sort);
    void setFilterText(const QString &text);
    void resetFilters();

    // The results narrowed by the chip and the filter text, in the chosen order.
    QList<VeyraSearchHit> shownHits() const;
    QList<Chip> chips() const;

    // "Results for “…”", or the prompt for an empty query.
    QString resultsHeading() const;
    // "<shown> of <all> results".
    QString countLine() const;
    // The second line of a record card: the category, then "  ·  " and the detail if any.
    static QString recordSubtitle(const VeyraSearchHit &hit);
    // Columns of the photo grid at a width: one per 165 pixels, from 2 to 7.
    static int photoGridColumns(double width);

    // The photos the detail screen steps through when a photo hit is tapped: every photo
    // hit of the results in the service's order, each path once, only regular files that
    // can be read; index is the tapped photo's place, none when its file is gone. Reads
    // the files' status one after another: call it off the UI thread.
    struct PhotoOpening {
        QList<CofraPhoto> photos;
        std::optional<int> index;
    };
    static PhotoOpening photosForOpening(const QList<VeyraSearchHit> &results, const QString &tappedPath);

signals:
    void changed();

private:
    void run();

    Searcher m_searcher;
    QString m_query;
    QList<VeyraSearchHit> m_results;
    bool m_searching = false;
    std::optional<QString> m_error;
    QString m_categoryFilter;
    QString m_sort;
    QString m_filterText;
    int m_runId = 0;
    int m_filterResetCount = 0;
};
