/*
 * Holds the import page's data and runs its two tasks, reading a workbook and writing its coins to
 * the collection. Both follow one pattern: set the busy flag, clear the error, emit changed(),
 * work through async::run, then clear the flag and emit again. The busy flag keeps the tasks from
 * overlapping. A successful read fills the preview, which the summary, the rows, the confirmation
 * texts and the import all draw on.
 */
#include "screens/coins/coin_import_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "services/coins/coin_collection_import.h"

using namespace Qt::StringLiterals;

CoinImportState::CoinImportState(WorkbookChooser chooser, QObject *parent)
    : QObject(parent), m_chooser(std::move(chooser))
{}

QString CoinImportState::summaryLine() const
{
    if (!m_preview)
        return QString();
    return u"%1 coin entries ready to import • Owned: %2 • Needed: %3 • Untracked: %4"_s.arg(m_preview->coins.size())
        .arg(m_preview->ownedCount())
        .arg(m_preview->neededCount())
        .arg(m_preview->untrackedCount());
}

QList<CoinImportState::PreviewRow> CoinImportState::previewRows() const
{
    QList<PreviewRow> rows;
    if (!m_preview)
        return rows;
    // Only the rows are capped: with 250 coins the list shows 100, while the summary line still
    // counts 250. The explicit type is needed because the constant is an int and size() is a
    // qsizetype.
    const qsizetype count = std::min<qsizetype>(kPreviewRows, m_preview->coins.size());
    for (qsizetype i = 0; i < count; ++i) {
        const ImportedCoin &coin = m_preview->coins.at(i);
        QStringList parts;
        for (const QString &part : {coin.year, coin.mint, coin.variety}) {
            if (!part.trimmed().isEmpty())
                parts.append(part);
        }
        // Blank parts are left out so that no double spaces appear: 1909, a blank mint and VDB
        // give "1909 VDB". With all three blank the row reads "Coin".
        const QString identity = parts.isEmpty() ? u"Coin"_s : parts.join(u' ');
        rows.append({coin.series.trimmed().isEmpty() ? coin.category : coin.series, identity + u" • "_s + coin.status});
    }
    return rows;
}

bool CoinImportState::canImport() const
{
    return m_preview && !m_preview->coins.isEmpty() && !m_busy;
}

CoinImportState::Confirmation CoinImportState::confirmation(bool replace) const
{
    const qsizetype entries = m_preview ? m_preview->coins.size() : 0;
    // The file name is filled in by the last arg() call. Put before the count, a name containing
    // "%1" would have that marker replaced by the number.
    if (replace) {
        return {u"Replace current coin collection?"_s,
                u"This will replace the current imported coin list with %1 entries from %2. Manual coin records are "
                u"not affected. A database backup will be created first."_s.arg(entries)
                    .arg(m_preview ? m_preview->fileName : QString()),
                u"Replace & Import"_s};
    }
    return {u"Merge coin collection?"_s,
            u"This will merge %1 workbook entries with the current imported coin list. Existing Keldmark Veyra "
            u"information wins when the same coin already exists. A database backup will be created first."_s.arg(
                entries),
            u"Merge & Import"_s};
}

void CoinImportState::chooseWorkbook()
{
    if (m_busy)
        return;
    // Set before the chooser runs, because a dialog can process events while it is open and a
    // second call must then return at once.
    m_busy = true;
    m_error.clear();
    emit changed();
    const std::optional<QString> path = m_chooser ? m_chooser() : std::nullopt;
    // No value means the dialog was closed, which also discards an earlier preview. An empty path
    // is a value and goes on to the reader.
    if (!path) {
        m_preview.reset();
        m_busy = false;
        emit changed();
        return;
    }
    async::run(
        this, [path = *path] { return CoinImportService::readWorkbook(path); },
        [this](CoinImportResult result) {
            m_preview = std::move(result);
            m_busy = false;
            emit changed();
        },
        [this](const std::exception_ptr &error) {
            // A failed read drops the earlier preview too, so the error never stands beside coins
            // from another workbook.
            m_preview.reset();
            m_busy = false;
            m_error = errorText(error);
            emit changed();
        });
}

void CoinImportState::runImport(bool replace, std::function<void(const QString &, const QString &)> onResult)
{
    if (!canImport())
        return;
    m_busy = true;
    m_error.clear();
    emit changed();
    // The worker gets its own copy and so never touches m_preview, which belongs to the UI thread.
    const CoinImportResult preview = *m_preview;
    async::run(
        this,
        [preview, replace] {
            return replace ? coin_collection_import::replace(preview) : coin_collection_import::merge(preview.coins);
        },
        [this, replace, onResult = std::move(onResult)](coin_collection_import::Outcome outcome) {
            // The flag is cleared and announced before onResult runs, so the page is already
            // usable when the caller opens its result dialog. The preview stays, and canImport()
            // holds again.
            m_busy = false;
            emit changed();
            if (!onResult)
                return;
            if (replace) {
                onResult(
                    u"Coin Collection Replaced"_s,
                    u"Saved %1 coin entries.\nStorage locations: %2"_s.arg(outcome.saved).arg(outcome.storageRows));
            } else {
                onResult(u"Coin Collection Merged"_s,
                         u"Saved %1 coin entries.\nNew workbook entries added: %2\nExisting matching entries "
                         u"preserved: %3\n\nExisting storage locations were left unchanged."_s.arg(outcome.saved)
                             .arg(outcome.added)
                             .arg(outcome.preserved));
            }
        },
        [this](const std::exception_ptr &error) {
            // The preview is kept here as well, so the user can retry without choosing the file
            // again. onResult is not called.
            m_busy = false;
            m_error = errorText(error);
            emit changed();
        });
}
