/*
 * Holds the edits of one coin and saves them in the background. The coin as it was opened stays in
 * m_coin, while the chosen status and image path are kept beside it; the remaining texts arrive
 * only with save(), which merges everything into a new coin.
 */
#include "screens/coins/coin_detail_state.h"

#include "catalog_edits/coin_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"

using namespace Qt::StringLiterals;

CoinDetailState::CoinDetailState(ImportedCoin coin, QObject *parent)
    : QObject(parent), m_coin(std::move(coin)), m_status(m_coin.status), m_imagePath(m_coin.imagePath)
{}

QString CoinDetailState::title() const
{
    const QString name = m_coin.displayName();
    return name.isEmpty() ? u"Coin Details"_s : name;
}

// An empty or unchanged status is dropped without a signal, so the page is not redrawn for
// nothing.
void CoinDetailState::setStatus(const QString &status)
{
    if (status.isEmpty() || status == m_status)
        return;
    m_status = status;
    emit changed();
}

void CoinDetailState::chooseImage(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return;
    m_imagePath = trimmed;
    emit changed();
}

// Starts from a copy of the opened coin, so fields the page cannot edit keep their values.
ImportedCoin CoinDetailState::updatedCoin(const QString &storage, const QString &grade, const QString &notes) const
{
    ImportedCoin updated = m_coin;
    updated.status = m_status;
    updated.storageLocation = storage.trimmed();
    updated.grade = grade.trimmed();
    updated.notes = notes.trimmed();
    updated.imagePath = m_imagePath;
    return updated;
}

void CoinDetailState::save(const QString &storage, const QString &grade, const QString &notes,
                           std::function<void(const ImportedCoin &)> onSaved,
                           std::function<void(const QString &)> onFailed)
{
    if (m_saving)
        return;
    m_saving = true;
    emit changed();
    // The work gets its own copies and touches no members.
    const ImportedCoin oldCoin = m_coin;
    const ImportedCoin newCoin = updatedCoin(storage, grade, notes);
    async::run(
        this, [oldCoin, newCoin] { catalog_edits::saveImportedCoin(DatabaseHelper::instance(), oldCoin, newCoin); },
        [this, newCoin, onSaved = std::move(onSaved)] {
            // The flag is cleared and announced before the callback, which may close the page that
            // owns this state.
            m_saving = false;
            emit changed();
            if (onSaved)
                onSaved(newCoin);
        },
        [this, onFailed = std::move(onFailed)](const std::exception_ptr &error) {
            m_saving = false;
            emit changed();
            if (onFailed)
                onFailed(u"Could not save coin: "_s + errorText(error));
        });
}
