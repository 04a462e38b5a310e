#pragma once

#include "models/imported_coin.h"
#include "services/coins/coin_collection_import.h"
#include "services/coins/coin_import_service.h"

#include <QObject>
#include <QStringList>

#include <functional>

// One reference series with the user's counts (exact statuses).
struct SeriesProgress {
    QString seriesName;
    int owned = 0;
    int needed = 0;
    int untracked = 0;
    double completionRate() const;
};

// The coin series page: every reference series with the user's progress, grouped by the
// series lookup, narrowed by a name search and a denomination. Loads and imports run off
// the UI thread. UI thread; emits changed().
class CoinSeriesExplorerState : public QObject {
    Q_OBJECT
public:
    static const QString kAllDenominations; // "All denominations"

    explicit CoinSeriesExplorerState(QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isImporting() const { return m_importing; }
    const QString &error() const { return m_error; }
    const QList<SeriesProgress> &progress() const { return m_progress; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const QString &denomination() const { return m_denomination; }
    void setDenomination(const QString &denomination);

    QList<SeriesProgress> visibleSeries() const;
    // "All denominations", then the distinct denominations in character-code order.
    static QStringList denominations();
    // Groups the coins into the reference series (one list per row, table order).
    static QList<SeriesProgress> progressOf(const QList<ImportedCoin> &coins);

    void load();

    // The choice dialog's text for a read workbook.
    static QString choiceText(const CoinImportResult &result);
    // Marks the import as running; false when one runs already.
    bool beginImport();
    void endImport();
    // Copies the catalog, then merges or replaces, then reloads; onDone gets the summary's
    // title and text, onFailed "Could not import spreadsheet: ...".
    void storeWorkbook(const CoinImportResult &result, bool replace,
                       std::function<void(const QString &title, const QString &text)> onDone,
                       std::function<void(const QString &message)> onFailed);

signals:
    void changed();

private:
    void loadThen(std::function<void()> after);

    bool m_loading = true;
    bool m_importing = false;
    QString m_error;
    QList<SeriesProgress> m_progress;
    QString m_searchText;
    QString m_denomination;
};
