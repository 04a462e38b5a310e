#pragma once

#include "core/sql/sql_value.h"

#include <optional>

// Shared helpers of the record types' fromMap/toMap.
namespace record {

// The row's id, or nullopt when the row has none (a record not stored yet).
std::optional<qint64> optionalId(const SqlRow &row, QStringView column = u"id");
// The same for a value read already.
std::optional<qint64> optionalId(const SqlValue &value);

// Puts the id into a row when the record has one.
void putId(SqlRow &row, const std::optional<qint64> &id, const QString &column = QStringLiteral("id"));

// A JSON list of texts stored in a column; malformed or missing gives the empty list.
QStringList jsonList(const SqlRow &row, QStringView column);

} // namespace record
