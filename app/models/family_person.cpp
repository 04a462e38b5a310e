/*
 * Reads family members from the database strictly, throwing on a value of the wrong kind, and
 * derives their display texts. There are two readers with the same rules: fromMap looks columns up
 * by name, while fromCursor reads by position for long result sets. The positional reader depends
 * on the Column enum and columns() listing the same fields in the same order. A new field
 * therefore has to be added to the struct, both readers, the enum, columns() and toMap.
 */
#include "models/family_person.h"

#include "core/errors.h"
#include "core/sql/sql_cursor.h"

#include <QRegularExpression>

namespace {

// Marked noreturn so that callers may end on this call without returning a value. A number in the
// sex column gives "family_people.sex: expected text".
[[noreturn]] void wrongKind(QStringView column, const char *expected)
{
    throw FormatError(QStringLiteral("family_people.%1: expected %2").arg(column.toString(), QLatin1String(expected)));
}

QString textColumn(const SqlRow &row, QStringView column)
{
    const SqlValue &value = row.value(column);
    // Null is accepted before the kind check and reads as an empty text.
    if (value.isNull())
        return {};
    if (!value.isText())
        wrongKind(column, "text");
    return value.text();
}

qint64 timeColumn(const SqlRow &row, QStringView column)
{
    const SqlValue &value = row.value(column);
    if (value.isNull())
        return 0;
    if (value.isInteger())
        return value.integer();
    // A real is cut toward zero, so 12.9 becomes 12; a text is refused even when it looks like a
    // number.
    if (value.isReal())
        return qint64(value.real());
    wrongKind(column, "a number");
}

QString yearOf(const QString &date)
{
    // The word boundaries demand exactly four digits standing alone: "3 May 1901" and "1901-05-03"
    // give 1901, while "19010503" and "c1901" give nothing. Of several years the first one wins.
    // The pattern is static so that it is compiled once.
    static const QRegularExpression year(QStringLiteral("\\b(\\d{4})\\b"));
    const QRegularExpressionMatch match = year.match(date);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

FamilyPerson FamilyPerson::fromMap(const SqlRow &row)
{
    FamilyPerson person;
    const SqlValue &id = row.value(u"id");
    // A null id leaves the optional unset, which marks a person not yet stored.
    if (!id.isNull()) {
        if (!id.isInteger())
            wrongKind(u"id", "an integer");
        person.id = id.integer();
    }
    person.firstName = textColumn(row, u"first_name");
    person.middleName = textColumn(row, u"middle_name");
    person.lastName = textColumn(row, u"last_name");
    person.birthName = textColumn(row, u"birth_name");
    person.sex = textColumn(row, u"sex");
    person.birthDate = textColumn(row, u"birth_date");
    person.birthPlace = textColumn(row, u"birth_place");
    person.deathDate = textColumn(row, u"death_date");
    person.deathPlace = textColumn(row, u"death_place");
    person.biography = textColumn(row, u"biography");
    person.notes = textColumn(row, u"notes");
    person.profilePhotoPath = textColumn(row, u"profile_photo_path");
    person.createdAtMilliseconds = timeColumn(row, u"created_at_milliseconds");
    person.updatedAtMilliseconds = timeColumn(row, u"updated_at_milliseconds");
    return person;
}

namespace {

// The positions of columns() in a row read by fromCursor.
enum Column {
    // Starts at 0 and counts up without gaps, so each enumerator equals the index of its name in
    // columns(). Inserting one in the middle shifts all that follow, and columns() must shift with
    // it.
    IdColumn,
    FirstNameColumn,
    MiddleNameColumn,
    LastNameColumn,
    BirthNameColumn,
    SexColumn,
    BirthDateColumn,
    BirthPlaceColumn,
    DeathDateColumn,
    DeathPlaceColumn,
    BiographyColumn,
    NotesColumn,
    ProfilePhotoPathColumn,
    CreatedColumn,
    UpdatedColumn,
};

QString textAt(const SqlCursor &row, int column)
{
    // The type is checked before the value is read, so a wrong kind is reported and not converted.
    switch (row.type(column)) {
    case SqlValue::Type::Null:
        return {};
    case SqlValue::Type::Text:
        return row.text(column);
    default:
        // The name in the message is looked up by position, so it is right only while columns()
        // and the enum agree.
        wrongKind(FamilyPerson::columns().at(column), "text");
    }
}

qint64 timeAt(const SqlCursor &row, int column)
{
    switch (row.type(column)) {
    case SqlValue::Type::Null:
        return 0;
    case SqlValue::Type::Integer:
        return row.integer(column);
    case SqlValue::Type::Real:
        // The cursor hands back an optional here; the case label has already established that the
        // column holds a real.
        return qint64(*row.real(column));
    default:
        wrongKind(FamilyPerson::columns().at(column), "a number");
    }
}

} // namespace

const QStringList &FamilyPerson::columns()
{
    // Built once on the first call and then returned by reference. Statements read through
    // fromCursor must select exactly this order.
    static const QStringList names{QStringLiteral("id"),
                                   QStringLiteral("first_name"),
                                   QStringLiteral("middle_name"),
                                   QStringLiteral("last_name"),
                                   QStringLiteral("birth_name"),
                                   QStringLiteral("sex"),
                                   QStringLiteral("birth_date"),
                                   QStringLiteral("birth_place"),
                                   QStringLiteral("death_date"),
                                   QStringLiteral("death_place"),
                                   QStringLiteral("biography"),
                                   QStringLiteral("notes"),
                                   QStringLiteral("profile_photo_path"),
                                   QStringLiteral("created_at_milliseconds"),
                                   QStringLiteral("updated_at_milliseconds")};
    return names;
}

FamilyPerson FamilyPerson::fromCursor(const SqlCursor &row)
{
    FamilyPerson person;
    // Follows the id rule of fromMap: null leaves it unset, an integer is taken and anything else
    // throws.
    switch (row.type(IdColumn)) {
    case SqlValue::Type::Null:
        break;
    case SqlValue::Type::Integer:
        person.id = row.integer(IdColumn);
        break;
    default:
        wrongKind(u"id", "an integer");
    }
    person.firstName = textAt(row, FirstNameColumn);
    person.middleName = textAt(row, MiddleNameColumn);
    person.lastName = textAt(row, LastNameColumn);
    person.birthName = textAt(row, BirthNameColumn);
    person.sex = textAt(row, SexColumn);
    person.birthDate = textAt(row, BirthDateColumn);
    person.birthPlace = textAt(row, BirthPlaceColumn);
    person.deathDate = textAt(row, DeathDateColumn);
    person.deathPlace = textAt(row, DeathPlaceColumn);
    person.biography = textAt(row, BiographyColumn);
    person.notes = textAt(row, NotesColumn);
    person.profilePhotoPath = textAt(row, ProfilePhotoPathColumn);
    person.createdAtMilliseconds = timeAt(row, CreatedColumn);
    person.updatedAtMilliseconds = timeAt(row, UpdatedColumn);
    return person;
}

SqlRow FamilyPerson::toMap() const
{
    // The keys repeat the names in columns(). The id is written as null when unset, so the row has
    // the same fifteen columns for new and stored persons.
    return SqlRow{
        {QStringLiteral("id"), SqlValue(id)},
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("middle_name"), middleName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("birth_name"), birthName},
        {QStringLiteral("sex"), sex},
        {QStringLiteral("birth_date"), birthDate},
        {QStringLiteral("birth_place"), birthPlace},
        {QStringLiteral("death_date"), deathDate},
        {QStringLiteral("death_place"), deathPlace},
        {QStringLiteral("biography"), biography},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("profile_photo_path"), profilePhotoPath},
        {QStringLiteral("created_at_milliseconds"), createdAtMilliseconds},
        {QStringLiteral("updated_at_milliseconds"), updatedAtMilliseconds},
    };
}

QString FamilyPerson::displayName() const
{
    QStringList parts;
    // Iterates over pointers so that the names are not copied just to be tested.
    for (const QString *part : {&firstName, &middleName, &lastName}) {
        // Trimming serves the test only and the part keeps its own spacing: "Ann", " " and "Lee"
        // give "Ann Lee".
        if (!part->trimmed().isEmpty())
            parts.append(*part);
    }
    return parts.isEmpty() ? QStringLiteral("Unnamed Person") : parts.join(QLatin1Char(' '));
}

QString FamilyPerson::lifeSpan() const
{
    const QString birth = yearOf(birthDate);
    const QString death = yearOf(deathDate);
    // Without this test a person with no known years would show a bare "?" and a dash.
    if (birth.isEmpty() && death.isEmpty())
        return {};
    // Births in 1901 and deaths in 1975 give "1901 – 1975"; a death year alone gives "? – 1975".
    // With a birth year alone the dash stays, which leaves the span open.
    return (birth.isEmpty() ? QStringLiteral("?") : birth) + QStringLiteral(" \u2013 ") + death;
}
