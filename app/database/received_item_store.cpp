/*
 * Writes coins, cards and documents received from the mobile companion into the catalog, treating
 * a match as certain only when it is the single one. With no match or several, a coin becomes a
 * new row and a card goes into a set whose key starts with "mobile:". A card takes two steps:
 * receivedCatalogCard finds or makes the catalog card, and its id is then passed to
 * writeReceivedCollectionRow for the owner's values. A document needs ensureDocumentPagesTable to
 * have run before its pages are written or read. The methods open no transaction of their own, so
 * undoing a half-written item is up to the caller.
 */
#include "database/received_item_store.h"

#include "core/errors.h"

namespace {

// A stored quantity as an integer: an integer as it is, text parsed, anything else 0.
qint64 quantityOf(const SqlValue &value)
{
    if (value.isInteger())
        return value.integer();
    // Text has to be a whole number once trimmed: " 3 " gives 3, while "2.5" or "two" fails to
    // parse and gives 0.
    if (value.isText()) {
        bool ok = false;
        const qint64 parsed = value.text().trimmed().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    // The cast cuts toward zero, so 2.9 counts as 2.
    if (value.isReal())
        return qint64(value.real());
    return 0;
}

} // namespace

bool ReceivedItemStore::isChangeJournalled(const QString &changeUuid)
{
    return !m_db.rawQuery(QStringLiteral("SELECT 1 FROM sync_change_log WHERE change_uuid = ? LIMIT 1"), {changeUuid})
                .isEmpty();
}

QList<qint64> ReceivedItemStore::matchingCoins(const ReceivedCoinRow &coin)
{
    // Two rows are enough to tell a single match from an ambiguous one, so the query stops there;
    // a size of 2 means "two or more".
    QList<qint64> ids;
    for (const SqlRow &row :
         m_db.rawQuery(QStringLiteral("SELECT id FROM imported_coins WHERE category = ? AND series = ? AND year = ? "
                                      "AND mint = ? AND variety = ? LIMIT 2"),
                       {coin.category, coin.series, coin.year, coin.mint, coin.variety}))
        ids.append(row.integer(u"id"));
    return ids;
}

qint64 ReceivedItemStore::writeReceivedCoin(const ReceivedCoinRow &coin)
{
    const QList<qint64> matches = matchingCoins(coin);
    // Several equal coins cannot be told apart, so an ambiguous match is handled like no match and
    // falls through to the insert.
    if (matches.size() == 1) {
        const qint64 id = matches.first();
        const SqlRows rows = m_db.rawQuery(
            QStringLiteral("SELECT quantity_owned, storage_location, grade FROM imported_coins WHERE id = ?"), {id});
        // The match and this read are separate queries, so the row is checked again before first()
        // is used on the result.
        if (rows.isEmpty())
            throw StateError(QStringLiteral("The matched coin is gone."));
        const SqlRow &row = rows.first();
        // The stored quantity is kept, not increased: 4 stays 4, while NULL, 0 or unreadable text
        // becomes 1.
        const qint64 quantity = qMax<qint64>(quantityOf(row.value(u"quantity_owned")), 1);
        // The value column is left out of the SET list and so survives. Notes and image path are
        // written even when the received ones are empty, unlike storage location and grade.
        m_db.rawUpdate(QStringLiteral("UPDATE imported_coins SET status = 'Owned', quantity_owned = ?, "
                                      "storage_location = ?, grade = ?, notes = ?, image_path = ? WHERE id = ?"),
                       {quantity, coin.storageLocation.isEmpty() ? row.text(u"storage_location") : coin.storageLocation,
                        coin.grade.isEmpty() ? row.text(u"grade") : coin.grade, coin.notes, coin.imagePath, id});
        return id;
    }
    return m_db.rawInsert(
        QStringLiteral("INSERT INTO imported_coins (category, series, year, mint, variety, status, quantity_owned, "
                       "storage_location, grade, value, notes, image_path) "
                       "VALUES (?, ?, ?, ?, ?, 'Owned', 1, ?, ?, NULL, ?, ?)"),
        {coin.category.isEmpty() ? QStringLiteral("Coins") : coin.category, coin.series, coin.year, coin.mint,
         coin.variety, coin.storageLocation, coin.grade, coin.notes, coin.imagePath});
}

QList<qint64> ReceivedItemStore::matchingCatalogCards(const ReceivedCardRow &card)
{
    QString sql = QStringLiteral("SELECT id FROM sports_card_catalog WHERE year = ? AND LOWER(brand) = LOWER(?) "
                                 "AND LOWER(card_number) = LOWER(?)");
    // The arguments bind by position, so the set name is appended to both the SQL and the list
    // together. Without a set name the search covers all sets of that year and brand.
    SqlArgs args{card.year, card.brand, card.cardNumber};
    if (!card.setName.isEmpty()) {
        sql += QStringLiteral(" AND LOWER(set_name) = LOWER(?)");
        args.append(card.setName);
    }
    sql += QStringLiteral(" LIMIT 2");
    QList<qint64> ids;
    for (const SqlRow &row : m_db.rawQuery(sql, args))
        ids.append(row.integer(u"id"));
    return ids;
}

QString ReceivedItemStore::mobileSetKey(const ReceivedCardRow &card)
{
    // Year "1989", brand "ABC" and set "Gold" give "mobile:1989|abc|gold". A card without a number
    // adds its record uuid and so gets a set of its own; otherwise the lookup by set key and empty
    // number in receivedCatalogCard could return another unnumbered card.
    QStringList parts{card.year.toLower(), card.brand.toLower(), card.setName.toLower()};
    if (card.cardNumber.isEmpty())
        parts.append(card.recordUuid.toLower());
    return QStringLiteral("mobile:") + parts.join(QLatin1Char('|'));
}

qint64 ReceivedItemStore::receivedCatalogCard(const ReceivedCardRow &card, qint64 nowMilliseconds)
{
    const QList<qint64> matches = matchingCatalogCards(card);
    if (matches.size() == 1)
        return matches.first();
    const QString setKey = mobileSetKey(card);
    // OR IGNORE lets a later card of the same set pass over a set row that already exists, which
    // also keeps its first installation time.
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO sports_card_sets (source_key, source_name, sport, year, "
                                  "brand, set_name, installed_at_milliseconds, refreshed_at_milliseconds) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   {setKey, QString::fromLatin1(kMobileSetSourceName), card.sport, card.year, card.brand, card.setName,
                    nowMilliseconds, nowMilliseconds});
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO sports_card_catalog (source_key, sport, year, brand, "
                                  "set_name, card_number, player, team, attributes, catalog_notes) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?)"),
                   {setKey, card.sport, card.year, card.brand, card.setName, card.cardNumber, card.player, card.team,
                    QStringLiteral("Created from Keldmark Veyra mobile capture.")});
    // The id is read back rather than taken from the insert, because an ignored insert adds no row
    // and has no new id to give.
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT id FROM sports_card_catalog WHERE source_key = ? AND card_number = ? LIMIT 1"),
        {setKey, card.cardNumber});
    // OR IGNORE also skips a row for other constraint conflicts, so the card can still be absent
    // here.
    if (rows.isEmpty())
        throw StateError(QStringLiteral("sports_card_catalog_insert_failed"));
    return rows.first().integer(u"id");
}

void ReceivedItemStore::writeReceivedCollectionRow(qint64 catalogId, const ReceivedCardRow &card,
                                                   qint64 nowMilliseconds)
{
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT quantity_owned, grade, storage_location, value, value_source, "
                       "value_updated_at_milliseconds FROM sports_card_collection WHERE catalog_id = ?"),
        {catalogId});
    // The old row has to be read before the write below, since it supplies every value that is
    // carried over.
    const SqlRow current = rows.isEmpty() ? SqlRow() : rows.first();
    const qint64 quantity = rows.isEmpty() ? 0 : quantityOf(current.value(u"quantity_owned"));
    // OR REPLACE deletes the old row and inserts a fresh one. A column that is to keep its value
    // must therefore appear in both the SELECT above and this INSERT. A first row gets value NULL,
    // which stays distinct from a value of 0.
    m_db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO sports_card_collection (catalog_id, status, "
                                  "quantity_owned, grade, storage_location, value, value_source, "
                                  "value_updated_at_milliseconds, image_path, notes, updated_at_milliseconds) "
                                  "VALUES (?, 'Owned', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {catalogId, quantity >= 1 ? quantity : 1,
                    card.condition.isEmpty() ? current.text(u"grade") : card.condition,
                    card.storageLocation.isEmpty() ? current.text(u"storage_location") : card.storageLocation,
                    rows.isEmpty() ? SqlValue() : current.value(u"value"), current.text(u"value_source"),
                    rows.isEmpty() ? 0 : current.integer(u"value_updated_at_milliseconds"), card.imagePath, card.notes,
                    nowMilliseconds});
}

void ReceivedItemStore::ensureDocumentPagesTable()
{
    // The UNIQUE pair allows one file per page position of a document. An existing table is left
    // as it is, so repeated calls do no harm.
    m_db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS document_pages ("
                                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                "document_id INTEGER NOT NULL, "
                                "page_index INTEGER NOT NULL DEFAULT 0, "
                                "file_path TEXT NOT NULL, "
                                "created_at_milliseconds INTEGER NOT NULL DEFAULT 0, "
                                "UNIQUE(document_id, page_index))"));
    m_db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_document_pages_document_order "
                                "ON document_pages(document_id, page_index)"));
}

qint64 ReceivedItemStore::insertReceivedDocument(const ReceivedDocumentRow &document)
{
    // The documents row takes its file from the first page, so a document without pages is refused
    // before anything is written.
    if (document.pagePaths.isEmpty())
        throw ArgumentError(QStringLiteral("pagePaths"));
    const qint64 id = m_db.rawInsert(
        QStringLiteral("INSERT INTO documents (title, document_date, document_type, people, description, source, "
                       "file_path, created_at_milliseconds, updated_at_milliseconds) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {document.title, document.documentDate, document.documentType, document.people, document.description,
         document.source, document.pagePaths.first(), document.atMilliseconds, document.atMilliseconds});
    // Page indexes start at 0 in list order, so the first path is stored twice: in the documents
    // row and as page 0.
    for (qsizetype index = 0; index < document.pagePaths.size(); ++index)
        m_db.rawInsert(QStringLiteral("INSERT INTO document_pages (document_id, page_index, file_path, "
                                      "created_at_milliseconds) VALUES (?, ?, ?, ?)"),
                       {id, qint64(index), document.pagePaths[index], document.atMilliseconds});
    return id;
}

QStringList ReceivedItemStore::documentPagePaths(qint64 documentId)
{
    QStringList paths;
    // Row order is not guaranteed without ORDER BY. An unknown document id gives an empty list.
    for (const SqlRow &row :
         m_db.rawQuery(QStringLiteral("SELECT file_path FROM document_pages WHERE document_id = ? ORDER BY page_index"),
                       {documentId}))
        paths.append(row.text(u"file_path"));
    return paths;
}

bool ReceivedItemStore::namesAnyReceivedFile(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    QString sql = QStringLiteral("SELECT 1 FROM antique_images WHERE image_path = ? "
                                 "UNION ALL SELECT 1 FROM imported_coins WHERE image_path = ? "
                                 "UNION ALL SELECT 1 FROM sports_card_collection WHERE image_path = ? "
                                 "UNION ALL SELECT 1 FROM documents WHERE file_path = ?");
    // Naming a table that does not exist makes the whole statement fail, and document_pages is
    // made only on first use, so its part is added only when the table is there.
    const bool hasPages = !m_db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                                                        "AND name = 'document_pages'"))
                               .isEmpty();
    if (hasPages)
        sql += QStringLiteral(" UNION ALL SELECT 1 FROM document_pages WHERE file_path = ?");
    sql += QStringLiteral(" LIMIT 1");
    for (const QString &path : paths) {
        // The same path is bound to each placeholder, so the count must equal the number of SELECT
        // parts: four, or five with document_pages. Adding a table to the query means changing
        // both numbers.
        const SqlArgs values(hasPages ? 5 : 4, SqlValue(path));
        if (!m_db.rawQuery(sql, values).isEmpty())
            return true;
    }
    return false;
}
