#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// The members that antiques and valuables share: a record row plus two ordered path lists
// (copied images and supporting documents) kept in child tables. Antique and Valuable
// derive from it so that the two stay distinct types with one row conversion.
struct KeepsakeRecord {
    std::optional<qint64> id;
    QString title;
    QString description;
    QString year; // free text; empty means undated
    QString acquiredFrom;
    std::optional<double> purchasePrice;
    std::optional<double> estimatedValue;
    QString notes;
    QStringList imagePaths; // display order; the first is the record's picture
    QString condition;
    QString conditionNotes;
    QString provenance;
    QString appraisalSource;
    QString valuationDate; // free text
    QStringList documentPaths;

    // The record row: id (when set), title ... valuation_date; the path lists are not in it.
    SqlRow toMap() const;

protected:
    // Compared through the derived types only, so an antique is never compared with a
    // valuable.
    bool sameMembers(const KeepsakeRecord &other) const { return *this == other; }
    bool operator==(const KeepsakeRecord &) const = default;
    void readRow(const SqlRow &row, QStringList images, QStringList documents);
};
