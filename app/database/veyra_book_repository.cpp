/*
 * Keeps photo books in a SQLite database: a row per book, and rows in five further tables for its
 * people, photos, photo order, materials and pages, tied to it by book_id. Every method reaches
 * the data through database(), which opens the file on first use and hands back the same
 * connection while it stays open. Changes that span several rows run in one transaction and use
 * the executor it passes in, so a list is replaced whole or not at all. Photos are written to
 * three tables together but read back from the materials, with the order table supplying their
 * sequence.
 */
#include "database/veyra_book_repository.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/sql/sql_batch.h"
#include "core/sql/sql_database.h"
#include "core/sql/sql_factory.h"
#include "database/book_database_file.h"
#include "database/veyra_book_schema.h"

#include <QFileInfo>
#include <QSet>

namespace {

const QString kBooks = QStringLiteral("veyra_books");
const QString kPeople = QStringLiteral("veyra_book_people");
const QString kPhotos = QStringLiteral("veyra_book_photos");
const QString kMaterials = QStringLiteral("veyra_book_materials");
const QString kPhotoOrder = QStringLiteral("veyra_book_photo_order");
const QString kPages = QStringLiteral("veyra_book_pages");
// Lower-case as stored; the SQL in getBookLibrary and getOrderedBookPhotoPaths spells out the same
// 'photo', so the three must change together.
const QString kPhotoType = QStringLiteral("photo");

// Drops the id from a row about to be written: on insert SQLite then assigns the key itself, and
// on update the key stays out of the changed columns. The row is taken by value, so the caller's
// map keeps its id.
SqlRow withoutId(SqlRow row)
{
    row.remove(u"id");
    return row;
}

QString nowText()
{
    return iso_time::localText(iso_time::now());
}

// Types are written and looked up in this one form, so " Photo " and "photo" mean the same; a
// blank type becomes empty, which the callers treat as nothing to do.
QString normalisedType(const QString &itemType)
{
    return itemType.trimmed().toLower();
}

} // namespace

SqlOpenOptions VeyraBookRepository::openOptions()
{
    SqlOpenOptions options;
    options.version = kSchemaVersion;
    options.onCreate = &veyra_book_schema::onCreate;
    options.onUpgrade = &veyra_book_schema::onUpgrade;
    options.keepNewerVersion = true;
    // Each page edit is a commit of its own; the log makes it one append instead of a
    // journal and a file synced every time.
    options.writeAheadLog = true;
    return options;
}

SqlDatabase &VeyraBookRepository::database()
{
    // Held across both the check and the opening, so that two threads arriving at first use cannot
    // each open the file. It is released on return and so does not cover the statements run on the
    // connection afterwards.
    std::lock_guard lock(m_mutex);
    if (m_database && m_database->isOpen())
        return *m_database;
    const std::shared_ptr<SqlDatabaseFactory> factory = SqlDatabaseFactory::installed();
    if (!factory)
        throw StateError(QStringLiteral("No database factory has been installed."));
    // A file that earlier builds kept below the working directory comes along first.
    book_database_file::adoptLegacyFile(SqlDatabaseFactory::legacyDatabasesPath(), factory->databasesPath());
    const QString path = book_database_file::path();
    // SQLite creates a missing database file but not a missing folder, so the folder has to exist
    // before the open.
    paths::ensureFolder(QFileInfo(path).absolutePath());
    m_database = factory->openDatabase(path, openOptions());
    return *m_database;
}

QList<VeyraBookProject> VeyraBookRepository::getBooks()
{
    SqlQueryOptions options;
    options.orderBy = QStringLiteral("created_at DESC");
    QList<VeyraBookProject> books;
    for (const SqlRow &row : database().query(kBooks, options))
        books.append(VeyraBookProject::fromMap(row));
    return books;
}

// Each row carries all columns of the book plus three counts. The library_ prefix on the counts
// keeps them apart from the book's own columns, since VeyraBookProject::fromMap reads the same
// row.
QList<VeyraBookLibraryEntry> VeyraBookRepository::getBookLibrary()
{
    // The counts are correlated sub-queries over the book_id indexes, so the library costs
    // one statement however many books it holds. The photo count follows
    // getBookPhotoPaths: materials of the type "photo" with a key.
    const QString sql = QStringLiteral(
        "SELECT b.*, "
        "(SELECT COUNT(*) FROM veyra_book_people p WHERE p.book_id = b.id) AS library_people_count, "
        "(SELECT COUNT(*) FROM veyra_book_materials m WHERE m.book_id = b.id AND m.item_type = 'photo' "
        "AND m.item_key <> '') AS library_photo_count, "
        "(SELECT COUNT(*) FROM veyra_book_pages g WHERE g.book_id = b.id) AS library_page_count "
        "FROM veyra_books b ORDER BY b.created_at DESC");
    QList<VeyraBookLibraryEntry> entries;
    for (const SqlRow &row : database().rawQuery(sql)) {
        VeyraBookLibraryEntry entry;
        entry.project = VeyraBookProject::fromMap(row);
        entry.peopleCount = book_record_reading::optionalNumber(row, "library_people_count").value_or(0);
        entry.photoCount = book_record_reading::optionalNumber(row, "library_photo_count").value_or(0);
        entry.pageCount = book_record_reading::optionalNumber(row, "library_page_count").value_or(0);
        entries.append(std::move(entry));
    }
    return entries;
}

VeyraBookProject VeyraBookRepository::createBook(const VeyraBookProject &project)
{
    const qint64 id = database().insert(kBooks, withoutId(project.toMap()));
    return project.withId(id);
}

void VeyraBookRepository::deleteBook(qint64 bookId)
{
    // The dependent rows go first and the book last, all in one transaction, so a failure halfway
    // leaves no book stripped of its pages. A new table keyed by book_id has to be added to this
    // list.
    database().transaction([&](SqlExecutor &txn) {
        for (const QString &table : {kPages, kMaterials, kPhotoOrder, kPhotos, kPeople})
            txn.deleteRows(table, QStringLiteral("book_id = ?"), {bookId});
        txn.deleteRows(kBooks, QStringLiteral("id = ?"), {bookId});
    });
}

QList<qint64> VeyraBookRepository::getBookPersonIds(qint64 bookId)
{
    QList<qint64> ids;
    const SqlRows rows = database().rawQuery(
        QStringLiteral("SELECT person_id FROM veyra_book_people WHERE book_id = ? ORDER BY added_at ASC"), {bookId});
    for (const SqlRow &row : rows) {
        // A person_id that does not read as a number fails the whole call instead of being
        // skipped, so a caller never takes a shortened list for the full one.
        if (const std::optional<qint64> id = book_record_reading::optionalNumber(row, "person_id"))
            ids.append(*id);
        else
            throw FormatError(QStringLiteral("person_id: a number is required"));
    }
    return ids;
}

// Replaces the whole list; an empty one leaves the book without people. Repeated ids keep their
// first place: 5, 2, 5 is stored as 5, 2.
void VeyraBookRepository::replaceBookPeople(qint64 bookId, const QList<qint64> &personIds)
{
    QList<qint64> unique;
    QSet<qint64> seen;
    for (qint64 id : personIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    database().transaction([&](SqlExecutor &txn) {
        txn.deleteRows(kPeople, QStringLiteral("book_id = ?"), {bookId});
        const QString addedAt = nowText();
        for (qint64 personId : unique) {
            txn.insert(kPeople, SqlRow{{QStringLiteral("book_id"), bookId},
                                       {QStringLiteral("person_id"), personId},
                                       {QStringLiteral("added_at"), addedAt}});
        }
    });
}

// Rows written by one replace call share their added_at, so among them the type and then the key
// decide the order, not the order in which they were passed in. Rows with an empty type or key are
// left out.
QList<VeyraBookMaterialRef> VeyraBookRepository::getBookMaterials(qint64 bookId)
{
    QList<VeyraBookMaterialRef> materials;
    const SqlRows rows = database().rawQuery(
        QStringLiteral("SELECT item_type, item_key, added_at FROM veyra_book_materials WHERE book_id = ? "
                       "ORDER BY added_at ASC, item_type COLLATE NOCASE ASC, item_key COLLATE NOCASE ASC"),
        {bookId});
    for (const SqlRow &row : rows) {
        VeyraBookMaterialRef material{row.text(u"item_type"), row.text(u"item_key")};
        if (!material.itemType.isEmpty() && !material.itemKey.isEmpty())
            materials.append(std::move(material));
    }
    return materials;
}

QStringList VeyraBookRepository::getBookMaterialKeys(qint64 bookId, const QString &itemType)
{
    const QString type = normalisedType(itemType);
    if (type.isEmpty())
        return {};
    QStringList keys;
    for (const VeyraBookMaterialRef &material : getBookMaterials(bookId)) {
        // The stored type is compared exactly as it stands; this matches because
        // replaceBookMaterials writes it already normalised.
        if (material.itemType == type)
            keys.append(material.itemKey);
    }
    return keys;
}

QStringList VeyraBookRepository::getBookPhotoPaths(qint64 bookId)
{
    return getBookMaterialKeys(bookId, kPhotoType);
}

QStringList VeyraBookRepository::getOrderedBookPhotoPaths(qint64 bookId)
{
    QStringList paths;
    // The left join keeps photos that have no row in the order table. SQLite sorts NULL before any
    // number, so the CASE puts those photos last, by time added and then by path. With b ranked 0,
    // a ranked 1 and c unranked, the result is b, a, c.
    const SqlRows rows = database().rawQuery(
        QStringLiteral("SELECT m.item_key AS item_key FROM veyra_book_materials m "
                       "LEFT JOIN veyra_book_photo_order o "
                       "ON o.book_id = m.book_id AND o.photo_file_path = m.item_key "
                       "WHERE m.book_id = ? AND m.item_type = 'photo' "
                       "ORDER BY CASE WHEN o.sort_order IS NULL THEN 1 ELSE 0 END ASC, o.sort_order ASC, "
                       "m.added_at ASC, m.item_key ASC"),
        {bookId});
    for (const SqlRow &row : rows)
        paths.append(row.text(u"item_key"));
    return paths;
}

// Replaces only the materials of the given type and leaves the book's other types alone. A blank
// type changes nothing, whereas a list that is empty or holds only blank keys removes all
// materials of that type. The photo order table is not touched here, even for the type "photo";
// replaceBookPhotos writes both.
void VeyraBookRepository::replaceBookMaterials(qint64 bookId, const QStringList &itemKeys, const QString &itemType)
{
    const QString type = normalisedType(itemType);
    if (type.isEmpty())
        return;
    QStringList keys;
    QSet<QString> seen;
    for (const QString &key : itemKeys) {
        const QString trimmed = key.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        keys.append(trimmed);
    }
    database().transaction([&](SqlExecutor &txn) {
        txn.deleteRows(kMaterials, QStringLiteral("book_id = ? AND item_type = ?"), {bookId, type});
        const QString addedAt = nowText();
        for (const QString &key : keys) {
            txn.insert(kMaterials, SqlRow{{QStringLiteral("book_id"), bookId},
                                          {QStringLiteral("item_type"), type},
                                          {QStringLiteral("item_key"), key},
                                          {QStringLiteral("added_at"), addedAt}});
        }
    });
}

void VeyraBookRepository::replaceBookPhotos(qint64 bookId, const QStringList &photoPaths)
{
    QStringList ordered;
    QSet<QString> seen;
    // Paths are trimmed before they are compared, and the comparison is case-sensitive. The list "
    // b.jpg ", "a.jpg", "b.jpg", "" becomes b.jpg, a.jpg, which get the sort orders 0 and 1 below.
    for (const QString &path : photoPaths) {
        const QString trimmed = path.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        ordered.append(trimmed);
    }
    // The three photo tables are cleared and refilled together so that they list the same paths.
    // The materials are cleared for the photo type alone, which spares the book's other materials.
    database().transaction([&](SqlExecutor &txn) {
        txn.deleteRows(kMaterials, QStringLiteral("book_id = ? AND item_type = ?"), {bookId, kPhotoType});
        txn.deleteRows(kPhotoOrder, QStringLiteral("book_id = ?"), {bookId});
        txn.deleteRows(kPhotos, QStringLiteral("book_id = ?"), {bookId});
        const QString addedAt = nowText();
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            const QString &path = ordered.at(i);
            txn.insert(kPhotoOrder, SqlRow{{QStringLiteral("book_id"), bookId},
                                           {QStringLiteral("photo_file_path"), path},
                                           {QStringLiteral("sort_order"), qint64(i)}});
            txn.insert(kMaterials, SqlRow{{QStringLiteral("book_id"), bookId},
                                          {QStringLiteral("item_type"), kPhotoType},
                                          {QStringLiteral("item_key"), path},
                                          {QStringLiteral("added_at"), addedAt}});
            txn.insert(kPhotos, SqlRow{{QStringLiteral("book_id"), bookId},
                                       {QStringLiteral("photo_file_path"), path},
                                       {QStringLiteral("added_at"), addedAt}});
        }
    });
}

QList<VeyraBookPage> VeyraBookRepository::getBookPages(qint64 bookId)
{
    SqlQueryOptions options;
    options.where = QStringLiteral("book_id = ?");
    options.whereArgs = {bookId};
    // The id settles the order of pages that share a sort_order, with the earlier inserted page
    // normally first.
    options.orderBy = QStringLiteral("sort_order ASC, id ASC");
    QList<VeyraBookPage> pages;
    for (const SqlRow &row : database().query(kPages, options))
        pages.append(VeyraBookPage::fromMap(row));
    return pages;
}

// One past the highest number in use; gaps are not filled. Pages at 0, 1 and 4 give 5. Without
// pages MAX is NULL, COALESCE turns it into -1, and the result is 0. The number is not reserved,
// so it stays the next one only until another page is inserted.
qint64 VeyraBookRepository::getNextBookPageSortOrder(qint64 bookId)
{
    const SqlRows rows = database().rawQuery(
        QStringLiteral(
            "SELECT COALESCE(MAX(sort_order), -1) + 1 AS next_order FROM veyra_book_pages WHERE book_id = ?"),
        {bookId});
    if (rows.isEmpty())
        return 0;
    return book_record_reading::optionalNumber(rows.first(), "next_order").value_or(0);
}

VeyraBookPage VeyraBookRepository::insertBookPage(const VeyraBookPage &page)
{
    const qint64 id = database().insert(kPages, withoutId(page.toMap()));
    return page.withId(id);
}

// Returns the pages in the order given, each with its new id.
QList<VeyraBookPage> VeyraBookRepository::insertBookPages(const QList<VeyraBookPage> &pages)
{
    if (pages.isEmpty())
        return {};
    return database().transaction([&](SqlExecutor &txn) {
        SqlBatch batch = txn.batch();
        for (const VeyraBookPage &page : pages)
            batch.insert(kPages, withoutId(page.toMap()));
        const QList<SqlBatch::Result> results = batch.commit();
        // Results are matched to pages by position, so the counts must agree before any id is
        // handed out. Throwing inside the transaction keeps the inserted rows from being
        // committed.
        if (results.size() != pages.size())
            throw StateError(QStringLiteral("The batch of pages gave %1 results for %2 pages.")
                                 .arg(results.size())
                                 .arg(pages.size()));
        QList<VeyraBookPage> stored;
        stored.reserve(pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i)
            stored.append(pages.at(i).withId(results.at(i).value));
        return stored;
    });
}

void VeyraBookRepository::updateBookPage(const VeyraBookPage &page)
{
    // A page without an id has never been stored, so there is no row to update and the call does
    // nothing.
    if (!page.id)
        return;
    database().update(kPages, withoutId(page.toMap()), QStringLiteral("id = ?"), {*page.id});
}

// Each page's position in the list becomes its sort_order: 7, 3, 9 gives page 7 the order 0, page
// 3 the order 1 and page 9 the order 2. Pages missing from the list keep their old number and may
// then tie with a listed one, so callers should pass all pages of the book.
void VeyraBookRepository::reorderBookPages(qint64 bookId, const QList<qint64> &pageIds)
{
    database().transaction([&](SqlExecutor &txn) {
        for (qsizetype i = 0; i < pageIds.size(); ++i) {
            // The book_id condition keeps an id that belongs to another book from being
            // renumbered; such an id matches no row, yet its position is still used up.
            txn.update(kPages,
                       SqlRow{{QStringLiteral("sort_order"), qint64(i)}, {QStringLiteral("updated_at"), nowText()}},
                       QStringLiteral("id = ? AND book_id = ?"), {pageIds.at(i), bookId});
        }
    });
}

// The remaining pages keep their sort_order. The gap does not matter to getBookPages, which relies
// only on the relative order.
void VeyraBookRepository::deleteBookPage(qint64 pageId)
{
    database().deleteRows(kPages, QStringLiteral("id = ?"), {pageId});
}
