/*
 * Builds the insert texts once, in the constructor, then writes rows in groups of 64 with
 * single-row inserts for the rest. Both public inserts go through run(), which asks the caller's
 * function for each row's values and, when ids are wanted, matches the rowids SQLite returns to
 * the rows by key.
 */
#include "core/sql/sql_many_rows.h"

#include "core/errors.h"
#include "core/sql/sql_cursor.h"

#include <algorithm>

SqlManyRows::SqlManyRows(const QString &table, const QStringList &columns, ConflictAlgorithm conflict)
    : m_columns(columns.size()), m_one(SqlExecutor::insertSql(table, columns, conflict))
{
    // Appended to the single-row text, which must therefore end with its own group of values.
    const QString row = QLatin1String(", (") + sqlPlaceholders(columns.size()) + QLatin1Char(')');
    m_many = m_one;
    for (qsizetype i = 1; i < kRowsPerStatement; ++i)
        m_many += row;
    m_manyReturning = m_many;
    m_manyReturning += QLatin1String(" RETURNING rowid, ");
    m_manyReturning += columns.isEmpty() ? QStringLiteral("NULL") : sqlIdentifier(columns.first());
}

void SqlManyRows::insert(SqlExecutor &txn, qsizetype count, const RowValues &values) const
{
    run(txn, count, values, nullptr);
}

std::vector<qint64> SqlManyRows::insertWithIds(SqlExecutor &txn, qsizetype count, const RowValues &values) const
{
    // Zero also marks, while run() works, a row still waiting for its id.
    std::vector<qint64> ids(size_t(std::max<qsizetype>(count, 0)), 0);
    run(txn, count, values, &ids);
    return ids;
}

void SqlManyRows::run(SqlExecutor &txn, qsizetype count, const RowValues &values, std::vector<qint64> *ids) const
{
    if (m_columns == 0)
        throw ArgumentError(QStringLiteral("rows: an insert of many rows needs its columns"));
    SqlArgs args;
    args.reserve(m_columns * kRowsPerStatement);
    qsizetype at = 0;
    // With 150 rows, two full statements cover rows 0 to 127 and the loop below writes the last
    // 22.
    for (; at + kRowsPerStatement <= count; at += kRowsPerStatement) {
        args.clear();
        for (qsizetype i = at; i < at + kRowsPerStatement; ++i)
            values(i, args);
        if (args.size() != m_columns * kRowsPerStatement)
            throw ArgumentError(QStringLiteral("rows: each row needs one value per column"));
        if (!ids) {
            txn.rawUpdate(m_many, args);
            continue;
        }
        // SQLite promises no order of the returned rows: each goes to the first row of its key
        // without an id yet, looked for from the place the order of the rows gives it.
        qsizetype next = 0;
        txn.readRows(m_manyReturning, args, [&](const SqlCursor &row) {
            const auto matches = [&](qsizetype k) {
                return (*ids)[size_t(at + k)] == 0 && row.textEquals(1, args.at(k * m_columns).text());
            };
            // If the rows come back in order and IGNORE dropped row 3, the fourth one fails at k =
            // 3, matches at k = 4 and sets next to 5, so row 3 keeps its 0. The remainder wraps
            // the search round to places passed over earlier.
            for (qsizetype step = 0; step < kRowsPerStatement; ++step) {
                const qsizetype k = (next + step) % kRowsPerStatement;
                if (matches(k)) {
                    (*ids)[size_t(at + k)] = row.integer(0);
                    next = k + 1;
                    return;
                }
            }
        });
    }
    for (; at < count; ++at) {
        args.clear();
        values(at, args);
        if (args.size() != m_columns)
            throw ArgumentError(QStringLiteral("rows: each row needs one value per column"));
        const qint64 id = txn.rawInsert(m_one, args);
        if (ids)
            (*ids)[size_t(at)] = id;
    }
}
