/*
 * Reads SQLite values in two ways: the accessors of SqlValue give only the stored alternative,
 * while sqlMapInt and sqlMapDouble convert between types and fall back instead of throwing. SqlRow
 * finds a column by name and passes its value to these conversions, so a missing column reads just
 * like a NULL one. Its names and values are two lists kept in step by index.
 */
#include "core/sql/sql_value.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {
// Shared fallbacks that outlive every call, because the accessors return references and need
// something to refer to when the type differs or the column is missing.
const SqlValue kNullValue;
const QString kEmptyText;
const QByteArray kEmptyBlob;
} // namespace

qint64 SqlValue::integer() const
{
    if (auto v = std::get_if<qint64>(&m_value))
        return *v;
    return 0;
}

double SqlValue::real() const
{
    if (auto v = std::get_if<double>(&m_value))
        return *v;
    return 0.0;
}

const QString &SqlValue::text() const
{
    if (auto v = std::get_if<QString>(&m_value))
        return *v;
    return kEmptyText;
}

const QByteArray &SqlValue::blob() const
{
    if (auto v = std::get_if<QByteArray>(&m_value))
        return *v;
    return kEmptyBlob;
}

QString SqlValue::toText() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(integer());
    case Type::Real:
        // 17 significant digits are enough for a double to be parsed back to the same value; 0.1
        // becomes "0.10000000000000001".
        return QString::number(real(), 'g', 17);
    case Type::Text:
        return text();
    case Type::Blob:
        return QString::fromUtf8(blob());
    }
    return {};
}

SqlRow::SqlRow(std::initializer_list<std::pair<QString, SqlValue>> values)
{
    m_columns.reserve(qsizetype(values.size()));
    m_values.reserve(qsizetype(values.size()));
    // Going through insert() keeps names unique: a repeated column stays at its first place and
    // takes the last value.
    for (const auto &[column, value] : values)
        insert(column, value);
}

// A linear, case-sensitive search that stops at the first match, so with two columns of one name
// only the earlier is reached by name.
int SqlRow::indexOf(QStringView column) const
{
    const qsizetype n = m_columns.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (m_columns.at(i) == column)
            return int(i);
    }
    return -1;
}

const SqlValue &SqlRow::value(QStringView column) const
{
    const int i = indexOf(column);
    // The reference may point into this row, so it must not be kept across an insert, a removal or
    // the row's end.
    return i < 0 ? kNullValue : m_values.at(i);
}

qint64 SqlRow::integer(QStringView column) const
{
    return sqlMapInt(value(column));
}

std::optional<double> SqlRow::real(QStringView column) const
{
    return sqlMapDouble(value(column));
}

void SqlRow::insert(const QString &column, SqlValue value)
{
    const int i = indexOf(column);
    if (i >= 0) {
        m_values[i] = std::move(value);
        return;
    }
    m_columns.append(column);
    m_values.append(std::move(value));
}

void SqlRow::remove(QStringView column)
{
    const int i = indexOf(column);
    if (i < 0)
        return;
    // Both lists lose the same index; removing from one alone would pair every later name with the
    // wrong value.
    m_columns.removeAt(i);
    m_values.removeAt(i);
}

bool SqlRow::operator==(const SqlRow &other) const
{
    // Column order counts: the same pairs in another order compare unequal.
    return m_columns == other.m_columns && m_values == other.m_values;
}

qint64 sqlMapInt(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return 0;
    case SqlValue::Type::Integer:
        return value.integer();
    case SqlValue::Type::Real: {
        const double d = value.real();
        if (!std::isfinite(d))
            return 0;
        // The bound is 2^63, one above the largest qint64, which a double cannot hold exactly.
        // Clamping comes before the cast because converting a double outside the range is
        // undefined in C++.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return qint64(std::trunc(d));
    }
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob: {
        bool ok = false;
        // " 42 " gives 42, while "4.5" or a number too large for 64 bits fails to parse and gives
        // 0.
        const qint64 parsed = value.toText().trimmed().toLongLong(&ok, 10);
        return ok ? parsed : 0;
    }
    }
    return 0;
}

std::optional<double> sqlMapDouble(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return std::nullopt;
    case SqlValue::Type::Integer:
        // Above 2^53 neighbouring integers can share a double: 9007199254740993 becomes
        // 9007199254740992.
        return double(value.integer());
    case SqlValue::Type::Real:
        return value.real();
    case SqlValue::Type::Text:
    case SqlValue::Type::Blob: {
        bool ok = false;
        const double parsed = value.toText().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return parsed;
    }
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const SqlValue &value)
{
    // Puts the caller's stream settings back on return, since nospace() below changes them.
    QDebugStateSaver saver(debug);
    switch (value.type()) {
    case SqlValue::Type::Null:
        debug.nospace() << "NULL";
        break;
    case SqlValue::Type::Integer:
        debug.nospace() << value.integer();
        break;
    case SqlValue::Type::Real:
        debug.nospace() << value.real();
        break;
    case SqlValue::Type::Text:
        debug << value.text();
        break;
    case SqlValue::Type::Blob:
        debug.nospace() << "blob(" << value.blob().size() << ")";
        break;
    }
    return debug;
}
