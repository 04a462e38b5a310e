/*
 * Runs the database work of the card set page through async::run and keeps the rows it yields.
 * Deleting and cleaning both end in a load, which replaces the rows, clears the loading flag and
 * then emits the change signal. Errors go to the diagnostics print.
 */
#include "screens/sports_cards/card_set_manager_state.h"

#include "catalog_edits/card_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/sports_card_store.h"

CardSetManagerState::CardSetManagerState(QObject *parent) : QObject(parent) {}

namespace {

void report(const QString &what, const std::exception_ptr &error)
{
    diagnostics::print(QStringLiteral("CARD SETS"), what + QStringLiteral(" failed: ") + errorText(error));
}

} // namespace

void CardSetManagerState::load(std::function<void()> then)
{
    async::run(
        this, [] { return DatabaseHelper::instance().sportsCards().getInstalledSportsCardSets(); },
        [this, then](SqlRows sets) {
            // Rows and flag are set before the signal, because listeners read both while it is
            // emitted; "then" runs last.
            m_sets = std::move(sets);
            m_loading = false;
            emit changed();
            if (then)
                then();
        },
        [](const std::exception_ptr &error) { report(QStringLiteral("Loading the card sets"), error); });
}

void CardSetManagerState::deleteSet(const SqlRow &set, std::function<void()> then)
{
    // The key is copied out here so that the work doesn't hold on to the caller's row.
    const QString key = set.text(u"source_key");
    if (key.isEmpty())
        return;
    async::run(
        this, [key] { catalog_edits::removeCardSet(DatabaseHelper::instance(), key); }, [this, then] { load(then); },
        [](const std::exception_ptr &error) { report(QStringLiteral("Deleting a card set"), error); });
}

void CardSetManagerState::cleanExistingText(std::function<void()> then)
{
    async::run(
        this, [] { catalog_edits::cleanCardText(DatabaseHelper::instance()); },
        [this, then] {
            // "then" is passed on to the load, so it runs after the fresh rows are in, not
            // straight after the cleanup.
            load(then);
            emit message(QStringLiteral("Sports-card text cleanup complete."), 4000);
        },
        [](const std::exception_ptr &error) { report(QStringLiteral("Cleaning the card text"), error); });
}

QString CardSetManagerState::title(const SqlRow &set)
{
    QStringList parts;
    for (const char16_t *column : {u"year", u"brand", u"set_name"}) {
        const QString text = SportsCardStore::cleanText(set.text(QStringView(column)));
        // Year "1989", no brand and set name "Series 1" give "1989 Series 1", without a double
        // space.
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QLatin1Char(' '));
}

QString CardSetManagerState::sport(const SqlRow &set)
{
    const QString text = SportsCardStore::cleanText(set.text(u"sport"));
    return text.isEmpty() ? QStringLiteral("Sports Cards") : text;
}
