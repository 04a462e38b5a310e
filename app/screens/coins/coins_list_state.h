#pragma once

#include "models/imported_coin.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// The coin list page: the imported coins narrowed by a search (after a 300 ms pause, or at
// once on Enter), a status, a category and a series, with status changes in place. Loads
// run off the UI thread and carry no sequence number: the last to finish is shown.
// UI thread; emits changed().
class CoinsListState : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;

    explicit CoinsListState(std::optional<QString> initialSeries = std::nullopt, QObject *parent = nullptr);

    const QList<ImportedCoin> &coins() const { return m_coins; }
    const QStringList &categories() const { return m_categories; }
    bool isLoading() const { return m_loading; }
    const QString &searchText() const { return m_searchText; }
    const std::optional<QString> &statusFilter() const { return m_status; }
    const std::optional<QString> &categoryFilter() const { return m_category; }
    const std::optional<QString> &seriesFilter() const { return m_series; }
    // The series chip is shown for a series that is not blank.
    bool showsSeriesChip() const;
    QString countText() const; // "{n} entries"
    int loadsStarted() const { return m_loadsStarted; }

    void load();
    // Every change restarts the pause; the load runs when it ends.
    void setSearchText(const QString &text);
    void submitSearch();
    void clearSearch();
    void clearFilters();
    void clearSeries();
    void setStatusFilter(const std::optional<QString> &status);
    void setCategoryFilter(const std::optional<QString> &category);
    // Copies the catalog ("before_status_change"), writes the status over every row with
    // the coin's key, then reloads. A failure ends it silently.
    void setCoinStatus(const ImportedCoin &coin, const QString &status);

    // A coin's card: the subtitle and the status badge ("owned", "need" or "other").
    static QString cardSubtitle(const ImportedCoin &coin);
    static QString cardTitle(const ImportedCoin &coin);

signals:
    void changed();
    // A load failed: "Could not load collection: ..."
    void failed(const QString &message);

private:
    std::optional<QString> m_status;
    std::optional<QString> m_category;
    std::optional<QString> m_series;
    QString m_searchText;
    QList<ImportedCoin> m_coins;
    QStringList m_categories;
    bool m_loading = true;
    int m_loadsStarted = 0;
    QTimer m_searchTimer;
};
