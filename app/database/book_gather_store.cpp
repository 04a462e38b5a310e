/*
 * Reads the rows behind chosen stories, cards, keepsakes, collection items and documents, given
 * their ids or paths. Each reader supplies a statement with one open place for the question marks
 * and a callback that turns a cursor row into a struct. The id readers share readByIds, which
 * splits long lists into several statements; documentsAtPaths does the same for text keys. Results
 * come in the order the database gives them, not that of the ids, and an id without a row is
 * simply absent.
 */
#include "database/book_gather_store.h"

namespace {

// Keeps the number of bound values in a statement bounded, as SQL engines limit it.
constexpr qsizetype kIdsPerStatement = 500;

QString textOf(const SqlCursor &row, int column)
{
    return row.isNull(column) ? QString() : row.text(column);
}

// Builds the statement antiques and valuables share, with the first image by sort_order, then by
// id, or '' when there is none. Table and column names can't be bound as values, so they are
// spliced into the text and must be fixed names from the code. The last argument puts a literal
// "%1" in place of %4, which readByIds later fills with the question marks; the multi-argument
// arg() replaces in one pass and so leaves it alone.
QString keepsakeSql(const char *table, const char *images, const char *owner)
{
    return QStringLiteral("SELECT k.id, k.title, k.year, "
                          "COALESCE((SELECT m.image_path FROM %1 m WHERE m.%2 = k.id "
                          "ORDER BY m.sort_order ASC, m.id ASC LIMIT 1), '') "
                          "FROM %3 k WHERE k.id IN (%4)")
        .arg(QLatin1String(images), QLatin1String(owner), QLatin1String(table), QStringLiteral("%1"));
}

} // namespace

void BookGatherStore::readByIds(const QString &sql, const QList<qint64> &ids, const SqlRowReader &reader)
{
    // 1200 ids make three statements of 500, 500 and 200; an empty list makes none. An id repeated
    // within one chunk gives its row once, but repeated in two chunks it gives the row twice.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QList<qint64> chunk = ids.mid(start, kIdsPerStatement);
        SqlArgs args;
        args.reserve(chunk.size());
        for (const qint64 id : chunk)
            args.append(id);
        QStringList marks(chunk.size(), QStringLiteral("?"));
        m_db.readRows(sql.arg(marks.join(QLatin1Char(','))), args, reader);
    }
}

QList<BookGatherStore::StoryRow> BookGatherStore::storiesByIds(const QList<qint64> &ids)
{
    QList<StoryRow> rows;
    // Without the table the query would fail, so a database that lacks it counts as having no
    // stories.
    if (ids.isEmpty() || !m_db.tableExists(QStringLiteral("quenmoor_stories")))
        return rows;
    readByIds(QStringLiteral("SELECT id, title, story_text, date_text, place FROM quenmoor_stories WHERE id IN (%1)"),
              ids, [&](const SqlCursor &row) {
                  StoryRow story;
                  story.id = row.integer(0);
                  // A NULL title leaves the field as StoryRow initialises it, unlike the columns
                  // below, where NULL is assigned as a null QString.
                  if (!row.isNull(1))
                      story.title = row.text(1);
                  story.storyText = textOf(row, 2);
                  story.dateText = textOf(row, 3);
                  story.place = textOf(row, 4);
                  rows.append(std::move(story));
              });
    return rows;
}

QList<BookGatherStore::PostcardRow> BookGatherStore::postcardsByIds(const QList<qint64> &ids)
{
    QList<PostcardRow> rows;
    readByIds(QStringLiteral("SELECT id, title, year, front_image_path FROM postcards WHERE id IN (%1)"), ids,
              [&](const SqlCursor &row) {
                  // Filled by position: the SELECT list and the fields of PostcardRow must change
                  // together.
                  rows.append(PostcardRow{row.integer(0), textOf(row, 1), textOf(row, 2), textOf(row, 3)});
              });
    return rows;
}

QList<BookGatherStore::SportsCardRow> BookGatherStore::sportsCardsByIds(const QList<qint64> &ids)
{
    QList<SportsCardRow> rows;
    // The LEFT JOIN keeps cards that have no collection row, with an empty image path. A card with
    // several collection rows would come back once for each.
    readByIds(QStringLiteral("SELECT c.id, c.player, c.year, c.brand, c.card_number, c.team, "
                             "COALESCE(u.image_path, '') FROM sports_card_catalog c "
                             "LEFT JOIN sports_card_collection u ON u.catalog_id = c.id WHERE c.id IN (%1)"),
              ids, [&](const SqlCursor &row) {
                  rows.append(SportsCardRow{row.integer(0), textOf(row, 1), textOf(row, 2), textOf(row, 3),
                                            textOf(row, 4), textOf(row, 5), textOf(row, 6)});
              });
    return rows;
}

QList<BookGatherStore::CollectionItemRow> BookGatherStore::collectionItemsByIds(const QList<qint64> &ids)
{
    QList<CollectionItemRow> rows;
    readByIds(QStringLiteral("SELECT i.id, i.values_json, i.photo_paths_json, c.name, c.id "
                             "FROM custom_collection_items i "
                             "LEFT JOIN custom_collections c ON c.id = i.collection_id WHERE i.id IN (%1)"),
              ids, [&](const SqlCursor &row) {
                  CollectionItemRow item;
                  item.id = row.integer(0);
                  item.valuesJson = textOf(row, 1);
                  item.photoPathsJson = textOf(row, 2);
                  // Tests the joined id, not the name: it is NULL just when no collection matched,
                  // so a collection whose name is NULL still has its name assigned.
                  if (!row.isNull(4))
                      item.collectionName = textOf(row, 3);
                  rows.append(std::move(item));
              });
    return rows;
}

QList<BookGatherStore::KeepsakeRow> BookGatherStore::antiquesByIds(const QList<qint64> &ids)
{
    QList<KeepsakeRow> rows;
    readByIds(keepsakeSql("antiques", "antique_images", "antique_id"), ids, [&](const SqlCursor &row) {
        rows.append(KeepsakeRow{row.integer(0), textOf(row, 1), textOf(row, 2), textOf(row, 3)});
    });
    return rows;
}

QList<BookGatherStore::KeepsakeRow> BookGatherStore::valuablesByIds(const QList<qint64> &ids)
{
    QList<KeepsakeRow> rows;
    readByIds(keepsakeSql("valuables", "valuable_images", "valuable_id"), ids, [&](const SqlCursor &row) {
        rows.append(KeepsakeRow{row.integer(0), textOf(row, 1), textOf(row, 2), textOf(row, 3)});
    });
    return rows;
}

QList<BookGatherStore::DocumentRow> BookGatherStore::documentsAtPaths(const QStringList &paths)
{
    QList<DocumentRow> rows;
    if (paths.isEmpty() || !m_db.tableExists(QStringLiteral("documents")))
        return rows;
    for (qsizetype start = 0; start < paths.size(); start += kIdsPerStatement) {
        const QStringList chunk = paths.mid(start, kIdsPerStatement);
        SqlArgs args;
        args.reserve(chunk.size());
        for (const QString &path : chunk)
            args.append(path);
        const QStringList marks(chunk.size(), QStringLiteral("?"));
        // Newest first within a chunk, not over the whole result: with 700 paths the first 500 are
        // sorted, then the other 200. Where documents share a path, the first row met for it is
        // still the latest updated, the higher id winning a tie.
        m_db.readRows(QStringLiteral("SELECT file_path, title, description FROM documents WHERE file_path IN (%1) "
                                     "ORDER BY updated_at_milliseconds DESC, id DESC")
                          .arg(marks.join(QLatin1Char(','))),
                      args, [&](const SqlCursor &row) {
                          rows.append(DocumentRow{textOf(row, 0), textOf(row, 1), textOf(row, 2)});
                      });
    }
    return rows;
}
