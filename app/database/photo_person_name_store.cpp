/*
 * Keeps track of which family person a photo person name stands for, in an alias table and a link
 * table handled by the same helpers, and finds photos by person or by name. Names are trimmed
 * before they are written or looked up, and matched without regard to ASCII letter case. Setting
 * or removing an alias changes both tables in one transaction, while the link methods touch the
 * link table alone. Resolving a name asks the aliases first and the links second.
 */
#include "database/photo_person_name_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/person_link_store.h"

#include <QSet>

PhotoPersonNameStore DatabaseHelper::photoPersonNames()
{
    return PhotoPersonNameStore(*this);
}

namespace {

// The two name tables; identifiers only from this list.
struct NameTable {
    const char *table;
    const char *nameColumn;
};
// SQL cannot bind table or column names, so these literals are spliced into the statement text
// with arg(), while the person names themselves are bound as values.
constexpr NameTable kAliases{"photo_person_aliases", "alias_name"};
constexpr NameTable kLinks{"photo_person_family_links", "person_name"};

// Inserts or replaces the row of the name, keeping the creation time of a row that holds
// the name in any ASCII letter case.
void upsertName(SqlExecutor &db, const NameTable &table, const QString &name, qint64 personId)
{
    const qint64 now = Clock::milliseconds();
    const QString tableName = QLatin1String(table.table);
    const QString column = QLatin1String(table.nameColumn);
    // This read has to come before the write: REPLACE deletes the conflicting row, and its
    // creation time would go with it.
    const SqlRows rows = db.rawQuery(QStringLiteral("SELECT created_at_milliseconds FROM %1 "
                                                    "WHERE %2 = ? COLLATE NOCASE LIMIT 1")
                                         .arg(tableName, column),
                                     {name});
    // A name first saved at 1000 and saved again at 5000 ends up with created 1000 and updated
    // 5000; a new name gets the same time in both.
    const qint64 created = rows.isEmpty() ? now : rows.first().integer(u"created_at_milliseconds");
    db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO %1 (%2, family_person_id, "
                                "created_at_milliseconds, updated_at_milliseconds) "
                                "VALUES (?, ?, ?, ?)")
                     .arg(tableName, column),
                 {name, personId, created, now});
}

// NOCASE folds ASCII letters only, so "anna" also deletes "ANNA", but "änne" does not delete
// "Änne". A name that is not stored is no error.
void deleteName(SqlExecutor &db, const NameTable &table, const QString &name)
{
    db.rawDelete(QStringLiteral("DELETE FROM %1 WHERE %2 = ? COLLATE NOCASE")
                     .arg(QLatin1String(table.table), QLatin1String(table.nameColumn)),
                 {name});
}

// Nothing means that no row holds the name; a stored id is passed on unchecked, whatever its
// value.
std::optional<qint64> lookUpName(SqlExecutor &db, const NameTable &table, const QString &name)
{
    const SqlRows rows = db.rawQuery(QStringLiteral("SELECT family_person_id FROM %1 "
                                                    "WHERE %2 = ? COLLATE NOCASE LIMIT 1")
                                         .arg(QLatin1String(table.table), QLatin1String(table.nameColumn)),
                                     {name});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().integer(u"family_person_id");
}

// The query has no ORDER BY, so callers cannot rely on the order of the list. Rows with an empty
// name are left out.
QList<PhotoPersonNameLink> allNames(SqlExecutor &db, const NameTable &table)
{
    const QString column = QLatin1String(table.nameColumn);
    const SqlRows rows = db.rawQuery(
        QStringLiteral("SELECT %1, family_person_id FROM %2").arg(column, QLatin1String(table.table)));
    QList<PhotoPersonNameLink> links;
    links.reserve(rows.size());
    for (const SqlRow &row : rows) {
        QString name = row.text(column);
        if (!name.isEmpty())
            links.append({std::move(name), row.integer(u"family_person_id")});
    }
    return links;
}

// Lower-cases ASCII letters only, as SQLite's lower() does, so that a name compares equal
// to itself on both sides of the query whatever letters it holds.
QString asciiLower(const QString &text)
{
    QString lowered = text;
    for (QChar &c : lowered) {
        // "A" is 65 and becomes 97, "a"; "Ä" is 196, outside the range, and stays as it is.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return lowered;
}

// nameCount must be at least 1, because an empty VALUES list is not valid SQL. The CASE turns a
// null or malformed people list into an empty array, as json_each would otherwise fail the whole
// statement on bad JSON. DISTINCT works within each part only, so a path found in both parts comes
// back twice and the caller has to drop the repeat.
QString photosOfNamesSql(qsizetype nameCount)
{
    QStringList values;
    values.reserve(nameCount);
    for (qsizetype i = 0; i < nameCount; ++i)
        values.append(QStringLiteral("(?)"));
    // One statement per chunk: the catalog people lists (part 0), then the confirmed
    // faces (part 1), each name bound once.
    return QStringLiteral("WITH wanted(name) AS (VALUES %1) "
                          "SELECT path FROM ("
                          "SELECT DISTINCT m.file_path AS path, 0 AS part FROM photo_catalog_metadata m, "
                          "json_each(CASE WHEN json_valid(m.people_json) THEN m.people_json ELSE '[]' END) p "
                          "WHERE lower(trim(CAST(p.value AS TEXT))) IN (SELECT name FROM wanted) "
                          "UNION ALL "
                          "SELECT DISTINCT photo_file_path AS path, 1 AS part FROM photo_faces "
                          "WHERE confirmed = 1 AND lower(trim(person_name)) IN (SELECT name FROM wanted)"
                          ") ORDER BY part, path")
        .arg(values.join(QLatin1String(", ")));
}

} // namespace

void PhotoPersonNameStore::setFamilyTreeLinkForPhotoPerson(qint64 familyPersonId, const QString &photoPersonName)
{
    const QString name = photoPersonName.trimmed();
    if (name.isEmpty())
        throw ArgumentError(QStringLiteral("A photo person name is required."));
    // An alias row of the same name is not touched and still wins when the name is resolved: with
    // the alias at person 7 and this link set to 9, the result is 7.
    upsertName(m_db, kLinks, name, familyPersonId);
}

void PhotoPersonNameStore::setPhotoPersonAlias(const QString &aliasName, qint64 familyPersonId)
{
    const QString alias = aliasName.trimmed();
    if (alias.isEmpty())
        throw ArgumentError(QStringLiteral("A photo person alias is required."));
    // Both writes go through txn, so a failure in the second also undoes the first and the tables
    // do not end up disagreeing about the alias.
    m_db.transaction([&](SqlExecutor &txn) {
        upsertName(txn, kAliases, alias, familyPersonId);
        upsertName(txn, kLinks, alias, familyPersonId);
    });
}

void PhotoPersonNameStore::removePhotoPersonAlias(const QString &aliasName)
{
    const QString alias = aliasName.trimmed();
    // A blank name is quietly ignored here, whereas setting a blank alias throws.
    if (alias.isEmpty())
        return;
    m_db.transaction([&](SqlExecutor &txn) {
        deleteName(txn, kAliases, alias);
        // The link goes too, even if it was set on its own through
        // setFamilyTreeLinkForPhotoPerson; otherwise the name would still resolve through it.
        deleteName(txn, kLinks, alias);
    });
}

void PhotoPersonNameStore::removeFamilyTreeLinkForPhotoPerson(const QString &photoPersonName)
{
    // Only the link is deleted, so a name that is also an alias goes on resolving to the alias's
    // person.
    deleteName(m_db, kLinks, photoPersonName.trimmed());
}

QList<PhotoPersonNameLink> PhotoPersonNameStore::getPhotoPersonAliases()
{
    return allNames(m_db, kAliases);
}

QList<PhotoPersonNameLink> PhotoPersonNameStore::getPhotoPersonFamilyTreeLinks()
{
    return allNames(m_db, kLinks);
}

QStringList PhotoPersonNameStore::getPhotoPersonAliasesForFamilyPerson(qint64 familyPersonId)
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT alias_name FROM photo_person_aliases "
                                                      "WHERE family_person_id = ? "
                                                      "ORDER BY alias_name COLLATE NOCASE"),
                                       {familyPersonId});
    QStringList names;
    for (const SqlRow &row : rows) {
        QString name = row.text(u"alias_name");
        if (!name.isEmpty())
            names.append(std::move(name));
    }
    return names;
}

std::optional<qint64> PhotoPersonNameStore::resolveFamilyPersonIdForPhotoName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The link table is read only when no alias row holds the name.
    if (auto id = lookUpName(m_db, kAliases, trimmed))
        return id;
    return lookUpName(m_db, kLinks, trimmed);
}

QMap<qint64, QStringList> PhotoPersonNameStore::getPhotoAliasesGroupedByFamilyPerson()
{
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT alias_name, family_person_id FROM photo_person_aliases "
                                                      "ORDER BY family_person_id, alias_name COLLATE NOCASE"));
    QMap<qint64, QStringList> grouped;
    for (const SqlRow &row : rows) {
        const qint64 id = row.integer(u"family_person_id");
        QString name = row.text(u"alias_name");
        // Unlike the plain alias list, this skips rows whose person id is 0 or negative. The map
        // orders the ids, and the query's order keeps each person's names sorted.
        if (id > 0 && !name.isEmpty())
            grouped[id].append(std::move(name));
    }
    return grouped;
}

QStringList PhotoPersonNameStore::getPhotoPathsForFamilyPeople(const QList<qint64> &familyPersonIds)
{
    return PersonLinkStore(m_db).getItemKeysForFamilyPeople(QStringLiteral("photo"), familyPersonIds);
}

QStringList PhotoPersonNameStore::getVeyraBookPhotoPathsForNames(const QStringList &names)
{
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &name : names) {
        // The key must be folded the same way as the query folds stored names. " Anna " and "ANNA"
        // both become "anna" and are bound once.
        const QString key = asciiLower(name.trimmed());
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            wanted.append(key);
        }
    }
    QStringList paths;
    QSet<QString> added;
    // Splitting the names limits the bound values per statement. Without usable names the loop
    // does not run and the result is empty.
    for (qsizetype start = 0; start < wanted.size(); start += kNamesPerStatement) {
        const QStringList chunk = wanted.mid(start, kNamesPerStatement);
        SqlArgs args;
        args.reserve(chunk.size());
        for (const QString &name : chunk)
            args.append(name);
        for (const SqlRow &row : m_db.rawQuery(photosOfNamesSql(chunk.size()), args)) {
            QString path = row.text(u"path");
            // The set spans all chunks, so a photo matched by several names, or by both its people
            // list and a face, keeps only its first place. The order by part and path therefore
            // holds within a chunk, not across the whole list.
            if (!path.isEmpty() && !added.contains(path)) {
                added.insert(path);
                paths.append(std::move(path));
            }
        }
    }
    return paths;
}
