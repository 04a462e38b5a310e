/*
 * Shared conversions for record ids and for text lists stored as JSON.
 */
#include "models/record_reading.h"

#include "core/json.h"

namespace record {

std::optional<qint64> optionalId(const SqlRow &row, QStringView column)
{
    return optionalId(row.value(column));
}

std::optional<qint64> optionalId(const SqlValue &value)
{
    if (value.isNull())
        return std::nullopt;
    const qint64 id = sqlMapInt(value);
    // An integer 0 stays a real id; a 0 converted from another type, such as text, counts as no
    // id.
    if (id == 0 && !value.isInteger())
        return std::nullopt;
    return id;
}

void putId(SqlRow &row, const std::optional<qint64> &id, const QString &column)
{
    if (id)
        row.insert(column, *id);
}

QStringList jsonList(const SqlRow &row, QStringView column)
{
    return json::stringList(row.text(column));
}

} // namespace record
