#pragma once

#include "core/sql/sql_value.h"

#include <QByteArrayView>

#include <functional>
#include <optional>

struct sqlite3_stmt;
class SqlRowBlock;

// The current row of a statement read in place (SqlExecutor::readRows): the values and
// lenient reads of SqlRow, taken from the statement column by column without building a
// row first. Columns are found by name as in SqlRow or by position; a lookup by name that
// follows the statement's column order finds each column at the first try. Valid only
// inside the callback that received it.
class SqlCursor {
public:
    // Over a statement that has just stepped to a row; columns are its column names.
    SqlCursor(sqlite3_stmt *statement, const QStringList &columns) : m_statement(statement), m_columns(columns) {}
    // Over a row that was read already (executors without a statement of their own).
    explicit SqlCursor(const SqlRow &row) : m_row(&row), m_columns(row.columns()) {}
    // Over a row of a block (sql_row_block.h).
    SqlCursor(const SqlRowBlock &block, int row);
    SqlCursor(const SqlCursor &) = delete;
    SqlCursor &operator=(const SqlCursor &) = delete;

    int size() const { return int(m_columns.size()); }
    const QStringList &columns() const { return m_columns; }
    // The position of a column, or -1.
    int indexOf(QStringView column) const;
    bool contains(QStringView column) const { return indexOf(column) >= 0; }

    // The value of a column; null for a position out of range or a missing name.
    SqlValue value(int column) const;
    SqlValue value(QStringView column) const { return value(indexOf(column)); }
    SqlValue::Type type(int column) const;
    bool isNull(int column) const { return type(column) == SqlValue::Type::Null; }

    // The lenient reads of SqlRow, with the same results.
    QString text(int column) const;
    QString text(QStringView column) const { return text(indexOf(column)); }
    // text(column) == other, without making a text of the column where it is stored as text.
    bool textEquals(int column, QStringView other) const;
    // The UTF-8 bytes of a column stored as text, read in place (valid while the row is);
    // nullopt for any other value and for a row that was read already.
    std::optional<QByteArrayView> textBytes(int column) const;
    std::optional<QByteArrayView> textBytes(QStringView column) const { return textBytes(indexOf(column)); }
    qint64 integer(int column) const;
    qint64 integer(QStringView column) const { return integer(indexOf(column)); }
    std::optional<double> real(int column) const { return sqlMapDouble(value(column)); }
    std::optional<double> real(QStringView column) const { return real(indexOf(column)); }
    bool flag(int column) const { return integer(column) != 0; }
    bool flag(QStringView column) const { return flag(indexOf(column)); }

private:
    friend class SqlRowBlock;
    sqlite3_stmt *m_statement = nullptr;
    const SqlRow *m_row = nullptr;
    const SqlRowBlock *m_block = nullptr;
    int m_blockRow = 0;
    const QStringList &m_columns;
    mutable int m_next = 0; // where the next lookup by name looks first
};

// Receives each row of SqlExecutor::readRows in turn.
using SqlRowReader = std::function<void(const SqlCursor &row)>;
