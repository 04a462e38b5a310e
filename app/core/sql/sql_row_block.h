#pragma once

#include "core/parallel_blocks.h"
#include "core/sql/sql_executor.h"

#include <exception>
#include <vector>

// Rows copied out of a statement as SQLite stored them (numbers as numbers, texts and
// blobs as their bytes), to be read later through SqlCursor, on any thread: the values
// read back are the ones the statement gave.
class SqlRowBlock {
public:
    explicit SqlRowBlock(QStringList columns) : m_columns(std::move(columns)) {}

    int rowCount() const { return m_rows; }
    const QStringList &columns() const { return m_columns; }
    // Copies the cursor's row; its columns must be the block's.
    void append(const SqlCursor &row);

private:
    friend class SqlCursor;
    struct Cell {
        SqlValue::Type type = SqlValue::Type::Null;
        qint64 integer = 0; // also the real's bits
        qsizetype offset = 0;
        qsizetype size = 0;
    };
    const Cell &cell(int row, int column) const
    {
        return m_cells[size_t(row) * size_t(m_columns.size()) + size_t(column)];
    }

    QStringList m_columns;
    std::vector<Cell> m_cells;
    QByteArray m_bytes;
    int m_rows = 0;
};

// Reads every row of a query and decodes the rows in parts on several threads, with
// decode(const SqlCursor &) -> T per row; the results in the rows' order. The statement
// itself runs as readRows runs it; an exception of decode is rethrown for the first row
// (in order) that raised one.
template <typename T, typename Decode>
QList<T> readDecodedRows(SqlExecutor &db, const QString &sql, const SqlArgs &args, Decode decode)
{
    constexpr int kBlockRows = 2048;
    std::vector<SqlRowBlock> blocks;
    db.readRows(sql, args, [&](const SqlCursor &row) {
        if (blocks.empty() || blocks.back().rowCount() == kBlockRows)
            blocks.emplace_back(row.columns());
        blocks.back().append(row);
    });
    std::vector<QList<T>> parts(blocks.size());
    std::vector<std::exception_ptr> errors(blocks.size());
    parallel::forEachBlock(qsizetype(blocks.size()), 1, [&](qsizetype begin, qsizetype end) {
        for (qsizetype b = begin; b < end; ++b) {
            const SqlRowBlock &block = blocks[size_t(b)];
            QList<T> &part = parts[size_t(b)];
            part.reserve(block.rowCount());
            try {
                for (int r = 0; r < block.rowCount(); ++r)
                    part.append(decode(SqlCursor(block, r)));
            } catch (...) {
                errors[size_t(b)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
    if (parts.size() == 1)
        return std::move(parts.front());
    QList<T> all;
    qsizetype total = 0;
    for (const QList<T> &part : parts)
        total += part.size();
    all.reserve(total);
    for (QList<T> &part : parts)
        for (T &value : part)
            all.append(std::move(value));
    return all;
}
