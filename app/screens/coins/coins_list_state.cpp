/*
 * Holds the filters of the coin list and the coins they select. A filter change ends in load(),
 * which copies the filters, queries the store through async::run and stores the result in its
 * callback; typed text waits for the pause timer first. changed() is emitted when a load starts
 * and again when it ends, so a listener has to read isLoading() to tell the two apart.
 */
#include "screens/coins/coins_list_state.h"

#include "catalog_edits/coin_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_rules.h"

using namespace Qt::StringLiterals;

CoinsListState::CoinsListState(std::optional<QString> initialSeries, QObject *parent)
    : QObject(parent), m_series(std::move(initialSeries))
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchPauseMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &CoinsListState::load);
}

bool CoinsListState::showsSeriesChip() const
{
    return m_series && !m_series->trimmed().isEmpty();
}

QString CoinsListState::countText() const
{
    return u"%1 entries"_s.arg(m_coins.size());
}

void CoinsListState::load()
{
    ++m_loadsStarted;
    m_loading = true;
    emit changed();
    ImportedCoinFilter filter;
    filter.status = m_status;
    filter.category = m_category;
    filter.searchText = m_searchText;
    // The series is matched as on its card and its page, not by the stored text alone.
    const std::optional<QString> series = m_series;
    using Loaded = std::pair<QList<ImportedCoin>, QStringList>;
    async::run(
        this,
        [filter, series] {
            CoinStore store = DatabaseHelper::instance().coins();
            QList<ImportedCoin> coins = store.getImportedCoins(filter);
            // A blank series means no series filter, the same test as in showsSeriesChip(), so the
            // chip and this narrowing agree.
            if (series && !series->trimmed().isEmpty())
                coins = coin_rules::coinsOfSeries(coins, *series);
            return Loaded(std::move(coins), store.getImportedCategories());
        },
        [this](Loaded loaded) {
            m_coins = std::move(loaded.first);
            m_categories = std::move(loaded.second);
            m_loading = false;
            emit changed();
        },
        [this](const std::exception_ptr &error) {
            // The former coins and categories stay in place. changed() goes first, so listeners
            // see the load as ended when failed() brings the message.
            m_loading = false;
            emit changed();
            emit failed(u"Could not load collection: "_s + errorText(error));
        });
}

void CoinsListState::setSearchText(const QString &text)
{
    m_searchText = text;
    emit changed();
    // start() on a running timer begins the 300 ms anew: keys at 0, 200 and 400 ms give one load
    // at 700 ms.
    m_searchTimer.start();
}

void CoinsListState::submitSearch()
{
    // Without the stop, a pause still running from the last key would load the same text a second
    // time.
    m_searchTimer.stop();
    load();
}

void CoinsListState::clearSearch()
{
    m_searchTimer.stop();
    m_searchText.clear();
    emit changed();
    load();
}

void CoinsListState::clearFilters()
{
    m_searchTimer.stop();
    m_searchText.clear();
    m_status.reset();
    m_category.reset();
    m_series.reset();
    load();
}

void CoinsListState::clearSeries()
{
    m_series.reset();
    load();
}

void CoinsListState::setStatusFilter(const std::optional<QString> &status)
{
    m_status = status;
    load();
}

void CoinsListState::setCategoryFilter(const std::optional<QString> &category)
{
    m_category = category;
    load();
}

void CoinsListState::setCoinStatus(const ImportedCoin &coin, const QString &status)
{
    // Coin and status are captured by value: the reference may point into m_coins, which a load
    // can replace while the work runs.
    async::run(
        this, [coin, status] { catalog_edits::setImportedCoinStatus(DatabaseHelper::instance(), coin, status); },
        [this] { load(); }, [](const std::exception_ptr &) {});
}

QString CoinsListState::cardTitle(const ImportedCoin &coin)
{
    const QString name = coin.displayName();
    return name.isEmpty() ? u"Unnamed coin"_s : name;
}

QString CoinsListState::cardSubtitle(const ImportedCoin &coin)
{
    // Category and status are always added, the rest only when filled: category "Cents", series
    // "Lincoln" and status "Need" alone give "Cents • Lincoln • Status: Need".
    QStringList parts{coin.category};
    if (!coin.series.isEmpty())
        parts.append(coin.series);
    parts.append(u"Status: "_s + coin.status);
    if (!coin.storageLocation.isEmpty())
        parts.append(u"Storage: "_s + coin.storageLocation);
    if (!coin.grade.isEmpty())
        parts.append(u"Grade: "_s + coin.grade);
    if (!coin.notes.isEmpty())
        parts.append(coin.notes);
    return parts.join(u" • "_s);
}
