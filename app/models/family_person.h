#pragma once

#include "core/sql/sql_value.h"

class SqlCursor;

#include <optional>

// One person of the family tree, as stored in family_people. A plain value; the store
// writes the times the caller puts into it and never stamps them itself.
struct FamilyPerson {
    std::optional<qint64> id;
    QString firstName;
    QString middleName;
    QString lastName;
    QString birthName;
    QString sex;
    QString birthDate;
    QString birthPlace;
    QString deathDate;
    QString deathPlace;
    QString biography;
    QString notes;
    QString profilePhotoPath;
    qint64 createdAtMilliseconds = 0;
    qint64 updatedAtMilliseconds = 0;

    // Missing or NULL values read as "" and 0. A value of the wrong kind (a number in a
    // text column, a text in id or a time) raises FormatError naming the column.
    static FamilyPerson fromMap(const SqlRow &row);
    // The same read from a row of a statement that selects columns() in that order (read
    // by position, for long reads through SqlExecutor::readRows).
    static FamilyPerson fromCursor(const SqlCursor &row);
    static const QStringList &columns();
    // The fifteen columns in the table's order; id is NULL for a person not yet stored.
    SqlRow toMap() const;

    // First, middle and last name that are not blank, joined by one space as they are;
    // "Unnamed Person" when all three are blank.
    QString displayName() const;
    // "1901 – 1975" from the first stand-alone four-digit year of each date; "?" for a
    // missing birth year, nothing for a missing death year; "" when neither has a year.
    QString lifeSpan() const;
};
