#pragma once

#include "core/sql/sql_executor.h"

// Whether a large write builds a table's secondary indexes again instead of adding to them.
//
// Rows added at random places of an index that has outgrown the connection's page cache
// each cost a page written out and read back. Dropping the index before the rows and
// making it again after them, in the same transaction, costs one sort of the table's rows
// with the index's pages written in order, and no reader ever sees the table without it.
// That pays once the write adds at least a third of the rows the table already holds.
namespace sql_index_rebuild {

constexpr qsizetype kFewestRows = 10000; // below it the index pages mostly stay in the cache

// Whether writing rows new rows into a table that holds stored rows pays for building its
// secondary indexes again.
constexpr bool pays(qsizetype rows, qint64 stored)
{
    return rows >= kFewestRows && 3 * qint64(rows) >= stored;
}

// The same for a table (a name of ours, never outside input) inside txn's transaction.
// Counts the table only for a write of kFewestRows or more.
inline bool pays(SqlExecutor &txn, const QString &table, qsizetype rows)
{
    if (rows < kFewestRows)
        return false;
    return pays(rows, txn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).integer());
}

} // namespace sql_index_rebuild
