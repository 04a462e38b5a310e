/*
 * Loads the imported coins for the coin pages and derives what the need list and a storage page
 * show. CoinsReader does the reading and signals at the start and the end of each read. The two
 * page states listen to their own reader and recompute their coins only after a successful read,
 * so a failure leaves the last good data in place.
 */
#include "screens/coins/coin_pages_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/coin_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_rules.h"

using namespace Qt::StringLiterals;

void CoinsReader::read()
{
    // Each read takes the next number and its callbacks remember it. With reads 1 and 2 under way,
    // the end of read 1 finds m_generation at 2 and is dropped, whichever finishes first.
    const int generation = ++m_generation;
    m_reading = true;
    emit changed();
    async::run(
        this, [] { return DatabaseHelper::instance().coins().getImportedCoins(); },
        [this, generation](QList<ImportedCoin> coins) {
            // Returns without clearing m_reading, because the newer read is still responsible for
            // that flag.
            if (generation != m_generation)
                return;
            m_coins = std::move(coins);
            m_error.clear();
            m_reading = false;
            m_hasRead = true;
            emit changed();
        },
        [this, generation](const std::exception_ptr &error) {
            if (generation != m_generation)
                return;
            // m_coins is left alone, so listeners must look at error() to tell old coins from
            // fresh ones. m_hasRead is set even now; otherwise NeedListState::isLoading() would
            // stay true after a failed first read.
            m_error = errorText(error);
            m_reading = false;
            m_hasRead = true;
            emit changed();
        });
}

NeedListState::NeedListState(QObject *parent) : QObject(parent)
{
    connect(&m_reader, &CoinsReader::changed, this, [this] {
        // The signal also comes when a read starts, with the old coins still in the reader. It is
        // passed on below in every case, so the page can show loading and errors.
        if (!m_reader.isReading() && m_reader.error().isEmpty())
            m_rows.setCoins(coin_rules::neededCoins(m_reader.coins()));
        emit changed();
    });
}

void NeedListState::setQuery(const QString &query)
{
    m_query = query;
    m_rows.setQuery(query);
    emit changed();
}

QString NeedListState::countLine() const
{
    return u"%1 coins needed across %2 series"_s.arg(m_rows.visibleCount()).arg(m_rows.sectionCount());
}

StorageDetailState::StorageDetailState(QString storageLocation, QString series, QList<ImportedCoin> coins,
                                       QObject *parent)
    : QObject(parent), m_location(std::move(storageLocation)), m_series(std::move(series)), m_coins(std::move(coins))
{
    connect(&m_reader, &CoinsReader::changed, this, [this] {
        // The start of a read is skipped too, so this state emits changed() only when its coins
        // have been replaced.
        if (m_reader.isReading() || !m_reader.error().isEmpty())
            return; // a failed read keeps the coins shown
        QList<ImportedCoin> kept;
        for (const ImportedCoin &coin : m_reader.coins()) {
            if (coin_rules::belongsToStorage(coin, m_series, m_location))
                kept.append(coin);
        }
        m_coins = std::move(kept);
        emit changed();
    });
}

QList<ImportedCoin> StorageDetailState::owned() const
{
    QList<ImportedCoin> list;
    for (const ImportedCoin &coin : m_coins) {
        if (coin.isOwned())
            list.append(coin);
    }
    return list;
}

QList<ImportedCoin> StorageDetailState::needed() const
{
    QList<ImportedCoin> list;
    for (const ImportedCoin &coin : m_coins) {
        if (coin.isNeeded())
            list.append(coin);
    }
    return list;
}

QList<ImportedCoin> StorageDetailState::untracked() const
{
    QList<ImportedCoin> list;
    for (const ImportedCoin &coin : m_coins) {
        if (!coin.isOwned() && !coin.isNeeded())
            list.append(coin);
    }
    return list;
}

double StorageDetailState::completionRate() const
{
    // Untracked coins do not count: 3 owned, 1 needed and 5 untracked give 3 / 4 = 0.75.
    return coin_rules::completionRate(int(owned().size()), int(needed().size()));
}
