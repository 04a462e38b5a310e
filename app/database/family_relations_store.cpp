/*
 * Reads people, parent relations and spouse pairs row by row through a cursor and decodes the
 * columns by position into plain values. The two reads of people share one decoder, so their
 * column lists must stay alike. The methods keep no state besides the executor and can be called
 * in any order. Each call runs its own statements, so only a transaction around several calls
 * makes their results fit together.
 */
#include "database/family_relations_store.h"

#include "core/sql/sql_cursor.h"
#include "core/sql/sql_row_block.h"

namespace {

// Positions 0 to 14 follow the SELECT lists of allPeople and peopleWithIds. A column added or
// moved in one place has to change in all three, or the fields silently take each other's values.
FamilyPerson personFrom(const SqlCursor &row)
{
    FamilyPerson person;
    // The id is optional: a null leaves it unset instead of making it 0.
    if (!row.isNull(0))
        person.id = row.integer(0);
    person.firstName = row.text(1);
    person.middleName = row.text(2);
    person.lastName = row.text(3);
    person.birthName = row.text(4);
    person.sex = row.text(5);
    person.birthDate = row.text(6);
    person.birthPlace = row.text(7);
    person.deathDate = row.text(8);
    person.deathPlace = row.text(9);
    person.biography = row.text(10);
    person.notes = row.text(11);
    person.profilePhotoPath = row.text(12);
    person.createdAtMilliseconds = row.integer(13);
    person.updatedAtMilliseconds = row.integer(14);
    return person;
}

} // namespace

qint64 FamilyRelationsStore::countPeople()
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM family_people")).integer();
}

QList<FamilyPerson> FamilyRelationsStore::allPeople()
{
    // People whose three names are equal come in no fixed order, as nothing further breaks the
    // tie.
    return readDecodedRows<FamilyPerson>(
        m_db,
        QStringLiteral("SELECT id, first_name, middle_name, last_name, birth_name, sex, birth_date, birth_place, "
                       "death_date, death_place, biography, notes, profile_photo_path, created_at_milliseconds, "
                       "updated_at_milliseconds FROM family_people "
                       "ORDER BY last_name COLLATE NOCASE, first_name COLLATE NOCASE, middle_name COLLATE NOCASE"),
        {}, personFrom);
}

QList<FamilyPerson> FamilyRelationsStore::peopleWithIds(const QList<qint64> &ids)
{
    QList<FamilyPerson> people;
    constexpr qsizetype kChunk = 500; // bound values per statement
    // SQLite limits the bound values of a statement, so 1200 ids are read as 500, 500 and 200. An
    // id repeated within one chunk gives one person, but repeated in two chunks it gives that
    // person twice; pass each id once. An empty list runs no statement.
    for (qsizetype start = 0; start < ids.size(); start += kChunk) {
        SqlArgs chunk;
        for (qint64 id : ids.mid(start, kChunk))
            chunk.append(id);
        people.append(readDecodedRows<FamilyPerson>(
            m_db,
            QStringLiteral("SELECT id, first_name, middle_name, last_name, birth_name, sex, birth_date, birth_place, "
                           "death_date, death_place, biography, notes, profile_photo_path, created_at_milliseconds, "
                           "updated_at_milliseconds FROM family_people WHERE id IN (")
                + sqlPlaceholders(chunk.size()) + QLatin1Char(')'),
            chunk, personFrom));
    }
    return people;
}

QList<FamilyParentRank> FamilyRelationsStore::allParentRanks()
{
    QList<FamilyParentRank> links;
    // The role is compared exactly, so "father" ranks 2, and so does a null role, which matches no
    // WHEN and falls to ELSE. Rows with a null id are filtered out, as they name no relation to
    // walk.
    m_db.readRows(QStringLiteral("SELECT child_id, parent_id, "
                                 "CASE parent_role WHEN 'Father' THEN 0 WHEN 'Mother' THEN 1 ELSE 2 END "
                                 "FROM family_parent_child WHERE child_id IS NOT NULL AND parent_id IS NOT NULL"),
                  {}, [&](const SqlCursor &row) {
                      links.append(FamilyParentRank{row.integer(0), row.integer(1), int(row.integer(2))});
                  });
    return links;
}

QList<FamilyParentLink> FamilyRelationsStore::allParentLinks()
{
    QList<FamilyParentLink> links;
    // The inner joins read no columns; they only drop relations whose child or parent has no row
    // in family_people.
    m_db.readRows(QStringLiteral("SELECT r.child_id, r.parent_id, r.parent_role FROM family_parent_child r "
                                 "JOIN family_people c ON c.id = r.child_id "
                                 "JOIN family_people p ON p.id = r.parent_id"),
                  {}, [&](const SqlCursor &row) {
                      FamilyParentLink link;
                      link.childId = row.integer(0);
                      link.parentId = row.integer(1);
                      // Only a null role turns into "Parent"; an empty text stays empty.
                      link.parentRole = row.isNull(2) ? QStringLiteral("Parent") : row.text(2);
                      links.append(std::move(link));
                  });
    return links;
}

QList<std::pair<qint64, qint64>> FamilyRelationsStore::allSpousePairs()
{
    QList<std::pair<qint64, qint64>> pairs;
    // A row holds the couple in one direction only, so a walk has to follow each pair both ways.
    m_db.readRows(QStringLiteral("SELECT s.person1_id, s.person2_id FROM family_spouses s "
                                 "JOIN family_people a ON a.id = s.person1_id "
                                 "JOIN family_people b ON b.id = s.person2_id"),
                  {}, [&](const SqlCursor &row) {
                      pairs.append({row.integer(0), row.integer(1)});
                  });
    return pairs;
}
