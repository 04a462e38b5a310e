/*
 * Stores and queries people, their parent and spouse relations and their life events, and reads
 * person groups. Lists of people that may span the whole tree are decoded from a cursor by
 * position, while shorter results pass through SqlRows and are decoded by column name. The
 * relation methods that return sets of ids share one helper, which drops nulls and the person
 * asked about. Spouse pairs are written and removed with the smaller id first, and the reads look
 * in both columns. Apart from the executor the store has no state, and several calls form one unit
 * only inside a caller's transaction.
 */
#include "database/family_tree_store.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/sql/sql_error.h"
#include "core/sql/sql_many_rows.h"
#include "database/catalog_changes.h"
#include "database/database_helper.h"

#include <QRegularExpression>

FamilyTreeStore DatabaseHelper::familyTree()
{
    return FamilyTreeStore(*this);
}

namespace {

// Shared by the search and by getFirstFamilyPeople, so that the short list is the beginning of the
// full one. People with all three names equal have no fixed order between them.
const QString kPeopleOrder = QStringLiteral(
    "last_name COLLATE NOCASE, first_name COLLATE NOCASE, middle_name COLLATE NOCASE");

// The columns a search word may match.
const char *const kSearchColumns[] = {"first_name", "middle_name", "last_name",
                                      "birth_name", "birth_place", "death_place"};

// Insert and update both build their row here, so texts are trimmed and defaults filled in alike:
// a type of only spaces becomes "Custom", a blank importance "normal". The owner and the time
// stamps are left to the callers, because an update must not touch the owner or the creation time.
SqlRow lifeEventRow(const FamilyLifeEventValues &values)
{
    const QString type = values.eventType.trimmed();
    const QString importance = values.importance.trimmed();
    return SqlRow{
        {QStringLiteral("event_type"), type.isEmpty() ? QStringLiteral("Custom") : type},
        {QStringLiteral("title"), values.title.trimmed()},
        {QStringLiteral("event_date"), values.eventDate.trimmed()},
        {QStringLiteral("place"), values.place.trimmed()},
        {QStringLiteral("description"), values.description.trimmed()},
        {QStringLiteral("importance"), importance.isEmpty() ? QStringLiteral("normal") : importance},
        {QStringLiteral("show_on_timeline"), values.showOnTimeline},
        {QStringLiteral("include_in_veyra_book"), values.includeInVeyraBook},
        {QStringLiteral("linked_photo_paths_json"), json::compactList(values.linkedPhotoPaths)},
        {QStringLiteral("linked_document_paths_json"), json::compactList(values.linkedDocumentPaths)},
    };
}

// Keeps the order of the rows and any repeated texts. Nothing is trimmed, so a text of only spaces
// stays.
QStringList nonEmptyTexts(const SqlRows &rows, QStringView column)
{
    QStringList texts;
    texts.reserve(rows.size());
    for (const SqlRow &row : rows) {
        QString text = row.text(column);
        if (!text.isEmpty())
            texts.append(std::move(text));
    }
    return texts;
}

} // namespace

// Decoding goes by column name, so the queries may select p.* whatever the order of the table's
// columns.
QList<FamilyPerson> FamilyTreeStore::peopleFromRows(const SqlRows &rows)
{
    QList<FamilyPerson> people;
    people.reserve(rows.size());
    for (const SqlRow &row : rows)
        people.append(FamilyPerson::fromMap(row));
    return people;
}

// ---------------------------------------------------------------- persons

QList<FamilyPerson> FamilyTreeStore::getFamilyPeople(const QString &searchText)
{
    // Every word must occur in at least one of the search columns, but different words may match
    // different columns: "ann york" finds a first name Ann with the birth place New York.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    SqlQueryOptions options;
    options.orderBy = kPeopleOrder;
    QStringList clauses;
    for (const QString &part : searchText.trimmed().split(whiteSpace)) {
        const QString word = part.trimmed();
        // Splitting an empty text still gives one empty part. Skipping it leaves no clause, so a
        // blank search returns everyone.
        if (word.isEmpty())
            continue;
        QStringList columns;
        // One value is bound for each column, so a word adds six placeholders and six values, and
        // two words make twelve. The two counts must stay equal.
        for (const char *column : kSearchColumns) {
            columns.append(QLatin1String(column) + QLatin1String(" LIKE ? COLLATE NOCASE"));
            options.whereArgs.append(QLatin1Char('%') + word + QLatin1Char('%'));
        }
        clauses.append(QLatin1Char('(') + columns.join(QLatin1String(" OR ")) + QLatin1Char(')'));
    }
    // The brackets around each word's OR group matter here, since AND binds more tightly than OR.
    options.where = clauses.join(QLatin1String(" AND "));
    // A whole tree is long: its rows are read in place, by position.
    options.columns = FamilyPerson::columns();
    QList<FamilyPerson> people;
    // querySql supplies only the text, so the bound values are passed separately. The selected
    // columns must be FamilyPerson::columns(), the order that fromCursor reads by position.
    m_db.readRows(SqlExecutor::querySql(QStringLiteral("family_people"), options), options.whereArgs,
                  [&people](const SqlCursor &row) { people.append(FamilyPerson::fromCursor(row)); });
    return people;
}

QList<FamilyPerson> FamilyTreeStore::getFirstFamilyPeople(int count)
{
    SqlQueryOptions options;
    options.orderBy = kPeopleOrder;
    options.columns = FamilyPerson::columns();
    // SQLite takes a negative LIMIT as no limit, so a count of -1 would return the whole tree;
    // here it returns nobody.
    options.limit = std::max(0, count);
    QList<FamilyPerson> people;
    m_db.readRows(SqlExecutor::querySql(QStringLiteral("family_people"), options), {},
                  [&people](const SqlCursor &row) { people.append(FamilyPerson::fromCursor(row)); });
    return people;
}

std::optional<FamilyPerson> FamilyTreeStore::getFamilyPerson(qint64 id)
{
    // The lookup by id gives at most one row, and an unknown id gives nullopt and not an empty
    // person.
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT * FROM family_people WHERE id = ? LIMIT 1"), {id});
    if (rows.isEmpty())
        return std::nullopt;
    return FamilyPerson::fromMap(rows.first());
}

QSet<qint64> FamilyTreeStore::getFamilyPersonIds()
{
    QSet<qint64> ids;
    m_db.readRows(QStringLiteral("SELECT id FROM family_people"), {},
                  [&ids](const SqlCursor &row) { ids.insert(row.integer(0)); });
    return ids;
}

qint64 FamilyTreeStore::insertFamilyPerson(const FamilyPerson &person)
{
    SqlRow row = person.toMap();
    // Without the id column SQLite assigns a new id, even if the person passed in already carries
    // one.
    row.remove(u"id");
    // The row watch announces the new person.
    return m_db.insert(QStringLiteral("family_people"), row);
}

int FamilyTreeStore::updateFamilyPerson(const FamilyPerson &person)
{
    if (!person.id)
        throw ArgumentError(QStringLiteral("A family person ID is required."));
    SqlRow row = person.toMap();
    // The id selects the row and is not rewritten. The other columns of the map are all written,
    // so pass a complete person and not just the changed fields.
    row.remove(u"id");
    return m_db.update(QStringLiteral("family_people"), row, QStringLiteral("id = ?"), {*person.id});
}

// Ids continue from the larger of the stored sequence and the highest id present. If person 40 was
// deleted and 37 is now the highest, the sequence still says 40 and the first new id is 41. That
// start is read once, so no other insert of people may come between; a transaction held by the
// caller ensures this. New ids are appended to the list, which is not cleared first.
void FamilyTreeStore::insertFamilyPeople(const QList<FamilyPerson> &people, QList<qint64> &ids)
{
    if (people.isEmpty())
        return;
    // Taken from a default person, so toMap must give the same columns in the same order for every
    // person, with the id in first place.
    static const QStringList columns = FamilyPerson().toMap().columns(); // the id first
    static const SqlManyRows rows(QStringLiteral("family_people"), columns, ConflictAlgorithm::None);
    constexpr qsizetype kChunk = SqlManyRows::kRowsPerStatement;
    // The ids are given here, as AUTOINCREMENT gives them, so that a statement of many
    // persons needs no reading back.
    const qint64 last = std::max(
        m_db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'family_people'")).integer(),
        m_db.scalar(QStringLiteral("SELECT max(id) FROM family_people")).integer());
    // Makes the function that fills the rows of one statement; from is the list position of its
    // first person. The id depends only on that position: with last 40, from 2 and i 3 the person
    // at index 5 gets 46. It overwrites whatever id the person had.
    const auto values = [&](qsizetype from) {
        return [&people, from, last](qsizetype i, SqlArgs &args) {
            SqlArgs row = people[from + i].toMap().values();
            row[0] = last + 1 + from + i;
            args.append(row);
        };
    };
    // Each row is announced by the catalog's write hook as it is written.
    for (qsizetype at = 0; at < people.size(); at += kChunk) {
        const qsizetype count = std::min(kChunk, people.size() - at);
        // Only full chunks use the wide statement. A shorter remainder goes row by row below, so
        // just two statement sizes occur.
        if (count == kChunk) {
            try {
                rows.insert(m_db, count, values(at));
                // Ids are added after the insert has succeeded, so the list names only people that
                // were written, even when an exception ends the call.
                for (qsizetype i = 0; i < count; ++i)
                    ids.append(last + 1 + at + i);
                continue;
            } catch (const SqlError &) {
                // The refused statement wrote none of its persons: they go one by one, so
                // that those before the refused one are kept, and the refusal is raised again.
            }
        }
        // Reached by the short last chunk and by a refused full one. With a count of 1 the inner
        // index is 0, so the offset has to go in through values(at + i); the ids are then the same
        // as the wide statement would have given. A refused person ends the loop by its exception.
        for (qsizetype i = 0; i < count; ++i) {
            rows.insert(m_db, 1, values(at + i));
            ids.append(last + 1 + at + i);
        }
    }
}

// ---------------------------------------------------------------- relations

QList<FamilyPerson> FamilyTreeStore::getFamilyParents(qint64 childId)
{
    // The role ranks before the names: a father named Zorn comes before a mother named Abel, and
    // names decide only among parents of equal rank.
    return peopleFromRows(
        m_db.rawQuery(QStringLiteral(
                          "SELECT p.* FROM family_people p "
                          "JOIN family_parent_child r ON r.parent_id = p.id "
                          "WHERE r.child_id = ? "
                          "ORDER BY CASE r.parent_role WHEN 'Father' THEN 0 WHEN 'Mother' THEN 1 ELSE 2 END, "
                          "p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE"),
                      {childId}));
}

QList<FamilyPerson> FamilyTreeStore::getFamilyChildren(qint64 parentId)
{
    // Children come by name, not by age.
    return peopleFromRows(
        m_db.rawQuery(QStringLiteral("SELECT p.* FROM family_people p "
                                     "JOIN family_parent_child r ON r.child_id = p.id "
                                     "WHERE r.parent_id = ? "
                                     "ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE"),
                      {parentId}));
}

QList<FamilyPerson> FamilyTreeStore::getFamilySpouses(qint64 personId)
{
    // A couple is one row with the smaller id first, so the person can stand in either column. For
    // person 5 the pairs (2, 5) and (5, 9) give 2 and 9.
    return peopleFromRows(
        m_db.rawQuery(QStringLiteral("SELECT p.* FROM family_people p "
                                     "JOIN family_spouses s ON (s.person1_id = ? AND s.person2_id = p.id) "
                                     "OR (s.person2_id = ? AND s.person1_id = p.id) "
                                     "ORDER BY p.last_name COLLATE NOCASE, p.first_name COLLATE NOCASE"),
                      {personId, personId}));
}

QString FamilyTreeStore::getFamilyParentRole(qint64 childId, qint64 parentId)
{
    // The method takes the child first, but the statement binds the parent first; keep the two
    // orders apart when changing either.
    const SqlValue role = m_db.scalar(QStringLiteral("SELECT parent_role FROM family_parent_child "
                                                     "WHERE parent_id = ? AND child_id = ? LIMIT 1"),
                                      {parentId, childId});
    return role.isNull() ? QStringLiteral("Parent") : role.toText();
}

// The statement must name its result column id, since that is what is read here.
QSet<qint64> FamilyTreeStore::ids(const QString &sql, const SqlArgs &args, qint64 leftOut)
{
    QSet<qint64> found;
    for (const SqlRow &row : m_db.rawQuery(sql, args)) {
        const SqlValue &id = row.value(u"id");
        // Dropping leftOut matters when relations form a loop: if 1 and 2 are stored as each
        // other's parents, the ancestors of 1 are found as 2 and 1, and only 2 is returned.
        if (!id.isNull() && sqlMapInt(id) != leftOut)
            found.insert(sqlMapInt(id));
    }
    return found;
}

// Starts from the direct parents and adds the parents of each id found until nothing new appears.
// If 1 has parents 2 and 3, and 2 has parent 4, the result is 2, 3 and 4. People are not joined,
// so an id comes from the relation rows alone.
QSet<qint64> FamilyTreeStore::getFamilyAncestorIds(qint64 personId)
{
    // UNION (not UNION ALL) visits each id once, so a stored loop cannot run on.
    return ids(QStringLiteral("WITH RECURSIVE up(id) AS ("
                              "SELECT parent_id FROM family_parent_child WHERE child_id = ? "
                              "UNION SELECT r.parent_id FROM family_parent_child r JOIN up ON r.child_id = up.id) "
                              "SELECT id FROM up"),
               {personId}, personId);
}

QSet<qint64> FamilyTreeStore::getFamilyDescendantIds(qint64 personId)
{
    // The mirror of the ancestor walk, from parent to child; UNION ends it on a loop in the same
    // way.
    return ids(QStringLiteral("WITH RECURSIVE down(id) AS ("
                              "SELECT child_id FROM family_parent_child WHERE parent_id = ? "
                              "UNION SELECT r.child_id FROM family_parent_child r JOIN down ON r.parent_id = down.id) "
                              "SELECT id FROM down"),
               {personId}, personId);
}

QSet<qint64> FamilyTreeStore::getFamilyParentIds(qint64 childId)
{
    return ids(QStringLiteral("SELECT parent_id AS id FROM family_parent_child WHERE child_id = ?"), {childId},
               childId);
}

QSet<qint64> FamilyTreeStore::getFamilyChildIds(qint64 parentId)
{
    return ids(QStringLiteral("SELECT child_id AS id FROM family_parent_child WHERE parent_id = ?"), {parentId},
               parentId);
}

QSet<qint64> FamilyTreeStore::getFamilySpouseIds(qint64 personId)
{
    // A compound SELECT takes its column names from the first part, so the alias id is needed only
    // there.
    return ids(QStringLiteral("SELECT person2_id AS id FROM family_spouses WHERE person1_id = ? "
                              "UNION SELECT person1_id FROM family_spouses WHERE person2_id = ?"),
               {personId, personId}, personId);
}

QList<std::pair<qint64, qint64>> FamilyTreeStore::getAllParentChildPairs()
{
    // The parent comes first in each pair, unlike in FamilyParentLink. The table is read without a
    // join, so a pair may name an id that has no person row.
    const SqlRows rows = m_db.rawQuery(QStringLiteral("SELECT parent_id, child_id FROM family_parent_child"));
    QList<std::pair<qint64, qint64>> pairs;
    pairs.reserve(rows.size());
    for (const SqlRow &row : rows) {
        const SqlValue &parent = row.value(u"parent_id");
        const SqlValue &child = row.value(u"child_id");
        if (!parent.isNull() && !child.isNull())
            pairs.append({sqlMapInt(parent), sqlMapInt(child)});
    }
    return pairs;
}

void FamilyTreeStore::addFamilyParentChild(qint64 childId, qint64 parentId, const QString &parentRole)
{
    // Only the direct case is refused here. A caller that must keep out longer loops has to check
    // first, for instance with getFamilyAncestorIds.
    if (childId == parentId)
        throw ArgumentError(QStringLiteral("A person cannot be their own parent."));
    // REPLACE makes a second call for the same pair change its role instead of failing.
    m_db.rawInsert(QStringLiteral("INSERT OR REPLACE INTO family_parent_child "
                                  "(parent_id, child_id, parent_role) VALUES (?, ?, ?)"),
                   {parentId, childId, parentRole});
}

void FamilyTreeStore::removeFamilyParentChild(qint64 childId, qint64 parentId)
{
    m_db.rawDelete(QStringLiteral("DELETE FROM family_parent_child WHERE parent_id = ? AND child_id = ?"),
                   {parentId, childId});
}

void FamilyTreeStore::addFamilySpouse(qint64 personId, qint64 otherPersonId)
{
    if (personId == otherPersonId)
        throw ArgumentError(QStringLiteral("A person cannot be their own spouse."));
    // Ordering the ids makes (8, 3) and (3, 8) the same row, (3, 8), so adding a couple again from
    // the other side is ignored.
    m_db.rawInsert(QStringLiteral("INSERT OR IGNORE INTO family_spouses (person1_id, person2_id) "
                                  "VALUES (?, ?)"),
                   {std::min(personId, otherPersonId), std::max(personId, otherPersonId)});
}

void FamilyTreeStore::removeFamilySpouse(qint64 personId, qint64 otherPersonId)
{
    // Must order the ids as addFamilySpouse does, or removing (8, 3) would miss the stored (3, 8).
    m_db.rawDelete(QStringLiteral("DELETE FROM family_spouses WHERE person1_id = ? AND person2_id = ?"),
                   {std::min(personId, otherPersonId), std::max(personId, otherPersonId)});
}

// ---------------------------------------------------------------- life events

SqlRows FamilyTreeStore::getFamilyLifeEvents(qint64 personId)
{
    // Dates are compared as text: an empty date comes first, and only dates written with the year
    // first follow the calendar. The id settles equal dates by order of entry.
    return m_db.rawQuery(QStringLiteral("SELECT * FROM family_life_events WHERE family_person_id = ? "
                                        "ORDER BY event_date COLLATE NOCASE, id"),
                         {personId});
}

qint64 FamilyTreeStore::insertFamilyLifeEvent(qint64 familyPersonId, const FamilyLifeEventValues &values)
{
    // Read once, so a new event has equal creation and update times.
    const qint64 now = Clock::milliseconds();
    SqlRow row{{QStringLiteral("family_person_id"), familyPersonId}};
    const SqlRow eventValues = lifeEventRow(values);
    for (int i = 0; i < eventValues.size(); ++i)
        row.insert(eventValues.columns().at(i), eventValues.values().at(i));
    row.insert(QStringLiteral("created_at_milliseconds"), now);
    row.insert(QStringLiteral("updated_at_milliseconds"), now);
    return m_db.insert(QStringLiteral("family_life_events"), row);
}

int FamilyTreeStore::updateFamilyLifeEvent(qint64 id, const FamilyLifeEventValues &values)
{
    // All the event's own columns are overwritten, so the caller passes the complete values; a
    // title left empty clears the stored one.
    SqlRow row = lifeEventRow(values);
    row.insert(QStringLiteral("updated_at_milliseconds"), Clock::milliseconds());
    return m_db.update(QStringLiteral("family_life_events"), row, QStringLiteral("id = ?"), {id});
}

int FamilyTreeStore::deleteFamilyLifeEvent(qint64 id)
{
    return m_db.rawDelete(QStringLiteral("DELETE FROM family_life_events WHERE id = ?"), {id});
}

// ---------------------------------------------------------------- person groups

SqlRows FamilyTreeStore::getPersonGroups()
{
    // The counts are separate subqueries because joining both tables would multiply them: 3 people
    // and 4 photos would make 12 rows. A group without members still appears, with 0.
    return m_db.rawQuery(
        QStringLiteral("SELECT g.id, g.name, g.created_at_milliseconds, "
                       "(SELECT COUNT(*) FROM person_group_people gp WHERE gp.group_id = g.id) AS people_count, "
                       "(SELECT COUNT(*) FROM person_group_photos ph WHERE ph.group_id = g.id) AS photo_count "
                       "FROM person_groups g ORDER BY g.name COLLATE NOCASE"));
}

QStringList FamilyTreeStore::getPersonNamesForGroup(qint64 groupId)
{
    return nonEmptyTexts(m_db.rawQuery(QStringLiteral("SELECT person_name FROM person_group_people "
                                                      "WHERE group_id = ? "
                                                      "ORDER BY person_name COLLATE NOCASE"),
                                       {groupId}),
                         u"person_name");
}

QStringList FamilyTreeStore::getPhotoPathsForPersonGroup(qint64 groupId)
{
    // Photos come in the order they were added; the id decides between those stamped in the same
    // millisecond.
    return nonEmptyTexts(m_db.rawQuery(QStringLiteral("SELECT photo_file_path FROM person_group_photos "
                                                      "WHERE group_id = ? "
                                                      "ORDER BY created_at_milliseconds ASC, id ASC"),
                                       {groupId}),
                         u"photo_file_path");
}
