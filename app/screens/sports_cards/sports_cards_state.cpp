/*
 * Runs the page's catalog reads and writes through async::run and reports results with the
 * changed() and message() signals. A set load settles the chosen key and then loads that set's
 * cards; a write ends by reloading either the cards or the sets. The caller's follow-up travels
 * along that chain and runs after the cards have been replaced, so a failed step anywhere means it
 * is not called. Work lambdas capture copies and leave the object's members to the result
 * handlers.
 */
#include "screens/sports_cards/sports_cards_state.h"

#include "catalog_edits/card_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/preferences.h"
#include "database/database_helper.h"

#include <cmath>

SportsCardsState::SportsCardsState(std::optional<QString> pendingImagePath,
                                   std::function<void()> onPendingImageAttached, QObject *parent)
    : QObject(parent), m_pendingImagePath(std::move(pendingImagePath)),
      m_onPendingImageAttached(std::move(onPendingImageAttached))
{
    // An empty path counts as no image, so later methods only have to test whether the optional
    // holds a value.
    if (m_pendingImagePath && m_pendingImagePath->isEmpty())
        m_pendingImagePath.reset();
}

void SportsCardsState::failed(const QString &what, const std::exception_ptr &error)
{
    diagnostics::print(QStringLiteral("SPORTS CARDS"), what + QStringLiteral(" failed: ") + errorText(error));
}

// The preferred key wins over the current choice, and a key missing from the loaded rows gives way
// to the first row. With sets A and B installed and C chosen, A becomes the choice.
void SportsCardsState::loadSets(const std::optional<QString> &preferSourceKey, std::function<void()> then)
{
    async::run(
        this, [] { return DatabaseHelper::instance().sportsCards().getInstalledSportsCardSets(); },
        [this, preferSourceKey, then](SqlRows sets) {
            std::optional<QString> candidate = preferSourceKey ? preferSourceKey : m_chosenKey;
            const bool known = std::any_of(sets.begin(), sets.end(), [&](const SqlRow &row) {
                return candidate && row.text(u"source_key") == *candidate;
            });
            // first() needs a non-empty list, hence the isEmpty() test before the fallback.
            if (!sets.isEmpty() && !known)
                candidate = sets.first().text(u"source_key");
            // The rows and the key are replaced together before changed(), so listeners see a
            // matching pair. The cards are still the earlier ones until loadCards() finishes and
            // signals again.
            m_sets = std::move(sets);
            m_chosenKey = candidate;
            m_loading = false;
            emit changed();
            loadCards(then);
        },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Loading the card sets"), error); });
}

void SportsCardsState::loadCards(std::function<void()> then)
{
    // Without a chosen set there is nothing to query: the lists are emptied and the follow-up runs
    // at once, before this method returns.
    if (!m_chosenKey) {
        m_cards.clear();
        m_summary.clear();
        emit changed();
        if (then)
            then();
        return;
    }
    // Copies fix the key, search and filter as they are at the call, so later changes to the
    // members do not affect this query.
    const QString key = *m_chosenKey;
    const QString search = m_searchText;
    const QString status = m_statusFilter;
    using Loaded = std::pair<QList<SportsCard>, QMap<QString, qint64>>;
    async::run(
        this,
        [key, search, status] {
            SportsCardStore store = DatabaseHelper::instance().sportsCards();
            // Both reads share one job, so the cards and summary change under a single signal. The
            // summary query takes only the key, so search and filter do not narrow it.
            return Loaded{store.getSportsCards(key, search, status), store.getSportsCardSummary(key)};
        },
        [this, then](Loaded loaded) {
            m_cards = std::move(loaded.first);
            m_summary = std::move(loaded.second);
            emit changed();
            if (then)
                then();
        },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Loading the cards"), error); });
}

void SportsCardsState::chooseSet(const QString &sourceKey)
{
    m_chosenKey = sourceKey;
    m_statusFilter = QStringLiteral("All");
    m_searchText.clear();
    // Signals before loading so the cleared search and filter show at once; a second signal
    // follows with the new cards.
    emit changed();
    loadCards();
}

// Emits nothing itself: listeners hear of the new filter when the card load finishes.
void SportsCardsState::setStatusFilter(const QString &status)
{
    m_statusFilter = status;
    loadCards();
}

void SportsCardsState::setSearchText(const QString &text)
{
    m_searchText = text;
    loadCards();
}

void SportsCardsState::changeStatus(const SportsCard &card, const QString &status, std::function<void()> then)
{
    SportsCard updated = card.withStatus(status);
    // Keeps quantity in step with status. Owned raises 0 to 1 but leaves 3 at 3, Need sets 0, and
    // another status keeps whatever withStatus() returned.
    if (status == QLatin1String("Owned"))
        updated.quantityOwned = card.quantityOwned == 0 ? 1 : card.quantityOwned;
    else if (status == QLatin1String("Need"))
        updated.quantityOwned = 0;
    // Reloads instead of patching m_cards, since the new status may take the card out of the
    // current filter and alter the summary.
    async::run(
        this, [updated] { catalog_edits::saveSportsCard(DatabaseHelper::instance(), updated); },
        [this, then] { loadCards(then); },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Changing a card's status"), error); });
}

// Changes only a copy; the image stays pending until saveDetails() succeeds.
SportsCard SportsCardsState::cardForDetails(const SportsCard &card) const
{
    SportsCard shown = card;
    if (m_pendingImagePath)
        shown.imagePath = *m_pendingImagePath;
    return shown;
}

void SportsCardsState::saveDetails(const SportsCard &card, std::function<void()> then)
{
    // Recorded at the call and tested again on completion. If two saves start while one image
    // waits, the first to finish takes it and the second skips the callback.
    const bool hadPending = m_pendingImagePath.has_value();
    async::run(
        this, [card] { catalog_edits::saveSportsCard(DatabaseHelper::instance(), card); },
        [this, card, hadPending, then] {
            // Only a saved card takes the image; a failed save keeps it waiting.
            if (hadPending && m_pendingImagePath) {
                m_pendingImagePath.reset();
                if (m_onPendingImageAttached)
                    m_onPendingImageAttached();
            }
            loadCards(then);
            emit message(card.player + QStringLiteral(" updated."), 4000);
        },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Saving a card"), error); });
}

void SportsCardsState::saveValue(const SportsCard &card, double price, const QString &token, const QString &sourceName,
                                 std::function<void()> then)
{
    // Kept before the write starts, so a failed save does not lose the token.
    m_token = token;
    SportsCard updated = card;
    updated.value = price;
    // The stored source is this fixed name; sourceName appears only in the message.
    updated.valueSource = QStringLiteral("SportsCardsPro");
    updated.valueUpdatedAtMilliseconds = Clock::milliseconds();
    async::run(
        this, [updated] { catalog_edits::saveSportsCard(DatabaseHelper::instance(), updated); },
        [this, updated, price, sourceName, then] {
            loadCards(then);
            // Two decimals apply to the text alone: 12.5 reads as $12.50, while the card stores
            // the price unrounded.
            emit message(QStringLiteral("Saved %1 value $%2 for %3.")
                             .arg(sourceName, QString::number(price, 'f', 2), updated.player),
                         4000);
        },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Saving a card value"), error); });
}

void SportsCardsState::install(const SportsCardSetInstall &set, std::function<void()> then)
{
    async::run(
        this, [set] { return catalog_edits::installCardSet(DatabaseHelper::instance(), set); },
        [this, set, then](int count) {
            // Passing the new key makes the installed set the chosen one.
            loadSets(set.sourceKey, then);
            emit message(QStringLiteral("Added %1 %2 %3 (%4 cards) to My Sets.")
                             .arg(set.year, set.brand, set.setName)
                             .arg(count),
                         4000);
        },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Installing a card set"), error); });
}

void SportsCardsState::removeSelectedSet(std::function<void()> then)
{
    // The label comes from the set's row, so a key without a row in m_sets ends here, without
    // calling the follow-up.
    const std::optional<SqlRow> set = selectedSet();
    if (!m_chosenKey || !set)
        return;
    const QString key = *m_chosenKey;
    const QString label = setLabel(*set);
    async::run(
        this, [key] { catalog_edits::removeCardSetAfterCopy(DatabaseHelper::instance(), key); },
        [this, label, then] {
            // No preference is passed: the removed key is no longer among the rows, so loadSets()
            // falls back to the first remaining set.
            loadSets(std::nullopt, then);
            emit message(label + QStringLiteral(" removed."), 4000);
        },
        [this](const std::exception_ptr &error) { failed(QStringLiteral("Removing a card set"), error); });
}

std::optional<SqlRow> SportsCardsState::selectedSet() const
{
    if (!m_chosenKey)
        return std::nullopt;
    for (const SqlRow &row : m_sets) {
        if (row.text(u"source_key") == *m_chosenKey)
            return row;
    }
    return std::nullopt;
}

// Gives, for example, "1990 Brand Player #12 Rookie"; blank attributes are dropped, so no trailing
// space remains.
QString SportsCardsState::ebaySearchWords(const SportsCard &card)
{
    QStringList words{card.year, card.brand, card.player, QLatin1Char('#') + card.cardNumber};
    if (!card.attributes.trimmed().isEmpty())
        words.append(card.attributes.trimmed());
    return words.join(QLatin1Char(' '));
}

QUrl SportsCardsState::ebaySearchUrl(const SportsCard &card)
{
    QString host =
        PreferencesStore::instance().getString(QString::fromLatin1(kEbayHostKey)).value_or(QString()).trimmed();
    if (host.isEmpty())
        host = QString::fromLatin1(kDefaultEbayHost);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/sch/i.html"));
    // Encoding is required because a raw # would start the fragment and a raw & would split the
    // query; "#12" becomes "%2312".
    url.setQuery(QStringLiteral("_nkw=") + QString::fromLatin1(QUrl::toPercentEncoding(ebaySearchWords(card)))
                 + QStringLiteral("&_sacat=0"));
    return url;
}

QString SportsCardsState::setLabel(const SqlRow &set)
{
    QStringList parts;
    for (const char16_t *column : {u"year", u"brand", u"set_name"}) {
        const QString text = set.text(QStringView(column));
        if (!text.trimmed().isEmpty())
            parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

QString SportsCardsState::chooserLabel(const SqlRow &set)
{
    return set.text(u"year") + QLatin1Char(' ') + set.text(u"brand") + QStringLiteral(" \u2014 ")
           + set.text(u"set_name");
}

QString SportsCardsState::setTitle(const SqlRow &set)
{
    return QStringList{set.text(u"sport"), set.text(u"year"), set.text(u"brand"), set.text(u"set_name")}.join(
        QStringLiteral(" \u2022 "));
}

// Share of owned among owned plus needed, rounded: 2 owned and 1 needed give 66.67, so 67. Absent
// entries read as 0, and the zero test prevents a division by zero.
int SportsCardsState::completion(const QMap<QString, qint64> &summary)
{
    const qint64 owned = summary.value(QStringLiteral("owned"));
    const qint64 needed = summary.value(QStringLiteral("needed"));
    if (owned + needed == 0)
        return 0;
    return int(std::lround(double(owned) * 100.0 / double(owned + needed)));
}
