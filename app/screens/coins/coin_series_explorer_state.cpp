/*
 * Keeps the data behind the coin series page: counts per series, the two filters, and the loading,
 * importing and error state. A load reads and counts the coins in a worker function, then stores
 * the result and emits changed(). The filters are applied on demand by visibleSeries(), so
 * changing one needs no reload. Storing a workbook ends in the same load path, while the importing
 * flag is set and cleared by the caller around it.
 */
#include "screens/coins/coin_series_explorer_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_rules.h"
#include "services/coins/coin_series_library.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

// Serves both as the first entry of the filter box and as the value meaning no filter, so it must
// differ from every real denomination.
const QString CoinSeriesExplorerState::kAllDenominations = u"All denominations"_s;

// Untracked coins are not passed on, so they do not affect the rate.
double SeriesProgress::completionRate() const
{
    return coin_rules::completionRate(owned, needed);
}

CoinSeriesExplorerState::CoinSeriesExplorerState(QObject *parent) : QObject(parent), m_denomination(kAllDenominations)
{}

void CoinSeriesExplorerState::setSearchText(const QString &text)
{
    m_searchText = text;
    emit changed();
}

// Empty means that nothing was picked and keeps the current filter; clearing it takes
// kAllDenominations.
void CoinSeriesExplorerState::setDenomination(const QString &denomination)
{
    if (denomination.isEmpty())
        return;
    m_denomination = denomination;
    emit changed();
}

// Both filters must match. The query is trimmed and lowercased here, so " MORGAN " finds names
// containing "morgan", and blanks alone filter nothing. A series without a library row is hidden
// once a denomination is chosen.
QList<SeriesProgress> CoinSeriesExplorerState::visibleSeries() const
{
    const QString query = m_searchText.trimmed().toLower();
    QList<SeriesProgress> visible;
    for (const SeriesProgress &series : m_progress) {
        if (!query.isEmpty() && !series.seriesName.toLower().contains(query))
            continue;
        if (m_denomination != kAllDenominations) {
            const CoinSeriesReference *row = CoinSeriesLibrary::find(series.seriesName);
            if (!row || row->denomination != m_denomination)
                continue;
        }
        visible.append(series);
    }
    return visible;
}

QStringList CoinSeriesExplorerState::denominations()
{
    QStringList values;
    for (const CoinSeriesReference &row : CoinSeriesLibrary::all()) {
        if (!values.contains(row.denomination))
            values.append(row.denomination);
    }
    std::sort(values.begin(), values.end()); // QString's operator< compares code units
    // Added after sorting, which would otherwise move it among the real values.
    values.prepend(kAllDenominations);
    return values;
}

QList<SeriesProgress> CoinSeriesExplorerState::progressOf(const QList<ImportedCoin> &coins)
{
    const auto rows = CoinSeriesLibrary::all();
    QList<SeriesProgress> progress;
    progress.reserve(qsizetype(rows.size()));
    for (const CoinSeriesReference &row : rows)
        progress.append(SeriesProgress{row.name});
    // Rows are looked up by address; the same series text is found once. A coin counts on
    // the card of the row its series text stands for, as on that series' own pages.
    QHash<QString, qsizetype> found;
    // Parallel to progress and rows: index i means the same series in all three.
    QList<QList<ImportedCoin>> members(progress.size());
    for (const ImportedCoin &coin : coins) {
        qsizetype index = -1;
        if (const auto it = found.constFind(coin.series); it != found.constEnd()) {
            index = it.value();
        } else {
            // The subtraction is valid only if the returned pointer lies in the array that rows
            // refers to. The fifth row gives 4, and so progress[4].
            if (const CoinSeriesReference *row = coin_rules::seriesRowFor(coin.series))
                index = row - rows.data();
            // Misses are remembered as -1 too, so unknown series text is not looked up again.
            found.insert(coin.series, index);
        }
        // Coins without a reference row count on no card.
        if (index >= 0)
            members[index].append(coin);
    }
    for (qsizetype i = 0; i < progress.size(); ++i) {
        const coin_rules::StatusCounts counts = coin_rules::statusCounts(members.at(i));
        progress[i].owned = counts.owned;
        progress[i].needed = counts.needed;
        progress[i].untracked = counts.untracked;
    }
    return progress;
}

void CoinSeriesExplorerState::load()
{
    loadThen({});
}

// after runs on success and on failure, in both cases once the flags are final and changed() has
// been emitted.
void CoinSeriesExplorerState::loadThen(std::function<void()> after)
{
    m_loading = true;
    m_error.clear();
    emit changed();
    // The worker function captures nothing, and progressOf() is static, so no member is touched
    // outside the UI thread.
    async::run(
        this, [] { return progressOf(DatabaseHelper::instance().coins().getImportedCoins()); },
        [this, after](QList<SeriesProgress> progress) {
            m_progress = std::move(progress);
            m_loading = false;
            emit changed();
            if (after)
                after();
        },
        [this, after](const std::exception_ptr &error) {
            // m_progress keeps the counts of the last successful load.
            m_error = errorText(error);
            m_loading = false;
            emit changed();
            if (after)
                after();
        });
}

QString CoinSeriesExplorerState::choiceText(const CoinImportResult &result)
{
    return result.fileName + u"\n\n"_s + QString::number(result.coins.size()) + u" coin entries were found.\nOwned: "_s
           + QString::number(result.ownedCount()) + u"\nNeeded: "_s + QString::number(result.neededCount())
           + u"\nUntracked: "_s + QString::number(result.untrackedCount())
           + u"\n\nChoose how Keldmark Veyra should import this workbook.\n\nMerge keeps your current collection "
             u"and adds new coin entries. For matching coins, your existing Keldmark Veyra information is "
             u"preserved.\n\nReplace removes the current imported coin list and replaces it with the workbook "
             u"contents. A database backup is created first."_s;
}

// The caller that gets true must call endImport() itself; storeWorkbook() does not.
bool CoinSeriesExplorerState::beginImport()
{
    if (m_importing)
        return false;
    m_importing = true;
    emit changed();
    return true;
}

void CoinSeriesExplorerState::endImport()
{
    m_importing = false;
    emit changed();
}

void CoinSeriesExplorerState::storeWorkbook(const CoinImportResult &result, bool replace,
                                            std::function<void(const QString &, const QString &)> onDone,
                                            std::function<void(const QString &)> onFailed)
{
    async::run(
        this,
        [result, replace] {
            // Replacing needs the whole result, merging just its coins.
            return replace ? coin_collection_import::replace(result) : coin_collection_import::merge(result.coins);
        },
        [this, replace, onDone](coin_collection_import::Outcome outcome) {
            const QString title = replace ? u"Coin Collection Replaced"_s : u"Coin Collection Merged"_s;
            // Each arg() fills the lowest remaining marker, so the order of the calls matters:
            // saved, added, preserved.
            const QString text =
                replace ? u"Saved %1 coin entries.\nStorage locations: %2"_s.arg(outcome.saved).arg(outcome.storageRows)
                        : u"Saved %1 coin entries.\nNew workbook entries added: %2\nExisting matching entries "
                          u"preserved: %3\n\nExisting storage locations were left unchanged."_s.arg(outcome.saved)
                              .arg(outcome.added)
                              .arg(outcome.preserved);
            // The import is already stored here, so onDone follows even if the reload fails; that
            // error shows up through error().
            loadThen([onDone, title, text] {
                if (onDone)
                    onDone(title, text);
            });
        },
        [onFailed](const std::exception_ptr &error) {
            if (onFailed)
                onFailed(u"Could not import spreadsheet: "_s + errorText(error));
        });
}
