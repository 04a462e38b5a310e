#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QStringList>

#include <optional>

// The coin row a received coin becomes (table imported_coins).
struct ReceivedCoinRow {
    QString category, series, year, mint, variety; // the match key, exactly as received
    QString grade, storageLocation;                // empty: keep a matched row's value
    QString notes;
    QString imagePath;
};

// The catalog card and owner's row a received sports card becomes.
struct ReceivedCardRow {
    QString sport, year, brand, setName, cardNumber, player, team;
    QString condition, storageLocation; // empty: keep the owner's row's value
    QString notes;
    QString imagePath;
    QString recordUuid; // names the companion's own set of a card without a number
};

// A received multi-page document: one documents row and one document_pages row per page.
struct ReceivedDocumentRow {
    QString title, documentDate, documentType, people, description, source;
    QStringList pagePaths; // in page order; the first is the document's file
    qint64 atMilliseconds = 0;
};

// The catalog writes and reads of the items the local network receiver takes in from the
// companion mobile application: the coin match and its update or insert, the card match or
// the companion's own "mobile:" set and its owner's row, the document with its pages
// (document_pages, made here on first use), and whether a delivery is journalled. Holds
// only the executor it runs on; the caller runs the writes of one item in one transaction.
class ReceivedItemStore {
public:
    static constexpr const char *kMobileSetSourceName = "Mobile Capture";

    explicit ReceivedItemStore(SqlExecutor &db) : m_db(db) {}

    // Whether sync_change_log holds the change id.
    bool isChangeJournalled(const QString &changeUuid);

    // The imported_coins rows with exactly these five values (letter case counts), at most two.
    QList<qint64> matchingCoins(const ReceivedCoinRow &coin);
    // Writes the coin: over the one matching row (status "Owned", quantity raised to at
    // least 1, storage and grade kept when the received ones are empty, notes and image
    // replaced, other columns kept), or as a new row when none or several match (category
    // "Coins" when empty, quantity 1, value NULL). Returns the coin's id.
    qint64 writeReceivedCoin(const ReceivedCoinRow &coin);

    // The catalog cards of the year (exact), brand and card number (both ASCII case
    // ignored) and, when one is received, set name; at most two ids.
    QList<qint64> matchingCatalogCards(const ReceivedCardRow &card);
    // "mobile:" + year|brand|set name lower-cased, and the lower-cased record uuid when the
    // card has no number.
    static QString mobileSetKey(const ReceivedCardRow &card);
    // The catalog card the received card is: the one match, or the card of the companion's
    // own set (the set and the card made when missing). StateError
    // "sports_card_catalog_insert_failed" when the card cannot be read back.
    qint64 receivedCatalogCard(const ReceivedCardRow &card, qint64 nowMilliseconds);
    // Replaces the card's owner row: "Owned", quantity at least 1, condition and storage kept
    // when the received ones are empty, the value and its source and time taken over.
    void writeReceivedCollectionRow(qint64 catalogId, const ReceivedCardRow &card, qint64 nowMilliseconds);

    // Makes document_pages and its index when missing.
    void ensureDocumentPagesTable();
    // Inserts the documents row and its page rows; returns the document's id.
    qint64 insertReceivedDocument(const ReceivedDocumentRow &document);
    // The page paths of a document in page order.
    QStringList documentPagePaths(qint64 documentId);

    // Whether a row of the tables received items are written to names any of paths as its
    // image or file: antique images, coins, owners' cards, documents and their pages.
    bool namesAnyReceivedFile(const QStringList &paths);

private:
    SqlExecutor &m_db;
};
