#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// A catalogued document file that stays where it is on disk (table documents).
struct DocumentRecord {
    std::optional<qint64> id; // absent before the first insert
    QString title;
    QString documentDate; // free text
    QString documentType; // one of the documents page's type names, or empty
    QString people;       // names of people mentioned, free text
    QString description;
    QString source;
    QString filePath; // absolute path of the file
    qint64 createdAtMilliseconds = 0;
    qint64 updatedAtMilliseconds = 0;

    static DocumentRecord fromMap(const SqlRow &row);
    SqlRow toMap() const;

    bool operator==(const DocumentRecord &) const = default;
};
