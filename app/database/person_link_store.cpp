/*
 * Reads and writes the rows of family_person_links, which tie a person id to an item type and key.
 * Callers get a store from the database helper, and the photo methods pass the type "photo" on to
 * the general ones. Types and keys go through the same trimming before a write and before a
 * lookup, which is what makes the plain equality tests in the SQL find the rows. Writes refuse a
 * blank type or key, while lookups just find nothing for one. No state is kept between calls.
 */
#include "database/person_link_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"

#include <QSet>

#include <algorithm>

// The store refers to this helper, so it must not outlive it.
PersonLinkStore DatabaseHelper::personLinks()
{
    return PersonLinkStore(*this);
}

namespace {

// Ids bound per statement of an IN list.
constexpr qsizetype kIdsPerStatement = 500;

// Each method that takes an item type passes it through here, so " Photo " and "photo" name the
// same links.
QString normalType(const QString &itemType)
{
    return itemType.trimmed().toLower();
}

// The trimmed role, or "Associated" when that is empty.
QString cleanFamilyItemRole(const QString &role)
{
    // Both callers pass an empty text, so the links they write get the default role.
    const QString trimmed = role.trimmed();
    return trimmed.isEmpty() ? QString::fromLatin1(PersonLinkStore::kDefaultRole) : trimmed;
}

// Tests only for emptiness, so callers must trim first: an untrimmed " " would pass. The type is
// tested first and decides the message when both are empty.
void requireItem(const QString &type, const QString &key)
{
    if (type.isEmpty())
        throw ArgumentError(QStringLiteral("An item type is required."));
    if (key.isEmpty())
        throw ArgumentError(QStringLiteral("An item key is required."));
}

// Keeps the first occurrence of each id in its place: 7, 3, 7 becomes 7, 3.
QList<qint64> distinctIds(const QList<qint64> &ids)
{
    QList<qint64> distinct;
    QSet<qint64> seen;
    for (qint64 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    }
    return distinct;
}

// SQLite's NOCASE order: UTF-8 bytes compared with ASCII letters folded.
bool nocaseLess(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The bytes are compared unsigned, so those of non-ASCII characters (128 and up) sort
        // after all ASCII, whatever the sign of char.
        const uchar ca = uchar(a.at(i)), cb = uchar(b.at(i));
        // Folding adds 32 to A to Z only: 'B' (66) becomes 98 and so sorts after 'a' (97).
        const uchar la = (ca >= 'A' && ca <= 'Z') ? uchar(ca + 32) : ca;
        const uchar lb = (cb >= 'A' && cb <= 'Z') ? uchar(cb + 32) : cb;
        if (la != lb)
            return la < lb;
    }
    // When one text starts the other, the shorter comes first; texts that differ only in ASCII
    // case count as equal.
    return a.size() < b.size();
}

// Values are bound by position, so each caller must list person, type, key, role and time in this
// order.
const QString kInsertLink = QStringLiteral(
    "INSERT OR IGNORE INTO family_person_links "
    "(person_id, item_type, item_key, role, created_at_milliseconds) VALUES (?, ?, ?, ?, ?)");

} // namespace

void PersonLinkStore::linkFamilyPersonToItem(qint64 personId, const QString &itemType, const QString &itemKey)
{
    const QString type = normalType(itemType);
    const QString key = itemKey.trimmed();
    requireItem(type, key);
    m_db.rawInsert(kInsertLink, {personId, type, key, cleanFamilyItemRole({}), Clock::milliseconds()});
}

void PersonLinkStore::linkFamilyPersonToPhoto(qint64 personId, const QString &photoPath)
{
    linkFamilyPersonToItem(personId, QStringLiteral("photo"), photoPath);
}

void PersonLinkStore::unlinkFamilyPersonFromItem(qint64 personId, const QString &itemType, const QString &itemKey)
{
    // No role in the condition, and no check for blanks: an empty type or key matches none of the
    // links written here.
    m_db.rawDelete(QStringLiteral("DELETE FROM family_person_links "
                                  "WHERE person_id = ? AND item_type = ? AND item_key = ?"),
                   {personId, normalType(itemType), itemKey.trimmed()});
}

void PersonLinkStore::replaceFamilyPeopleForItem(const QString &itemType, const QString &itemKey,
                                                 const QList<qint64> &personIds)
{
    const QString type = normalType(itemType);
    const QString key = itemKey.trimmed();
    const QString role = cleanFamilyItemRole({});
    // Must come before the transaction, so that a blank type or key throws before any link is
    // deleted.
    requireItem(type, key);
    const QList<qint64> ids = distinctIds(personIds);
    m_db.transaction([&](SqlExecutor &txn) {
        // People who stay linked are deleted and inserted again too, so their links get the new
        // creation time and the default role.
        txn.rawDelete(QStringLiteral("DELETE FROM family_person_links WHERE item_type = ? AND item_key = ?"),
                      {type, key});
        const qint64 now = Clock::milliseconds();
        for (qint64 id : ids)
            txn.rawInsert(kInsertLink, {id, type, key, role, now});
    });
}

void PersonLinkStore::replaceFamilyPeopleForPhoto(const QList<qint64> &personIds, const QString &photoPath)
{
    // The general method takes the item first and the people last, the reverse of this one.
    replaceFamilyPeopleForItem(QStringLiteral("photo"), photoPath, personIds);
}

QList<FamilyPerson> PersonLinkStore::getFamilyPeopleForItem(const QString &itemType, const QString &itemKey)
{
    // DISTINCT returns a person once even with links of several roles on the item. The join drops
    // links whose person has no row in family_people.
    return FamilyTreeStore::peopleFromRows(
        m_db.rawQuery(QStringLiteral("SELECT DISTINCT p.* FROM family_people p "
                                     "JOIN family_person_links l ON l.person_id = p.id "
                                     "WHERE l.item_type = ? AND l.item_key = ? "
                                     "ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE, "
                                     "p.middle_name COLLATE NOCASE"),
                      {normalType(itemType), itemKey.trimmed()}));
}

QList<FamilyPerson> PersonLinkStore::getFamilyPeopleForPhoto(const QString &photoPath)
{
    return getFamilyPeopleForItem(QStringLiteral("photo"), photoPath);
}

QList<qint64> PersonLinkStore::getFamilyPersonIdsForItem(const QString &itemKey)
{
    // The type is fixed in the statement, so a link of another type with the same key text does
    // not count.
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT DISTINCT person_id FROM family_person_links "
                                                      "WHERE item_type = 'story' AND item_key = ? ORDER BY person_id"),
                                       {itemKey.trimmed()});
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const SqlRow &row : rows)
        ids.append(row.integer(u"person_id"));
    return ids;
}

QStringList PersonLinkStore::getItemKeysForFamilyPeople(const QString &itemType, const QList<qint64> &personIds)
{
    // Repeats are removed before the split, so the number of statements depends on distinct ids
    // only.
    const QList<qint64> ids = distinctIds(personIds);
    if (ids.isEmpty())
        return {};
    const QString type = normalType(itemType);
    QStringList keys;
    QSet<QString> seen;
    // 1200 ids run as three statements of 500, 500 and 200; mid() stops at the end of the list.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerStatement) {
        const QList<qint64> chunk = ids.mid(start, kIdsPerStatement);
        // The type goes first because its placeholder stands before those of the IN list.
        SqlArgs args{type};
        for (qint64 id : chunk)
            args.append(id);
        const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT DISTINCT item_key FROM family_person_links "
                                                          "WHERE item_type = ? AND person_id IN (%1) "
                                                          "ORDER BY item_key COLLATE NOCASE")
                                               .arg(sqlPlaceholders(chunk.size())),
                                           args);
        for (const SqlRow &row : rows) {
            QString key = row.text(u"item_key");
            // DISTINCT works within one statement only; an item linked to people of two chunks
            // comes back twice and is dropped here.
            if (!key.isEmpty() && !seen.contains(key)) {
                seen.insert(key);
                keys.append(std::move(key));
            }
        }
    }
    // Keys of several statements are put back into the order one statement would give.
    if (ids.size() > kIdsPerStatement) {
        // The UTF-8 form is made once per key rather than in each comparison.
        std::vector<std::pair<QByteArray, QString>> sorted;
        sorted.reserve(keys.size());
        for (QString &key : keys)
            sorted.emplace_back(key.toUtf8(), std::move(key));
        // Stable, so keys that differ only in ASCII case stay in the order they were read.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return nocaseLess(a.first, b.first); });
        keys.clear();
        for (auto &entry : sorted)
            keys.append(std::move(entry.second));
    }
    return keys;
}

QList<FamilyItemLinkCount> PersonLinkStore::getItemLinkCountsByPerson()
{
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT person_id, item_type, COUNT(*) AS item_count FROM family_person_links "
                       "GROUP BY person_id, item_type"));
    QList<FamilyItemLinkCount> counts;
    counts.reserve(rows.size());
    for (const SqlRow &row : rows) {
        const SqlValue &person = row.value(u"person_id");
        // Trimmed after the grouping, so stored types that differ only in outer spaces give
        // separate entries.
        const QString type = row.text(u"item_type").trimmed();
        if (person.isNull() || type.isEmpty())
            continue;
        counts.append({sqlMapInt(person), type, sqlMapInt(row.value(u"item_count"))});
    }
    return counts;
}

QList<FamilyPhotoLink> PersonLinkStore::getAllPhotoLinks()
{
    // The exact match relies on links being stored with the lower-case, trimmed type.
    const SqlRows rows = m_db.rawQuery(
        QStringLiteral("SELECT person_id, item_key FROM family_person_links WHERE item_type = 'photo'"));
    QList<FamilyPhotoLink> links;
    links.reserve(rows.size());
    for (const SqlRow &row : rows) {
        const SqlValue &person = row.value(u"person_id");
        if (!person.isNull())
            links.append({sqlMapInt(person), row.text(u"item_key")});
    }
    return links;
}

QList<FamilyItemLink> PersonLinkStore::getFamilyItemLinksForPerson(qint64 personId)
{
    // DISTINCT covers the role as well, so an item linked under two roles gives two entries.
    const SqlRows rows = m_db.rawQuery(QStringLiteral(
                                           "SELECT DISTINCT item_type, item_key, role FROM family_person_links "
                                           "WHERE person_id = ? "
                                           "ORDER BY item_type COLLATE NOCASE, item_key COLLATE NOCASE"),
                                       {personId});
    QList<FamilyItemLink> links;
    for (const SqlRow &row : rows) {
        // Only a NULL role reads as the default; an empty stored role stays empty.
        FamilyItemLink link{row.text(u"item_type"), row.text(u"item_key"),
                            row.value(u"role").isNull() ? QString::fromLatin1(kDefaultRole) : row.text(u"role")};
        if (!link.itemType.isEmpty() && !link.itemKey.isEmpty())
            links.append(std::move(link));
    }
    return links;
}
