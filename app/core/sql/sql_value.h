#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// One value of an SQLite row or statement argument: null, 64-bit integer, real, text or blob.
class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    SqlValue(bool value) : m_value(qint64(value ? 1 : 0)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) SqlValue(T value) : m_value(qint64(value)) {}
    SqlValue(double value) : m_value(value) {}
    SqlValue(const QString &value) : m_value(value) {}
    SqlValue(QString &&value) : m_value(std::move(value)) {}
    SqlValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    SqlValue(QStringView value) : m_value(value.toString()) {}
    SqlValue(const QByteArray &blob) : m_value(blob) {}
    template <typename T>
    requires(std::is_arithmetic_v<T> || std::same_as<T, QString> || std::same_as<T, QByteArray>)
        SqlValue(const std::optional<T> &value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return m_value.index() == 0; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isText() const { return type() == Type::Text; }
    bool isBlob() const { return type() == Type::Blob; }

    // Exact accessors: the stored alternative, or a zero value when the type differs.
    qint64 integer() const;
    double real() const;
    const QString &text() const;
    const QByteArray &blob() const;

    // The value as text: text as is, numbers in their decimal form, a blob as UTF-8,
    // null as the empty text.
    QString toText() const;

    bool operator==(const SqlValue &other) const { return m_value == other.m_value; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

using SqlArgs = QList<SqlValue>;

// One row: values addressed by column name, in the order the statement produced them.
// Also used as the column-value map of inserts and updates. Copies share their data.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::initializer_list<std::pair<QString, SqlValue>> values);
    SqlRow(QStringList columns, QList<SqlValue> values) : m_columns(std::move(columns)), m_values(std::move(values)) {}

    int size() const { return int(m_values.size()); }
    bool isEmpty() const { return m_values.isEmpty(); }
    const QStringList &columns() const { return m_columns; }
    const QList<SqlValue> &values() const { return m_values; }
    int indexOf(QStringView column) const;
    bool contains(QStringView column) const { return indexOf(column) >= 0; }

    // The value of a column; null when the row has no such column.
    const SqlValue &value(QStringView column) const;
    const SqlValue &operator[](QStringView column) const { return value(column); }

    // Lenient typed reads: a missing or NULL text reads as "", a NULL integer as 0,
    // a NULL real as absent. Text holding a number is parsed.
    QString text(QStringView column) const { return value(column).toText(); }
    qint64 integer(QStringView column) const;
    std::optional<double> real(QStringView column) const;
    bool flag(QStringView column) const { return integer(column) != 0; }

    // Sets a column, replacing its value when the row already has it.
    void insert(const QString &column, SqlValue value);
    void remove(QStringView column);

    bool operator==(const SqlRow &other) const;

private:
    QStringList m_columns;
    QList<SqlValue> m_values;
};

using SqlRows = QList<SqlRow>;

// Tolerant conversions shared by every typed read of the catalog.
//  integer: null 0; integer as is; real truncated toward zero; text parsed as a decimal
//           integer with optional sign and surrounding white space, else 0.
//  real:    null absent; integer widened; real as is; text parsed, else absent.
qint64 sqlMapInt(const SqlValue &value);
std::optional<double> sqlMapDouble(const SqlValue &value);

QDebug operator<<(QDebug debug, const SqlValue &value);
