#pragma once

#include "core/sql/sql_executor.h"
#include "models/sports_card.h"

#include <QMap>

// A card set to install from a checklist. Of each card only the card number, player,
// team, attributes and notes are used; the set fields come from here.
struct SportsCardSetInstall {
    QString sourceKey; // names the set: the checklist's path and the set name
    QString sport;
    QString year;
    QString brand;
    QString setName;
    QList<SportsCard> cards;
};

// Installed card sets (sports_card_sets), their checklist rows (sports_card_catalog) and
// the owner's record of each card (sports_card_collection, keyed by the catalog row's id).
// A reinstall replaces the checklist rows and carries the owner's values, and the person
// links of the cards, over by card number. Holds only the executor it runs on;
// thread-safe as that executor is.
class SportsCardStore {
public:
    static constexpr const char *kAllStatuses = "All";
    static constexpr const char *kSourceName = "CardLists";
    static constexpr const char *kLinkItemType = "sports_card";

    explicit SportsCardStore(SqlExecutor &db) : m_db(db) {}

    // The set's cards with the owner's values ("Untracked" for cards never touched), in
    // card-number order: by the number's leading integer (none counts as 0), then by text.
    // status "All" filters nothing; the search text is trimmed and looked for with LIKE.
    QList<SportsCard> getSportsCards(const QString &sourceKey, const QString &searchText = {},
                                     const QString &status = QString::fromLatin1(kAllStatuses));
    // Every installed set as its row, by sport, newest year, brand and set name.
    SqlRows getInstalledSportsCardSets();
    // "total", "owned", "needed" and "untracked" counts of the set's cards.
    QMap<QString, qint64> getSportsCardSummary(const QString &sourceKey);
    // Creates or updates the card's owner row; throws ArgumentError without an id and
    // StateError when the catalog has no card of that id (a set reinstalled meanwhile).
    // Returns the row id written, the card's id.
    qint64 updateSportsCard(const SportsCard &card);
    // Installs or reinstalls a set in one transaction; returns the number of cards.
    int importSportsCardSet(const SportsCardSetInstall &set);
    // Removes the set in one transaction: its set row, its catalog rows, the owner's rows
    // of its cards and the person links of those cards. Returns the number of cards removed.
    int removeSportsCardSet(const QString &sourceKey);
    // Rewrites the text columns of every set row with a key and every catalog row through
    // cleanText, in one transaction (every row is written, changed or not). The owner's
    // rows are not touched.
    void cleanStoredText();

    // Punctuation decoded with the wrong character set back to itself ("\u00E2\u20AC\u201D"
    // becomes an em dash, and so on), U+FFFD dropped, white space trimmed at both ends.
    static QString cleanText(const QString &text);

private:
    SqlExecutor &m_db;
};
