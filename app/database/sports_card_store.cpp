/*
 * Keeps sports card sets in three tables: the sets, their catalog cards, and the owner's values,
 * which hang on a card's catalog id. Reads join catalog and owner rows so that a card without an
 * owner row still appears, as "Untracked". Installing a set again replaces its catalog rows and
 * thereby their ids, so the owner's values are carried over by card number, and person links and
 * book favourites are moved to the new ids. Each writing method runs in one transaction, and the
 * helpers below work on the executor of that transaction.
 */
#include "database/sports_card_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"

#include <QHash>

#include <algorithm>

SportsCardStore DatabaseHelper::sportsCards()
{
    return SportsCardStore(*this);
}

namespace {

// Limits how many ids go into one IN list, since SQLite caps the bound values of a statement. The
// item type takes one more, so a full chunk binds 501.
constexpr qsizetype kChunkSize = 500;

// The left join keeps catalog cards that have no owner row; their u columns come back NULL.
// Queries that use this text rely on the aliases c and u.
const QString kJoin = QStringLiteral(" FROM sports_card_catalog c"
                                     " LEFT JOIN sports_card_collection u ON u.catalog_id = c.id");
// Used for selecting, filtering and counting alike, so a card without an owner row is treated the
// same as one stored as 'Untracked'.
const QString kMissingRowAwareStatus = QStringLiteral("COALESCE(u.status, 'Untracked')");

// The owner's values of one card as the set held them before a reinstall.
struct OwnerValues {
    // The id from before the reinstall: it finds the collection row to delete and is the old side
    // of the id map for links and favourites.
    qint64 catalogId = 0;
    SqlRow row; // status ... notes of the collection row; NULLs without one
};

// Keyed by card number because that is what the old and new rows of a card have in common; the
// catalog ids change. It has to run before the import deletes anything.
QHash<QString, OwnerValues> ownerValuesByNumber(SqlExecutor &txn, const QString &sourceKey)
{
    const SqlRows rows = txn.rawQuery(QStringLiteral(
                                          "SELECT c.id AS catalog_id, c.card_number, u.status, u.quantity_owned, "
                                          "u.grade, u.storage_location, u.value, u.value_source, "
                                          "u.value_updated_at_milliseconds, u.image_path, u.notes")
                                          + kJoin + QStringLiteral(" WHERE c.source_key = ?"),
                                      {sourceKey});
    QHash<QString, OwnerValues> values;
    for (const SqlRow &row : rows)
        values.insert(row.text(u"card_number"), OwnerValues{row.integer(u"catalog_id"), row});
    return values;
}

// Builds the complete collection row for a newly inserted card from the values saved before the
// reinstall. Only the catalog id and the update time are new; a NULL status, as the left join
// gives for a card without an owner row, becomes kUntracked.
SqlRow collectionRow(qint64 catalogId, const SqlRow &owner, qint64 now)
{
    const SqlValue &status = owner.value(u"status");
    return SqlRow{
        {QStringLiteral("catalog_id"), catalogId},
        {QStringLiteral("status"), status.isNull() ? QString::fromLatin1(SportsCard::kUntracked) : status.toText()},
        {QStringLiteral("quantity_owned"), owner.integer(u"quantity_owned")},
        {QStringLiteral("grade"), owner.text(u"grade")},
        {QStringLiteral("storage_location"), owner.text(u"storage_location")},
        {QStringLiteral("value_source"), owner.text(u"value_source")},
        {QStringLiteral("image_path"), owner.text(u"image_path")},
        {QStringLiteral("notes"), owner.text(u"notes")},
        {QStringLiteral("value"), owner.real(u"value")},
        {QStringLiteral("value_updated_at_milliseconds"), owner.integer(u"value_updated_at_milliseconds")},
        {QStringLiteral("updated_at_milliseconds"), now},
    };
}

// Person links and book favourites of type "sports_card" are keyed by the card's catalog
// id as text. A reinstall gives every card a new id, so the rows of a card that is still in
// the set follow it to its new id. The rows are read first and then rewritten by their own
// row id, so that one card's new id can never be taken for another card's old one.
void remapCardKeys(SqlExecutor &txn, const QString &table, const QString &rowIdColumn,
                   const QHash<qint64, qint64> &newIdByOldId)
{
    // A QHash gives its keys in no fixed order; sorting makes the chunks and the order of the
    // updates the same on every run.
    QList<qint64> oldIds = newIdByOldId.keys();
    std::sort(oldIds.begin(), oldIds.end());

    // All moves are collected before the first update. If card 5 became 8 and card 8 became 9,
    // rewriting by key in turn would carry the links of card 5 on to 9.
    QList<std::pair<qint64, QString>> moves; // row id, new item key
    // With 1201 ids the chunks hold 500, 500 and 201; mid() shortens the last one by itself.
    for (qsizetype start = 0; start < oldIds.size(); start += kChunkSize) {
        const QList<qint64> chunk = oldIds.mid(start, kChunkSize);
        SqlArgs args{QString::fromLatin1(SportsCardStore::kLinkItemType)};
        for (qint64 id : chunk)
            args.append(QString::number(id));
        // Table and column names cannot be bound as values, so they are put into the text; they
        // come from the fixed names in remapCardLinks. The ids are bound as text, the form
        // item_key is stored in.
        const SqlRows rows = txn.rawQuery(QStringLiteral("SELECT %1 AS row_id, item_key FROM %2 "
                                                         "WHERE item_type = ? AND item_key IN (")
                                                  .arg(rowIdColumn, table)
                                              + sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
                                          args);
        for (const SqlRow &row : rows) {
            // The key matched one of the ids written out above, so it parses back to an id that is
            // in the map.
            const qint64 oldId = row.text(u"item_key").toLongLong();
            moves.append({row.integer(u"row_id"), QString::number(newIdByOldId.value(oldId))});
        }
    }
    // OR REPLACE: should an identical row already name the new id, the two become one.
    for (const auto &[rowId, newKey] : moves) {
        txn.rawUpdate(QStringLiteral("UPDATE OR REPLACE %1 SET item_key = ? WHERE %2 = ?").arg(table, rowIdColumn),
                      {newKey, rowId});
    }
}

void remapCardLinks(SqlExecutor &txn, const QHash<qint64, qint64> &newIdByOldId)
{
    // The map is empty on a first install, or when no card number of the old set comes back, and
    // then neither table needs reading.
    if (newIdByOldId.isEmpty())
        return;
    remapCardKeys(txn, QStringLiteral("family_person_links"), QStringLiteral("id"), newIdByOldId);
    // This table is addressed through SQLite's implicit rowid, which stays the same when item_key
    // is updated.
    remapCardKeys(txn, QStringLiteral("veyra_book_favorites"), QStringLiteral("rowid"), newIdByOldId);
}

} // namespace

QList<SportsCard> SportsCardStore::getSportsCards(const QString &sourceKey, const QString &searchText,
                                                  const QString &status)
{
    // Conditions and arguments grow in the same order, because the placeholders are bound by
    // position: source key, then status, then the search patterns.
    QStringList conditions{QStringLiteral("c.source_key = ?")};
    SqlArgs args{sourceKey};
    // The filter uses the COALESCE expression, since comparing u.status itself with 'Untracked'
    // would miss cards without an owner row, where it is NULL.
    if (status != QLatin1String(kAllStatuses)) {
        conditions.append(kMissingRowAwareStatus + QLatin1String(" = ?"));
        args.append(status);
    }
    const QString search = searchText.trimmed();
    // Blank search text adds no condition. Other text may occur anywhere in any one of the seven
    // columns.
    if (!search.isEmpty()) {
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        conditions.append(
            sqlLikeAny({"c.player", "c.team", "c.card_number", "c.year", "c.brand", "c.set_name", "c.attributes"},
                       pattern, args));
    }

    // The value column alone is passed on without COALESCE, so "no value" stays distinct from 0.
    // Ordering by the number as an integer puts "2" before "10"; SQLite casts "12a" to 12, and
    // text without leading digits to 0, so such cards come first. The text comparison then settles
    // ties such as "12" and "12a".
    const QString sql = QStringLiteral("SELECT c.id, c.sport, c.year, c.brand, c.set_name, c.card_number, "
                                       "c.player, c.team, c.attributes, ")
                        + kMissingRowAwareStatus
                        + QStringLiteral(
                            " AS status, "
                            "COALESCE(u.quantity_owned, 0) AS quantity_owned, "
                            "COALESCE(u.grade, '') AS grade, "
                            "COALESCE(u.storage_location, '') AS storage_location, "
                            "u.value AS value, "
                            "COALESCE(u.value_source, '') AS value_source, "
                            "COALESCE(u.value_updated_at_milliseconds, 0) AS value_updated_at_milliseconds, "
                            "COALESCE(u.image_path, '') AS image_path, "
                            "COALESCE(u.notes, '') AS notes")
                        + kJoin + QStringLiteral(" WHERE ") + conditions.join(QLatin1String(" AND "))
                        + QStringLiteral(" ORDER BY CAST(c.card_number AS INTEGER), c.card_number COLLATE NOCASE");

    QList<SportsCard> cards;
    for (const SqlRow &row : m_db.rawQuery(sql, args))
        cards.append(SportsCard::fromMap(row));
    return cards;
}

SqlRows SportsCardStore::getInstalledSportsCardSets()
{
    SqlQueryOptions options;
    options.columns = {QStringLiteral("source_key"),
                       QStringLiteral("source_name"),
                       QStringLiteral("sport"),
                       QStringLiteral("year"),
                       QStringLiteral("brand"),
                       QStringLiteral("set_name"),
                       QStringLiteral("installed_at_milliseconds"),
                       QStringLiteral("refreshed_at_milliseconds")};
    // Within a sport the later years come first; letter case does not affect the order of the
    // names.
    options.orderBy = QStringLiteral("sport COLLATE NOCASE, year DESC, brand COLLATE NOCASE, "
                                     "set_name COLLATE NOCASE");
    return m_db.query(QStringLiteral("sports_card_sets"), options);
}

QMap<QString, qint64> SportsCardStore::getSportsCardSummary(const QString &sourceKey)
{
    // %1 is the stored status and %2 the name of the result column. They differ for 'Need', which
    // is counted as "needed".
    const QString sum = QStringLiteral("SUM(CASE WHEN ") + kMissingRowAwareStatus
                        + QStringLiteral(" = '%1' THEN 1 ELSE 0 END) AS %2");
    // Without GROUP BY the aggregate gives one row even for a set without cards. A card with some
    // other status counts only in the total, so the three counts need not add up to it.
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT COUNT(*) AS total, ") + sum.arg(u"Owned", u"owned")
                                           + QStringLiteral(", ") + sum.arg(u"Need", u"needed") + QStringLiteral(", ")
                                           + sum.arg(u"Untracked", u"untracked") + kJoin
                                           + QStringLiteral(" WHERE c.source_key = ?"),
                                       {sourceKey});
    const SqlRow row = rows.value(0);
    QMap<QString, qint64> summary;
    for (const char *name : {"total", "owned", "needed", "untracked"}) {
        const QString key = QString::fromLatin1(name);
        summary.insert(key, row.integer(key));
    }
    return summary;
}

qint64 SportsCardStore::updateSportsCard(const SportsCard &card)
{
    // The catalog id is the key of the owner's row, so a card that was never stored in the catalog
    // cannot be saved here.
    if (!card.id)
        throw ArgumentError(QStringLiteral("Sports card catalog ID required."));
    // The check and the write share one transaction, so a reinstall cannot remove the card between
    // them. The result is what the upsert returns.
    return m_db.transaction([&](SqlExecutor &txn) {
        // A card held from before a reinstall of its set has an id the catalog no longer has;
        // its values would go to a row that no card shows.
        if (txn.rawQuery(QStringLiteral("SELECT 1 FROM sports_card_catalog WHERE id = ?"), {*card.id}).isEmpty()) {
            throw StateError(QStringLiteral("This sports card is no longer in the catalog; its set "
                                            "may have been reinstalled. Open the card again."));
        }
        // An upsert: columns that a newer build added to the row stay as they are.
        return txn.upsert(QStringLiteral("sports_card_collection"),
                          SqlRow{
                              {QStringLiteral("catalog_id"), *card.id},
                              {QStringLiteral("status"), card.status},
                              {QStringLiteral("quantity_owned"), card.quantityOwned},
                              {QStringLiteral("grade"), card.grade},
                              {QStringLiteral("storage_location"), card.storageLocation},
                              {QStringLiteral("value"), card.value},
                              {QStringLiteral("value_source"), card.valueSource},
                              {QStringLiteral("value_updated_at_milliseconds"), card.valueUpdatedAtMilliseconds},
                              {QStringLiteral("image_path"), card.imagePath},
                              {QStringLiteral("notes"), card.notes},
                              {QStringLiteral("updated_at_milliseconds"), Clock::milliseconds()},
                          },
                          {QStringLiteral("catalog_id")});
    });
}

int SportsCardStore::importSportsCardSet(const SportsCardSetInstall &set)
{
    return m_db.transaction([&](SqlExecutor &txn) {
        const qint64 now = Clock::milliseconds();

        // Read before the set row is replaced below, which would otherwise lose the time of the
        // first install. A reinstall changes only the refresh time; a new set gets the same moment
        // for both.
        const SqlRows existing = txn.rawQuery(QStringLiteral("SELECT installed_at_milliseconds FROM sports_card_sets "
                                                             "WHERE source_key = ? LIMIT 1"),
                                              {set.sourceKey});
        const qint64 installedAt = existing.isEmpty() ? now : existing.first().integer(u"installed_at_milliseconds");
        txn.insert(QStringLiteral("sports_card_sets"),
                   SqlRow{{QStringLiteral("source_key"), set.sourceKey},
                          {QStringLiteral("source_name"), QString::fromLatin1(kSourceName)},
                          {QStringLiteral("sport"), set.sport},
                          {QStringLiteral("year"), set.year},
                          {QStringLiteral("brand"), set.brand},
                          {QStringLiteral("set_name"), set.setName},
                          {QStringLiteral("installed_at_milliseconds"), installedAt},
                          {QStringLiteral("refreshed_at_milliseconds"), now}},
                   ConflictAlgorithm::Replace);

        // The order matters from here on: owner values are read first, then the collection rows
        // are deleted by their old ids, and only then the catalog rows that lead to those ids.
        const QHash<QString, OwnerValues> owners = ownerValuesByNumber(txn, set.sourceKey);
        for (const OwnerValues &owner : owners)
            txn.deleteRows(QStringLiteral("sports_card_collection"), QStringLiteral("catalog_id = ?"),
                           {owner.catalogId});
        txn.deleteRows(QStringLiteral("sports_card_catalog"), QStringLiteral("source_key = ?"), {set.sourceKey});

        QHash<qint64, qint64> newIdByOldId;
        // The notes of an incoming card are catalog text and go to catalog_notes. The owner's own
        // notes come from the saved row and go to the collection.
        for (const SportsCard &card : set.cards) {
            const qint64 catalogId = txn.insert(QStringLiteral("sports_card_catalog"),
                                                SqlRow{{QStringLiteral("source_key"), set.sourceKey},
                                                       {QStringLiteral("sport"), set.sport},
                                                       {QStringLiteral("year"), set.year},
                                                       {QStringLiteral("brand"), set.brand},
                                                       {QStringLiteral("set_name"), set.setName},
                                                       {QStringLiteral("card_number"), card.cardNumber},
                                                       {QStringLiteral("player"), card.player},
                                                       {QStringLiteral("team"), card.team},
                                                       {QStringLiteral("attributes"), card.attributes},
                                                       {QStringLiteral("catalog_notes"), card.notes}});
            // The number must be the same string, letter case included, for a card to get its
            // earlier values back.
            const auto owner = owners.constFind(card.cardNumber);
            // Every card gets a collection row here, including those the owner has never touched.
            txn.insert(QStringLiteral("sports_card_collection"),
                       collectionRow(catalogId, owner == owners.cend() ? SqlRow() : owner->row, now));
            // Only a card found both before and after the reinstall has an old id to map. If
            // number "7" had id 40 and is now 940, the map takes 40 to 940.
            if (owner != owners.cend())
                newIdByOldId.insert(owner->catalogId, catalogId);
        }
        // Runs after the loop because the remapping needs the complete map to tell old ids from
        // new ones.
        remapCardLinks(txn, newIdByOldId);
        return int(set.cards.size());
    });
}

int SportsCardStore::removeSportsCardSet(const QString &sourceKey)
{
    return m_db.transaction([&](SqlExecutor &txn) {
        // The ids are read while the catalog rows still exist, as the owner rows and links can be
        // found only through them.
        const SqlRows rows = txn.rawQuery(QStringLiteral("SELECT id FROM sports_card_catalog WHERE source_key = ?"),
                                          {sourceKey});
        for (const SqlRow &row : rows) {
            const qint64 id = row.integer(u"id");
            // The owner's values go with the card; unlike a reinstall, nothing is kept for a later
            // install of the same set.
            txn.deleteRows(QStringLiteral("sports_card_collection"), QStringLiteral("catalog_id = ?"), {id});
            // The links name the card by its catalog id; a later install reuses no id, so a
            // link left here would point at nothing.
            txn.deleteRows(QStringLiteral("family_person_links"), QStringLiteral("item_type = ? AND item_key = ?"),
                           {QString::fromLatin1(kLinkItemType), QString::number(id)});
        }
        txn.deleteRows(QStringLiteral("sports_card_catalog"), QStringLiteral("source_key = ?"), {sourceKey});
        txn.deleteRows(QStringLiteral("sports_card_sets"), QStringLiteral("source_key = ?"), {sourceKey});
        // Counts the catalog cards removed, so a source key without cards gives 0.
        return int(rows.size());
    });
}

QString SportsCardStore::cleanText(const QString &text)
{
    // Each pair turns three characters back into one punctuation mark. Such a triple appears when
    // the three UTF-8 bytes of the mark are read as Windows-1252: an em dash, E2 80 94, shows up
    // as U+00E2 U+20AC U+201D.
    static const std::pair<const char16_t *, const char16_t *> kRepairs[] = {
        {u"\u00E2\u20AC\u201D", u"\u2014"}, {u"\u00E2\u20AC\u201C", u"\u2013"}, {u"\u00E2\u20AC\u02DC", u"\u2018"},
        {u"\u00E2\u20AC\u2122", u"\u2019"}, {u"\u00E2\u20AC\u0153", u"\u201C"}, {u"\u00E2\u20AC\u009D", u"\u201D"},
    };
    QString cleaned = text;
    for (const auto &[broken, fixed] : kRepairs)
        cleaned.replace(QString::fromUtf16(broken), QString::fromUtf16(fixed));
    // U+FFFD stands for a character already lost in decoding, so it can only be dropped. Trimming
    // comes last because the removal can leave spaces at the ends.
    cleaned.remove(QChar(0xFFFD));
    return cleaned.trimmed();
}

void SportsCardStore::cleanStoredText()
{
    // Sets and cards are cleaned in one transaction, so their copies of sport, year, brand and set
    // name change together.
    m_db.transaction([&](SqlExecutor &txn) {
        // The source key is not in this list: cards refer to their set by it, and cleaning it on
        // one side would part them.
        const QStringList setColumns{QStringLiteral("source_name"), QStringLiteral("sport"), QStringLiteral("year"),
                                     QStringLiteral("brand"), QStringLiteral("set_name")};
        for (const SqlRow &row : txn.rawQuery(QStringLiteral("SELECT * FROM sports_card_sets"))) {
            const QString key = row.text(u"source_key");
            // The update below finds its row by the source key, so a row without one is passed
            // over.
            if (key.isEmpty())
                continue;
            // Only the listed columns are written, which leaves the installation and refresh times
            // as they were.
            SqlRow values;
            for (const QString &column : setColumns)
                values.insert(column, cleanText(row.text(column)));
            txn.update(QStringLiteral("sports_card_sets"), values, QStringLiteral("source_key = ?"), {key});
        }
        // The owner's grade, storage location and notes are in the collection table, which this
        // pass does not touch.
        const QStringList cardColumns{QStringLiteral("sport"),        QStringLiteral("year"),
                                      QStringLiteral("brand"),        QStringLiteral("set_name"),
                                      QStringLiteral("card_number"),  QStringLiteral("player"),
                                      QStringLiteral("team"),         QStringLiteral("attributes"),
                                      QStringLiteral("catalog_notes")};
        for (const SqlRow &row :
             txn.rawQuery(QStringLiteral("SELECT * FROM sports_card_catalog WHERE id IS NOT NULL"))) {
            SqlRow values;
            for (const QString &column : cardColumns)
                values.insert(column, cleanText(row.text(column)));
            // Cards are updated in place and keep their ids, so owner rows, links and favourites
            // need no remapping here.
            txn.update(QStringLiteral("sports_card_catalog"), values, QStringLiteral("id = ?"), {row.integer(u"id")});
        }
    });
}
