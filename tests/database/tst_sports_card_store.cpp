/*
 * Exercises SportsCardStore against a catalog in a temporary home, from importing a checklist to
 * saving owner values and importing the same set again. Small helpers build a checklist and read
 * cards back by number, while raw SQL plants or inspects rows directly. The central rule is that
 * importing a set again gives its cards new ids, so owner values, person links and favourites must
 * be carried over by card number. Tests share the DatabaseHelper singleton and the clock override,
 * which is why init() and cleanup() surround each one.
 */
#include "core/clock.h"
#include "core/errors.h"
#include "core/sql/sql_error.h"
#include "database/database_helper.h"
#include "database/fingerprint_store.h"
#include "database/sports_card_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

// Default source key for install() and card(); a test that needs a second set passes its own key
// to both.
const QString kSet = QStringLiteral("baseball/1989-topps.txt|1989 Topps");

// Without a player the name derives from the number, so card 2 becomes "Player 2", which the
// search test relies on. The notes and the Owned status are bait: an imported card must show
// neither of them.
SportsCard checklistCard(const QString &number, const QString &player = {})
{
    SportsCard card;
    card.cardNumber = number;
    card.player = player.isEmpty() ? QStringLiteral("Player ") + number : player;
    card.team = QStringLiteral("Team");
    card.notes = QStringLiteral("checklist note");
    card.status = QStringLiteral("Owned"); // owner values of given cards are ignored
    return card;
}

// Numbers are passed on unchecked and in the given order, duplicates included. The failed install
// test needs that to make the import break partway.
SportsCardSetInstall install(const QStringList &numbers, const QString &sourceKey = kSet)
{
    SportsCardSetInstall set{
        sourceKey, QStringLiteral("Baseball"), QStringLiteral("1989"), QStringLiteral("Topps"), QStringLiteral("Base"),
        {}};
    for (const QString &number : numbers)
        set.cards.append(checklistCard(number));
    return set;
}

// Keeps the order the store returned, so a comparison checks sorting as well as content.
QStringList numbers(const QList<SportsCard> &cards)
{
    QStringList list;
    for (const SportsCard &card : cards)
        list.append(card.cardNumber);
    return list;
}

// The clock override works in microseconds, so 5000 here becomes 5,000,000 and is stored as 5000
// in the millisecond columns. Time then stands still until the next call or cleanup().
void setClockMilliseconds(qint64 milliseconds)
{
    Clock::setForTesting([milliseconds] { return milliseconds * 1000; });
}

} // namespace

class TestSportsCardStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Asks the singleton anew on each call, so no test holds a store across a change of home.
    SportsCardStore store() { return DatabaseHelper::instance().sportsCards(); }

    // Reads the set again on each call, so after a reinstall it returns the card with its new id.
    // Card numbers repeat between sets, hence the source key. A missing card aborts the whole run
    // through qFatal, because there is no card to return.
    SportsCard card(const QString &number, const QString &sourceKey = kSet)
    {
        for (const SportsCard &c : store().getSportsCards(sourceKey))
            if (c.cardNumber == number)
                return c;
        qFatal("no card %s", qPrintable(number));
    }

    // Writes the link row directly, with the catalog id as text in item_key. That text has to be
    // rewritten when a reinstall changes the id.
    void link(qint64 personId, qint64 cardId)
    {
        DatabaseHelper::instance().execute(QStringLiteral(
                                               "INSERT INTO family_person_links (person_id, item_type, item_key) "
                                               "VALUES (?, 'sports_card', ?)"),
                                           {personId, QString::number(cardId)});
    }

    // The ids as link keys, in the order linkKeys() lists them.
    static QStringList keys(QList<qint64> ids)
    {
        // Sorting happens on the numbers, before they become text; as text, "10" would come before
        // "9" and the lists could not be compared with linkKeys().
        std::sort(ids.begin(), ids.end());
        QStringList list;
        for (qint64 id : ids)
            list.append(QString::number(id));
        return list;
    }

    // Lists the person's links of whatever item type. The cast gives numeric order, matching
    // keys().
    QStringList linkKeys(qint64 personId)
    {
        QStringList keys;
        for (const SqlRow &row :
             DatabaseHelper::instance().rawQuery(QStringLiteral(
                                                     "SELECT item_key FROM family_person_links WHERE person_id = ? "
                                                     "ORDER BY CAST(item_key AS INTEGER)"),
                                                 {personId}))
            keys.append(row.text(u"item_key"));
        return keys;
    }

private slots:
    // Qt Test runs this before each test function, so ids, sets and added columns from one test
    // never reach the next.
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // Clears the override so that a frozen time does not leak into the following test.
        Clock::setForTesting({});
        m_home.reset();
    }

    // The import returns the number of cards written. Sorting is by numeric value, so 2 precedes
    // 10; 10a follows plain 10, and SP1, which has no leading digits, comes first.
    void cardNumberOrder()
    {
        QCOMPARE(store().importSportsCardSet(install({"10a", "2", "SP1", "10", "1"})), 5);
        QCOMPARE(numbers(store().getSportsCards(kSet)), (QStringList{"SP1", "1", "2", "10", "10a"}));
    }

    void untouchedCardsAreUntracked()
    {
        // Both sets contain a card 1. The counts of 3 below therefore also show that queries stay
        // within their source key.
        store().importSportsCardSet(install({"1", "2", "3"}));
        store().importSportsCardSet(install({"1"}, QStringLiteral("other set")));
        // A card without a collection row, as the set manager's own SQL may leave it.
        DatabaseHelper::instance().execute(QStringLiteral(
                                               "DELETE FROM sports_card_collection WHERE catalog_id = (SELECT id FROM "
                                               "sports_card_catalog "
                                               "WHERE source_key = ? AND card_number = '3')"),
                                           {kSet});

        // Card 3 has lost its collection row but must still be listed, with the same defaults as
        // cards 1 and 2.
        const QList<SportsCard> cards = store().getSportsCards(kSet);
        QCOMPARE(cards.size(), 3);
        for (const SportsCard &c : cards) {
            QCOMPARE(c.status, QStringLiteral("Untracked"));
            QCOMPARE(c.quantityOwned, 0);
            // No value is distinct from a value of zero, so the field has to be empty.
            QCOMPARE(c.value, std::nullopt);
            QCOMPARE(c.notes, QString()); // the checklist's notes are not the owner's
            QCOMPARE(c.brand, QStringLiteral("Topps"));
        }
        // The status filter has to treat a missing collection row as Untracked too, otherwise card
        // 3 would drop out and this would be 2.
        QCOMPARE(store().getSportsCards(kSet, {}, QStringLiteral("Untracked")).size(), 3);
        QCOMPARE(store().getSportsCards(kSet, {}, QStringLiteral("Owned")).size(), 0);
        // A blank search text means no search. Otherwise the text is trimmed and case is ignored,
        // so " player 2" finds "Player 2".
        QCOMPARE(store().getSportsCards(kSet, QStringLiteral("   ")).size(), 3);
        QCOMPARE(numbers(store().getSportsCards(kSet, QStringLiteral(" player 2"))), QStringList{"2"});

        // The summary carries all four keys even when a count is zero, and an unknown set gives
        // zeros rather than an empty map.
        const QMap<QString, qint64> summary = store().getSportsCardSummary(kSet);
        QCOMPARE(summary, (QMap<QString, qint64>{{"total", 3}, {"owned", 0}, {"needed", 0}, {"untracked", 3}}));
        QCOMPARE(store().getSportsCardSummary(QStringLiteral("no such set")),
                 (QMap<QString, qint64>{{"total", 0}, {"owned", 0}, {"needed", 0}, {"untracked", 0}}));
    }

    void ownerValuesAreWritten()
    {
        store().importSportsCardSet(install({"1", "2", "3"}));
        SportsCard one = card(QStringLiteral("1"));
        one.status = QStringLiteral("Owned");
        one.quantityOwned = 2;
        one.grade = QStringLiteral("PSA 9");
        one.value = 45.5;
        one.valueSource = QStringLiteral("SportsCardsPro");
        // Differs from the clock value of 5000 on purpose: the time of the valuation is stored as
        // given, while the row's own updated_at_milliseconds comes from the clock.
        one.valueUpdatedAtMilliseconds = 77;
        one.imagePath = QStringLiteral("/cards/1.jpg");
        one.notes = QStringLiteral("signed");
        setClockMilliseconds(5000);
        // A save returns the catalog id. The comparison after it covers the whole card, so a field
        // lost on the way to the database or back fails here.
        QCOMPARE(store().updateSportsCard(one), *one.id);
        QCOMPARE(card(QStringLiteral("1")), one);
        QCOMPARE(DatabaseHelper::instance()
                     .scalar(QStringLiteral("SELECT updated_at_milliseconds FROM "
                                            "sports_card_collection WHERE catalog_id = ?"),
                             {*one.id})
                     .integer(),
                 5000);

        // A status change keeps every other owner value.
        const SportsCard need = card(QStringLiteral("1")).withStatus(QStringLiteral("Need"));
        store().updateSportsCard(need);
        QCOMPARE(card(QStringLiteral("1")).grade, QStringLiteral("PSA 9"));
        QCOMPARE(card(QStringLiteral("1")).value, std::optional<double>(45.5));
        store().updateSportsCard(card(QStringLiteral("2")).withStatus(QStringLiteral("Owned")));
        // Counts go by status alone: card 1 is now Need, card 2 Owned, and card 3 was never saved.
        QCOMPARE(store().getSportsCardSummary(kSet),
                 (QMap<QString, qint64>{{"total", 3}, {"owned", 1}, {"needed", 1}, {"untracked", 1}}));
        QCOMPARE(numbers(store().getSportsCards(kSet, {}, QStringLiteral("Need"))), QStringList{"1"});
    }

    // Goes from cards 11, 12, 13 to 12 and 14, which covers a card that stays, one that is new and
    // two that leave, one of them with a status of its own.
    void reinstallCarriesOwnerValuesByCardNumber()
    {
        setClockMilliseconds(1000);
        store().importSportsCardSet(install({"11", "12", "13"}));
        SportsCard twelve = card(QStringLiteral("12"));
        twelve.status = QStringLiteral("Owned");
        twelve.grade = QStringLiteral("Mint");
        twelve.value = 20.0;
        twelve.quantityOwned = 3;
        store().updateSportsCard(twelve);
        store().updateSportsCard(card(QStringLiteral("13")).withStatus(QStringLiteral("Need")));

        // A second clock value lets the checks below tell the first install from the refresh.
        setClockMilliseconds(2000);
        QCOMPARE(store().importSportsCardSet(install({"12", "14"})), 2);

        // The id has changed, so these values can only have arrived by matching the card number.
        const SportsCard newTwelve = card(QStringLiteral("12"));
        QVERIFY(*newTwelve.id != *twelve.id);
        QCOMPARE(newTwelve.status, QStringLiteral("Owned"));
        QCOMPARE(newTwelve.grade, QStringLiteral("Mint"));
        QCOMPARE(newTwelve.value, std::optional<double>(20.0));
        QCOMPARE(newTwelve.quantityOwned, 3);
        QCOMPARE(card(QStringLiteral("14")).status, QStringLiteral("Untracked"));
        QCOMPARE(numbers(store().getSportsCards(kSet)), (QStringList{"12", "14"}));
        // One row each for 12 and 14: the rows of 11 and 13 are gone, even though 13 was marked
        // Need.
        QCOMPARE(
            DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM sports_card_collection")).integer(),
            2);

        // The set is still listed once. Its install time stays at 1000 and only the refresh time
        // moves to 2000.
        const SqlRows sets = store().getInstalledSportsCardSets();
        QCOMPARE(sets.size(), 1);
        QCOMPARE(sets.first().integer(u"installed_at_milliseconds"), 1000);
        QCOMPARE(sets.first().integer(u"refreshed_at_milliseconds"), 2000);
        QCOMPARE(sets.first().text(u"source_name"), QStringLiteral("CardLists"));
    }

    void reinstallKeepsPersonLinksOnTheirCards()
    {
        store().importSportsCardSet(install({"11", "12", "13"}));
        store().importSportsCardSet(install({"12"}, QStringLiteral("other set")));
        const qint64 old12 = *card(QStringLiteral("12")).id;
        const qint64 old13 = *card(QStringLiteral("13")).id;
        // The same card number in another set. Its link must stay as it is, so moving links by
        // number alone, without the set, would fail.
        const qint64 other12 = *card(QStringLiteral("12"), QStringLiteral("other set")).id;
        link(1, old12);
        link(1, other12);
        link(2, old12);
        link(2, old13);

        // The order is changed and a card added, so matching old to new cards by position would
        // put links on the wrong card.
        store().importSportsCardSet(install({"13", "12", "14"}));
        const qint64 new12 = *card(QStringLiteral("12")).id;
        const qint64 new13 = *card(QStringLiteral("13")).id;
        QVERIFY(new12 != old12 && new13 != old13);
        // Person 1 keeps the link to the other set and follows card 12 to its new id; person 2
        // follows both cards.
        QCOMPARE(linkKeys(1), keys({other12, new12}));
        QCOMPARE(linkKeys(2), keys({new12, new13}));

        // A card that leaves the checklist keeps its links as they were.
        store().importSportsCardSet(install({"12"}));
        QCOMPARE(linkKeys(2), keys({*card(QStringLiteral("12")).id, new13}));
    }

    // A card held from before a reinstall is refused instead of writing an orphan row, and
    // book favourites follow their card to its new id like person links do.
    void reinstallRefusesStaleCardsAndKeepsFavourites()
    {
        store().importSportsCardSet(install({"11", "12"}));
        // Holds the old id across the reinstall below, as a caller would that read the card
        // earlier.
        SportsCard held = card(QStringLiteral("12"));
        DatabaseHelper::instance().fingerprints().setVeyraBookFavorite(true, QString::number(*held.id),
                                                                       QStringLiteral("sports_card"));
        store().importSportsCardSet(install({"12", "11"}));
        const qint64 new12 = *card(QStringLiteral("12")).id;
        QVERIFY(new12 != *held.id);

        held.status = QStringLiteral("Owned");
        QVERIFY_THROWS_EXCEPTION(StateError, store().updateSportsCard(held));
        // Refusing must also leave nothing behind: no collection row under the old id, and the
        // current card 12 is not changed in its place.
        QCOMPARE(DatabaseHelper::instance()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM sports_card_collection WHERE catalog_id = ?"),
                             {*held.id})
                     .integer(),
                 0);
        QCOMPARE(card(QStringLiteral("12")).status, QStringLiteral("Untracked"));
        QCOMPARE(DatabaseHelper::instance().fingerprints().getVeyraBookFavoriteKeys(QStringLiteral("sports_card")),
                 QStringList{QString::number(new12)});

        // A save of the current card still keeps columns a newer build added to its row.
        DatabaseHelper::instance().execute(
            QStringLiteral("ALTER TABLE sports_card_collection ADD COLUMN added_later TEXT"));
        // A save that replaced the whole row would reset this column to NULL, so the value
        // survives only if the row is updated in place.
        DatabaseHelper::instance().execute(QStringLiteral("UPDATE sports_card_collection SET added_later = 'kept'"));
        store().updateSportsCard(card(QStringLiteral("12")).withStatus(QStringLiteral("Owned")));
        QCOMPARE(card(QStringLiteral("12")).status, QStringLiteral("Owned"));
        QCOMPARE(DatabaseHelper::instance()
                     .scalar(QStringLiteral("SELECT added_later FROM sports_card_collection WHERE catalog_id = ?"),
                             {new12})
                     .toText(),
                 QStringLiteral("kept"));
    }

    void failedInstallChangesNothing()
    {
        setClockMilliseconds(1000);
        store().importSportsCardSet(install({"1", "2"}));
        store().updateSportsCard(card(QStringLiteral("1")).withStatus(QStringLiteral("Owned")));
        const qint64 old1 = *card(QStringLiteral("1")).id;
        link(1, old1);
        // Snapshot of whole cards, so the later comparison covers ids and owner values as well as
        // numbers.
        const QList<SportsCard> before = store().getSportsCards(kSet);

        setClockMilliseconds(2000);
        // The repeated 3 makes the import fail with SqlError. Card 2 must not be removed, card 3
        // must not appear, card 1 keeps its id, status and link, and the refresh time stays at
        // 1000.
        QVERIFY_THROWS_EXCEPTION(SqlError, store().importSportsCardSet(install({"1", "3", "3"})));
        QCOMPARE(store().getSportsCards(kSet), before);
        QCOMPARE(linkKeys(1), keys({old1}));
        QCOMPARE(store().getInstalledSportsCardSets().first().integer(u"refreshed_at_milliseconds"), 1000);
    }

    void installedSetsOrder()
    {
        // Builds sets without cards; an empty set is still installed and listed.
        auto set = [](const char *key, const char *sport, const char *year, const char *brand) {
            return SportsCardSetInstall{QString::fromLatin1(key),  QString::fromLatin1(sport),
                                        QString::fromLatin1(year), QString::fromLatin1(brand),
                                        QStringLiteral("Base"),    {}};
        };
        store().importSportsCardSet(set("a", "Hockey", "1990", "Score"));
        store().importSportsCardSet(set("b", "baseball", "1989", "Topps"));
        store().importSportsCardSet(set("c", "Baseball", "1991", "Donruss"));
        store().importSportsCardSet(set("d", "Baseball", "1991", "bowman"));
        QStringList keys;
        for (const SqlRow &row : store().getInstalledSportsCardSets())
            keys.append(row.text(u"source_key"));
        // Sport comes first, ignoring case, then the newest year, then brand, again ignoring case:
        // bowman precedes Donruss within 1991. The expected order is the reverse of both insertion
        // and key order, so neither can pass by accident.
        QCOMPARE(keys, (QStringList{"d", "c", "b", "a"}));
    }
};

// Runs the tests without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSportsCardStore)
#include "tst_sports_card_store.moc"
