#pragma once

#include "core/sql/sql_executor.h"

#include <functional>
#include <vector>

// Many rows inserted into one table, a number of rows to each statement.
//
// Each run of a statement has work of its own besides its rows (its start and end, the
// check of its bindings, the set-up of its conflict checks, an AUTOINCREMENT counter
// written back): a statement of 64 rows pays it once instead of 64 times. The rows go in
// the order given and each meets the conflict rule as it would alone, so the table ends as
// single inserts in the same order would leave it. The rows left after the full statements
// go one to a statement, so only two statement texts are ever prepared.
class SqlManyRows {
public:
    static constexpr qsizetype kRowsPerStatement = 64;
    // Appends the values of row i to args, one per column.
    using RowValues = std::function<void(qsizetype i, SqlArgs &args)>;

    // table and columns are names of ours, never outside input.
    SqlManyRows(const QString &table, const QStringList &columns, ConflictAlgorithm conflict);

    // Inserts rows [0, count) inside txn's transaction.
    void insert(SqlExecutor &txn, qsizetype count, const RowValues &values) const;
    // The same, and each row's rowid: 0 for a row that was not inserted (an IGNORE conflict).
    // The first column is a text whose values tell the rows apart: it is read back beside
    // each id to give the id to its row.
    std::vector<qint64> insertWithIds(SqlExecutor &txn, qsizetype count, const RowValues &values) const;

private:
    void run(SqlExecutor &txn, qsizetype count, const RowValues &values, std::vector<qint64> *ids) const;

    qsizetype m_columns = 0;
    QString m_one;           // one row
    QString m_many;          // kRowsPerStatement rows
    QString m_manyReturning; // the same, giving back each row's rowid and key
};
